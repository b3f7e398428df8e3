#pragma once
// Key reduction: every key of the keyframe controllers below the argument
// whose removal keeps the controller's curve, sampled over an interval,
// within a threshold of the curve it had before.
#include <memory>
#include <set>

#include "host/control.h"
#include "host/interval.h"
#include "host/keyctrl.h"
#include "host/mxs_value.h"

namespace Kzt::Max {

// The distinct keyframe controllers with keys below value: a controller, a
// node (its transform's position, rotation and scale controllers) or an
// array of them, sub-animations included. Raises the runtime error of
// string 100 with the offending value before anything changes.
std::set<Control*> collectControllers(Value* value);

// A key record of the controller's key type (by super class and Class_ID),
// or null for a controller without one (every Point2 controller among them).
std::unique_ptr<IKey> keyRecordFor(SClass_ID superClass, Class_ID classId);

// Reduces one controller's keys inside interval by the reducer of its super
// class; step > 0. Returns whether a key went.
bool reduceControllerKeys(Control* ctl, Interval interval, TimeValue step, float thresh);

}  // namespace Kzt::Max
