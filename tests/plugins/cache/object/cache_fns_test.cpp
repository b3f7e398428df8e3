// The script interface QV_Cache_Fns called as the script engine calls it:
// its descriptor, its dispatch over every function and property, the
// errors it raises, and what each call changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "cache_fixtures.h"
#include "cache_object_fixture.h"
#include "file/reader_registry.h"
#include "host/controls.h"
#include "host/dialog.h"
#include "host/fp_call.h"
#include "host/hold.h"
#include "host/interface.h"
#include "host/listener.h"
#include "host/mxs_error.h"
#include "host/mxs_value.h"
#include "object/cache_classdesc.h"
#include "object/cache_fns.h"
#include "object/cache_group_dialogs.h"
#include "object/cache_params.h"
#include "object/cache_text.h"

namespace cachetest {
namespace {

using namespace QuarvexTools;

// Each test starts with a cache of three boxes that is already loaded, and with an empty undo
// list. Calls go through the interface by script name, so the descriptor, the conversion of
// arguments and the dispatch are exercised together, and most results are compared as the text the
// listener would show.
class CacheFns : public CacheObjectScene {
 protected:
  void SetUp() override {
    CacheObjectScene::SetUp();
    const std::wstring file = RecordNamedBoxes("fns.qvc", {L"A", L"B", L"C"});
    node = AddCacheNode(&obj, file);
    // Evaluating the mesh is what loads the cache, 3 boxes of 8 vertices; the properties and the
    // element functions need that reader.
    ASSERT_EQ(MeshAt(node, 0).getNumVerts(), 24);
    // Drops the undo steps left by the setup, so that tests can compare UndoCount with absolute
    // numbers.
    theHold.Flush();
  }
  // Without an argument this is the interface of the fixture's own object; tests pass another
  // object to try one without a cache.
  FPInterface& Fns(qvCache_obj* o = nullptr) {
    auto* i = dynamic_cast<FPInterface*>((o ? o : obj)->GetInterface(QV_CACHE_FNS_INTERFACE_ID));
    EXPECT_NE(i, nullptr);
    return *i;
  }
  // A call by script name; the result as the listener prints it.
  std::wstring Call(const wchar_t* name, const std::vector<Value*>& args = {},
                    const std::vector<host::FPKeywordArg>& keys = {}) {
    return host::CallFunction(Fns(), name, 0, args, keys)->Print();
  }
  // The runtime error a call raises ("" when it raises none).
  std::wstring Error(const wchar_t* name, const std::vector<Value*>& args = {}) {
    // Only RuntimeError is caught. A ConversionError is checked with EXPECT_THROW around Call
    // instead.
    try {
      host::CallFunction(Fns(), name, 0, args);
    } catch (const RuntimeError& e) {
      return e.Message();
    }
    return L"";
  }
  std::wstring Property(const wchar_t* name, qvCache_obj* o = nullptr) {
    FPInterface& i = Fns(o);
    // The property is looked up by name in the descriptor and then read through the interface, so
    // a wrong getter id there would show in the value.
    return host::GetProperty(i, *i.GetDesc()->FindProperty(name), 0)->Print();
  }
  static Value* Str(const wchar_t* s) { return new String(s); }
  // Builds a script array, not a bit array, so the numbers may be out of order or out of range, as
  // a script could pass them.
  static Value* Ints(std::initializer_list<int> items) {
    auto* a = new Array();
    for (int i : items) a->append(new Integer(i));
    return a;
  }
  qvCacheGroupList& Groups() { return obj->playback->groups; }

