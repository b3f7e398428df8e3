/*
 * Connects the host's modifier interface to the simulation controller it owns. A modify pass
 * settles the parameters, hands the incoming mesh to the controller, has it build the mesh for the
 * current frame and writes that back into the object, with geometry and topology valid for that
 * instant. The Advanced parameters are kept in step with one of two stored records, the modifier's
 * own or the world's, chosen by the Override parameter.
 */
#include "modifier/qv_rigid_mod.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "connectivity_object/qv_connectivity_obj.h"
#include "fracture/fracture_mesh.h"
#include "host/interface.h"
#include "host/macrorec.h"
#include "host/node.h"
#include "host/polyobj.h"
#include "host/triobj.h"
#include "modifier/controller_settings_sync.h"
#include "modifier/rigid_mod_gizmo_modes.h"
#include "modifier/rigid_mod_rollouts.h"
#include "panel/rigid_classdesc.h"
#include "panel/rigid_param_blocks.h"
#include "panel/rigid_param_ids.h"
#include "scene/mesh_transfer.h"

namespace {

// Topology, geometry, texture mapping, material, selection and vertex colour.
constexpr ChannelMask kRigidChannels =
    TOPO_CHANNEL | GEOM_CHANNEL | TEXMAP_CHANNEL | MTL_CHANNEL | SELECT_CHANNEL | VERTCOLOR_CHANNEL;

// Positional, so the order must follow the fields of Ids; two swapped entries would still compile
// and read the wrong parameters.
constexpr QV_RIGID_MOD::AdvancedValues::Ids kRigidAdvancedIds{
    kRigidMargin,         kRigidStartImpulse,     kRigidHideCorrupted,  kRigidDampingLinear,
    kRigidDampingAngular, kRigidDeactivationTime, kRigidSleepingLinear, kRigidSleepingAngular};

// Exact comparison on purpose: an unordered value always differs and is written.
void SetIfDifferent(IParamBlock2* pb, ParamID id, TimeValue t, float v) {
  if (!(pb->GetFloat(id, t) == v)) pb->SetValue(id, t, v);
}
void SetIfDifferent(IParamBlock2* pb, ParamID id, TimeValue t, int v) {
  if (pb->GetInt(id, t) != v) pb->SetValue(id, t, v);
}

}  // namespace

// The controller must exist before the references are made, because NotifyRefChanged uses it
// without a check. MakeAutoParamBlocks fills pblock through SetReference with index 0.
QV_RIGID_MOD::QV_RIGID_MOD() : controller(std::make_unique<Quarvex::QV_BT_MeshController>(this)) {
  controller->fractureMesh = Quarvex::FractureMesh;
  controller->fractureFailed = Quarvex::SayWhyNoFragments;
  ReplaceReference(1, NewDefaultMatrix3Controller());
  // The block descriptor registers with the class descriptor when it is first built.
  GetRigidModParamBlockDesc();
  GetQVRigidModDesc()->MakeAutoParamBlocks(this);
  assert(pblock && "refTarg_ParamBlock");
}

// The references are dropped in the destructor body, while this class's own SetReference still
// answers and the controller, a member, is still alive.
QV_RIGID_MOD::~QV_RIGID_MOD() { DeleteAllRefs(); }

void QV_RIGID_MOD::DeleteThis() { delete this; }
void QV_RIGID_MOD::GetClassName(MSTR& s, bool) const { s = L"Quarvex Rigid"; }
Class_ID QV_RIGID_MOD::ClassID() { return QV_RIGID_MOD_CLASS_ID; }
const MCHAR* QV_RIGID_MOD::GetObjectName(bool) const { return L"Quarvex Rigid"; }
ChannelMask QV_RIGID_MOD::ChannelsUsed() { return kRigidChannels; }
ChannelMask QV_RIGID_MOD::ChannelsChanged() { return kRigidChannels; }
Class_ID QV_RIGID_MOD::InputType() { return defObjectClassID; }

int QV_RIGID_MOD::NumSubs() { return 1; }
Animatable* QV_RIGID_MOD::SubAnim(int) { return pblock; }
MSTR QV_RIGID_MOD::SubAnimName(int, bool) { return MSTR(L"Quarvex Rigid Node Params"); }
int QV_RIGID_MOD::NumParamBlocks() { return 1; }
IParamBlock2* QV_RIGID_MOD::GetParamBlock(int i) { return i == 0 ? pblock : nullptr; }
IParamBlock2* QV_RIGID_MOD::GetParamBlockByID(short id) {
  return pblock && pblock->ID() == id ? pblock : nullptr;
}
int QV_RIGID_MOD::NumRefs() { return 2; }
RefTargetHandle QV_RIGID_MOD::GetReference(int i) {
  if (i == 0) return pblock;
  if (i == 1) return gizmoControl;
  return nullptr;
}

