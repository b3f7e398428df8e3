// The plug-in's class, strings and the two interface descriptors as scripts
// and the host see them, and the dispatch by function id.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fp_call.h"
#include "host/ids.h"
#include "host/mxs_error.h"
#include "host/plugin.h"
#include "interfaces/mxs_classdesc.h"
#include "interfaces/mxs_interfaces.h"
#include "interfaces/mxs_strings.h"
#include "script_utils_scene.h"

#ifdef QV_MXS_MODULE
#include <dlfcn.h>
#endif

namespace {

using namespace Kzt::Max;

// Building a wstring from a null pointer is undefined, so null becomes a visible marker that a
// failed comparison can print.
std::wstring Text(const MCHAR* s) { return s ? std::wstring(s) : std::wstring(L"<none>"); }

class MxsInterfaces : public mxstest::ScriptUtilsScene {};

TEST_F(MxsInterfaces, TheClassIsAnEmptyUtilityThatStaysLoaded) {
  QVMxs_ClassDesc* cd = GetQVMxsDesc();
  // Repeated calls must return the same object, because the interfaces are compared with this
  // pointer further down.
  EXPECT_EQ(cd, GetQVMxsDesc());
  EXPECT_TRUE(cd->IsPublic());
  EXPECT_EQ(cd->SuperClassID(), GUP_CLASS_ID);
  EXPECT_EQ(cd->ClassID(), Class_ID(0x1d014c61, 0x560f2131));
  // Taken together, as the host lists them: each text keeps its own storage.
  const MCHAR* name = cd->ClassName();
  const MCHAR* category = cd->Category();
  EXPECT_EQ(Text(name), L"QVMxs");
  EXPECT_EQ(Text(category), L"Quarvex");
  EXPECT_EQ(Text(cd->InternalName()), L"QVMxs");
  EXPECT_EQ(Text(GetString(IDS_LIB_DESCRIPTION)), L"Quarvex MaxScript Extension");
  EXPECT_EQ(Text(GetString(IDS_CONTROLLER_PARAMETER)),
            L"Controller parameter must be (an array of) nodes/controllers, got: ");
  // An id without a string gives null, not an empty text.
  EXPECT_EQ(GetString(4), nullptr);

  // Create returns an untyped pointer, from which dynamic_cast cannot start. It is therefore cast
  // to Animatable first, and the check for GUP is made from there.
  auto* gup = dynamic_cast<GUP*>(static_cast<Animatable*>(cd->Create(FALSE)));
  ASSERT_NE(gup, nullptr);
  // This result is what asks the host to keep the utility loaded after Start.
  EXPECT_EQ(gup->Start(), GUPRESULT_KEEP);
  EXPECT_EQ(gup->Control(7), 0u);
  // Save and Load report success even with a null stream, so neither may depend on having one.
  EXPECT_EQ(gup->Save(nullptr), IO_OK);
  EXPECT_EQ(gup->Load(nullptr), IO_OK);
  gup->Stop();
  // The object came from the class descriptor, so it is left to free itself instead of being
  // deleted here.
  gup->DeleteThis();
}

// The expected form of one parameter. The default is given as the text a script would see, so
// values of different types fit in one column.
struct ParamRow {
  const wchar_t* name;
  ParamType2 type;
  bool keyword;
  const wchar_t* shownDefault;  // null: none; "null": a null pointer
};
// Rows stand in the order of the descriptor's table, since they are compared by position and not
// looked up by id.
struct FunctionRow {
  FunctionID id;
  const wchar_t* name;
  ParamType2 result;
  std::vector<ParamRow> params;
};

// Compares a descriptor with its expected rows, entry by entry. The size assertions guard the
// indexing that follows; when one fails it leaves this helper only, and the calling test goes on.
void ExpectFunctions(FPInterfaceDesc& desc, const std::vector<FunctionRow>& rows) {
  ASSERT_EQ(desc.functions.size(), rows.size());
  // Kept open for the whole loop, because printing a default first turns it into a script value.
  host::ValueScope scope;
  for (size_t i = 0; i < rows.size(); ++i) {
    const FPFunctionDef& f = desc.functions[i];
    const FunctionRow& r = rows[i];
    SCOPED_TRACE(host::wide_to_utf8(r.name));
    EXPECT_EQ(f.ID, r.id);
    EXPECT_EQ(f.internal_name, r.name);
    EXPECT_EQ(f.local_name, 0);
    EXPECT_EQ(f.flags, 0);
    EXPECT_EQ(f.result_type, r.result);
    ASSERT_EQ(f.params.size(), r.params.size());
    for (size_t k = 0; k < r.params.size(); ++k) {
      const FPParamDef& p = f.params[k];
      EXPECT_EQ(p.internal_name, r.params[k].name);
      EXPECT_EQ(p.local_name, 0);
      EXPECT_EQ(p.type, r.params[k].type) << k;
      EXPECT_EQ(p.IsKeyword(), r.params[k].keyword) << k;
      // A row marked null is checked like one with no default: has_default must be false. That
      // such a parameter really arrives as a null pointer is tested where BuildParams is called.
      if (r.params[k].shownDefault && std::wstring(r.params[k].shownDefault) != L"null") {
        ASSERT_TRUE(p.has_default) << k;
        // Compared as printed, so an empty string default has to appear as two quotation marks.
        EXPECT_EQ(host::FPValueToValue(p.default_value)->Print(), r.params[k].shownDefault) << k;
      } else {
        EXPECT_FALSE(p.has_default) << k;
      }
    }
  }
}

TEST_F(MxsInterfaces, GeometryAndUtilsAreCoreInterfacesWithTheirFunctionTables) {
  FPInterfaceDesc& geometry = GeometryInterface();
  FPInterfaceDesc& utils = UtilsInterface();
  EXPECT_EQ(host::FindGlobalInterface(L"Geometry"), &geometry);
  // Asked for in lower case on purpose: the lookup by name has to ignore case, as scripts do.
  EXPECT_EQ(host::FindGlobalInterface(L"utils"), &utils);
  EXPECT_EQ(GetCOREInterface(Interface_ID(0x1d014c62, 0x560f2132)), &geometry);
  EXPECT_EQ(GetCOREInterface(Interface_ID(0x1d014c63, 0x560f2133)), &utils);
  for (FPInterfaceDesc* d : {&geometry, &utils}) {
    EXPECT_EQ(d->flags, FP_CORE);
    EXPECT_EQ(d->description, 3);
    EXPECT_EQ(d->cd, GetQVMxsDesc());
    EXPECT_TRUE(d->props.empty());
  }
  // The result is a general value because the function returns either an array of nodes or
  // undefined.
  ExpectFunctions(geometry, {{0, L"explodeToElements", TYPE_VALUE,
                              {{L"node", TYPE_INODE, false, nullptr},
                               {L"deleteOriginal", TYPE_BOOL, true, L"false"},
                               {L"suffix", TYPE_STRING, true, L"\"\""}}}});
  // The ids run from 0 to 3 in table order. The four optional times of linkAndBake are passed by
  // pointer, which lets null mean that the script left them out.
  ExpectFunctions(utils, {
      {0, L"blendMatrices", TYPE_MATRIX3_BV,
       {{L"m1", TYPE_MATRIX3_BR, false, nullptr}, {L"m2", TYPE_MATRIX3_BR, false, nullptr},
        {L"blend", TYPE_FLOAT, false, nullptr}}},
      {1, L"reduceKeys", TYPE_VOID,
       {{L"controller", TYPE_VALUE, false, nullptr}, {L"interval", TYPE_INTERVAL_BV, false, nullptr},
        {L"stepSize", TYPE_TIMEVALUE, false, nullptr}, {L"thresh", TYPE_FLOAT, true, L"0.02"}}},
      {2, L"linkAndBake", TYPE_VOID,
       {{L"sourceNode", TYPE_INODE, false, nullptr}, {L"targetNodes", TYPE_INODE_TAB_BR, false, nullptr},
        {L"rangeStart", TYPE_TIMEVALUE_BP, true, L"null"}, {L"rangeEnd", TYPE_TIMEVALUE_BP, true, L"null"},
        {L"stepSize", TYPE_TIMEVALUE_BP, true, L"null"}, {L"refFrame", TYPE_TIMEVALUE_BP, true, L"null"},
        {L"createScaleKeys", TYPE_BOOL, true, L"false"}}},
      {3, L"getVectorArray", TYPE_VALUE,
       {{L"partPositions", TYPE_VALUE, false, nullptr}, {L"partVelocities", TYPE_VALUE, false, nullptr},
        {L"nodePositions", TYPE_VALUE, false, nullptr}, {L"dist", TYPE_FLOAT, false, nullptr},
        {L"mult", TYPE_FLOAT, false, nullptr}}},
  });
}

TEST_F(MxsInterfaces, AnIdNeitherInterfaceAnswersIsNoSuchFunction) {
  FPParams none;
  FPValue result;
  struct Case {
    FPInterface* iface;
    FunctionID id;
  };
  // Geometry answers id 0 and Utils ids 0 to 3, so 1 and 4 are the first ids past each table; -1
  // and 99 lie further out. The parameter list is empty, so an unknown id has to be turned down
  // before any argument is read.
  for (const Case& c : {Case{&GeometryInterface(), 1}, Case{&GeometryInterface(), -1}, Case{&UtilsInterface(), 4},
                        Case{&UtilsInterface(), 99}}) {
    EXPECT_EQ(c.iface->Invoke(c.id, 0, result, &none), FPS_NO_SUCH_FUNCTION) << c.id;
  }
}

TEST_F(MxsInterfaces, KeyReductionAndLinkAndBakeTakeTheirKeywordDefaults) {
  const FPFunctionDef* reduce = UtilsInterface().GetFunction(utils_reduceKeys);
  ASSERT_NE(reduce, nullptr);
  // Three arguments are given by position and no keywords, so index 3, the threshold, can only be
  // filled from its default.
  const FPParams r =
      host::BuildParams(UtilsInterface(), *reduce, {new Array, new IntervalValue(Interval(0, 10)), new MSTime(1)}, {});
  EXPECT_FLOAT_EQ(r.GetFloat(3), 0.02f);
  const FPFunctionDef* bake = UtilsInterface().GetFunction(utils_linkAndBake);
  ASSERT_NE(bake, nullptr);
  FPParams b = host::BuildParams(UtilsInterface(), *bake, {&undefined, new Array}, {});
  // Indices 2 to 5 are the start, end, step and reference frame. All must be null when omitted, so
  // the function can tell a missing time from time 0.
  for (int i = 2; i < 6; ++i) EXPECT_EQ(b.GetTimePtr(i), nullptr) << i;
  EXPECT_EQ(b.GetInt(6), 0);
  // Nothing to reduce and no source to bake to: both calls change nothing.
  EXPECT_NO_THROW(mxstest::CallUtils(L"reduceKeys", {new Array, new IntervalValue(Interval(0, 100)), new MSTime(1)}));
  EXPECT_NO_THROW(mxstest::CallUtils(L"linkAndBake", {&undefined, new Array}));
}

#ifdef QV_MXS_MODULE
// The module in a process of its own: loaded as the host loads it, its
// utility kept, then stopped at shutdown.
TEST(MxsModule, LoadsKeepsItsUtilityAndStopsItAtShutdown) {
  // In this style the child process runs the test program afresh instead of continuing from a
  // fork, so the module is not loaded into a copy of this process's state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code names the step that failed: 2 for loading, 3 for the exported functions, 4 for
  // the description, 5 for the class id, 6 for the interfaces, 7 for the running utility and 8 for
  // one left over after shutdown. RTLD_NOLOAD fetches a handle to the module the host has already
  // loaded and does not load it again.
  EXPECT_EXIT(
      {
        const host::LoadResult r = host::LoadPlugin(host::utf8_to_wide(QV_MXS_MODULE));
        if (!r.ok) std::exit(2);
        void* dl = dlopen(QV_MXS_MODULE, RTLD_NOW | RTLD_NOLOAD);
        auto classDesc = reinterpret_cast<LibClassDescProc>(dlsym(dl, "LibClassDesc"));
        auto version = reinterpret_cast<LibVersionProc>(dlsym(dl, "LibVersion"));
        auto count = reinterpret_cast<LibNumberClassesProc>(dlsym(dl, "LibNumberClasses"));
        auto description = reinterpret_cast<LibDescriptionProc>(dlsym(dl, "LibDescription"));
        auto init = reinterpret_cast<LibInitializeProc>(dlsym(dl, "LibInitialize"));
        if (!classDesc || count() != 1 || version() != 0x69784200u || init() != TRUE) std::exit(3);
        if (Text(description()) != L"Quarvex MaxScript Extension") std::exit(4);
        if (classDesc(0)->ClassID() != Class_ID(0x1d014c61, 0x560f2131)) std::exit(5);
        if (!host::FindGlobalInterface(L"Geometry") || !host::FindGlobalInterface(L"Utils")) std::exit(6);
        const std::vector<GUP*> running = host::RunningUtilities();
        if (running.size() != 1 || running[0]->ClassID() != Class_ID(0x1d014c61, 0x560f2131)) std::exit(7);
        host::ShutdownPlugins();
        std::exit(host::RunningUtilities().empty() ? 0 : 8);
      },
      ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
