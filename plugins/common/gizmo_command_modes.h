#pragma once
// The five command modes that move, rotate, scale and squash an object's
// gizmo at sub-object level: made when the object's editing begins, taken
// off the host's command stack and deleted when it ends. One set lives in a
// plug-in-wide slot per owner class, as one object is edited at a time.
#include "host/cmdmode.h"
#include "host/interface.h"

class GizmoCommandModes {
 public:
  GizmoCommandModes() = default;
  GizmoCommandModes(const GizmoCommandModes&) = delete;
  GizmoCommandModes& operator=(const GizmoCommandModes&) = delete;

  // Makes the modes for obj edited in ip (ending any made before).
  void Begin(BaseObject* obj, IObjParam* ip);
  void End(IObjParam* ip);
  // Move, rotate, non-uniform scale, uniform scale and squash; all null
  // outside an edit.
  XFormModes Modes() const;

 private:
  MoveModBoxCMode* move_ = nullptr;
  RotateModBoxCMode* rotate_ = nullptr;
  UScaleModBoxCMode* uscale_ = nullptr;
  NUScaleModBoxCMode* nuscale_ = nullptr;
  SquashModBoxCMode* squash_ = nullptr;
};
