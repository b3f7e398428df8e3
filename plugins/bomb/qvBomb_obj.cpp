/*
 * Connects the bomb to the host through a single parameter block, which serves as its only
 * reference, sub-animation and block. Display, hit testing, snapping and the bounding boxes share
 * one path: BuildIconMesh reads the block at the requested time and refills iconMesh, and the mesh
 * is then drawn, tested or measured. Because iconMesh is shared and overwritten, its content
 * belongs to the latest request and its time. Editing is handed to the class descriptor, with the
 * rollout's user procedure added on top.
 */
#include "qvBomb_obj.h"

#include "bomb_classdesc.h"
#include "bomb_create.h"
#include "bomb_icon.h"
#include "bomb_param_ids.h"
#include "bomb_rollout.h"
#include "bomb_strings.h"
#include "common/wire_icon.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/paramblock.h"
#include "host/ui_color.h"
#include "host/viewexp.h"

// The null initializer of pblock has already run when this body starts, so it cannot wipe out the
// block that the descriptor attaches here.
qvBomb_obj::qvBomb_obj() { GetQVBombObjDesc()->MakeAutoParamBlocks(this); }

qvBomb_obj::~qvBomb_obj() = default;

BaseInterface* qvBomb_obj::GetInterface(Interface_ID id) {
  // The cast picks the IObjectDisplay2 base, whose address can differ from that of the whole
  // object.
  if (id == MaxSDK::Graphics::IOBJECT_DISPLAY2_INTERFACE_ID) return static_cast<MaxSDK::Graphics::IObjectDisplay2*>(this);
  return SimpleObject2::GetInterface(id);
}

void qvBomb_obj::DeleteThis() { delete this; }

void qvBomb_obj::GetClassName(MSTR& s, bool localized) const { s = localized ? GetString(3) : L"QV_Bmb"; }

Class_ID qvBomb_obj::ClassID() { return QVBOMB_CLASS_ID; }

void qvBomb_obj::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  GetQVBombObjDesc()->BeginEditParams(ip, this, flags, prev);
  // This follows the descriptor's BeginEditParams, which opens the rollout that the procedure is
  // attached to. The map owns the procedure and ends it through DeleteThis.
  GetQVBombParamBlockDesc()->SetUserDlgProc(0, new QVBombObj_DlgProc(this));
  // The flag is set before the notification, so a dependent that tests it while handling
  // REFMSG_BEGIN_EDIT already sees the bomb as being edited.
  SetAFlag(A_OBJ_BEING_EDITED);
  const TimeValue t = GetCOREInterface()->GetTime();
  NotifyDependents(Interval(t, t), PART_ALL, REFMSG_BEGIN_EDIT);
}

void qvBomb_obj::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
  GetQVBombObjDesc()->EndEditParams(ip, this, flags, next);
  // Cleared before REFMSG_END_EDIT goes out, mirroring the order in BeginEditParams.
  ClearAFlag(A_OBJ_BEING_EDITED);
  const TimeValue t = GetCOREInterface()->GetTime();
  NotifyDependents(Interval(t, t), PART_ALL, REFMSG_END_EDIT);
}

int qvBomb_obj::NumSubs() { return 1; }
Animatable* qvBomb_obj::SubAnim(int) { return pblock; }
MSTR qvBomb_obj::SubAnimName(int, bool localized) { return localized ? MSTR(GetString(6)) : MSTR(L"Parameters"); }
int qvBomb_obj::NumParamBlocks() { return 1; }
IParamBlock2* qvBomb_obj::GetParamBlock(int) { return pblock; }
IParamBlock2* qvBomb_obj::GetParamBlockByID(short id) { return pblock && pblock->ID() == id ? pblock : nullptr; }
int qvBomb_obj::NumRefs() { return 1; }
RefTargetHandle qvBomb_obj::GetReference(int i) { return i == 0 ? pblock : nullptr; }

void qvBomb_obj::SetReference(int i, RefTargetHandle rtarg) {
  // A null target, or one that is not a parameter block, leaves pblock null, so code that uses the
  // block has to allow for that.
  if (i == 0) pblock = dynamic_cast<IParamBlock2*>(rtarg);
}

// The block is all the state, saved and loaded by the host as reference 0.
IOResult qvBomb_obj::Save(ISave*) { return IO_OK; }
IOResult qvBomb_obj::Load(ILoad*) { return IO_OK; }

// Nothing is cached: every user of the icon rebuilds it.
RefResult qvBomb_obj::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) {
  return REF_SUCCEED;
}