  // As a fixture member the scope is open from before SetUp until the test object is destroyed,
  // and so around the script values that the helpers make.
  host::ValueScope scope;
  qvCache_obj* obj = nullptr;
  INode* node = nullptr;
};

// Pins the published interface entry by entry, because scripts depend on these names, types and
// keyword defaults. An added, renamed or reordered function fails here until the tables are
// changed too.
TEST_F(CacheFns, TheDescriptorListsEveryFunctionAndPropertyInIdOrder) {
  FPInterfaceDesc& d = CacheFnsDesc();
  EXPECT_EQ(d.ID, Interface_ID(0x4306492f, 0x5c20f67c));
  EXPECT_EQ(d.internal_name, L"QV_Cache_Fns");
  EXPECT_EQ(d.description, 0);
  EXPECT_EQ(d.flags, FP_MIXIN);
  EXPECT_EQ(d.cd, GetQVCacheDesc());
  // The object answers with this same descriptor, not with a copy of it.
  EXPECT_EQ(Fns().GetDesc(), &d);
  struct Row {
    int id;
    const wchar_t* name;
    ParamType2 result;
    const wchar_t* params;  // name:type, a trailing * for keywords
  };
  // The ids jump from 29 to 32; the two between them are checked further down as unassigned.
  const Row rows[] = {
      {0, L"record", TYPE_BOOL, L"fileName:9*"},
      {1, L"getElementNames", TYPE_VALUE, L"pattern:8*"},
      {2, L"getElementSelection", TYPE_VALUE, L""},
      {3, L"setElementSelection", TYPE_VALUE, L"indices:44"},
      {4, L"addGroup", TYPE_BOOL, L"groupName:8* addSelected:4*"},
      {5, L"deleteGroup", TYPE_BOOL, L"groupName:8"},
      {6, L"renameGroup", TYPE_BOOL, L"groupName:8 newName:8"},
      {7, L"getSelectedGroup", TYPE_VALUE, L""},
      {8, L"setSelectedGroup", TYPE_BOOL, L"groupName:8"},
      {9, L"getGroupMode", TYPE_VALUE, L"groupName:8"},
      {10, L"setGroupMode", TYPE_BOOL, L"groupName:8 mode:41"},
      {11, L"getGroupElements", TYPE_VALUE, L"groupName:8"},
      {12, L"setGroupElements", TYPE_VALUE, L"groupName:8 indices:44"},
      {13, L"addGroupElements", TYPE_VALUE, L"groupName:8 indices:44"},
      {14, L"removeGroupElements", TYPE_BOOL, L"groupName:8 indices:44"},
      {15, L"makeGroupElementsUnique", TYPE_BOOL, L"groupName:8"},
      {16, L"getGroupEnabled", TYPE_BOOL, L"groupName:8"},
      {17, L"setGroupEnabled", TYPE_BOOL, L"groupName:8 enabled:4"},
      {18, L"getGroupDelay", TYPE_FLOAT, L"groupName:8"},
      {19, L"setGroupDelay", TYPE_BOOL, L"groupName:8 delay:0"},
      {20, L"getGroupDeleteByAge", TYPE_BOOL, L"groupName:8"},
      {21, L"setGroupDeleteByAge", TYPE_BOOL, L"groupName:8 byAge:4"},
      {22, L"getGroupDeleteAge", TYPE_FLOAT, L"groupName:8"},
      {23, L"setGroupDeleteAge", TYPE_BOOL, L"groupName:8 age:0"},
      {24, L"getGroupDeleteByDistance", TYPE_BOOL, L"groupName:8"},
      {25, L"setGroupDeleteByDistance", TYPE_BOOL, L"groupName:8 byDistance:4"},
      {26, L"getGroupDeleteDistance", TYPE_FLOAT, L"groupName:8"},
      {27, L"setGroupDeleteDistance", TYPE_BOOL, L"groupName:8 dist:0"},
      {28, L"getGroupMatID", TYPE_INT, L"groupName:8"},
      {29, L"setGroupMatID", TYPE_BOOL, L"groupName:8 matID:1"},
      {32, L"deleteAllGroups", TYPE_VOID, L""},
      {33, L"explode", TYPE_VALUE,
       L"interval:26 stepSize:12 selectedOnly:4* reduceKeys:4* reduceStepSize:12* reduceThresh:0* qvCacheNode:17*"},
      {34, L"reduceKeys", TYPE_BOOL, L"controller:44 interval:26 stepSize:12 thresh:0*"},
      {35, L"debugPrint", TYPE_VOID, L""},
  };
  // The sizes must agree before the loop, which indexes both lists with the same i.
  ASSERT_EQ(d.functions.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const FPFunctionDef& f = d.functions[i];
    SCOPED_TRACE(f.internal_name);
    EXPECT_EQ(f.ID, rows[i].id);
    EXPECT_EQ(f.internal_name, rows[i].name);
    EXPECT_EQ(f.result_type, rows[i].result);
    EXPECT_EQ(f.flags, 0);
    EXPECT_TRUE(f.description.empty());
    // Flattens the parameters into one string to compare with the table: a keyword parameter named
    // pattern of type 8 becomes pattern:8*, with a space between entries.
    std::wstring params;
    for (const FPParamDef& p : f.params)
      params += (params.empty() ? L"" : L" ") + p.internal_name + L":" + std::to_wstring(p.type) + (p.IsKeyword() ? L"*" : L"");
    EXPECT_EQ(params, rows[i].params);
  }
  // The keyword defaults.
  const FPFunctionDef* explode = d.FindFunction(L"explode");
  // The numbers index the parameters as listed above: 2 is selectedOnly, 3 reduceKeys, 4
  // reduceStepSize, 5 reduceThresh and 6 qvCacheNode, which has no default.
  EXPECT_FALSE(explode->params[2].default_value.Bool());
  EXPECT_TRUE(explode->params[3].default_value.Bool());
  EXPECT_EQ(explode->params[4].default_value.Int(), 0);
  EXPECT_FLOAT_EQ(explode->params[5].default_value.Float(), 0.02f);
  EXPECT_FALSE(explode->params[6].has_default);
  EXPECT_FLOAT_EQ(d.FindFunction(L"reduceKeys")->params[3].default_value.Float(), 0.02f);
  // An empty default name is what lets addGroup be called without arguments.
  EXPECT_EQ(std::wstring(d.FindFunction(L"addGroup")->params[0].default_value.Str()), L"");
  EXPECT_FALSE(d.FindFunction(L"record")->params[0].has_default);

  const std::pair<const wchar_t*, ParamType2> props[] = {
      {L"version", TYPE_FLOAT},           {L"fileVersion", TYPE_INT},        {L"cacheStart", TYPE_TIMEVALUE},
      {L"cacheEnd", TYPE_TIMEVALUE},      {L"cacheStepSize", TYPE_INT},      {L"cacheFrameRate", TYPE_INT},
      {L"cacheNumNodes", TYPE_INT},       {L"cacheNumSamples", TYPE_INT},    {L"cacheHasVisibility", TYPE_BOOL},
      {L"cacheHasSpecifiedNormals", TYPE_BOOL}};
  ASSERT_EQ(d.props.size(), std::size(props));
  for (std::size_t i = 0; i < std::size(props); ++i) {
    // The ten getters take ids 36 to 45, directly after the last function, which makes 46 the
    // first free id.
    EXPECT_EQ(d.props[i].getter_ID, 36 + static_cast<int>(i));
    EXPECT_EQ(d.props[i].setter_ID, FP_NO_FUNCTION);
    EXPECT_EQ(d.props[i].internal_name, props[i].first);
    EXPECT_EQ(d.props[i].prop_type, props[i].second);
  }
  // Unassigned ids answer no-such-function; a known one without its
  // parameters fails rather than reading past them.
  FPValue result;
  for (FunctionID id : {30, 31, 46, -1}) EXPECT_EQ(Fns()._dispatch_fn(id, 0, result, nullptr), FPS_NO_SUCH_FUNCTION) << id;
  // The parameter list is null here. A function that needs parameters must refuse that, while
  // getElementSelection takes none and succeeds.
  EXPECT_EQ(Fns()._dispatch_fn(kFnSetGroupMatID, 0, result, nullptr), FPS_FAIL);
  EXPECT_EQ(Fns()._dispatch_fn(kFnGetElementSelection, 0, result, nullptr), FPS_OK);
  // With no setter id the property is read-only, and assigning to it raises.
  EXPECT_THROW(host::SetProperty(Fns(), *d.FindProperty(L"version"), 0, new Float(2.0f)), RuntimeError);
}

TEST_F(CacheFns, PropertiesReadTheLoadedCacheOrZero) {
  EXPECT_EQ(Property(L"version"), L"1.02");
  EXPECT_EQ(Property(L"fileVersion"), L"3");
  EXPECT_EQ(Property(L"cacheStart"), L"0f");
  // Frames 0 to 10 with both ends counted make the 11 samples below.
  EXPECT_EQ(Property(L"cacheEnd"), L"10f");
  EXPECT_EQ(Property(L"cacheStepSize"), L"160");
  EXPECT_EQ(Property(L"cacheFrameRate"), L"30");
  EXPECT_EQ(Property(L"cacheNumNodes"), L"3");
  EXPECT_EQ(Property(L"cacheNumSamples"), L"11");
  EXPECT_EQ(Property(L"cacheHasVisibility"), L"false");
  EXPECT_EQ(Property(L"cacheHasSpecifiedNormals"), L"false");

  // An object with an empty file name has no cache to read from.
  qvCache_obj* empty = nullptr;
  AddCacheNode(&empty, L"");
  // The properties print their zero in different ways, as a number, a time or a boolean, so the
  // loop accepts the three spellings and the lines after it pin two of them exactly.
  for (const wchar_t* p : {L"cacheStart", L"cacheEnd", L"cacheStepSize", L"cacheFrameRate", L"cacheNumNodes",
                           L"cacheNumSamples", L"cacheHasVisibility", L"cacheHasSpecifiedNormals"})
    EXPECT_TRUE(Property(p, empty) == L"0" || Property(p, empty) == L"0f" || Property(p, empty) == L"false") << p;
  EXPECT_EQ(Property(L"cacheNumNodes", empty), L"0");
  EXPECT_EQ(Property(L"cacheHasVisibility", empty), L"false");
  // These two values are the same with and without a loaded cache.
  EXPECT_EQ(Property(L"version", empty), L"1.02");
  EXPECT_EQ(Property(L"fileVersion", empty), L"3");
}

TEST_F(CacheFns, ElementNamesAndSelectionCountFromOne) {
  // The index in each pair counts from 0, unlike the selection functions below, which count from 1
  // on the script side.
  EXPECT_EQ(Call(L"getElementNames"), L"#(#(0, \"A\"), #(1, \"B\"), #(2, \"C\"))");
  // The lower-case pattern finds B, so the match ignores case.
  EXPECT_EQ(Call(L"getElementNames", {}, {{L"pattern", Str(L"b*")}}), L"#(#(1, \"B\"))");

  EXPECT_EQ(Call(L"setElementSelection", {Ints({1, 3})}), L"#{1, 3}");
  EXPECT_EQ(obj->elementSelection, (std::set<int>{0, 2}));
  EXPECT_EQ(Call(L"getElementSelection"), L"#{1, 3}");
  // Outside a hold of the script's own nothing is recorded.
  EXPECT_EQ(theHold.UndoCount(), 0);

  // With a hold already open the change is recorded into it, so one undo step appears under the
  // script's own name.
  theHold.Begin();
  // The script numbers 0 and 99 become -1 and 98. Both fall outside elements 0 to 2 and are
  // dropped, which leaves the selection empty.
  EXPECT_EQ(Call(L"setElementSelection", {Ints({0, 99})}), L"#{}");
  theHold.Accept(L"Script");
  EXPECT_TRUE(obj->elementSelection.empty());
  EXPECT_EQ(theHold.UndoCount(), 1);
  theHold.Begin();
  EXPECT_EQ(Call(L"setElementSelection", {Ints({0, 99})}), L"#{}");
  theHold.Accept(L"Script again");
  EXPECT_EQ(theHold.UndoCount(), 1);  // nothing changed, nothing held
  ASSERT_TRUE(host::Undo());
  EXPECT_EQ(obj->elementSelection, (std::set<int>{0, 2}));
  // A_HELD is the usual SDK mark for an object already held in the current undo step, and it must
  // be down again once the step is closed.
  EXPECT_FALSE(obj->TestAFlag(A_HELD));

  // A bit array counts from 1 as well; a wrong kind changes nothing.
  BitArray bits(5);
  // Bit 1 stands for script number 2 and so for element 1. Bit 4 would be element 4, past the
  // three elements, and is dropped.
  bits.Set(1);
  bits.Set(4);
  EXPECT_EQ(Call(L"setElementSelection", {new BitArrayValue(bits)}), L"#{2}");
  EXPECT_EQ(obj->elementSelection, (std::set<int>{1}));
  EXPECT_THROW(Call(L"setElementSelection", {new Integer(42)}), ConversionError);
  EXPECT_THROW(Call(L"setElementSelection", {&undefined}), ConversionError);
  // Both refused calls leave the selection of the last good one.
  EXPECT_EQ(obj->elementSelection, (std::set<int>{1}));

  // Without a usable cache: empty answers, nothing changes.
  qvCache_obj* empty = nullptr;
  AddCacheNode(&empty, L"");
  EXPECT_EQ(host::CallFunction(Fns(empty), L"setElementSelection", 0, {Ints({1})})->Print(), L"#{}");
  EXPECT_EQ(host::CallFunction(Fns(empty), L"getElementNames", 0, {})->Print(), L"#()");
  EXPECT_TRUE(empty->elementSelection.empty());
}

TEST_F(CacheFns, GroupsAreAddedNamedAndFilled) {
  obj->elementSelection = {0, 2};
  // Without a name the group gets the next numbered one and no dialog opens. The current selection
  // is not taken over either, since addSelected was not given.
  EXPECT_EQ(Call(L"addGroup"), L"true");
  EXPECT_EQ(Call(L"addGroup"), L"true");
  ASSERT_EQ(Groups().count(), 2);
  EXPECT_EQ(std::wstring(Groups().at(0).getName().data()), L"Group001");
  EXPECT_EQ(std::wstring(Groups().at(1).getName().data()), L"Group002");
  EXPECT_TRUE(Groups().at(0).elements().empty());
  EXPECT_TRUE(Groups().at(1).elements().empty());
  EXPECT_EQ(Call(L"getSelectedGroup"), L"\"\"");
  // Group calls open a hold of their own, so the two additions are two steps, unlike
  // setElementSelection, which records only inside a hold that is already open.
  EXPECT_EQ(theHold.UndoCount(), 2);
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Add Group");

  EXPECT_EQ(Call(L"addGroup", {}, {{L"groupName", Str(L"Debris")}, {L"addSelected", &true_value}}), L"true");
  // The new group became the selected one, which did not happen for the two groups added without
  // addSelected.
  EXPECT_EQ(Call(L"getSelectedGroup"), L"\"Debris\"");
  EXPECT_EQ(Call(L"getGroupElements", {Str(L"Debris")}), L"#{1, 3}");
  EXPECT_EQ(Call(L"getGroupElements", {Str(L"Group001")}), L"#{}");
  // A name already in use is reported by false, not by an error.
  EXPECT_EQ(Call(L"addGroup", {}, {{L"groupName", Str(L"Debris")}}), L"false");  // taken

  // Of 2, 0 and 7 only 2 names an element of this cache, and the other two are dropped without an
  // error.
  EXPECT_EQ(Call(L"setGroupElements", {Str(L"Group001"), Ints({2, 0, 7})}), L"true");
  EXPECT_EQ(Call(L"getGroupElements", {Str(L"Group001")}), L"#{2}");
  EXPECT_EQ(Call(L"addGroupElements", {Str(L"Group001"), Ints({3})}), L"true");
  EXPECT_EQ(Call(L"getGroupElements", {Str(L"Group001")}), L"#{2..3}");
  // Group001 holds 2 and 3, Debris 1 and 3. The named group keeps its elements and the others lose
  // what they share with it, so 3 leaves Debris.
  EXPECT_EQ(Call(L"makeGroupElementsUnique", {Str(L"Group001")}), L"true");
  EXPECT_EQ(Call(L"getGroupElements", {Str(L"Debris")}), L"#{1}");
  EXPECT_EQ(Call(L"removeGroupElements", {Str(L"Group001"), Ints({2})}), L"true");
  EXPECT_EQ(Call(L"getGroupElements", {Str(L"Group001")}), L"#{3}");
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Remove Group Nodes");

  EXPECT_EQ(Call(L"renameGroup", {Str(L"Group002"), Str(L"Dust")}), L"true");
  EXPECT_EQ(Call(L"renameGroup", {Str(L"Dust"), Str(L"Debris")}), L"false");
  EXPECT_EQ(Call(L"setSelectedGroup", {Str(L"Dust")}), L"true");
  EXPECT_EQ(Call(L"setSelectedGroup", {Str(L"Dust")}), L"false");  // already
  EXPECT_EQ(Call(L"getSelectedGroup"), L"\"Dust\"");
  const int steps = theHold.UndoCount();
  EXPECT_EQ(Call(L"deleteGroup", {Str(L"Nothing")}), L"false");
  // Dust was the selected group, so deleting it also clears the selected name.
  EXPECT_EQ(Call(L"deleteGroup", {Str(L"Dust")}), L"true");
  EXPECT_EQ(Call(L"getSelectedGroup"), L"\"\"");
  // Since steps was read, one call failed and one deleted a group, so exactly one step is added.
  EXPECT_EQ(theHold.UndoCount(), steps + 1);  // selecting made none
  EXPECT_EQ(Call(L"deleteAllGroups"), L"OK");
  EXPECT_EQ(Groups().count(), 0);
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Remove All Groups");
  // One undo brings back both Group001 and Debris, so removing all groups is a single step.
  ASSERT_TRUE(host::Undo());
  EXPECT_EQ(Groups().count(), 2);
}

TEST_F(CacheFns, AnEmptyNameAsksForOneUntilItIsFreeAndCancelChangesNothing) {
  ASSERT_EQ(Call(L"addGroup", {}, {{L"groupName", Str(L"Group001")}}), L"true");
  // The rollout's "New Group..": the dialog offers the next free name; a
  // taken one asks again, OK on a free one adds it.
  std::vector<std::wstring> offered;
  // Queues one reply for the next modal dialog. The reply notes the text the dialog opened with
  // before typing over it, so offered shows what the user would have seen.
  const auto answer = [&offered](const wchar_t* typed, bool ok) {
    host::ScriptModalDialog([&offered, typed, ok](HWND dlg) {
      wchar_t text[64] = {};
      GetDlgItemText(dlg, IDC_GROUP_NAME, text, 64);
      offered.push_back(text);
      host::TypeText(GetDlgItem(dlg, IDC_GROUP_NAME), typed);
      host::ClickButton(GetDlgItem(dlg, ok ? IDOK : IDCANCEL));
    });
  };
  // Both replies are queued before the call, because the call returns only after its last dialog
  // has closed.
  answer(L"Group001", true);
  answer(L"Rubble", true);
  // The method is called directly, as the rollout does; the script's addGroup with an empty name
  // picks one itself instead of asking.
  ASSERT_TRUE(obj->addGroupUndoable(MSTR(), false, true));
  // The second dialog opens with the refused Group001, not with a newly made name.
  EXPECT_EQ(offered, (std::vector<std::wstring>{L"Group002", L"Group001"}));
  ASSERT_EQ(Groups().count(), 2);
  EXPECT_EQ(std::wstring(Groups().at(1).getName().data()), L"Rubble");
  const int steps = theHold.UndoCount();
  answer(L"Dust", false);
  EXPECT_FALSE(obj->addGroupUndoable(MSTR(), false, true));
  EXPECT_EQ(Groups().count(), 2);

  // renameGroup with an empty new name starts from the old one.
  offered.clear();
  answer(L"Gravel", true);
  EXPECT_EQ(Call(L"renameGroup", {Str(L"Rubble"), Str(L"")}), L"true");
  EXPECT_EQ(offered, (std::vector<std::wstring>{L"Rubble"}));
  EXPECT_EQ(std::wstring(Groups().at(1).getName().data()), L"Gravel");
  answer(L"Sand", false);
  EXPECT_EQ(Call(L"renameGroup", {Str(L"Gravel"), Str(L"")}), L"false");
  // Between the two counts lie a cancelled add, a completed rename and a cancelled rename; only
  // the completed one made a step.
  EXPECT_EQ(theHold.UndoCount(), steps + 1);
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Rename Group");
}

TEST_F(CacheFns, GroupSettingsAndTheirErrors) {
  ASSERT_EQ(Call(L"addGroup", {}, {{L"groupName", Str(L"G")}}), L"true");
  EXPECT_EQ(Call(L"getGroupMatID", {Str(L"G")}), L"1");
  const std::wstring range = L"Material ID out of range (1-99) < 1 or > 99: ";
  // Script numbers run from 1 to 99 and the group stores one less, so 99 is kept as 98. The values
  // just outside both ends are refused, and the message ends with the number given.
  EXPECT_EQ(Error(L"setGroupMatID", {Str(L"G"), new Integer(0)}), range + L"0");
  EXPECT_EQ(Error(L"setGroupMatID", {Str(L"G"), new Integer(100)}), range + L"100");
  EXPECT_EQ(Error(L"setGroupMatID", {Str(L"G"), new Integer(150)}), range + L"150");
  EXPECT_EQ(Call(L"setGroupMatID", {Str(L"G"), new Integer(99)}), L"true");
  EXPECT_EQ(Groups().at(0).getMatID(), 98);
  EXPECT_EQ(Call(L"getGroupMatID", {Str(L"G")}), L"99");

  EXPECT_EQ(Call(L"getGroupMode", {Str(L"G")}), L"#holdin");
  // Upper-case mode names are accepted too.
  EXPECT_EQ(Call(L"setGroupMode", {Str(L"G"), new Name(L"DELETE")}), L"true");
  EXPECT_EQ(Groups().at(0).getMode(), kGroupDelete);
  EXPECT_EQ(Call(L"setGroupMode", {Str(L"G"), new Name(L"HOLDIN")}), L"true");
  EXPECT_EQ(Groups().at(0).getMode(), kGroupHoldIn);
  const std::wstring invalid = L"Invalid mode, expected one of : #delete, #holdin, #holdout, #delay, #setframe, #setmatid";
  EXPECT_EQ(Error(L"setGroupMode", {Str(L"G"), new Name(L"fly")}), invalid);
  // With both arguments wrong the mode's error is the one raised, so the mode is checked before
  // the group is looked up.
  EXPECT_EQ(Error(L"setGroupMode", {Str(L"Nothing"), new Name(L"fly")}), invalid);
  EXPECT_EQ(Error(L"setGroupMode", {Str(L"Nothing"), new Name(L"delay")}), L"No group with that name exists");
  // The modes are set on the group directly, which ties the names to the values 0 to 5 in this
  // order; the error text above lists them in the same order.
  for (int mode = 0; mode < 6; ++mode) {
    Groups().at(0).setMode(mode);
    const wchar_t* names[] = {L"#delete", L"#holdin", L"#holdout", L"#delay", L"#setframe", L"#setmatid"};
    EXPECT_EQ(Call(L"getGroupMode", {Str(L"G")}), names[mode]);
  }

  // Each setter and getter pair, and an unknown group raising.
  struct Setting {
    const wchar_t* set;
    const wchar_t* get;
    Value* value;
    const wchar_t* shown;
  };
  // Each value differs from what a new group holds, so the first call is a real change and must
  // add a step.
  const Setting settings[] = {
      {L"setGroupEnabled", L"getGroupEnabled", &false_value, L"false"},
      {L"setGroupDelay", L"getGroupDelay", new Float(2.5f), L"2.5"},
      {L"setGroupDeleteByAge", L"getGroupDeleteByAge", &true_value, L"true"},
      {L"setGroupDeleteAge", L"getGroupDeleteAge", new Float(12.0f), L"12.0"},
      {L"setGroupDeleteByDistance", L"getGroupDeleteByDistance", &true_value, L"true"},
      {L"setGroupDeleteDistance", L"getGroupDeleteDistance", new Float(3.0f), L"3.0"},
  };
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.set);
    const int steps = theHold.UndoCount();
    EXPECT_EQ(Call(s.set, {Str(L"G"), s.value}), L"true");
    EXPECT_EQ(Call(s.get, {Str(L"G")}), s.shown);
    EXPECT_EQ(theHold.UndoCount(), steps + 1);
    // Setting an equal value still answers true but adds no undo step, so a script cannot tell
    // from the result whether anything changed.
    EXPECT_EQ(Call(s.set, {Str(L"G"), s.value}), L"true");  // equal: no step
    EXPECT_EQ(theHold.UndoCount(), steps + 1);
    EXPECT_EQ(Error(s.set, {Str(L"Nothing"), s.value}), L"No group with that name exists");
    EXPECT_EQ(Error(s.get, {Str(L"Nothing")}), L"No group with that name exists");
  }
  for (const wchar_t* fn : {L"getGroupMode", L"getGroupElements", L"getGroupMatID", L"setSelectedGroup"})
    EXPECT_EQ(Error(fn, {Str(L"Nothing")}), L"No group with that name exists") << fn;
  EXPECT_EQ(Error(L"setGroupElements", {Str(L"Nothing"), Ints({1})}), L"No group with that name exists");
  // An unknown group gives false here, as with deleteGroup, instead of raising.
  EXPECT_EQ(Call(L"makeGroupElementsUnique", {Str(L"Nothing")}), L"false");
  EXPECT_THROW(Call(L"setGroupMatID", {Str(L"G"), Str(L"x")}), ConversionError);

}

