// The modifier's rollouts in the command panel, driven through the
// stand-in's controls: the Lattice rollout's layout per type, its lock
// ratios and object list, the other rollouts' enable rules, the explode
// suffix, the version, and the statistics they show.
#include <gtest/gtest.h>

#include <array>

#include "QVParamIds.h"
#include "host/controls.h"
#include "host/custcont.h"
#include "host/dialog.h"
#include "host/listview.h"
#include "host/parammap.h"
#include "host/plugin.h"
#include "shatter_dialog_ids.h"
#include "shatter_fixture.h"
#include "shatter_param_ids.h"

namespace {

using P = QVShatterParamID;

// The base scene gets one box with one modifier on it. SetUp leaves the command panel closed, so a
// test can set parameters first and then call Open, which separates what a rollout shows on
// opening from what it shows after a later change.
class Rollouts : public ShatterScene {
 protected:
  void SetUp() override {
    ShatterScene::SetUp();
    node = AddBoxNode(Point3(0, 0, 0), Point3(4, 4, 4));
    mod = Shatter(node);
    pb = mod->pblock;
  }
  void TearDown() override {
    // The panel is closed while the modifier is still in place, before the base class takes its
    // scene down.
    host::SetEditedObject(nullptr);
    ShatterScene::TearDown();
  }
  // The rollout handles on the modifier are usable only after this call; closing the panel sets
  // them back to null, so read them after Open and do not keep them across a close.
  void Open() { host::SetEditedObject(mod); }
  HWND Item(HWND rollout, int id) { return GetDlgItem(rollout, id); }
  // The panel gives heights by page index, so the window handle is first turned into its index.
  int PageHeight(HWND rollout) {
    IRollupWindow& panel = host::CommandPanel();
    return panel.GetPageDlgHeight(panel.GetPanelIndex(rollout));
  }
  // A missing control yields "(none)", which shows up as a plain text mismatch in the caller's
  // expectation. The text is copied into a local buffer of 64 characters before the control is
  // released.
  std::wstring StatusText(HWND rollout, int id) {
    wchar_t text[64] = L"";
    ICustStatus* s = GetICustStatus(Item(rollout, id));
    if (!s) return L"(none)";
    s->GetText(text, 64);
    ReleaseICustStatus(s);
    return text;
  }
  bool Enabled(HWND rollout, int id) { return IsWindowEnabled(Item(rollout, id)) != FALSE; }
  INode* node = nullptr;
  QuarvexShatter* mod = nullptr;
  IParamBlock2* pb = nullptr;
};

TEST_F(Rollouts, LatticeRolloutFitsEachLatticeType) {
  Open();
  HWND lattice = mod->rolloutLattice;
  ASSERT_NE(lattice, nullptr);
  // Expected heights are offsets from the template's own height, so the table below holds
  // differences and not absolute sizes.
  const int templ = host::FindDialogTemplate(host::ProcessModule(), 950)->height;
  struct Case {
    int button;  // the type button the user presses
    int delta;
    const wchar_t* caption;
    int shownId, hiddenId;
  };
  // The cases share one open rollout, so each press starts from the layout the previous one left.
  // Heights are still measured from the template: the second case expects the template plus 140,
  // not 20 + 140 = 160, so an offset that piles up from press to press would fail.
  const Case cases[] = {
      {kTypePointCloudButton, 20, L"Point Cloud", P::voronoi_irr_num, P::num_cubes_x},  // Random comes first
      {kVoronoiRandomButton + 2, 140, L"Point Cloud", P::voronoi_rad_radius, P::lock_spin},
      {kVoronoiRandomButton + 3, 223, L"Point Cloud", kObjectList, P::offset},
      {kVoronoiRandomButton + 1, -100, L"Point Cloud", P::voronoi_custom_bias, P::voronoi_irr_num},
      {kTypeTetraButton, -22, L"Lattice", P::num_cubes_x, P::voronoi_rad_radius},
      {kTetraShearButton, -22, L"Lattice", P::fragment_density_x, P::num_cubes_x},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    ASSERT_TRUE(host::ClickButton(Item(lattice, c.button)));
    Evaluate(node);
    EXPECT_EQ(PageHeight(lattice), templ + c.delta);
    wchar_t caption[32] = L"";
    GetWindowText(Item(lattice, kLatticeGroup), caption, 32);
    EXPECT_EQ(std::wstring(caption), c.caption);
    EXPECT_TRUE(IsWindowVisible(Item(lattice, c.shownId)));
    EXPECT_FALSE(IsWindowVisible(Item(lattice, c.hiddenId)));
    EXPECT_FALSE(Enabled(lattice, c.button));  // the current type's button is checked and disabled
  }
  // A type set by a script shows after the next pass: Uniform has no button.
  pb->SetValue(P::fragment_type, 0, 1);
  pb->SetValue(P::voronoi_type, 0, 4);
  Evaluate(node);
  // Measured from the template again, although the rollout last showed the -22 layout.
  EXPECT_EQ(PageHeight(lattice), templ - 98);
  EXPECT_TRUE(IsWindowVisible(Item(lattice, P::voronoi_uni_num)));
}

TEST_F(Rollouts, LockedSpinnerRecordsTheRatiosOfItsTriple) {
  pb->SetValue(P::fragment_type, 0, 0);
  // The counts 3, 3 and 6 are chosen so that the ratios to the pressed x spinner are 3/3 = 1, 3/3
  // = 1 and 6/3 = 2.
  pb->SetValue(P::num_cubes_x, 0, 3);
  pb->SetValue(P::num_cubes_y, 0, 3);
  pb->SetValue(P::num_cubes_z, 0, 6);
  pb->SetValue(P::lock_spin, 0, 1);
  Open();
  HWND lattice = mod->rolloutLattice;
  SendMessage(lattice, CC_SPINNER_BUTTONDOWN, P::num_cubes_x, reinterpret_cast<LPARAM>(Item(lattice, P::num_cubes_x)));
  // While the button is down no parameter counts as the edited one, which -1 stands for; the
  // release further down sets the spinner's id.
  EXPECT_EQ(mod->dialogParamId, -1);
  EXPECT_FLOAT_EQ(mod->lockRatios[0], 1.0f);
  EXPECT_FLOAT_EQ(mod->lockRatios[1], 1.0f);
  EXPECT_FLOAT_EQ(mod->lockRatios[2], 2.0f);
  SendMessage(lattice, CC_SPINNER_BUTTONUP, P::num_cubes_x, reinterpret_cast<LPARAM>(Item(lattice, P::num_cubes_x)));
  EXPECT_EQ(mod->dialogParamId, P::num_cubes_x);
}

// Selects the Voronoi type whose layout shows the object list and fills that list with three more
// nodes. The panel stays closed here too, so tests can rename or delete nodes before the list is
// first built.
class ObjectListRollout : public Rollouts {
 protected:
  void SetUp() override {
    Rollouts::SetUp();
    pb->SetValue(P::fragment_type, 0, 1);
    pb->SetValue(P::voronoi_type, 0, 3);
    for (int i = 0; i < 3; ++i) {
      // For i = 0 the box runs from (10, 0, 0) to (12, 2, 2), for i = 2 it starts at x = 30; none
      // touches another or the modified box, which ends at x = 4.
      others[i] = AddBoxNode(Point3(10.0f * (i + 1), 0.0f, 0.0f), Point3(10.0f * (i + 1) + 2, 2.0f, 2.0f));
      pb->Append(P::voronoi_object_obj_list, 1, &others[i]);
    }
  }
  // Reads one row through the list view's own message, so the rollout must be open. The text lands
  // in the member buffer, which the returned item points to: compare it before the next call,
  // which wipes the buffer and writes over it.
  LVITEM Row(int i) {
    row.fill(L'\0');
    LVITEM item;
    // The mask tells the list view which fields to fill in; without these bits the text, image and
    // lParam checks would have nothing to read.
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = i;
    item.pszText = row.data();
    item.cchTextMax = static_cast<int>(row.size());
    SendMessage(Item(mod->rolloutLattice, kObjectList), LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
    return item;
  }
  int Rows() { return static_cast<int>(SendMessage(Item(mod->rolloutLattice, kObjectList), LVM_GETITEMCOUNT, 0, 0)); }
  std::array<wchar_t, 64> row{};
  INode* others[3] = {};
};

TEST_F(ObjectListRollout, ListShowsTheEntriesAndADeletedNode) {
  others[1]->SetName(L"Middle");
  // The deletion comes before Open, yet the entry still takes up a row, so three rows are expected
  // and not two.
  GetCOREInterface()->DeleteNode(others[2]);
  Open();
  ASSERT_EQ(Rows(), 3);
  const LVITEM middle = Row(1);
  EXPECT_EQ(std::wstring(row.data()), L"Middle");
  EXPECT_EQ(middle.iImage, 0);  // geometry
  // Rows carry the node's handle and not its pointer.
  EXPECT_EQ(middle.lParam, static_cast<LPARAM>(others[1]->GetHandle()));
  const LVITEM gone = Row(2);
  EXPECT_EQ(std::wstring(row.data()), L"< Deleted >");
  EXPECT_EQ(gone.iImage, -1);
  EXPECT_EQ(gone.lParam, static_cast<LPARAM>(0xFFFFFFFFu));  // a handle no node has
  // A refill keeps the selection of the nodes that stay.
  ASSERT_TRUE(host::SelectListViewItems(Item(mod->rolloutLattice, kObjectList), {0}));
  pb->Append(P::voronoi_object_obj_list, 1, &node);  // refused: the modifier's own object
  host::ClickButton(Item(mod->rolloutLattice, kObjectPickButton));
  // The last argument masks the state to the selected bit, so row 0 answers with exactly that bit
  // or with zero.
  EXPECT_EQ(SendMessage(Item(mod->rolloutLattice, kObjectList), LVM_GETITEMSTATE, 0, LVIS_SELECTED),
            static_cast<LRESULT>(LVIS_SELECTED));
  ICustButton* pick = GetICustButton(Item(mod->rolloutLattice, kObjectPickButton));
  EXPECT_TRUE(pick->IsChecked());  // shown pressed while picking
  ReleaseICustButton(pick);
  // The 1 is LVSIL_SMALL: the list needs a small-icon image list for the rows' image indices to
  // show anything.
  EXPECT_NE(SendMessage(Item(mod->rolloutLattice, kObjectList), LVM_GETIMAGELIST, 1, 0), 0);
  host::ClickButton(Item(mod->rolloutLattice, kObjectPickButton));  // a second press leaves the mode
  EXPECT_EQ(GetCOREInterface()->GetCurPickMode(), nullptr);
}

// A "< Deleted >" row goes by its own data and takes only its entry along.
TEST_F(ObjectListRollout, RemovingADeletedRowKeepsTheLiveEntries) {
  GetCOREInterface()->DeleteNode(others[1]);
  Open();
  HWND lattice = mod->rolloutLattice;
  ASSERT_TRUE(host::SelectListViewItems(Item(lattice, kObjectList), {1}));
  ASSERT_TRUE(host::ClickButton(Item(lattice, kObjectRemoveButton)));
  // Only index 1 goes, and others[2] moves up from index 2 to fill it. Going by a null node
  // instead of the row could take the wrong entry.
  ASSERT_EQ(pb->Count(P::voronoi_object_obj_list), 2);
  EXPECT_EQ(pb->GetINode(P::voronoi_object_obj_list, 0, 0), others[0]);
  EXPECT_EQ(pb->GetINode(P::voronoi_object_obj_list, 0, 1), others[2]);
  EXPECT_EQ(Rows(), 2);
}

TEST_F(ObjectListRollout, RemoveTakesTheSelectedRowsAndShiftRemoveClearsInOneStep) {
  Open();
  HWND lattice = mod->rolloutLattice;
  // Steps are compared with this count, so whatever the setup recorded does not matter.
  const int steps = theHold.UndoCount();
  // Nothing selected: nothing happens.
  ASSERT_TRUE(host::ClickButton(Item(lattice, kObjectRemoveButton)));
  EXPECT_EQ(theHold.UndoCount(), steps);
  ASSERT_TRUE(host::SelectListViewItems(Item(lattice, kObjectList), {1}));
  ASSERT_TRUE(host::ClickButton(Item(lattice, kObjectRemoveButton)));
  EXPECT_EQ(pb->Count(P::voronoi_object_obj_list), 2);
  EXPECT_EQ(std::wstring(theHold.UndoName()), L"Remove Object(s)");
  FakeEngine* e = EngineOf(node);
  ClearAllCalls();
  // The key state lasts until it is reset, so it is put back right after the click; later clicks
  // would otherwise also count as Shift clicks.
  host::SetKeyDown(VK_SHIFT, true);
  ASSERT_TRUE(host::ClickButton(Item(lattice, kObjectRemoveButton)));
  host::SetKeyDown(VK_SHIFT, false);
  EXPECT_EQ(pb->Count(P::voronoi_object_obj_list), 0);
  EXPECT_EQ(Rows(), 0);
  EXPECT_EQ(std::wstring(theHold.UndoName()), L"Clear Object List");
  // One step for the single removal and one for the clearing, although the clearing took two
  // entries.
  EXPECT_EQ(theHold.UndoCount(), steps + 2);
  EXPECT_TRUE(e->params[Quarvex::IQVShatter::ParamId::voronoi_object_obj_list].n.empty());
  ASSERT_TRUE(host::Undo());
  // Undo takes back the clearing alone, so the list returns to 2 entries and not to the 3 it had
  // before the first removal.
  EXPECT_EQ(pb->Count(P::voronoi_object_obj_list), 2);
  EXPECT_EQ(e->params[Quarvex::IQVShatter::ParamId::voronoi_object_obj_list].n.size(), 2u);
}

TEST_F(Rollouts, EnableRulesFollowTheSettingsTheyDependOn) {
  struct Case {
    ParamID param;
    int value;
    // A pointer to member, because the window exists only once the panel is open; it is read after
    // Open in each round.
    HWND QuarvexShatter::*rollout;
    std::vector<int> enabled, disabled;
  };
  const Case cases[] = {
      {P::mesh_glue, 0, &QuarvexShatter::rolloutMesh, {}, {kMeshRelaxLabel, kMeshTessellateLabel, kTesselateCheck}},
      {P::mesh_glue, 1, &QuarvexShatter::rolloutMesh, {kMeshRelaxLabel, kMeshTessellateLabel, kTesselateCheck}, {}},
      {P::mesh_pre_shatter, 0, &QuarvexShatter::rolloutMesh, {}, {P::mesh_pre_weld, P::mesh_pre_cap, P::mesh_pre_weld_threshold}},
      {P::damage_noise_type_ui, 0, &QuarvexShatter::rolloutDamage, {},
       {kDamageNoiseFrequenceLabel, kDamageNoiseLowLabel, kDamageNoiseHighLabel, kDamageNoiseGainLabel}},
      {P::damage_noise_type_ui, 4, &QuarvexShatter::rolloutDamage,
       {kDamageNoiseFrequenceLabel, kDamageNoiseLowLabel, kDamageNoiseHighLabel}, {kDamageNoiseGainLabel}},
      {P::damage_go, 0, &QuarvexShatter::rolloutClusters, {}, {kClustersUseDamageLabel}},
      {P::damage_go, 1, &QuarvexShatter::rolloutClusters, {kClustersUseDamageLabel}, {}},
  };
  for (const Case& c : cases) {
    // Puts parameter and value into one number, with the value as the last digit.
    SCOPED_TRACE(c.param * 10 + c.value);
    // With the panel closed, the change below cannot update an open rollout, so the label states
    // checked afterwards come from opening alone.
    host::SetEditedObject(nullptr);
    pb->SetValue(c.param, 0, c.value);
    Open();  // as the rollout opens
    HWND r = mod->*c.rollout;
    ASSERT_NE(r, nullptr);
    for (int id : c.enabled) EXPECT_TRUE(Enabled(r, id)) << id;
    for (int id : c.disabled) EXPECT_FALSE(Enabled(r, id)) << id;
  }
  // Pressing Glue switches the rule while the rollout is open.
  HWND mesh = mod->rolloutMesh;
  // The table left Glue at 1, so it goes back to 0 first and the press switches it on.
  pb->SetValue(P::mesh_glue, 0, 0);
  ASSERT_TRUE(host::ClickButton(Item(mesh, P::mesh_glue)));
  EXPECT_TRUE(Enabled(mesh, kMeshRelaxLabel));
}

TEST_F(Rollouts, PanelShowsTheSixRolloutsAndChangesReachTheirControls) {
  Open();
  IRollupWindow& panel = host::CommandPanel();
  ASSERT_EQ(panel.GetNumPanels(), 6);
  const wchar_t* titles[] = {L"Lattice", L"Damage", L"Clusters", L"Mesh", L"Explode", L"About"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(std::wstring(panel.GetPanelTitle(i)), titles[i]);
  // Damage on enables "Use Damage" while the rollouts are open; the noise type its controls.
  pb->SetValue(P::damage_go, 0, 1);
  EXPECT_TRUE(Enabled(mod->rolloutClusters, kClustersUseDamageLabel));
  pb->SetValue(P::damage_go, 0, 0);
  EXPECT_FALSE(Enabled(mod->rolloutClusters, kClustersUseDamageLabel));
  pb->SetValue(P::damage_noise_type_ui, 0, 2);
  EXPECT_TRUE(Enabled(mod->rolloutDamage, kDamageNoiseGainLabel));
  pb->SetValue(P::damage_noise_type_ui, 0, 0);
  EXPECT_FALSE(Enabled(mod->rolloutDamage, kDamageNoiseLowLabel));
  host::SetEditedObject(nullptr);
  EXPECT_EQ(panel.GetNumPanels(), 0);
  // Closing also clears the stored handle, so code that checks it for null does not use a
  // destroyed window.
  EXPECT_EQ(mod->rolloutLattice, nullptr);
}

TEST_F(Rollouts, ReleasingASpinnerForcesAnUpdateUnlessTheRolloutIsInteractive) {
  struct Case {
    HWND QuarvexShatter::*rollout;
    int spinner;
    // The parameter that makes this rollout interactive. The forced field tells whether releasing
    // the spinner must push an update even while it is on.
    ParamID interactive;
    bool glue;
    bool forced;
  };
  const Case cases[] = {
      {&QuarvexShatter::rolloutDamage, P::damage_random, P::update_damage, false, false},
      {&QuarvexShatter::rolloutDamage, P::damage_random, P::update_damage, true, true},
      {&QuarvexShatter::rolloutClusters, P::clusters_seed, P::clusters_update, false, false},
      {&QuarvexShatter::rolloutMesh, P::mesh_relax, P::fragment_update, false, false},
      {&QuarvexShatter::rolloutLattice, P::offset, P::fragment_update, false, false},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spinner);
    for (bool on : {true, false}) {
      pb->SetValue(c.interactive, 0, on ? 1 : 0);
      pb->SetValue(P::mesh_glue, 0, c.glue ? 1 : 0);
      HWND r = mod->*c.rollout;
      // The two SetValue calls above may reach the engine themselves, so the record is emptied
      // after them and holds only what the press and release cause.
      ClearAllCalls();
      SendMessage(r, CC_SPINNER_BUTTONDOWN, static_cast<WPARAM>(c.spinner), 0);
      EXPECT_EQ(mod->dialogParamId, -1);
      SendMessage(r, CC_SPINNER_BUTTONUP, static_cast<WPARAM>(c.spinner), 0);
      EXPECT_EQ(mod->dialogParamId, c.spinner);
      // A forced update reaches the modifier as a change of the spinner's parameter.
      const bool pushed = !EngineOf(node)->calls.empty();
      // With the interactive setting off, each row expects a push. With it on, the damage spinner
      // expects one with Glue on and none with Glue off.
      EXPECT_EQ(pushed, on ? c.forced : true) << on;
    }
  }
}

TEST_F(Rollouts, TypingTheSuffixSetsItQuietly) {
  Open();
  HWND field = Item(mod->rolloutExplode, P::explode_suffix);
  ASSERT_NE(field, nullptr);
  // Cleared after opening, so that only the typing is measured; the redraw count is taken here for
  // the same reason.
  ClearAllCalls();
  const int redraws = host::RedrawCount();
  ASSERT_TRUE(host::TypeText(field, L"_chunk"));
  EXPECT_EQ(std::wstring(pb->GetStr(P::explode_suffix, 0)), L"_chunk");
  EXPECT_TRUE(EngineOf(node)->calls.empty());  // no change message reached the modifier
  EXPECT_EQ(host::RedrawCount(), redraws);
}

TEST_F(Rollouts, AboutShowsTheVersionAndLatticeTheSummedStatistics) {
  INode* other = AddBoxNode(Point3(10, 0, 0), Point3(12, 2, 2));
  // Puts the same modifier on a second box, so the statistics cover two engines.
  Shatter(other, mod);
  EngineOf(node)->statFragments = 7;
  EngineOf(other)->statFragments = 5;
  EngineOf(node)->statCells = 20;
  EngineOf(other)->statCells = 30;
  Open();
  HWND about = GetQuarvexShatterDesc()->GetParamMap(&ShatterParamBlockDesc(), 5)->GetHWnd();
  EXPECT_EQ(StatusText(about, kAboutVersion), L"1.3");
  // The sum over both objects: 7 + 5 = 12 fragments here and 20 + 30 = 50 cells below. No debris
  // figure was set, and the field still reads 0.
  EXPECT_EQ(StatusText(mod->rolloutLattice, kStatisticsMesh), L"12");
  EXPECT_EQ(StatusText(mod->rolloutLattice, kStatisticsLattice), L"50");
  EXPECT_EQ(StatusText(mod->rolloutLattice, kStatisticsDebris), L"0");
}

TEST_F(Rollouts, ACancelledFractureSwitchesTheFragmentButtonOff) {
  // Set before Open, so the button is already pressed when the rollout appears.
  pb->SetValue(P::fragment_go, 0, 1);
  Open();
  ICustButton* fragment = GetICustButton(Item(mod->rolloutLattice, P::fragment_go));
  ASSERT_NE(fragment, nullptr);
  EXPECT_TRUE(fragment->IsChecked());
  // The engine throws in the middle of the pass. Evaluate has to come back normally, since an
  // exception escaping from it would fail the test before the checks.
  EngineOf(node)->onModify = [](FakeEngine&) {
    throw Quarvex::Shatter::CancelFragmentException("The Fragment process aborted");
  };
  Evaluate(node);
  EXPECT_FALSE(fragment->IsChecked());
  // The parameter has to follow the button, or the panel and the stored setting would disagree.
  EXPECT_EQ(pb->GetInt(P::fragment_go, 0), 0);
  ReleaseICustButton(fragment);
}

}  // namespace
