// Descriptors, the registry and dispatch by id.
#include <gtest/gtest.h>

#include <stdexcept>

#include "host/classdesc.h"
#include "host/fp_interface.h"

namespace {

// Serves only as an owner to register interfaces under, so Create has nothing to make.
class OwnerDesc : public ClassDesc {
 public:
  int IsPublic() override { return TRUE; }
  void* Create(BOOL) override { return nullptr; }
  const MCHAR* ClassName() override { return L"Owner"; }
  SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x0e0e, 1); }
  const MCHAR* Category() override { return L""; }
};

const Interface_ID kMixinId(0x3012699e, 0x1542316e);
const Interface_ID kCoreId(0x02cd7640, 0x72161f35);

// A mixin with two functions, as an object would mix it into itself.
class PointCloudMixin : public FPMixinInterface {
 public:
  // All mixin objects share this one descriptor, which stays registered until the program ends.
  // The flag makes the functions go in once, since appending an id again throws std::logic_error.
  static FPInterfaceDesc& Desc() {
    static FPInterfaceDesc desc(kMixinId, L"ITestCloud", 0, nullptr, FP_MIXIN);
    static bool built = false;
    if (!built) {
      built = true;
      desc.AppendFunction(0, L"SetPC", TYPE_VOID).Param(L"points", TYPE_POINT3_TAB_BR).Param(L"keep", TYPE_BOOL);
      desc.AppendFunction(1, L"GetPC", TYPE_VALUE).Param(L"node", TYPE_INODE);
    }
    return desc;
  }
  // This is what ties the object to kMixinId: the class states its id nowhere else.
  FPInterfaceDesc* GetDesc() override { return &Desc(); }
  FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override {
    last_time = t;
    switch (fid) {
      case 0:
        set_count = p->GetPoint3Tab(0)->Count();
        keep = p->GetBool(1);
        return FPS_OK;
      case 1:
        result.Load(TYPE_INT, 7);
        return FPS_OK;
      default:
        return FPS_NO_SUCH_FUNCTION;
    }
  }
  // Starts at -1 so that a call with an empty tab, which would store 0, differs from no call at
  // all.
  int set_count = -1;
  bool keep = false;
  TimeValue last_time = -1;
};

TEST(FPDescriptor, FunctionsStayInAppendOrderAndAreFoundByIdAndName) {
  FPInterfaceDesc desc(Interface_ID(1, 2), L"ordered", 0, nullptr, FP_CORE);
  // The ids have gaps and are out of sequence, so a list sorted or indexed by id would fail the
  // order check below.
  const FunctionID order[] = {0, 1, 9, 10, 7, 8, 26, 25, 18};
  // The name is a temporary that dies with this statement, so the descriptor has to keep its own
  // copy of it.
  for (FunctionID id : order) desc.AppendFunction(id, (L"fn" + std::to_wstring(id)).c_str(), TYPE_bool);
  ASSERT_EQ(desc.functions.size(), std::size(order));
  for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(desc.functions[i].ID, order[i]);
  EXPECT_EQ(desc.GetFunction(26)->internal_name, L"fn26");
  EXPECT_EQ(desc.FindFunction(L"FN26"), desc.GetFunction(26));
  EXPECT_EQ(desc.GetFunction(2), nullptr);
  EXPECT_EQ(desc.FindFunction(L"fn2"), nullptr);
}

