/*
 * Turns the parameter and rollout tables into the host's descriptors while the module loads, and
 * supplies the accessor and validators that guard the values. Each parameter row becomes a
 * definition with its default, range, control and guard. The block, the sub-object types and the
 * two function interfaces are module-level objects tied to one class descriptor, which is made on
 * first request. The getters at the end hand out references to them, so they may be called only
 * after static initialisation here has run.
 */
#include "shatter_classdesc.h"

#include <cmath>

#include "QVShatter3dsMax.h"
#include "host/node.h"
#include "host/object.h"
#include "shatter_explode.h"
#include "shatter_param_ids.h"
#include "shatter_param_table.h"
#include "shatter_strings.h"

namespace {

HINSTANCE g_module = nullptr;

// Clamps the values of parameters with limits whenever the block is read.
class ShatterPBAccessor : public PBAccessor {
 public:
  // Changes the value in place. AddRow attaches this to every clamp mode but None and Refuse, so
  // the mode is tested again here and values under other modes pass unchanged.
  void Get(PB2Value& v, ReferenceMaker*, ParamID id, int, TimeValue, Interval&) override {
    const ShatterParamRow* row = FindShatterParam(id);
    if (!row || row->clamp != ShatterClamp::Limits) return;
    if (row->type == TYPE_FLOAT) {
      // A NaN compares false with both limits, so it is passed on as it is.
      if (std::isnan(v.f)) return;
      if (v.f < static_cast<float>(row->clampLow)) v.f = static_cast<float>(row->clampLow);
      if (v.f > static_cast<float>(row->clampHigh)) v.f = static_cast<float>(row->clampHigh);
    } else if (row->type == TYPE_INT || row->type == TYPE_BOOL) {
      // The comparison is done in double, so a limit beyond the int range is never crossed and the
      // cast below never sees it.
      const double lo = row->clampLow, hi = row->clampHigh;
      if (v.i < lo) v.i = static_cast<int>(lo);
      if (v.i > hi) v.i = static_cast<int>(hi);
    }
  }
};

// Refuses values outside the range of rows whose values name choices (a
// lattice type 99 would leave the pass with nothing to cut).
class ShatterRangeValidator : public PBValidator {
 public:
  BOOL Validate(PB2Value& v) override { return Validate(v, nullptr, 0, -1); }
  BOOL Validate(PB2Value& v, ReferenceMaker*, ParamID id, int) override {
    const ShatterParamRow* row = FindShatterParam(id);
    if (!row || row->clamp != ShatterClamp::Refuse) return TRUE;
    // Both ends are allowed: with a range of 0 to 3, 3 passes and 4 is refused.
    return v.i >= row->rangeLow && v.i <= row->rangeHigh;
  }
};

// Accepts a node for the Voronoi object list when it does not depend on the
// modifier, is not listed yet and evaluates to something the lattice can use.
class QVVoronoiNodeValidator : public PBValidator {
 public:
  // This form brings no owner, so it uses the one remembered from the latest full call; while that
  // is null, the dependency and duplicate tests are skipped.
  BOOL Validate(PB2Value& v) override { return Validate(v, owner_, QVShatterParamID::voronoi_object_obj_list, -1); }
  BOOL Validate(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex) override {
    owner_ = owner;
    INode* node = v.node();
    if (!node) return FALSE;
    auto* mod = dynamic_cast<QuarvexShatter*>(owner);
    if (mod) {
      // Everything that depends on the modifier gets flagged by the message; a flagged node would
      // close a reference loop. The flag is cleared first, or one left from an earlier test would
      // refuse the node.
      node->ClearAFlag(A_DEPENDENCY_TEST);
      mod->NotifyDependents(FOREVER, PART_ALL, REFMSG_TEST_DEPENDENCY);
      if (node->TestAFlag(A_DEPENDENCY_TEST)) return FALSE;
      if (IParamBlock2* pb = mod->pblock) {
        const int n = pb->Count(id);
        // The slot being set is passed over, so a node can be assigned to its own place again. An
        // index of -1 matches no slot and compares them all.
        for (int j = 0; j < n; ++j)
          if (j != tabIndex && pb->GetINode(id, 0, j) == node) return FALSE;
      }
    }
    // Evaluated only after the loop test, and at the slider's time, so the answer can differ
    // between frames.
    Object* obj = node->EvalWorldState(GetCOREInterface()->GetTime()).obj;
    if (!obj) return FALSE;
    if (obj->IsShapeObject() || obj->IsParticleSystem()) return TRUE;
    for (const Class_ID& kind : {defObjectClassID, triObjectClassID, polyObjectClassID, patchObjectClassID})
      if (obj->CanConvertToType(kind)) return TRUE;
    return FALSE;
  }

