/*
 * Gives an object a mesh that is built on demand and then serves evaluation, bounds, conversion
 * and rendering. Queries that need geometry go through UpdateMesh first, which builds only when
 * ivalid does not hold the asked time. SimpleObject2 adds a parameter block as reference 0; a
 * change in that block empties ivalid, so the next query builds again.
 */
#include "host/simpobj.h"

#include "host/node.h"
#include "host/paramblock.h"
#include "host/triobj.h"

SimpleObjectBase::SimpleObjectBase() = default;
SimpleObjectBase::~SimpleObjectBase() = default;

void SimpleObjectBase::UpdateMesh(TimeValue t) {
  // BuildMesh has to fill mesh and also set ivalid to an interval that holds t; otherwise each
  // query would build again.
  if (!ivalid.InInterval(t)) BuildMesh(t);
}

void SimpleObjectBase::InvalidateUI() {}

ObjectState SimpleObjectBase::Eval(TimeValue t) {
  UpdateMesh(t);
  return ObjectState(this);
}

Interval SimpleObjectBase::ObjectValidity(TimeValue t) {
  UpdateMesh(t);
  return ivalid;
}

int SimpleObjectBase::CanConvertToType(Class_ID obtype) {
  return obtype == triObjectClassID || obtype == defObjectClassID || obtype == mapObjectClassID ||
                 Object::CanConvertToType(obtype)
             ? 1
             : 0;
}

Object* SimpleObjectBase::ConvertToType(TimeValue t, Class_ID obtype) {
  if (obtype != triObjectClassID && obtype != defObjectClassID && obtype != mapObjectClassID)
    return Object::ConvertToType(t, obtype);
  UpdateMesh(t);
  TriObject* tri = CreateNewTriObject();
  tri->GetMesh() = mesh;
  const Interval valid = ObjectValidity(t);
  // The mesh is built as a whole, so every channel gets the same interval.
  for (int ch = 0; ch < NUM_OBJ_CHANS; ++ch) tri->SetChannelValidity(ch, valid);
  return tri;
}

void SimpleObjectBase::GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm, BOOL) {
  UpdateMesh(t);
  box = mesh.getBoundingBox(tm);
}

void SimpleObjectBase::GetLocalBoundBox(TimeValue t, INode*, ViewExp*, Box3& box) {
  UpdateMesh(t);
  box = mesh.getBoundingBox();
}

void SimpleObjectBase::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp*, Box3& box) {
  UpdateMesh(t);
  // Without a node there is no transform to apply, and the box stays in object space.
  if (!inode) {
    box = mesh.getBoundingBox();
    return;
  }
  const Matrix3 tm = inode->GetObjTMAfterWSM(t);
  box = mesh.getBoundingBox(&tm);
}

Mesh* SimpleObjectBase::GetRenderMesh(TimeValue t, INode*, View&, BOOL& needDelete) {
  UpdateMesh(t);
  // The pointer leads to this object's own member, so the caller must not delete it, and a later
  // rebuild changes what it shows.
  needDelete = FALSE;
  return &mesh;
}

SimpleObject2::SimpleObject2() = default;
SimpleObject2::~SimpleObject2() = default;

int SimpleObject2::NumRefs() { return 1; }
RefTargetHandle SimpleObject2::GetReference(int i) {
  if (i != 0) return nullptr;
  return pblock2 ? static_cast<RefTargetHandle>(pblock2) : ref0_;
}
void SimpleObject2::SetReference(int i, RefTargetHandle rtarg) {
  if (i != 0) return;
  ref0_ = rtarg;
  // The cast gives null for a target that is not a parameter block; ref0_ still keeps that target,
  // and GetReference then returns it.
  pblock2 = dynamic_cast<IParamBlock2*>(rtarg);
}
int SimpleObject2::NumSubs() { return 1; }
Animatable* SimpleObject2::SubAnim(int i) { return i == 0 ? pblock2 : nullptr; }
int SimpleObject2::NumParamBlocks() { return 1; }
IParamBlock2* SimpleObject2::GetParamBlock(int i) { return i == 0 ? pblock2 : nullptr; }
IParamBlock2* SimpleObject2::GetParamBlockByID(short id) { return pblock2 && pblock2->ID() == id ? pblock2 : nullptr; }

RefResult SimpleObject2::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message,
                                          BOOL) {
  if (message == REFMSG_CHANGE && hTarget == pblock2) {
    // Only marks the mesh as stale; the rebuild waits for the next query, so several changes in a
    // row cost one build.
    ivalid.SetEmpty();
    InvalidateUI();
  }
  return REF_SUCCEED;
}
