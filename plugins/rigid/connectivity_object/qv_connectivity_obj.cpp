/*
 * Implements the life cycle of the scene object and its exchange of data with the connectivity
 * record. The constructor creates the two references and then the record; the destructor first
 * detaches the pick modes, then releases the references and the record. SyncSettings copies
 * parameters into the record, and setStatistics brings figures back to the parameters and the open
 * rollout. Editing opens the rollouts before their procedures are installed, and forgets the
 * procedure before the rollouts close.
 */
#include "connectivity_object/qv_connectivity_obj.h"

#include <algorithm>
#include <new>

#include "connectivity_object/connectivity_create.h"
#include "connectivity_object/connectivity_gizmo.h"
#include "connectivity_object/connectivity_pick.h"
#include "connectivity_object/connectivity_rollouts.h"
#include "host/interface.h"
#include "host/paramblock.h"
#include "panel/rigid_classdesc.h"
#include "panel/rigid_param_blocks.h"
#include "panel/rigid_param_ids.h"
#include "panel/rigid_strings.h"
#include "panel/rigid_text.h"
#include "scene/connectivity_chunks.h"

// Holds plain pointers and owns none of them; the constructor adds an object and the destructor
// removes it.
ConnectivityRegistry connectivityObjects;

void ConnectivityRegistry::remove(const QV_CONNECTIVITY_OBJ* object) {
  // Removes by address, and a pointer that is not listed changes nothing.
  objects_.erase(std::remove(objects_.begin(), objects_.end(), object), objects_.end());
}

std::size_t ConnectivityRegistry::count(const QV_CONNECTIVITY_OBJ* object) const {
  // Compares addresses without following them, so it can also tell whether a pointer still belongs
  // to a live object: 0 means it does not.
  return static_cast<std::size_t>(std::count(objects_.begin(), objects_.end(), object));
}

namespace {

// The record's progress, on the host's prompt line.
class HostPromptLine : public Quarvex::QV_BT_PromptLine {
 public:
  // Each push needs a matching popPrompt, since the host stacks its prompts. Without a host
  // interface both do nothing.
  void pushPrompt(const std::string& text) override {
    if (Interface* ip = GetCOREInterface()) ip->PushPrompt(StringToWStr(text).data());
  }
  void popPrompt() override {
    if (Interface* ip = GetCOREInterface()) ip->PopPrompt();
  }
};

// One instance serves the records of all objects; they point to it and do not own it.
HostPromptLine g_prompt;

const MCHAR* ClassText(bool localized) {
  const MCHAR* text = localized ? GetRigidString(57) : L"QV_Connect";
  // A missing resource string becomes empty text, so callers can assign the result without a null
  // check.
  return text ? text : L"";
}

}  // namespace

QV_CONNECTIVITY_OBJ::QV_CONNECTIVITY_OBJ() {
  connectivityObjects.add(this);
  // Goes through the reference system, which calls SetReference and so fills gizmoControl. The
  // parameter block arrives in the same way as reference 0.
  ReplaceReference(1, NewDefaultMatrix3Controller());
  // The block descriptor registers with the class descriptor when it is first built.
  GetConnectivityParamBlockDesc();
  GetQVConnectivityObjDesc()->MakeAutoParamBlocks(this);
  connectivity = std::make_unique<Quarvex::QV_BT_Connectivity>();
  connectivity->prompt = &g_prompt;
}

QV_CONNECTIVITY_OBJ::~QV_CONNECTIVITY_OBJ() {
  // The pick modes must not reach an object that is gone.
  for (ConnectivityListPick* pick : {static_cast<ConnectivityListPick*>(&RigidsPickMode()),
                                     static_cast<ConnectivityListPick*>(&UnyieldingPickMode())}) {
    // The modes are shared by all objects, so one that is aimed at another object is left alone.
    if (pick->connectivity != this) continue;
    // Leaving the mode runs ExitMode, which writes to this object's parameter block. It must
    // therefore happen while the mode still points here and before DeleteAllRefs drops the block.
    if (Interface* ip = GetCOREInterface(); ip && ip->GetCurPickMode() == pick) ip->ClearPickMode();
    pick->connectivity = nullptr;
  }
  DeleteAllRefs();
  connectivityObjects.remove(this);
  connectivity.reset();
}

BaseInterface* QV_CONNECTIVITY_OBJ::GetInterface(Interface_ID id) {
  // The display interface is a separate base class, so the cast is needed to adjust the pointer to
  // that part of the object.
  if (id == MaxSDK::Graphics::IOBJECT_DISPLAY2_INTERFACE_ID) return static_cast<MaxSDK::Graphics::IObjectDisplay2*>(this);
  return SimpleObject2::GetInterface(id);
}

// Matches the plain new in Create and Clone, which is how these objects are made.
void QV_CONNECTIVITY_OBJ::DeleteThis() { delete this; }

