// The "Parameters" rollout: which controls the gizmo mode, the point type
// and the outside mode enable, show and hide, the base-name field and the
// Export button.
#include <gtest/gtest.h>

#include "clusters_scene.h"
#include "host/controls.h"
#include "host/custcont.h"
#include "host/hold.h"
#include "host/ref.h"
#include "host/win.h"
#include "modifier/clusters_param_ids.h"
#include "support/host_fixtures.h"

namespace {

using namespace Kzt::Max;
using clusterstest::ClustersScene;
using clusterstest::MakePiecedCube;
using P = ClustersParam;

// Counts the change messages that reach whatever depends on the modifier
// (its node's pipeline among them): each one would evaluate it again.
class ChangeCounter : public ReferenceMaker {
 public:
  // Taking a reference to the modifier makes this object a dependent of it, so the host sends it
  // the same messages as the node's pipeline.
  explicit ChangeCounter(ReferenceTarget* watched) { ReplaceReference(0, watched, FALSE); }
  // The reference is dropped here, while this class's own overrides still answer the host's calls.
  // Left in place, it would have the modifier notify an object that no longer exists.
  ~ChangeCounter() override { DeleteAllRefsFromMe(); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int) override { return watched_; }
  // Other messages are let through uncounted, and REF_SUCCEED lets the notification go on to the
  // remaining dependents.
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage message, BOOL) override {
    if (message == REFMSG_CHANGE) ++changes;
    return REF_SUCCEED;
  }
  int changes = 0;

 protected:
  void SetReference(int, RefTargetHandle r) override { watched_ = r; }

 private:
  // The initialiser runs before the constructor body, so it does not overwrite the pointer that
  // ReplaceReference stores through SetReference.
  RefTargetHandle watched_ = nullptr;
};

class ClustersRollout : public ClustersScene {
 protected:
  // The node is evaluated before the modifier is opened for editing, so the caches are filled and
  // Data(mod) can be read. Opening it is what creates the rollout, and hParams is needed by every
  // Item call.
  QVClusterMod* Edited(INode** out = nullptr) {
    INode* node = AddMeshNode(MakePiecedCube(2), L"Box001");
    if (out) *out = node;
    QVClusterMod* mod = Apply(node);
    mod->pblock->SetValue(P::pc_numpoints, 0, 3);
    Evaluate(node);
    host::SetEditedObject(mod);
    return mod;
  }
  static HWND Item(QVClusterMod* mod, int id) { return GetDlgItem(mod->hParams, id); }
  // A control that is missing counts as off. The spinner interface is released before returning,
  // as each GetISpinner needs its ReleaseISpinner.
  static bool SpinnerOn(QVClusterMod* mod, int id) {
    ISpinnerControl* s = GetISpinner(Item(mod, id));
    const bool on = s && s->IsEnabled();
    ReleaseISpinner(s);
    return on;
  }
};

