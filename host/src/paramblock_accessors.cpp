// The typed value accessors of a parameter block, each a thin wrapper of the
// block's one store and one fetch.
#include "host/node.h"
#include "host/paramblock.h"

// Like its siblings, it writes out only when Fetch succeeds, so a caller's preset value survives
// an unknown ID, a bad tab index or a mismatch of kind.
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, int& out, Interval& iv, int tab) {
  PB2Value v;
  if (!Fetch(id, t, tab, v, iv, TYPE_INT)) return FALSE;
  out = v.i;
  return TRUE;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, float& out, Interval& iv, int tab) {
  PB2Value v;
  if (!Fetch(id, t, tab, v, iv, TYPE_FLOAT)) return FALSE;
  out = v.f;
  return TRUE;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Point3& out, Interval& iv, int tab) {
  PB2Value v;
  Point3 p;
  // Fetch writes through v.p, so it needs storage here. The result is read back through v.p and
  // not from p, in case an accessor has pointed it elsewhere.
  v.p = &p;
  if (!Fetch(id, t, tab, v, iv, TYPE_POINT3)) return FALSE;
  out = *v.p;
  return TRUE;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Point4& out, Interval& iv, int tab) {
  PB2Value v;
  Point4 p;
  v.p4 = &p;
  if (!Fetch(id, t, tab, v, iv, TYPE_POINT4)) return FALSE;
  out = *v.p4;
  return TRUE;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Matrix3& out, Interval& iv, int tab) {
  PB2Value v;
  Matrix3 m;
  v.m = &m;
  if (!Fetch(id, t, tab, v, iv, TYPE_MATRIX3)) return FALSE;
  out = *v.m;
  return TRUE;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, const MCHAR*& out, Interval& iv, int tab) {
  PB2Value v;
  if (!Fetch(id, t, tab, v, iv, TYPE_STRING)) return FALSE;
  // The text is copied because v.s may point into the stored entry or at an accessor's own memory.
  // One scratch string serves the whole block, so after reading string 1 and then string 2 only
  // the second pointer may still be used.
  str_scratch_ = v.s ? v.s : L"";
  out = str_scratch_.data();
  return TRUE;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, ReferenceTarget*& out, Interval& iv, int tab) {
  PB2Value v;
  if (!Fetch(id, t, tab, v, iv, TYPE_REFTARG)) return FALSE;
  out = v.r;
  return TRUE;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, INode*& out, Interval& iv, int tab) {
  ReferenceTarget* r = nullptr;
  if (!GetValue(id, t, r, iv, tab)) return FALSE;
  // An object of another class gives null together with TRUE, so test out as well as the result.
  // The same holds for the Texmap and Mtl versions.
  out = dynamic_cast<INode*>(r);
  return TRUE;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Texmap*& out, Interval& iv, int tab) {
  ReferenceTarget* r = nullptr;
  if (!GetValue(id, t, r, iv, tab)) return FALSE;
  out = dynamic_cast<Texmap*>(r);
  return TRUE;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Mtl*& out, Interval& iv, int tab) {
  ReferenceTarget* r = nullptr;
  if (!GetValue(id, t, r, iv, tab)) return FALSE;
  out = dynamic_cast<Mtl*>(r);
  return TRUE;
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, int x, int tab) {
  PB2Value v;
  v.i = x;
  return Store(id, t, tab, v, TYPE_INT);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, float x, int tab) {
  PB2Value v;
  v.f = x;
  return Store(id, t, tab, v, TYPE_FLOAT);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const Point3& x, int tab) {
  PB2Value v;
  // x is const, while v.p is a pointer that an accessor may write through, so it gets a local
  // copy.
  Point3 p = x;
  v.p = &p;
  return Store(id, t, tab, v, TYPE_POINT3);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const Point4& x, int tab) {
  PB2Value v;
  Point4 p = x;
  v.p4 = &p;
  return Store(id, t, tab, v, TYPE_POINT4);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const Matrix3& x, int tab) {
  PB2Value v;
  Matrix3 m = x;
  v.m = &m;
  return Store(id, t, tab, v, TYPE_MATRIX3);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const MCHAR* x, int tab) {
  PB2Value v;
  // Store keeps a null string as an empty one.
  v.s = x;
  return Store(id, t, tab, v, TYPE_STRING);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, ReferenceTarget* x, int tab) {
  PB2Value v;
  // Store tests the target against the parameter's type with ref_fits, and returns FALSE too if
  // the reference itself is refused.
  v.r = x;
  return Store(id, t, tab, v, TYPE_REFTARG);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, INode* x, int tab) {
  // The cast picks the ReferenceTarget overload, which does the work; without it this function
  // would call itself without end.
  return SetValue(id, t, static_cast<ReferenceTarget*>(x), tab);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, Texmap* x, int tab) {
  return SetValue(id, t, static_cast<ReferenceTarget*>(x), tab);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, Mtl* x, int tab) {
  return SetValue(id, t, static_cast<ReferenceTarget*>(x), tab);
}

// The Get shortcuts drop the validity interval and give no success code. Here 0 stands for a
// failed read as well as for a stored 0; use GetValue to tell them apart.
int IParamBlock2::GetInt(ParamID id, TimeValue t, int tab) {
  int v = 0;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tab);
  return v;
}
float IParamBlock2::GetFloat(ParamID id, TimeValue t, int tab) {
  float v = 0.0f;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tab);
  return v;
}
Point3 IParamBlock2::GetPoint3(ParamID id, TimeValue t, int tab) {
  Point3 v;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tab);
  return v;
}
Matrix3 IParamBlock2::GetMatrix3(ParamID id, TimeValue t, int tab) {
  Matrix3 v;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tab);
  return v;
}
// Null means the read failed, while a stored empty string comes back as an empty string. The
// pointer lasts only until the next string read on this block.
const MCHAR* IParamBlock2::GetStr(ParamID id, TimeValue t, int tab) {
  const MCHAR* v = nullptr;
  Interval iv = FOREVER;
  return GetValue(id, t, v, iv, tab) ? v : nullptr;
}
// Null stands for a failed read, an empty reference or an object that isn't a node.
INode* IParamBlock2::GetINode(ParamID id, TimeValue t, int tab) {
  INode* v = nullptr;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tab);
  return v;
}
Texmap* IParamBlock2::GetTexmap(ParamID id, TimeValue t, int tab) {
  Texmap* v = nullptr;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tab);
  return v;
}
Mtl* IParamBlock2::GetMtl(ParamID id, TimeValue t, int tab) {
  Mtl* v = nullptr;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tab);
  return v;
}
ReferenceTarget* IParamBlock2::GetReferenceTarget(ParamID id, TimeValue t, int tab) {
  ReferenceTarget* v = nullptr;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tab);
  return v;
}