 private:
  ReferenceMaker* owner_ = nullptr;
};

class QVExternalFuncImp : public FPStaticInterface {
 public:
  using FPStaticInterface::FPStaticInterface;
  FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override {
    return DispatchShatterExternal(fid, t, result, p);
  }
};

int HostFlags(int rowFlags) {
  int f = 0;
  if (rowFlags & kAnimatable) f |= P_ANIMATABLE;
  if (rowFlags & kResetDefault) f |= P_RESET_DEFAULT;
  if (rowFlags & kVariableSize) f |= P_VARIABLE_SIZE;
  if (rowFlags & kNoRef) f |= P_NO_REF;
  return f;
}

// Casting a double beyond the int range is undefined, so such values stop at plus or minus
// INT_MAX. Others lose their fraction: 2.7 gives 2.
int ToInt(double v) { return v >= kIntMax ? INT_MAX : v <= -kIntMax ? -INT_MAX : static_cast<int>(v); }

// The block keeps the pointer, so the object must outlive it. A local static also exists as soon
// as AddRow needs it during static initialisation.
ShatterPBAccessor& Accessor() {
  static ShatterPBAccessor a;
  return a;
}
ShatterRangeValidator& RangeValidator() {
  static ShatterRangeValidator v;
  return v;
}
QVVoronoiNodeValidator& Validator() {
  static QVVoronoiNodeValidator v;
  return v;
}

void AddRow(ParamBlockDesc2& d, const ShatterParamRow& r) {
  ParamDefBuilder b = d.AddParam(r.id, r.name, r.type, HostFlags(r.flags), r.label);
  // The tab bit makes the type differ from the plain types tested below, so a tab starts empty and
  // gets no default or range.
  const bool tab = (r.type & TYPE_TAB) != 0;
  if (tab) b.TabSize(0);
  if (r.type == TYPE_FLOAT) {
    b.Default(static_cast<float>(r.defaultValue));
    if (r.hasRange) b.Range(static_cast<float>(r.rangeLow), static_cast<float>(r.rangeHigh));
  } else if (r.type == TYPE_INT || r.type == TYPE_BOOL) {
    b.Default(ToInt(r.defaultValue));
    if (r.hasRange) b.Range(ToInt(r.rangeLow), ToInt(r.rangeHigh));
  } else if (r.type == TYPE_STRING && r.defaultText) {
    b.Default(r.defaultText);
  }
  switch (r.control) {
    case ShatterControl::None: break;
    case ShatterControl::Spinner:
      b.Spinner(static_cast<MapID>(r.map), r.edit == ShatterEdit::Int ? EDITTYPE_INT : EDITTYPE_FLOAT, r.controlId,
                r.spinnerId);
      break;
    case ShatterControl::CheckButton: b.CheckButton(static_cast<MapID>(r.map), r.controlId); break;
    case ShatterControl::Combo:
      b.Ui(static_cast<MapID>(r.map), TYPE_INTLISTBOX, {r.controlId});
      // Every row with a Combo control gets these same five entries.
      b.Items({112, 114, 116, 118, 119});  // None, Value, Gradient, Simplex, Cellular
      break;
    case ShatterControl::EditBox: b.Ui(static_cast<MapID>(r.map), TYPE_EDITBOX, {r.controlId}); break;
    case ShatterControl::MapButton: b.Ui(static_cast<MapID>(r.map), TYPE_TEXMAPBUTTON, {r.controlId}); break;
  }
  if (r.tooltip) b.Tooltip(r.tooltip);
  if (r.prompt) b.Prompt(r.prompt);
  if (r.clamp == ShatterClamp::Refuse)
    b.Validator(&RangeValidator());
  else if (r.clamp != ShatterClamp::None)
    b.Accessor(&Accessor());
  if (r.id == QVShatterParamID::voronoi_object_obj_list) b.Validator(&Validator());
}

// The static is made once, but maps and rows are appended on each call, so call this only once.
// The maps come first because the rows' controls name them.
ParamBlockDesc2& BuildBlock() {
  static ParamBlockDesc2 desc(0, L"QuarvexShatter", 0, GetQuarvexShatterDesc(), P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP,
                              0, 0);
  for (const ShatterMapRow& m : ShatterMapRows())
    desc.AddMap(static_cast<MapID>(m.map), m.dialogTemplate, m.title, 0, m.startsClosed ? APPENDROLL_CLOSED : 0);
  for (const ShatterParamRow& r : ShatterParamRows()) AddRow(desc, r);
  return desc;
}

FPInterfaceDesc& BuildMixin() {
  static FPInterfaceDesc desc(kShatterMixinID, L"IQVShatter", 0, GetQuarvexShatterDesc(), FP_MIXIN);
  desc.AppendFunction(0, L"SetPC", TYPE_VOID)
      .Description(L"Set point cloud points of custom type in world space")
      .Param(L"points", TYPE_POINT3_TAB_BR)
      .Param(L"keep", TYPE_BOOL);
  desc.AppendFunction(1, L"GetPC", TYPE_VALUE).Description(L"Get point cloud points in world space").Param(L"node", TYPE_INODE);
  return desc;
}

FPInterfaceDesc& BuildExternal() {
  static QVExternalFuncImp desc(kShatterExternalID, L"QVExternal", 0, GetQuarvexShatterDesc(), 0);
  desc.AppendFunction(2, L"explodeToElements", TYPE_VALUE)
      .Description(ShatterString(388))
      .Param(L"node", TYPE_INODE)
      .Param(L"delete_orig", TYPE_BOOL)
      .Param(L"suffix", TYPE_STRING);
  return desc;
}

// Built when the module loads, in this order; each registers with the class descriptor.
ParamBlockDesc2& g_block = BuildBlock();
// Entry k - 1 holds type k: type 1 is the first and type 6 the last. ShatterSubObjType does not
// check k.
GenSubObjType g_subObjTypes[6] = {
    {L"", L"SubObjectIcons", 1}, {L"", L"SubObjectIcons", 2}, {L"", L"SubObjectIcons", 3},
    {L"", L"SubObjectIcons", 4}, {L"", L"SubObjectIcons", 5}, {L"", L"SubObjectIcons", 6},
};
FPInterfaceDesc& g_mixin = BuildMixin();
FPInterfaceDesc& g_external = BuildExternal();

}  // namespace

