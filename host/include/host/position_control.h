#pragma once
// The default position controller (Bezier position): a Point3 that answers
// GetValue on a Matrix3 (relative: pre-translates it; absolute: val is a
// Point3*) and takes Point3 sets, absolute or relative. Sets while the host
// is animating make keys, which interpolate linearly and narrow validity.
// Its keys read and write as Bezier Point3 key records (IBezPoint3Key): the
// time and the value; it keeps no tangents, so a key read back has smooth
// tangents of zero.
#include <vector>

#include "host/control.h"
#include "host/keyctrl.h"

inline constexpr Class_ID IPOS_CONTROL_CLASS_ID(0x2008, 0);

// A new default position controller at the origin.
Control* NewDefaultPositionController();

namespace host {

struct StoredPositionKey {
  TimeValue time = 0;
  DWORD flags = 0;
  Point3 val;
};

// Saved keys: time and x, y, z.
using BezierPositionTraits =
    KeyframeTraits<Point3, StoredPositionKey, CTRL_POSITION_CLASS_ID, 16, KeyframeKind::kBezier>;

using BezierPositionControl = KeyframeControl<BezierPositionTraits>;
extern template class KeyframeControl<BezierPositionTraits>;

}  // namespace host
