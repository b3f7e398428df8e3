/*
 * Implements an omni light whose far end can be animated. That distance lives in a controller held
 * as reference 0, while the other ranges are plain floats in ranges_. GetAtten and SetAtten choose
 * between the two by index.
 */
#include "host/light.h"

#include "host/ids.h"
#include "host/keyctrl.h"

SClass_ID LightObject::SuperClassID() { return LIGHT_CLASS_ID; }

namespace host {

OmniLight::OmniLight() {
  auto* end = new BezierFloatControl;
  ReplaceReference(0, end);
  // The far end starts at 200 units, as a new omni's does.
  float v = 200.0f;
  // With animate mode on, SetValue would create a key; suspending it makes 200 the resting value.
  SuspendAnimate();
  end->SetValue(0, &v);
  ResumeAnimate();
}

OmniLight::~OmniLight() = default;

Class_ID OmniLight::ClassID() { return OMNI_LIGHT_CLASS_ID; }
void OmniLight::GetClassName(MSTR& s, bool) const { s = L"Omni Light"; }
ObjectState OmniLight::Eval(TimeValue) { return ObjectState(this); }

// Only the far end can narrow valid; an unknown index gives 0.
float OmniLight::GetAtten(TimeValue t, int which, Interval& valid) {
  if (which == ATTEN_END) {
    float v = 0.0f;
    if (farEnd_) farEnd_->GetValue(t, &v, valid);
    return v;
  }
  return which >= 0 && which < 3 ? ranges_[which] : 0.0f;
}

void OmniLight::SetAtten(TimeValue t, int which, float value) {
  if (which == ATTEN_END) {
    if (farEnd_) farEnd_->SetValue(t, &value);
  } else if (which >= 0 && which < 3) {
    ranges_[which] = value;
  }
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

int OmniLight::NumRefs() { return 1; }
RefTargetHandle OmniLight::GetReference(int i) { return i == 0 ? farEnd_ : nullptr; }
void OmniLight::SetReference(int i, RefTargetHandle rtarg) {
  if (i == 0) farEnd_ = dynamic_cast<Control*>(rtarg);
}

RefTargetHandle OmniLight::Clone(RemapDir& remap) {
  auto* copy = new OmniLight;
  // This replaces the default controller that the constructor gave the copy.
  if (farEnd_) copy->ReplaceReference(0, remap.CloneRef(farEnd_));
  for (int i = 0; i < 3; ++i) copy->ranges_[i] = ranges_[i];
  BaseClone(this, copy, remap);
  return copy;
}

}  // namespace host
