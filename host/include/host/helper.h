#pragma once
// Helper objects: scene objects that place a node without geometry. The
// point helper (Class_ID (0x2013, 0)) is a bare position marker that many
// nodes may share.
#include "host/object.h"

inline constexpr Class_ID POINTHELP_CLASS_ID(0x2013, 0);

class HelperObject : public Object {
 public:
  SClass_ID SuperClassID() override;
};

namespace host {

class PointHelperObject : public HelperObject {
 public:
  PointHelperObject();
  ~PointHelperObject() override;

  Class_ID ClassID() override;
  void GetClassName(MSTR& s, bool localized = true) const override;
  ObjectState Eval(TimeValue t) override;
  RefTargetHandle Clone(RemapDir& remap) override;
};

}  // namespace host