TEST(FPDescriptor, ParametersKeepKindsFlagsAndDefaults) {
  FPInterfaceDesc desc(Interface_ID(1, 3), L"params", 0, nullptr, FP_CORE);
  FPValue no;
  no.Load(TYPE_BOOL, 0);
  // Param and Keyword return the function definition, which lets the calls chain. The optional
  // last argument of Keyword is what sets has_default.
  FPFunctionDef& f = desc.AppendFunction(2, L"linkAndBake", TYPE_VOID)
                         .Param(L"sourceNode", TYPE_INODE)
                         .Param(L"targetNodes", TYPE_INODE_TAB)
                         .Keyword(L"rangeStart", TYPE_TIMEVALUE_BP)
                         .Keyword(L"createScaleKeys", TYPE_BOOL, no);
  EXPECT_EQ(f.PositionalCount(), 2);
  EXPECT_EQ(f.KeywordCount(), 2);
  // A type is a base number combined with flag bits for tab, pointer or reference, so the base can
  // be told from the way it is passed.
  EXPECT_EQ(f.params[1].type, TYPE_INODE | TYPE_TAB);
  EXPECT_EQ(f.params[2].type, TYPE_TIMEVALUE | TYPE_BY_PTR);
  EXPECT_TRUE(f.params[2].IsKeyword());
  EXPECT_FALSE(f.params[2].has_default);
  EXPECT_TRUE(f.params[3].has_default);
  EXPECT_FALSE(f.params[3].default_value.Bool());
  EXPECT_EQ(f.FindParam(L"CREATESCALEKEYS"), &f.params[3]);
  // The host's numbers, which descriptors and scripts rely on.
  EXPECT_EQ(TYPE_INODE, 17);
  EXPECT_EQ(TYPE_bool, 46);
  EXPECT_EQ(TYPE_STRING, 8);
  EXPECT_EQ(TYPE_POINT3_TAB_BR, TYPE_POINT3 | TYPE_TAB | TYPE_BY_REF);
  EXPECT_EQ(FP_MIXIN, 2);
  EXPECT_EQ(FP_CORE, 4);
  EXPECT_EQ(FPS_OK, 1);
  EXPECT_EQ(FPS_NO_SUCH_FUNCTION, -1);
}

// Faults surface as std::logic_error while the descriptor is being built, before any call.
// Functions and properties share one set of names, compared without regard to case.
TEST(FPDescriptor, DescriptorFaultsAreRejected) {
  FPInterfaceDesc desc(Interface_ID(1, 4), L"faults", 0, nullptr, FP_CORE);
  desc.AppendFunction(0, L"first", TYPE_VOID);
  desc.AppendProperty(5, FP_NO_FUNCTION, L"version", TYPE_FLOAT);
  EXPECT_THROW(desc.AppendFunction(0, L"other", TYPE_VOID), std::logic_error);   // id twice
  EXPECT_THROW(desc.AppendFunction(1, L"FIRST", TYPE_VOID), std::logic_error);   // name twice, any case
  EXPECT_THROW(desc.AppendFunction(2, L"Version", TYPE_VOID), std::logic_error);  // a property's name
  EXPECT_THROW(desc.AppendFunction(3, L"", TYPE_VOID), std::logic_error);
  FPFunctionDef& f = desc.AppendFunction(4, L"kw", TYPE_VOID).Keyword(L"a", TYPE_INT);
  EXPECT_THROW(f.Param(L"b", TYPE_INT), std::logic_error);  // positional after keyword
  EXPECT_THROW(f.Keyword(L"A", TYPE_INT), std::logic_error);
}

TEST(FPRegistry, GlobalAndCoreLookupAndOwnership) {
  OwnerDesc owner_desc;
  ClassDesc* owner = &owner_desc;
  // The registry is shared by the whole program and may already hold descriptors of other tests,
  // so only the difference is checked.
  const size_t before = host::RegisteredInterfaces().size();
  {
    // Constructing a descriptor registers it and destroying it takes it out again. The enclosing
    // block ends all three lifetimes before the last checks.
    FPInterfaceDesc core(kCoreId, L"qvbpTest", 0, nullptr, FP_CORE);
    FPStaticInterface stat(Interface_ID(0x3042699e, 0x1562316e), L"QVExternalTest", 0, owner, 0);
    FPInterfaceDesc mixin(Interface_ID(7, 7), L"IMixinTest", 0, owner, FP_MIXIN);
    EXPECT_EQ(host::RegisteredInterfaces().size(), before + 3);
    EXPECT_EQ(GetCOREInterface(kCoreId), &core);
    // Lookup by id through GetCOREInterface answers only for FP_CORE interfaces, and this one has
    // no flags. It is still global, so its name finds it below.
    EXPECT_EQ(GetCOREInterface(stat.ID), nullptr);
    EXPECT_EQ(host::FindGlobalInterface(L"QVBPTEST"), &core);
    EXPECT_EQ(host::FindGlobalInterface(L"qvexternaltest"), &stat);
    EXPECT_EQ(host::FindGlobalInterface(L"IMixinTest"), nullptr);  // only on its objects
    EXPECT_EQ(host::FindInterfaceDesc(Interface_ID(7, 7)), &mixin);
    // Owned interfaces come in the order they were registered. The core one has a null owner and
    // is left out.
    const auto owned = host::InterfacesOwnedBy(owner);
    // Stops the test here on a wrong count, before the indexing below could run past the end.
    ASSERT_EQ(owned.size(), 2u);
    EXPECT_EQ(owned[0], &stat);
    EXPECT_EQ(owned[1], &mixin);
    // The owner learns of them too.
    ASSERT_EQ(owner->NumInterfaces(), 2);
    EXPECT_EQ(owner->GetInterfaceAt(0), &stat);
    EXPECT_EQ(owner->GetInterfaceAt(1), &mixin);
  }
  EXPECT_EQ(host::RegisteredInterfaces().size(), before);
  EXPECT_EQ(GetCOREInterface(kCoreId), nullptr);
}