RefTargetHandle qvBomb_obj::Clone(RemapDir& remap) {
  auto* copy = new qvBomb_obj;
  // The constructor has already given the copy a default block. ReplaceReference swaps it for the
  // clone and keeps the host's dependency records right, which a plain assignment to pblock would
  // not do.
  copy->ReplaceReference(0, remap.CloneRef(pblock));
  // Lets the base classes carry over their own data, which must happen before the copy is
  // returned.
  BaseClone(this, copy, remap);
  return copy;
}

void qvBomb_obj::BuildIconMesh(TimeValue t) {
  // Without a block the mesh is emptied, so an icon from an earlier call is not drawn or measured
  // again.
  if (!pblock) {
    iconMesh.FreeAll();
    return;
  }
  // The values are gathered in a plain struct, so the mesh builder needs neither the block nor a
  // time. All five are read at the same t, which keeps animated settings consistent with each
  // other.
  BombIconParams p;
  p.iconSize = pblock->GetFloat(kBombIconSize, t);
  p.range = pblock->GetFloat(kBombRange, t);
  p.rangeType = pblock->GetInt(kBombRangeType, t);
  p.iconType = pblock->GetInt(kBombIconType, t);
  p.angle = pblock->GetFloat(kBombAngle, t);
  BuildBombDisplayMesh(iconMesh, p);
}

// A null node leaves the caller's box unchanged.
void qvBomb_obj::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp*, Box3& box) {
  if (!inode) return;
  BuildIconMesh(t);
  const Matrix3 tm = inode->GetObjTMAfterWSM(t);
  // Passing the matrix makes the mesh measure its transformed vertices. For a rotated node this
  // fits more tightly than transforming the corners of a finished local box.
  box = iconMesh.getBoundingBox(&tm);
}

void qvBomb_obj::GetLocalBoundBox(TimeValue t, INode* inode, ViewExp*, Box3& box) {
  if (!inode) return;
  BuildIconMesh(t);
  box = iconMesh.getBoundingBox();
}

// With a null tm the box stays in object space, otherwise it is in the space tm leads to. The
// selection flag is ignored.
void qvBomb_obj::GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm, BOOL) {
  BuildIconMesh(t);
  box = iconMesh.getBoundingBox(tm);
}

CreateMouseCallBack* qvBomb_obj::GetCreateMouseCallBack() {
  // The callback is pointed at this bomb before its address is handed out, so the mouse input
  // shapes the object being created.
  BombCreateCallBack().SetObj(this);
  return &BombCreateCallBack();
}

unsigned long qvBomb_obj::GetObjectDisplayRequirement() const {
  return MaxSDK::Graphics::ObjectDisplayRequireLegacyDisplayMode;
}

bool qvBomb_obj::PrepareDisplay(const MaxSDK::Graphics::UpdateDisplayContext& prepareDisplayContext) {
  PrepareWireMeshDisplay(iconMesh, prepareDisplayContext);
  return true;
}

bool qvBomb_obj::UpdatePerNodeItems(const MaxSDK::Graphics::UpdateDisplayContext&, MaxSDK::Graphics::UpdateNodeContext&,
                                    MaxSDK::Graphics::IRenderItemContainer&) {
  return true;
}

int qvBomb_obj::Display(TimeValue t, INode* inode, ViewExp* vpt, int) {
  // A viewport can be closed while a caller still holds its ViewExp, so IsAlive is tested before
  // getGW is used.
  if (!vpt || !vpt->IsAlive() || !inode) return 0;
  BuildIconMesh(t);
  DrawWireMesh(vpt->getGW(), inode, t, iconMesh);
  return 0;
}

int qvBomb_obj::HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) {
  if (!vpt || !vpt->IsAlive() || !inode || !p) return FALSE;
  BuildIconMesh(t);
  return HitWireMesh(vpt->getGW(), inode, t, iconMesh, type, crossing, flags, p);
}

void qvBomb_obj::Snap(TimeValue t, INode* inode, SnapInfo* snap, IPoint2* p, ViewExp* vpt) {
  if (!vpt || !vpt->IsAlive() || !inode) return;
  BuildIconMesh(t);
  SnapWireMesh(iconMesh, t, inode, snap, p, vpt);
}

const MCHAR* qvBomb_obj::GetObjectName(bool localized) const {
  if (!localized) return L"QV_Bmb";
  const MCHAR* name = GetString(3);
  // A string that cannot be found becomes an empty name, so the caller does not receive null.
  return name ? name : L"";
}

void qvBomb_obj::InitNodeName(MSTR& s) { s = GetString(5); }

// The bomb has no geometry of its own.
void qvBomb_obj::BuildMesh(TimeValue) {}
