// A module with one modifier class for the scene tests: a parameter block
// (a name with spaces, two parameters sharing a name, a table) with two
// rollouts, and a mixin interface. The modifier lifts every vertex by
// offset + "Lift Amount".
#include "host/classdesc.h"
#include "host/custcont.h"
#include "host/dialog.h"
#include "host/fp_interface.h"
#include "host/ids.h"
#include "host/modifier.h"
#include "host/mxs_error.h"
#include "host/paramblock.h"
#include "host/plugin.h"
#include "host/triobj.h"


namespace {

// Stays null until DllMain stores the module handle on process attach. HInstance() reads it at
// call time, so the descriptor may be built before the handle is known.
HINSTANCE g_module = nullptr;
const Class_ID kLiftClassID(0x51a7e101, 0x0e5e0102);
enum : int { kLiftDialog = 101, kWeightsDialog = 102, kOffsetEdit = 1001, kOffsetSpin = 1002, kAgainEdit = 1003,
             kAgainSpin = 1004 };
enum : int { kStrLift = 1, kStrMore = 2 };
host::StringTableRegistrar g_strings{{kStrLift, L"Lift"}, {kStrMore, L"More Lift"}};
const Interface_ID kLiftInterfaceID(0x51a7e103, 0x0e5e0104);
// Code must address parameters by these ids: the name "offset" belongs to both kOffset and
// kOffsetAgain, so a lookup by name can't tell them apart.
enum : ParamID { kOffset = 1, kLiftAmount = 2, kOffsetAgain = 3, kWeights = 4 };
enum : FunctionID { kScaleOffset = 0, kTotalLift = 1 };

class LiftClassDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return TRUE; }
  void* Create(BOOL) override;
  const MCHAR* ClassName() override { return _T("Lift Test"); }
  const MCHAR* NonLocalizedClassName() override { return _T("Lift Test"); }
  const MCHAR* InternalName() override { return _T("QVHostLift"); }
  SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
  Class_ID ClassID() override { return kLiftClassID; }
  const MCHAR* Category() override { return _T("Quarvex Tests"); }
  HINSTANCE HInstance() override { return g_module; }
};

// Being a function-local static, the descriptor is built on the first call. The initialisers of
// g_block and g_interface both take its address, so they get a constructed object whichever of
// them runs first.
LiftClassDesc& lift_desc() {
  static LiftClassDesc d;
  return d;
}

struct LiftBlock {
  ParamBlockDesc2 desc{0, _T("params"), 0, &lift_desc(), P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP, 0, 0};
  LiftBlock() {
    desc.AddMap(0, kLiftDialog, kStrLift, 0, 0);
    desc.AddMap(1, kWeightsDialog, kStrMore, 0, APPENDROLL_CLOSED);
    // Lives in rollout 0 and is the only parameter that may be animated, which is why Lift() needs
    // a time.
    desc.AddParam(kOffset, _T("offset"), TYPE_WORLD, P_ANIMATABLE, 0)
        .Default(0.0f)
        .Spinner(0, EDITTYPE_UNIVERSE, kOffsetEdit, kOffsetSpin);
    // Has no spinner, so neither rollout shows a control for it.
    desc.AddParam(kLiftAmount, _T("Lift Amount"), TYPE_FLOAT, 0, 0).Default(0.0f);
    // Differs from the first "offset" in type, default, range and rollout, so a mix-up of the two
    // shows. Lift() doesn't read it: its default of 7 moves no vertex.
    desc.AddParam(kOffsetAgain, _T("offset"), TYPE_INT, 0, 0)
        .Default(7)
        .Range(0, 10)
        .Spinner(1, EDITTYPE_INT, kAgainEdit, kAgainSpin);
    desc.AddParam(kWeights, _T("weights"), TYPE_FLOAT_TAB, 0, 0).TabSize(0);
  }
};
LiftBlock g_block;

class LiftInterfaceDesc : public FPInterfaceDesc {
 public:
  LiftInterfaceDesc() : FPInterfaceDesc(kLiftInterfaceID, _T("IQVHostLift"), 0, &lift_desc(), FP_MIXIN) {
    AppendFunction(kScaleOffset, _T("scaleOffset"), TYPE_VOID).Param(_T("factor"), TYPE_FLOAT);
    AppendFunction(kTotalLift, _T("totalLift"), TYPE_FLOAT);
  }
};
LiftInterfaceDesc g_interface;

class LiftModifier : public Modifier, public FPMixinInterface {
 public:
  // SetReference holds the only assignment to pblock, so the block made here has to arrive through
  // it as reference 0. Lift() and the dispatcher use pblock without a null check.
  LiftModifier() { lift_desc().MakeAutoParamBlocks(this); }

  Class_ID ClassID() override { return kLiftClassID; }
  void GetClassName(MSTR& s, bool) const override { s = _T("Lift Test"); }
  ChannelMask ChannelsUsed() override { return GEOM_CHANNEL; }
  ChannelMask ChannelsChanged() override { return GEOM_CHANNEL; }
  Class_ID InputType() override { return triObjectClassID; }
  // NEVER is the empty interval: no result is claimed to hold for any time, which suits an offset
  // that can change from frame to frame.
  Interval LocalValidity(TimeValue) override { return NEVER; }

