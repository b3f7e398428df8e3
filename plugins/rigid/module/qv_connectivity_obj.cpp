/*
 * Implements an object whose state is two references, a parameter block at index 0 and a gizmo
 * controller at index 1, and keeps a set of the instances now alive. The constructor fills the
 * slots and the destructor releases them; ReplaceReference reaches the member pointers through
 * SetReference. The object has no geometry of its own, so its mesh is always built empty.
 */
#include "qv_connectivity_obj.h"

#include "host/paramblock.h"
#include "rigid_classdesc.h"
#include "rigid_param_blocks.h"
#include "rigid_strings.h"

std::set<QV_CONNECTIVITY_OBJ*> connectivityObjects;

QV_CONNECTIVITY_OBJ::QV_CONNECTIVITY_OBJ() {
  connectivityObjects.insert(this);
  ReplaceReference(1, NewDefaultMatrix3Controller());
  // The block descriptor registers with the class descriptor when it is first built.
  GetConnectivityParamBlockDesc();
  GetQVConnectivityObjDesc()->MakeAutoParamBlocks(this);
}

QV_CONNECTIVITY_OBJ::~QV_CONNECTIVITY_OBJ() {
  // This has to run here and not in a base destructor: it works through the virtual reference
  // methods, which no longer reach this class once its destructor is done.
  DeleteAllRefs();
  connectivityObjects.erase(this);
}

void QV_CONNECTIVITY_OBJ::DeleteThis() { delete this; }

void QV_CONNECTIVITY_OBJ::GetClassName(MSTR& s, bool localized) const {
  const MCHAR* text = localized ? GetRigidString(57) : L"QV_Connect";
  // A string that can't be found gives an empty name, not a null pointer.
  s = text ? text : L"";
}

Class_ID QV_CONNECTIVITY_OBJ::ClassID() { return QV_CONNECTIVITY_OBJ_CLASS_ID; }

const MCHAR* QV_CONNECTIVITY_OBJ::GetObjectName(bool localized) const {
  const MCHAR* text = localized ? GetRigidString(57) : L"QV_Connect";
  return text ? text : L"";
}

void QV_CONNECTIVITY_OBJ::InitNodeName(MSTR& s) {
  const MCHAR* text = GetRigidString(57);
  s = text ? text : L"";
}

int QV_CONNECTIVITY_OBJ::NumSubs() { return 1; }
Animatable* QV_CONNECTIVITY_OBJ::SubAnim(int) { return pblock; }
MSTR QV_CONNECTIVITY_OBJ::SubAnimName(int, bool) { return MSTR(L"Quarvex Rigid Connectivity Params"); }
int QV_CONNECTIVITY_OBJ::NumParamBlocks() { return 1; }
IParamBlock2* QV_CONNECTIVITY_OBJ::GetParamBlock(int) { return pblock; }
IParamBlock2* QV_CONNECTIVITY_OBJ::GetParamBlockByID(short id) {
  return pblock && pblock->ID() == id ? pblock : nullptr;
}
int QV_CONNECTIVITY_OBJ::NumRefs() { return 2; }
RefTargetHandle QV_CONNECTIVITY_OBJ::GetReference(int i) {
  if (i == 0) return pblock;
  if (i == 1) return gizmoControl;
  return nullptr;
}

void QV_CONNECTIVITY_OBJ::SetReference(int i, RefTargetHandle rtarg) {
  if (i == 0) {
    pblock = dynamic_cast<IParamBlock2*>(rtarg);
    // pblock2 is the inherited pointer to the same block; the two must change together or the base
    // class would go on using the old one.
    pblock2 = pblock;
  }
  if (i == 1) gizmoControl = dynamic_cast<Control*>(rtarg);
}

RefTargetHandle QV_CONNECTIVITY_OBJ::Clone(RemapDir& remap) {
  auto* copy = new QV_CONNECTIVITY_OBJ;
  // The constructor has already given the copy a default controller and run the block setup, so
  // the clones replace what is there.
  copy->ReplaceReference(0, remap.CloneRef(pblock));
  copy->ReplaceReference(1, remap.CloneRef(gizmoControl));
  BaseClone(this, copy, remap);
  return copy;
}

void QV_CONNECTIVITY_OBJ::BuildMesh(TimeValue) {
  mesh.FreeAll();
  // An empty mesh is right at every time, so a change of time alone never calls for a rebuild.
  ivalid = FOREVER;
}

CreateMouseCallBack* QV_CONNECTIVITY_OBJ::GetCreateMouseCallBack() { return nullptr; }
