/*
 * Gives helper objects their superclass id and defines a point helper that evaluates to itself;
 * Clone makes a new point and passes both objects and the remap to BaseClone.
 */
#include "host/helper.h"

#include "host/ids.h"

SClass_ID HelperObject::SuperClassID() { return HELPER_CLASS_ID; }

namespace host {

PointHelperObject::PointHelperObject() = default;
PointHelperObject::~PointHelperObject() = default;
Class_ID PointHelperObject::ClassID() { return POINTHELP_CLASS_ID; }
void PointHelperObject::GetClassName(MSTR& s, bool) const { s = L"Point"; }
ObjectState PointHelperObject::Eval(TimeValue) { return ObjectState(this); }

RefTargetHandle PointHelperObject::Clone(RemapDir& remap) {
  auto* copy = new PointHelperObject;
  BaseClone(this, copy, remap);
  return copy;
}

}  // namespace host