TEST_F(CacheFns, ReduceKeysTakesNodesAndControllersOnly) {
  const std::wstring refused = L"controller parameter must be (an array of) nodes/controllers, got: ";
  auto* range = new IntervalValue(Interval(0, 1600));
  EXPECT_EQ(Error(L"reduceKeys", {new Integer(42), range, new MSTime(160)}), refused + L"42");
  auto* mixed = new Array();
  // Wraps the scene node as the script value that reduceKeys accepts.
  mixed->append(MAXNode::intern(node));
  mixed->append(Str(L"x"));
  // One wrong item refuses the whole array, although the node before it is valid, and the message
  // shows that item rather than the array.
  EXPECT_EQ(Error(L"reduceKeys", {mixed, range, new MSTime(160)}), refused + L"\"x\"");
  EXPECT_EQ(Error(L"reduceKeys", {MAXNode::intern(node), range, new MSTime(0)}),
            L"stepSize must be at least 1 tick, got: 0");
  // The three refused calls have left nothing to undo.
  EXPECT_EQ(theHold.UndoCount(), 0);
  EXPECT_EQ(Call(L"reduceKeys", {MAXNode::intern(node), range, new MSTime(160)}), L"true");
}

TEST_F(CacheFns, ExplodeMakesOneKeyedNodePerElementAndReduceKeysThinsThem) {
  // The boxes stand still: after the reduction one key each is left.
  Value* made = host::CallFunction(Fns(), L"explode", 0, {new IntervalValue(Interval(0, 1600)), new MSTime(160)},
                                   {{L"reduceKeys", &false_value}});
  auto* nodes = dynamic_cast<Array*>(made);
  ASSERT_NE(nodes, nullptr);
  ASSERT_EQ(nodes->size(), 3);
  INode* first = (*nodes)[0]->to_node();
  ASSERT_NE(first, nullptr);
  Control* pos = first->GetTMController()->GetPositionController();
  // One key per step over the interval, both ends included: 1600 / 160 + 1 = 11.
  EXPECT_EQ(pos->NumKeys(), 11);
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Explode To Objects");
  EXPECT_EQ(Call(L"reduceKeys", {nodes, new IntervalValue(Interval(0, 1600)), new MSTime(160)},
                 {{L"thresh", new Float(0.01f)}}),
            L"true");
  EXPECT_EQ(pos->NumKeys(), 1);
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Reduce Keys");
  ASSERT_TRUE(host::Undo());
  // Only the reduction was taken back; the exploded nodes are a step of their own and are still
  // there.
  EXPECT_EQ(pos->NumKeys(), 11);

  // Selected only, with the reduction of the defaults.
  obj->elementSelection = {1};
  Value* one = host::CallFunction(Fns(), L"explode", 0, {new IntervalValue(Interval(0, 1600)), new MSTime(160)},
                                  {{L"selectedOnly", &true_value}});
  ASSERT_EQ(dynamic_cast<Array*>(one)->size(), 1);
  // reduceKeys was not passed this time, so its default of true has already thinned the keys to
  // one.
  EXPECT_EQ((*dynamic_cast<Array*>(one))[0]->to_node()->GetTMController()->GetPositionController()->NumKeys(), 1);
}