void QV_CONNECTIVITY_OBJ::GetClassName(MSTR& s, bool localized) const { s = ClassText(localized); }

Class_ID QV_CONNECTIVITY_OBJ::ClassID() { return QV_CONNECTIVITY_OBJ_CLASS_ID; }

const MCHAR* QV_CONNECTIVITY_OBJ::GetObjectName(bool localized) const { return ClassText(localized); }

void QV_CONNECTIVITY_OBJ::InitNodeName(MSTR& s) { s = ClassText(true); }

void QV_CONNECTIVITY_OBJ::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  ConnectivityGizmoModes().Begin(this, ip);
  SimpleObject2::BeginEditParams(ip, flags, prev);
  GetQVConnectivityObjDesc()->BeginEditParams(ip, this, flags, prev);
  // Comes last because it looks up the parameter maps that the class descriptor's BeginEditParams
  // has just opened. The result is null when the Connectivity rollout is closed.
  connDlgProc = InstallConnectivityRollouts(this);
}

void QV_CONNECTIVITY_OBJ::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
  // Cleared first, so that statistics arriving during the teardown do not reach a procedure that
  // is about to be destroyed.
  connDlgProc = nullptr;
  ConnectivityGizmoModes().End(ip);
  // Ends a running pick while the rollout is still there, so that ExitMode can reset the Pick
  // button.
  if (ip) ip->ClearPickMode();
  SimpleObject2::EndEditParams(ip, flags, next);
  GetQVConnectivityObjDesc()->EndEditParams(ip, this, flags, next);
}

int QV_CONNECTIVITY_OBJ::NumSubs() { return 1; }
Animatable* QV_CONNECTIVITY_OBJ::SubAnim(int) { return pblock; }
MSTR QV_CONNECTIVITY_OBJ::SubAnimName(int, bool) { return MSTR(L"Quarvex Rigid Connectivity Params"); }
int QV_CONNECTIVITY_OBJ::NumParamBlocks() { return 1; }
IParamBlock2* QV_CONNECTIVITY_OBJ::GetParamBlock(int) { return pblock; }
IParamBlock2* QV_CONNECTIVITY_OBJ::GetParamBlockByID(short id) {
  // Callers in this class pass 0 and must handle null, which also covers a block that has been
  // released.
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
    // Null arrives when a reference is dropped, and the cast passes it on; a target of another
    // type becomes null as well. The base class keeps its own pointer in pblock2, which must stay
    // equal to pblock.
    pblock = dynamic_cast<IParamBlock2*>(rtarg);
    pblock2 = pblock;
  }
  if (i == 1) gizmoControl = dynamic_cast<Control*>(rtarg);
}

IOResult QV_CONNECTIVITY_OBJ::Save(ISave* isave) {
  if (!isave) return IO_ERROR;
  return Quarvex::SaveConnectivityChunks(*isave, connectivity.get());
}

IOResult QV_CONNECTIVITY_OBJ::Load(ILoad* iload) {
  if (!iload || !connectivity) return IO_ERROR;
  return Quarvex::LoadConnectivityChunks(*iload, *connectivity).io;
}

RefTargetHandle QV_CONNECTIVITY_OBJ::Clone(RemapDir& remap) {
  // The constructor already gives the copy a default block, a default controller and an empty
  // record. The two ReplaceReference calls exchange the first two for clones of this object's; the
  // record stays new.
  auto* copy = new QV_CONNECTIVITY_OBJ;
  copy->ReplaceReference(0, remap.CloneRef(pblock));
  copy->ReplaceReference(1, remap.CloneRef(gizmoControl));
  BaseClone(this, copy, remap);
  return copy;
}

void QV_CONNECTIVITY_OBJ::BuildMesh(TimeValue) {
  mesh.FreeAll();
  // The empty mesh is the same at every time, so it never has to be rebuilt when the time changes.
  ivalid = FOREVER;
}

CreateMouseCallBack* QV_CONNECTIVITY_OBJ::GetCreateMouseCallBack() {
  // The callback is shared, so it is aimed at this object before the host gets it.
  ConnectivityCreateCallBack().SetObj(this);
  return &ConnectivityCreateCallBack();
}

