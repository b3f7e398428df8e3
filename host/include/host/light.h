#pragma once
// Lights as far as objects that react to them need: a light object answers
// its attenuation ranges at a time. The built-in omni light (Class_ID
// (0x1011, 0), "Omni Light") keeps its far attenuation end in an animatable
// float controller, its reference 0.
#include "host/class_id.h"
#include "host/object.h"

class Control;

// Attenuation ranges: near start and end, far start and end.
inline constexpr int ATTEN1_START = 0;
inline constexpr int ATTEN1_END = 1;
inline constexpr int ATTEN_START = 2;
inline constexpr int ATTEN_END = 3;

inline constexpr Class_ID OMNI_LIGHT_CLASS_ID(0x1011, 0);

class LightObject : public Object {
 public:
  SClass_ID SuperClassID() override;
  // The range which at t; valid narrows to the time the value holds.
  virtual float GetAtten(TimeValue t, int which, Interval& valid) = 0;
  virtual void SetAtten(TimeValue t, int which, float value) = 0;
};

namespace host {

class OmniLight : public LightObject {
 public:
  OmniLight();
  ~OmniLight() override;

  Class_ID ClassID() override;
  void GetClassName(MSTR& s, bool localized = true) const override;
  ObjectState Eval(TimeValue t) override;
  // Only the far end is animatable (keys while the host animates); the
  // other ranges are fixed values.
  float GetAtten(TimeValue t, int which, Interval& valid) override;
  void SetAtten(TimeValue t, int which, float value) override;

  int NumRefs() override;
  RefTargetHandle GetReference(int i) override;
  RefTargetHandle Clone(RemapDir& remap) override;

 protected:
  void SetReference(int i, RefTargetHandle rtarg) override;

 private:
  Control* farEnd_ = nullptr;
  float ranges_[3] = {0.0f, 40.0f, 80.0f};
};

}  // namespace host