  // An object that isn't a TriObject passes through unchanged. The lift is read once for time t
  // and added to z alone: with offset 2 and "Lift Amount" 0.5, a vertex at z = 1 ends at 3.5.
  void ModifyObject(TimeValue t, ModContext&, ObjectState* os, INode*) override {
    auto* tri = dynamic_cast<TriObject*>(os->obj);
    if (!tri) return;
    const float lift = Lift(t);
    for (Point3& p : tri->GetMesh().verts) p.z += lift;
  }

  float Lift(TimeValue t) { return pblock->GetFloat(kOffset, t) + pblock->GetFloat(kLiftAmount, t); }

  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? pblock : nullptr; }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) override {
    return REF_SUCCEED;
  }
  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override {
    lift_desc().BeginEditParams(ip, this, flags, prev);
  }
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override {
    lift_desc().EndEditParams(ip, this, flags, next);
  }
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? pblock : nullptr; }
  // The null test comes first because the id is read from the block itself.
  IParamBlock2* GetParamBlockByID(short id) override { return pblock && pblock->ID() == id ? pblock : nullptr; }
  // The constructor already gives the copy a block of its own; ReplaceReference puts the clone of
  // this modifier's block in its place, so the copy keeps the current values but shares no block
  // with the source. Cloning through remap keeps references consistent within one clone operation.
  RefTargetHandle Clone(RemapDir& remap) override {
    auto* m = new LiftModifier;
    m->ReplaceReference(0, remap.CloneRef(pblock));
    BaseClone(this, m, remap);
    return m;
  }

  BaseInterface* GetInterface(Interface_ID id) override {
    // The mixin is the second base, so the cast may shift the address; returning plain this would
    // not name the same subobject.
    if (id == kLiftInterfaceID) return static_cast<FPMixinInterface*>(this);
    return Modifier::GetInterface(id);
  }
  FPInterfaceDesc* GetDesc() override { return &g_interface; }
  // A negative factor throws before SetValue, so the offset keeps its value. Zero is accepted and
  // sets the offset to 0, after which no further scaling can bring it back. With offset 2 and
  // "Lift Amount" 0.5, scaleOffset(3) stores 6 and totalLift then gives 6.5.
  FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override {
    switch (fid) {
      case kScaleOffset:
        if (p->GetFloat(0) < 0.0f) throw MAXException(_T("The factor must not be negative."));
        pblock->SetValue(kOffset, t, pblock->GetFloat(kOffset, t) * p->GetFloat(0));
        return FPS_OK;
      case kTotalLift:
        result.Load(TYPE_FLOAT, Lift(t));
        return FPS_OK;
      default:
        return FPS_NO_SUCH_FUNCTION;
    }
  }

 protected:
  // Also takes null, which detaches the block. The cast is unchecked, so index 0 must only ever be
  // given a parameter block.
  void SetReference(int i, RefTargetHandle r) override {
    if (i == 0) pblock = static_cast<IParamBlock2*>(r);
  }

 private:
  IParamBlock2* pblock = nullptr;
};

// A void pointer drops the type, so the modifier is first turned into the base that a caller has
// to cast back to. The body stands here because LiftModifier must be complete.
void* LiftClassDesc::Create(BOOL) { return static_cast<ReferenceTarget*>(new LiftModifier); }

}  // namespace

QV_PLUGIN_EXPORT BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  // The control ids in the two templates must match those given to Spinner() in LiftBlock, and
  // each pair must sit in the dialog of its own rollout: kOffset in the first, kOffsetAgain in the
  // second.
  g_module = module;
  host::RegisterDialogTemplate(module, {kLiftDialog, L"", 160, 64,
                                        {{kOffsetEdit, CUSTEDITWINDOWCLASS, L"", {60, 8, 120, 22}},
                                         {kOffsetSpin, SPINNERWINDOWCLASS, L"", {120, 8, 130, 22}}}});
  host::RegisterDialogTemplate(module, {kWeightsDialog, L"", 160, 32,
                                        {{kAgainEdit, CUSTEDITWINDOWCLASS, L"", {60, 8, 120, 22}},
                                         {kAgainSpin, SPINNERWINDOWCLASS, L"", {120, 8, 130, 22}}}});
  return TRUE;
}
QV_PLUGIN_EXPORT const MCHAR* LibDescription() { return _T("qvhost test modifier"); }
QV_PLUGIN_EXPORT int LibNumberClasses() { return 1; }
// The valid indices must agree with LibNumberClasses(): 0 is the one class, and any other index
// gives null.
QV_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return i == 0 ? &lift_desc() : nullptr; }
QV_PLUGIN_EXPORT ULONG LibVersion() { return 0x6D604400; }
QV_PLUGIN_EXPORT int LibInitialize() { return TRUE; }
QV_PLUGIN_EXPORT int LibShutdown() { return TRUE; }
