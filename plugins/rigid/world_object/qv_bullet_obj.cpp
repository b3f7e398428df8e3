/*
 * Builds and tears down the host object around the simulation world it owns, and answers the
 * host's queries for names, parameter block, references and interfaces. The constructor and Clone
 * install the parameter block and the gizmo controller as references, so both arrive through
 * SetReference, which keeps the member pointers in step. Saving and loading hand the owned world
 * to the scene-chunk helpers.
 */
#include "world_object/qv_bullet_obj.h"

#include <new>

#include "common/object_node.h"
#include "host/paramblock.h"
#include "panel/rigid_classdesc.h"
#include "panel/rigid_param_blocks.h"
#include "panel/rigid_strings.h"
#include "scene/world_chunks.h"
#include "world_object/world_node_lists.h"

QV_BULLET_OBJ::QV_BULLET_OBJ() {
  world.api = this;
  ReplaceReference(1, NewDefaultMatrix3Controller());
  // The block descriptor registers with the class descriptor when it is first built.
  GetWorldParamBlockDesc();
  GetQVBulletObjDesc()->MakeAutoParamBlocks(this);
}

QV_BULLET_OBJ::~QV_BULLET_OBJ() {
  // The timer and the pick modes must never reach a deleted world.
  Forget(this);
  ForgetWorldPicks(this);
  // Must run in this destructor: once it ends, virtual calls no longer reach this class's
  // GetReference and SetReference.
  DeleteAllRefs();
}

void QV_BULLET_OBJ::DeleteThis() { delete this; }

void QV_BULLET_OBJ::GetClassName(MSTR& s, bool localized) const {
  const MCHAR* text = localized ? GetRigidString(3) : L"QV_Bullet";
  s = text ? text : L"";
}

Class_ID QV_BULLET_OBJ::ClassID() { return QV_BULLET_OBJ_CLASS_ID; }

const MCHAR* QV_BULLET_OBJ::GetObjectName(bool localized) const {
  const MCHAR* text = localized ? GetRigidString(3) : L"QV_Bullet";
  return text ? text : L"";
}

void QV_BULLET_OBJ::InitNodeName(MSTR& s) {
  const MCHAR* text = GetRigidString(3);
  s = text ? text : L"";
}

int QV_BULLET_OBJ::NumSubs() { return 1; }
// The index is ignored because NumSubs reports one; the gizmo controller is a reference but not a
// sub-animatable.
Animatable* QV_BULLET_OBJ::SubAnim(int) { return pblock; }
MSTR QV_BULLET_OBJ::SubAnimName(int, bool localized) {
  const MCHAR* text = localized ? GetRigidString(26) : L"World";
  return MSTR(text ? text : L"");
}
int QV_BULLET_OBJ::NumParamBlocks() { return 1; }
IParamBlock2* QV_BULLET_OBJ::GetParamBlock(int) { return pblock; }
IParamBlock2* QV_BULLET_OBJ::GetParamBlockByID(short id) {
  return pblock && pblock->ID() == id ? pblock : nullptr;
}
int QV_BULLET_OBJ::NumRefs() { return 2; }
RefTargetHandle QV_BULLET_OBJ::GetReference(int i) {
  if (i == 0) return pblock;
  if (i == 1) return gizmoController;
  return nullptr;
}

void QV_BULLET_OBJ::SetReference(int i, RefTargetHandle rtarg) {
  if (i == 0) {
    pblock = dynamic_cast<IParamBlock2*>(rtarg);
    // The base class reads the block through its own pointer, so both must change together, also
    // to null.
    pblock2 = pblock;
  }
  if (i == 1) gizmoController = dynamic_cast<Control*>(rtarg);
}

RefTargetHandle QV_BULLET_OBJ::Clone(RemapDir& remap) {
  auto* copy = new QV_BULLET_OBJ;
  // The constructor already gave the copy a default block and controller; these calls replace them
  // with the remapped clones.
  copy->ReplaceReference(0, remap.CloneRef(pblock));
  copy->ReplaceReference(1, remap.CloneRef(gizmoController));
  BaseClone(this, copy, remap);
  return copy;
}

void QV_BULLET_OBJ::BuildMesh(TimeValue) {
  mesh.FreeAll();
  // An empty mesh that never expires: the visible icon comes from iconMesh instead.
  ivalid = FOREVER;
}


INode* QV_BULLET_OBJ::GetOwnNode() { return FindObjectNode(this); }

IOResult QV_BULLET_OBJ::Save(ISave* isave) { return SaveWorldChunks(isave, world); }
IOResult QV_BULLET_OBJ::Load(ILoad* iload) { return LoadWorldChunks(iload, world); }

BaseInterface* QV_BULLET_OBJ::GetInterface(Interface_ID id) {
  if (id == MaxSDK::Graphics::IOBJECT_DISPLAY2_INTERFACE_ID) return static_cast<MaxSDK::Graphics::IObjectDisplay2*>(this);
  return SimpleObject2::GetInterface(id);
}

// The host takes the void pointer back as an Animatable, so the cast must come first; a failed
// allocation stays null.
void* QV_BULLET_OBJ_ClassDesc::Create(BOOL) { return static_cast<Animatable*>(new (std::nothrow) QV_BULLET_OBJ); }