TEST_F(CacheFns, RecordAddsTheSuffixUnlessTheNameEndsWithIt) {
  const std::filesystem::path dir = std::filesystem::path(ScratchDir()) / "fns_record";
  // Clearing the folder first means that a file found later was written by this run.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  qvCache_obj* rec = nullptr;
  INode* recNode = AddCacheNode(&rec, L"");
  INode* box = AddMeshNode(L"Box", MakePlane(), Point3(1, 2, 3));
  // The node list needs a slot before a node can be set at index 0.
  rec->pblock2->SetCount(kNodes, 1);
  rec->pblock2->SetValue(kNodes, 0, box, 0);
  rec->pblock2->SetValue(kRecStart, 0, 0);
  rec->pblock2->SetValue(kRecEnd, 0, 2);
  // Switched off so that the box stays in the node list for all four recordings.
  rec->pblock2->SetValue(kRecClearNodeList, 0, 0);
  // Only the end of the name counts, and its case does not: a.QVC stays as it is, while c.qvc.bak
  // gets the suffix although it contains one.
  const std::pair<std::string, std::string> cases[] = {{"a", "a.qvc"}, {"a.QVC", "a.QVC"}, {"b", "b.qvc"},
                                                       {"c.qvc.bak", "c.qvc.bak.qvc"}};
  for (const auto& [given, written] : cases) {
    SCOPED_TRACE(given);
    const std::string path = (dir / given).string();
    EXPECT_EQ(host::CallFunction(Fns(rec), L"record", 0, {}, {{L"fileName", Str(host::utf8_to_wide(path).c_str())}})
                  ->Print(),
              L"true");
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / written));
    // The object's file name takes the path as written, suffix included, so the object plays the
    // file just recorded.
    EXPECT_EQ(std::wstring(rec->pblock2->GetStr(kFileName, 0)), host::utf8_to_wide((dir / written).string()));
  }
  // The mesh is asked for so that the new file is loaded before its node count is read.
  MeshAt(recNode, 0);
  EXPECT_EQ(Property(L"cacheNumNodes", rec), L"1");
  // A folder that does not exist: false, nothing written.
  EXPECT_EQ(host::CallFunction(Fns(rec), L"record", 0, {}, {{L"fileName", Str(L"/no/such/folder/x")}})->Print(),
            L"false");
  // The path with the suffix is checked, since that is the name a recording would have used.
  EXPECT_FALSE(std::filesystem::exists("/no/such/folder/x.qvc"));
}