TEST_F(ClustersRollout, TheBlockEnablesShowsAndHidesTheControls) {
  QVClusterMod* mod = Edited();
  ASSERT_NE(mod->hParams, nullptr);
  struct Case {
    int mode, type, outside;
  };
  // The four rows cover both gizmo modes, all three point types and all four outside modes, though
  // not every combination of them.
  for (const Case c : {Case{0, 0, 2}, Case{1, 1, 0}, Case{0, 2, 3}, Case{1, 0, 1}}) {
    // The three values become the digits of one number: mode 1, type 1, outside 0 shows as 110,
    // and mode 0, type 2, outside 3 as 23.
    SCOPED_TRACE(c.mode * 100 + c.type * 10 + c.outside);
    // The values are written to the block while the rollout is open, so the controls have to
    // follow parameter changes made elsewhere and not just clicks.
    mod->pblock->SetValue(P::pc_mode, 0, c.mode);
    mod->pblock->SetValue(P::pc_type, 0, c.type);
    mod->pblock->SetValue(P::cluster_outside, 0, c.outside);
    const bool box = c.mode == kGizmoBox;
    // Radius and width take turns: one group is hidden while the other is shown. Length and height
    // are only checked for being enabled.
    for (int id : {IDC_RADIUS_LABEL, IDC_RADIUS_EDIT, IDC_RADIUS_SPIN}) EXPECT_EQ(IsWindowVisible(Item(mod, id)) != 0, !box);
    for (int id : {IDC_WIDTH_LABEL, IDC_WIDTH_EDIT, IDC_WIDTH_SPIN}) EXPECT_EQ(IsWindowVisible(Item(mod, id)) != 0, box);
    EXPECT_EQ(SpinnerOn(mod, IDC_LENGTH_SPIN), box);
    EXPECT_EQ(SpinnerOn(mod, IDC_HEIGHT_SPIN), box);
    EXPECT_EQ(SpinnerOn(mod, IDC_SEED_SPIN), c.type != kPointsCustom);
    EXPECT_EQ(SpinnerOn(mod, IDC_NUMPOINTS_SPIN), c.type != kPointsCustom);
    EXPECT_EQ(SpinnerOn(mod, IDC_BIAS_SPIN), c.type == kPointsPerElement);
    // The two labels swap in the same way, because the same number is an exact count for some
    // point types and an upper limit with one point per element.
    EXPECT_EQ(IsWindowVisible(Item(mod, IDC_NUMPOINTS_LABEL)) != 0, c.type != kPointsPerElement);
    EXPECT_EQ(IsWindowVisible(Item(mod, IDC_MAXPOINTS_LABEL)) != 0, c.type == kPointsPerElement);
    // Outside mode 0 scales the outside pieces whatever this box says, so the box has no effect
    // there and is disabled.
    EXPECT_EQ(IsWindowEnabled(Item(mod, IDC_SCALE_OUTSIDE_CHECK)) != 0, c.outside != 0);
  }
}

TEST_F(ClustersRollout, AnEmptyBaseNameExportsAsClusterAndTypingDoesNotReevaluate) {
  INode* node = nullptr;
  QVClusterMod* mod = Edited(&node);
  // Export would otherwise delete the source node. Keeping it leaves one old node in the scene,
  // which the loop below has to skip.
  mod->pblock->SetValue(P::export_delete, 0, 0);
  Evaluate(node);
  HWND edit = Item(mod, IDC_BASENAME_EDIT);
  host::FocusEdit(edit, true);
  EXPECT_FALSE(host::AcceleratorsEnabled()) << "typing a name triggers no shortcuts";
  ASSERT_TRUE(host::TypeText(edit, L""));
  host::FocusEdit(edit, false);
  EXPECT_TRUE(host::AcceleratorsEnabled());
  // The empty name is stored as typed. The default is put in only when the nodes are named.
  EXPECT_EQ(std::wstring(mod->pblock->GetStr(P::export_basename, 0)), L"");
  EXPECT_TRUE(Data(mod)->clusterer.mesh) << "the name change left the caches alone";
  // The count is taken before the click, to be compared with the number of nodes made.
  const std::size_t clusters = Data(mod)->clusterer.clusters.size();
  ASSERT_TRUE(host::ClickButton(Item(mod, IDC_EXPORT_BUTTON)));
  const std::vector<INode*> all = host::SceneNodes();
  std::size_t made = 0;
  for (INode* n : all) {
    if (n == node) continue;
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(std::wstring(n->GetName()).rfind(L"Box001_Cluster_", 0), 0u);
    EXPECT_TRUE(n->Selected());
    ++made;
  }
  EXPECT_EQ(made, clusters);
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Export to Objects");
}

// Each keystroke stores the whole text with the block's notifications off,
// so nothing downstream hears of it; a change of any other parameter is
// heard as usual.
TEST_F(ClustersRollout, TypingIntoTheBaseNameSendsNoChangeDownstream) {
  QVClusterMod* mod = Edited();
  HWND edit = Item(mod, IDC_BASENAME_EDIT);
  // The counter is attached after the setup, so the parameter writes and the evaluation in Edited
  // are not counted.
  ChangeCounter counter(mod);
  host::FocusEdit(edit, true);
  for (const wchar_t* text : {L"W", L"Wa", L"Wall_"}) ASSERT_TRUE(host::TypeText(edit, text));
  host::FocusEdit(edit, false);
  EXPECT_EQ(std::wstring(mod->pblock->GetStr(P::export_basename, 0)), L"Wall_");
  EXPECT_EQ(counter.changes, 0);
  // This change shows that the counter does hear the modifier; without it, a count of zero above
  // could also mean a broken reference.
  mod->pblock->SetValue(P::seed, 0, 7);
  EXPECT_GT(counter.changes, 0);
}

}  // namespace