void QV_RIGID_MOD::SetReference(int i, RefTargetHandle rtarg) {
  if (i == 0) pblock = dynamic_cast<IParamBlock2*>(rtarg);
  if (i == 1) gizmoControl = dynamic_cast<Control*>(rtarg);
}

// While the world simulates, its own writes (Animation Start) must not
// rebuild the output it already holds.
RefResult QV_RIGID_MOD::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) {
  controller->skipNextBuild = 1;
  return REF_SUCCEED;
}

// The constructor has already given the copy a block and a gizmo controller of its own; both are
// replaced by clones of this modifier's. The Override records and the simulation results are not
// copied here.
RefTargetHandle QV_RIGID_MOD::Clone(RemapDir& remap) {
  auto* copy = new QV_RIGID_MOD;
  copy->ReplaceReference(0, remap.CloneRef(pblock));
  copy->ReplaceReference(1, remap.CloneRef(gizmoControl));
  BaseClone(this, copy, remap);
  return copy;
}

void QV_RIGID_MOD::ModifyObject(TimeValue t, ModContext&, ObjectState* os, INode*) {
  if (!os || !os->obj || !pblock) return;
  ApplyLegacySettings();
  WritePlaybackRange(pblock, t, controller->intSettings);
  const bool override = pblock->GetInt(kRigidOverride, 0) != 0;
  // The block is recorded only when Override was already on in the previous pass. On the pass that
  // switches it on, the block still holds the world's values, and reading them would wipe the
  // modifier's own. ApplyAdvancedValues puts the stored own values back on that pass, and later
  // passes record edits.
  if (override && lastOverride) ownValues = AdvancedValues::Read(pblock, kRigidAdvancedIds);
  lastOverride = override;
  ApplyAdvancedValues();

  Object* obj = os->obj;
  if (!obj->CanConvertToType(triObjectClassID)) return;
  // ConvertToType can return a separate object that the caller must free; the code below goes on
  // with obj itself.
  if (Object* converted = obj->ConvertToType(t, triObjectClassID); converted && converted != obj)
    converted->DeleteThis();

  auto* tri = obj->IsSubClassOf(triObjectClassID) ? dynamic_cast<TriObject*>(obj) : nullptr;
  auto* poly = !tri && obj->IsSubClassOf(polyObjectClassID) ? dynamic_cast<PolyObject*>(obj) : nullptr;
  Quarvex::QV_BT_Mesh parts;
  if (tri) {
    MeshToBTMesh(tri->GetMesh(), parts.geometry, parts.faceInfo, parts.channels);
  } else if (poly) {
    // A poly object goes through a triangle mesh in both directions, so its result is made of
    // triangles.
    const Mesh triangulated = poly->GetMesh();
    MeshToBTMesh(triangulated, parts.geometry, parts.faceInfo, parts.channels);
  }

  controller->inputMesh.assign(parts.geometry, parts.faceInfo, parts.channels);

  controller->validateInputMesh();
  // Times between frames survive as fractions: at 160 ticks per frame, tick 4880 is frame 30.5.
  controller->buildMeshAtFrame(static_cast<float>(t) / static_cast<float>(GetTicksPerFrame()));

  parts = controller->outputMesh;
  if (tri) {
    BTMeshToMesh(tri->GetMesh(), parts.geometry, parts.faceInfo, parts.channels);
  } else if (poly) {
    Mesh triangles;
    BTMeshToMesh(triangles, parts.geometry, parts.faceInfo, parts.channels);
    poly->GetMesh() = triangles;
  }
  // The mesh differs from frame to frame, so its validity is cut to t; otherwise the host could
  // reuse it at another time.
  obj->UpdateValidity(GEOM_CHAN_NUM, Interval(t, t));
  obj->UpdateValidity(TOPO_CHAN_NUM, Interval(t, t));
}

void QV_RIGID_MOD::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  BeginGizmoModes(this, ip);
  // Set before the notifications, so dependents that react to them already see the modifier as
  // being edited.
  SetAFlag(A_MOD_BEING_EDITED);
  const TimeValue t = ip->GetTime();
  NotifyDependents(Interval(t, t), PART_ALL, REFMSG_BEGIN_EDIT);
  NotifyDependents(Interval(t, t), PART_ALL, REFMSG_MOD_DISPLAY_ON);
  GetQVRigidModDesc()->BeginEditParams(ip, this, flags, prev);
  AttachRigidModRollouts(this);
}