TEST_F(CacheFns, DebugPrintListsEveryFileAndItsUsers) {
  const std::wstring file = obj->pblock2->GetStr(kFileName, 0);
  qvCache_obj* second = nullptr;
  INode* other = AddCacheNode(&second, file);
  other->SetName(L"Other");
  node->SetName(L"Player");
  // Evaluating the second object registers it as a user of the same file, behind the fixture's
  // object.
  MeshAt(other, 0);
  // A user without a node, one without an owner, and a second file.
  qvCache_obj* loose = NewCache();
  bool added = false;
  qvCacheRegistry::acquire(loose->playback.get(), file, added);
  // A playback with no owner object gives the NULL line.
  qvCachePlayback stray(nullptr);
  qvCacheRegistry::acquire(&stray, file, added);
  const std::wstring file2 = ScratchPath("fns_2.qvc");
  // A byte copy, so the frame count, step size and object count expected below hold for both
  // files.
  WriteFileBytes(Narrow(file2), ReadFileBytes(Narrow(file)));
  qvCache_obj* third = nullptr;
  INode* third_node = AddCacheNode(&third, file2);
  MeshAt(third_node, 0);
  third_node->SetName(L"Third");
  // Two nodes share one object here. The listing puts them on one line and still says 1 node,
  // because it counts the registered users and not the scene nodes.
  INode* instance = GetCOREInterface()->CreateObjectNode(third);
  instance->SetName(L"Instance");

  // Text left from earlier must go, since the whole stream is compared.
  the_listener->edit_stream->Clear();
  EXPECT_EQ(Call(L"debugPrint"), L"OK");
  // Builds the expected text for one file. The sizes come from a reader of its own, outside the
  // registry, so they follow the file and this reader does not show up as a user.
  const auto block = [](const std::wstring& name, int objects, const std::wstring& users) {
    qvCacheReader r(name);
    r.open();
    return L"Cache File : \"" + name + L"\"\n\tFile size        : " + formatByteSize(r.getFileSize()).data() +
           L"\n\tMesh size        : " + formatByteSize(r.getMeshSize()).data() + L"\n\tAnimation size   : " +
           formatByteSize(r.getAnimationSize()).data() +
           L"\n\tNumber of Frames : 11\n\tStep Size        : 160 ticks\n\tFrameRate        : 30 FPS\n"
           L"\tObjects          : " + std::to_wstring(objects) + L"\n\n" + users;
  };
  // The registry's order is by file name: fns.qvc before fns_2.qvc.
  const std::wstring expected =
      block(file, 3,
            L"\tReferenced by 4 nodes :\n\t\t$'Player'\n\t\t$'Other'\n\t\tEmpty (possibily deleted)\n\t\tNULL\n") +
      block(file2, 3, L"\tReferenced by 1 node :\n\t\t$'Third', $'Instance'\n");
  EXPECT_EQ(the_listener->edit_stream->Text(), expected);
  // Both extra users leave the registry before they are destroyed; otherwise it would keep
  // pointers to objects that no longer exist.
  qvCacheRegistry::release(&stray);
  qvCacheRegistry::release(loose->playback.get());
  loose->DeleteThis();
}

}  // namespace
}  // namespace cachetest