TEST(FPDispatch, MixinAnswersItsIdAndDispatchesById) {
  PointCloudMixin mixin;
  EXPECT_EQ(mixin.GetID(), kMixinId);
  // An object answers its own id with itself and any other id here with null.
  EXPECT_EQ(mixin.GetInterface(kMixinId), &mixin);
  EXPECT_EQ(mixin.GetInterface(kCoreId), nullptr);

  // Invoke takes parameters already in host form, with no conversion from script values, so they
  // are loaded by hand in the order the descriptor gives.
  FPParams p;
  Tab<Point3> pts;
  Point3 a(1.0f, 2.0f, 3.0f);
  pts.Append(1, &a);
  p.params.resize(2);
  p.params[0].Load(TYPE_POINT3_TAB_BR, pts);
  p.params[1].Load(TYPE_BOOL, 1);
  FPValue result;
  EXPECT_EQ(mixin.Invoke(0, 160, result, &p), FPS_OK);
  EXPECT_EQ(mixin.set_count, 1);
  EXPECT_TRUE(mixin.keep);
  EXPECT_EQ(mixin.last_time, 160);
  EXPECT_EQ(mixin.Invoke(1, 0, result, &p), FPS_OK);
  EXPECT_EQ(result.Int(), 7);
  // The descriptor has no function 2, and the status comes from the default case of the dispatch.
  EXPECT_EQ(mixin.Invoke(2, 0, result, &p), FPS_NO_SUCH_FUNCTION);

  // A descriptor that does not override dispatch answers nothing.
  FPInterfaceDesc plain(Interface_ID(9, 9), L"plain", 0, nullptr, FP_CORE);
  EXPECT_EQ(plain.Invoke(0, 0, result), FPS_NO_SUCH_FUNCTION);
}

TEST(FPValueTest, KindsReadBackAndNullReadsAsNothing) {
  FPValue v;
  v.Load(TYPE_bool, true);
  // A bool can be read as a bool or as the number 1, but reading a value as an unrelated kind,
  // such as a float as a point, throws.
  EXPECT_TRUE(v.Bool());
  EXPECT_EQ(v.Int(), 1);
  v.Load(TYPE_FLOAT, 2.5f);
  EXPECT_FLOAT_EQ(v.Float(), 2.5f);
  EXPECT_THROW(v.P3(), std::logic_error);
  v.Load(TYPE_STRING, L"abc");
  EXPECT_STREQ(v.Str(), L"abc");
  // A null string stays null when loaded and does not become an empty one.
  v.Load(TYPE_STRING, static_cast<const wchar_t*>(nullptr));
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.Str(), nullptr);

  FPValue t = FPValue::Null(TYPE_TIMEVALUE_BP);
  EXPECT_EQ(t.TimePtr(), nullptr);
  // A plain number is loaded for a by-pointer type, so the value must hold the time itself and
  // TimePtr points at that. Only a value made by Null gives a null pointer.
  t.Load(TYPE_TIMEVALUE_BP, 320);
  ASSERT_NE(t.TimePtr(), nullptr);
  EXPECT_EQ(*t.TimePtr(), 320);
  EXPECT_EQ(FPValue::Null(TYPE_INODE).Node(), nullptr);
  // A tab passed by reference can be null too, so code that reads one through P3Ptr may get no
  // tab.
  EXPECT_EQ(FPValue::Null(TYPE_POINT3_TAB_BR).P3Ptr(), nullptr);
}

}  // namespace