namespace {

namespace Key = Quarvex::ConnectivityKey;

// Where each setting key comes from: its parameter, and whether an int
// parameter is stored as a float.
struct SettingRow {
  int key;
  ParamID param;
  // The kind must fit the parameter's type and also decides the store: kInt goes to intSettings,
  // the other two to floatSettings. kIntAsFloat does not rescale, so 25 is stored as 25.0.
  enum { kInt, kFloat, kIntAsFloat } kind;
};

// A new setting that the record should see needs a row here, as SyncSettings copies nothing else.
constexpr SettingRow kSettingRows[] = {
    {.key = Key::ConnectivityType, .param = kConnConnectivityType, .kind = SettingRow::kInt},
    {.key = Key::FilterArea, .param = kConnMinArea, .kind = SettingRow::kFloat},
    {.key = Key::FilterSize, .param = kConnMinSize, .kind = SettingRow::kFloat},
    {.key = Key::FilterPercent, .param = kConnFilterPercent, .kind = SettingRow::kInt},
    {.key = Key::FilterSeed, .param = kConnFilterSeed, .kind = SettingRow::kInt},
    {.key = Key::Clusterize, .param = kConnClusterize, .kind = SettingRow::kInt},
    {.key = Key::Demolishable, .param = kConnDemolishable, .kind = SettingRow::kInt},
    {.key = Key::CollapseArea, .param = kConnConnectArea, .kind = SettingRow::kFloat},
    {.key = Key::CollapseSize, .param = kConnFragmentSize, .kind = SettingRow::kFloat},
    {.key = Key::CollapsePercent, .param = kConnCollapsePercent, .kind = SettingRow::kInt},
    {.key = Key::CollapseSeed, .param = kConnCollapseSeed, .kind = SettingRow::kInt},
    {.key = Key::CollapseVariation, .param = kConnVariation, .kind = SettingRow::kIntAsFloat},
    {.key = Key::ActiveOverride, .param = kConnActiveOverride, .kind = SettingRow::kInt},
    {.key = Key::InactiveVelocity, .param = kConnByVelocity, .kind = SettingRow::kFloat},
    {.key = Key::InactiveOffset, .param = kConnByOffset, .kind = SettingRow::kFloat},
    {.key = Key::InactiveByGeometry, .param = kConnInactiveByGeometry, .kind = SettingRow::kInt},
    {.key = Key::InactiveBias, .param = kConnInactiveByBias, .kind = SettingRow::kIntAsFloat},
    {.key = Key::KinematicByCollision, .param = kConnByCollision, .kind = SettingRow::kInt},
    {.key = Key::KinematicByFrame, .param = kConnByFrame, .kind = SettingRow::kInt},
    {.key = Key::KinematicForce, .param = kConnByForce, .kind = SettingRow::kFloat},
    {.key = Key::KinematicDistance, .param = kConnByDistance, .kind = SettingRow::kFloat},
    {.key = Key::KinematicByGeometry, .param = kConnKinematicByGeometry, .kind = SettingRow::kInt},
    {.key = Key::KinematicBias, .param = kConnKinematicByBias, .kind = SettingRow::kIntAsFloat},
    {.key = Key::UnyieldingActivatable, .param = kConnActivatable, .kind = SettingRow::kInt},
    {.key = Key::Invert, .param = kConnInvert, .kind = SettingRow::kInt},
    {.key = Key::Extend, .param = kConnExtend, .kind = SettingRow::kFloat},
    {.key = Key::Solidity, .param = kConnSolidity, .kind = SettingRow::kFloat},
};

}  // namespace

void QV_CONNECTIVITY_OBJ::SyncSettings() {
  if (!connectivity) return;
  IParamBlock2* pb = GetParamBlockByID(0);
  if (!pb) return;
  // Animated parameters are read at the current time, so the record keeps the values of this
  // moment until the next call.
  const TimeValue t = GetCOREInterface()->GetTime();
  for (const SettingRow& row : kSettingRows) {
    switch (row.kind) {
      case SettingRow::kInt: connectivity->intSettings.set(row.key, pb->GetInt(row.param, t)); break;
      case SettingRow::kFloat: connectivity->floatSettings.set(row.key, pb->GetFloat(row.param, t)); break;
      case SettingRow::kIntAsFloat:
        connectivity->floatSettings.set(row.key, static_cast<float>(pb->GetInt(row.param, t)));
        break;
    }
  }
}

void QV_CONNECTIVITY_OBJ::setStatistics(const std::array<float, 6>& figures) {
  // Stored first, because UpdateInfo reads the member and not the argument.
  statistics = figures;
  if (connDlgProc) connDlgProc->UpdateInfo();
  if (IParamBlock2* pb = GetParamBlockByID(0)) {
    // The counts travel as floats, and the casts drop any fraction: 120.0 is written as 120.
    pb->SetValue(kConnConnectsTotal, 0, static_cast<int>(statistics[4]));
    pb->SetValue(kConnConnectsRemain, 0, static_cast<int>(statistics[5]));
  }
}

void* QV_CONNECTIVITY_OBJ_ClassDesc::Create(BOOL) {
  // Yields null when the object's memory cannot be allocated. The cast matters because a void
  // pointer loses its type: with several base classes, the host must get the address of the
  // Animatable part.
  return static_cast<Animatable*>(new (std::nothrow) QV_CONNECTIVITY_OBJ);
}
