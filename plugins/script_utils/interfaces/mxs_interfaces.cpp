// The descriptors of Geometry and Utils and their dispatch.
#include "interfaces/mxs_interfaces.h"

#include "interfaces/mxs_classdesc.h"
#include "interfaces/mxs_strings.h"

namespace Kzt::Max {

namespace {

// The overloads differ in the C++ type they hand to Load, while kind names the script type on its
// own. A bool travels as the int 1 or 0, which is the form the dispatchers read back with GetInt.
FPValue Default(ParamType2 kind, bool v) {
  FPValue out;
  out.Load(kind, v ? 1 : 0);
  return out;
}
FPValue Default(ParamType2 kind, float v) {
  FPValue out;
  out.Load(kind, v);
  return out;
}
FPValue Default(ParamType2 kind, const wchar_t* v) {
  FPValue out;
  out.Load(kind, v);
  return out;
}

// Guards the positional reads in the dispatchers. The count must reach every declared parameter,
// keywords included: reduceKeys needs 4 values although thresh has a default. A null p or an id
// without a descriptor entry also gives false, and surplus values pass.
bool Enough(const FPParams* p, const FPInterfaceDesc& desc, FunctionID fid) {
  const FPFunctionDef* fn = desc.GetFunction(fid);
  return p && fn && p->Count() >= static_cast<int>(fn->params.size());
}

}  // namespace

FPStatus IQVMxs_Geometry::_dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) {
  // Tested before Enough, so that an unknown id is reported as a missing function and not as a
  // failed call.
  if (fid != geometry_explodeToElements) return FPS_NO_SUCH_FUNCTION;
  if (!Enough(p, *this, fid)) return FPS_FAIL;
  // A null suffix becomes an empty string, because explodeToElements takes its suffix by
  // reference.
  const wchar_t* suffix = p->GetString(2);
  result.Load(TYPE_VALUE, explodeToElements(p->GetNode(0), p->GetInt(1) != 0, MSTR(suffix ? suffix : L""), t));
  return FPS_OK;
}

// The call time goes unnamed because none of the four operations takes it; those that work over
// time get their times as arguments.
FPStatus IQVMxs_Utils::_dispatch_fn(FunctionID fid, TimeValue, FPValue& result, FPParams* p) {
  switch (fid) {
    case utils_blendMatrices: {
      if (!Enough(p, *this, fid)) return FPS_FAIL;
      Matrix3* m1 = p->GetMatrix3Ptr(0);
      Matrix3* m2 = p->GetMatrix3Ptr(1);
      // blendMatrices takes references, so both pointers must be proved non-null before they are
      // dereferenced.
      if (!m1 || !m2) return FPS_FAIL;
      result.Load(TYPE_VALUE, blendMatrices(*m1, *m2, p->GetFloat(2)));
      return FPS_OK;
    }
    case utils_reduceKeys:
      if (!Enough(p, *this, fid)) return FPS_FAIL;
      // Nothing is loaded into result, in keeping with the TYPE_VOID of the descriptor.
      reduceKeys(p->GetValue(0), p->GetInterval(1), p->GetTime(2), p->GetFloat(3));
      return FPS_OK;
    case utils_linkAndBake:
      if (!Enough(p, *this, fid)) return FPS_FAIL;
      // The four time keywords are declared without a default and read as pointers, so that
      // linkAndBake can tell a time left out from time 0.
      linkAndBake(p->GetNode(0), p->GetNodeTab(1), p->GetTimePtr(2), p->GetTimePtr(3), p->GetTimePtr(4),
                  p->GetTimePtr(5), p->GetInt(6) != 0);
      return FPS_OK;
    case utils_getVectorArray:
      if (!Enough(p, *this, fid)) return FPS_FAIL;
      result.Load(TYPE_VALUE,
                  getVectorArray(p->GetValue(0), p->GetValue(1), p->GetValue(2), p->GetFloat(3), p->GetFloat(4)));
      return FPS_OK;
    default:
      return FPS_NO_SUCH_FUNCTION;
  }
}

QVMxs_Geometry& GeometryInterface() {
  // The static's initializer runs once, even with concurrent first calls, and the object is never
  // deleted, so the returned reference holds until the process ends.
  static QVMxs_Geometry* desc = [] {
    auto* d = new QVMxs_Geometry(kGeometryInterfaceID, L"Geometry", IDS_CLASS_NAME, GetQVMxsDesc(), FP_CORE);
    // The order of this chain fixes the indexes that _dispatch_fn reads: node 0, deleteOriginal 1,
    // suffix 2. Change both together.
    d->AppendFunction(geometry_explodeToElements, L"explodeToElements", TYPE_VALUE)
        .Param(L"node", TYPE_INODE)
        .Keyword(L"deleteOriginal", TYPE_BOOL, Default(TYPE_BOOL, false))
        .Keyword(L"suffix", TYPE_STRING, Default(TYPE_STRING, L""));
    return d;
  }();
  return *desc;
}

QVMxs_Utils& UtilsInterface() {
  static QVMxs_Utils* desc = [] {
    auto* d = new QVMxs_Utils(kUtilsInterfaceID, L"Utils", IDS_CLASS_NAME, GetQVMxsDesc(), FP_CORE);
    d->AppendFunction(utils_blendMatrices, L"blendMatrices", TYPE_MATRIX3_BV)
        .Param(L"m1", TYPE_MATRIX3_BR)
        .Param(L"m2", TYPE_MATRIX3_BR)
        .Param(L"blend", TYPE_FLOAT);
    d->AppendFunction(utils_reduceKeys, L"reduceKeys", TYPE_VOID)
        .Param(L"controller", TYPE_VALUE)
        .Param(L"interval", TYPE_INTERVAL_BV)
        .Param(L"stepSize", TYPE_TIMEVALUE)
        .Keyword(L"thresh", TYPE_FLOAT, Default(TYPE_FLOAT, 0.02f));
    // Here the dispatch indexes run from sourceNode at 0 to createScaleKeys at 6, with the four
    // times at 2 to 5.
    d->AppendFunction(utils_linkAndBake, L"linkAndBake", TYPE_VOID)
        .Param(L"sourceNode", TYPE_INODE)
        .Param(L"targetNodes", TYPE_INODE_TAB_BR)
        .Keyword(L"rangeStart", TYPE_TIMEVALUE_BP)
        .Keyword(L"rangeEnd", TYPE_TIMEVALUE_BP)
        .Keyword(L"stepSize", TYPE_TIMEVALUE_BP)
        .Keyword(L"refFrame", TYPE_TIMEVALUE_BP)
        .Keyword(L"createScaleKeys", TYPE_BOOL, Default(TYPE_BOOL, false));
    d->AppendFunction(utils_getVectorArray, L"getVectorArray", TYPE_VALUE)
        .Param(L"partPositions", TYPE_VALUE)
        .Param(L"partVelocities", TYPE_VALUE)
        .Param(L"nodePositions", TYPE_VALUE)
        .Param(L"dist", TYPE_FLOAT)
        .Param(L"mult", TYPE_FLOAT);
    return d;
  }();
  return *desc;
}

}  // namespace Kzt::Max