// Passes -1 as the slot, so a node already listed anywhere is refused. The call also makes mod the
// validator's remembered owner.
bool ShatterObjectListAccepts(QuarvexShatter* mod, INode* node) {
  PB2Value v;
  v.r = node;
  return Validator().Validate(v, mod, QVShatterParamID::voronoi_object_obj_list, -1) != FALSE;
}

void* QuarvexShatterClassDesc::Create(BOOL) { return new QuarvexShatter(false); }
const MCHAR* QuarvexShatterClassDesc::ClassName() { return ShatterString(3); }
SClass_ID QuarvexShatterClassDesc::SuperClassID() { return OSM_CLASS_ID; }
Class_ID QuarvexShatterClassDesc::ClassID() { return kQuarvexShatterClassID; }
const MCHAR* QuarvexShatterClassDesc::Category() { return ShatterString(2); }
HINSTANCE QuarvexShatterClassDesc::HInstance() { return g_module; }

// The build functions call this during static initialisation, so the descriptor is made on first
// use and not as a global.
ClassDesc2* GetQuarvexShatterDesc() {
  static QuarvexShatterClassDesc desc;
  return &desc;
}

ParamBlockDesc2& ShatterParamBlockDesc() { return g_block; }
FPInterfaceDesc& ShatterMixinDesc() { return g_mixin; }
FPInterfaceDesc& ShatterExternalDesc() { return g_external; }
GenSubObjType& ShatterSubObjType(int k) { return g_subObjTypes[k - 1]; }
void SetShatterModule(HINSTANCE h) { g_module = h; }