void QV_RIGID_MOD::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
  EndGizmoModes(ip);
  GetQVRigidModDesc()->EndEditParams(ip, this, flags, next);
  ClearAFlag(A_MOD_BEING_EDITED);
  const TimeValue t = ip->GetTime();
  NotifyDependents(Interval(t, t), PART_ALL, REFMSG_END_EDIT);
  NotifyDependents(Interval(t, t), PART_ALL, REFMSG_MOD_DISPLAY_OFF);
}

void QV_RIGID_MOD::ApplyMaterialPreset() {
  if (!pblock) return;
  const TimeValue t = GetCOREInterface()->GetTime();
  const RigidMaterialPreset* preset = FindRigidMaterialPreset(pblock->GetInt(kRigidMaterialPreset, t));
  if (!preset) return;
  SetIfDifferent(pblock, kRigidDensity, t, preset->density);
  SetIfDifferent(pblock, kRigidFriction, t, preset->friction);
  SetIfDifferent(pblock, kRigidRestitution, t, preset->restitution);
  SetIfDifferent(pblock, kRigidSolidity, t, preset->solidity);
}

void QV_RIGID_MOD::RefreshModifier() {
  if (!pblock) return;
  const TimeValue t = GetCOREInterface()->GetTime();
  const int value = pblock->GetInt(kRigidForceUpdate, t);
  MacroRecorder* recorder = GetCOREInterface()->GetMacroRecorder();
  recorder->Disable();
  // The two writes signal a change yet leave the value as it was, such as 4 to 5 and back to 4.
  // The recorder is off meanwhile so that neither write reaches a macro script.
  pblock->SetValue(kRigidForceUpdate, t, value + 1);
  pblock->SetValue(kRigidForceUpdate, t, value);
  recorder->Enable();
}

void QV_RIGID_MOD::ApplyAdvancedValues() {
  if (!pblock) return;
  const AdvancedValues& v = pblock->GetInt(kRigidOverride, 0) != 0 ? ownValues : worldValues;
  // A record not marked valid leaves the block as it is.
  if (!v.valid) return;
  const TimeValue t = GetCOREInterface()->GetTime();
  // Must be paired with ResumeAnimate below, so no early return may come between the two.
  SuspendAnimate();
  SetIfDifferent(pblock, kRigidMargin, t, v.margin);
  SetIfDifferent(pblock, kRigidStartImpulse, t, v.startImpulse);
  SetIfDifferent(pblock, kRigidHideCorrupted, t, v.hideCorrupted ? 1 : 0);
  SetIfDifferent(pblock, kRigidDampingLinear, t, v.dampingLinear);
  SetIfDifferent(pblock, kRigidDampingAngular, t, v.dampingAngular);
  SetIfDifferent(pblock, kRigidDeactivationTime, t, v.deactivationTime);
  SetIfDifferent(pblock, kRigidSleepingLinear, t, v.sleepingLinear);
  SetIfDifferent(pblock, kRigidSleepingAngular, t, v.sleepingAngular);
  ResumeAnimate();
}

void QV_RIGID_MOD::SyncControllerSettings(TimeValue t) {
  ::SyncControllerSettings(pblock, t, controller->intSettings, controller->floatSettings);
}

void QV_RIGID_MOD::SetAnimationStart(int frame) {
  // The time is in ticks and the value in frames: at 160 ticks per frame, frame 10 is written as
  // the value 10 at tick 1600.
  if (pblock) pblock->SetValue(kRigidAnimationStart, frame * GetTicksPerFrame(), frame);
}

void QV_RIGID_MOD::ExtendAnimationEnd(bool fit) {
  if (!pblock) return;
  const int recorded = static_cast<int>(controller->meshSizeTrack.size());
  const int end = FittedAnimationEnd(recorded, pblock->GetInt(kRigidAnimationStart, 0),
                                     pblock->GetInt(kRigidAnimationEnd, 0), fit);
  pblock->SetValue(kRigidAnimationEnd, GetCOREInterface()->GetTime(), end);
}

int FittedAnimationEnd(int recordedFrames, int start, int end, bool fit) {
  // The span is at least 1, so an empty or one-frame recording still gives a range. From start 0,
  // 101 recorded frames span 100; with end 200 the result is 100 with fit and 200 without.
  const int span = std::max(1, recordedFrames - 1);
  return fit ? start + span : std::max(start + span, end);
}

QV_RIGID_MOD* FindRigidModifier(ReferenceTarget* object) {
  return dynamic_cast<QV_RIGID_MOD*>(FindRigidModifierOnStack(object));
}


// The cast to Animatable settles the address before the type is lost to void*, because the class
// has several bases and the host takes the pointer back as an Animatable. A failed allocation of
// the modifier itself gives null.
void* QV_RIGID_MOD_ClassDesc::Create(BOOL) { return static_cast<Animatable*>(new (std::nothrow) QV_RIGID_MOD); }
