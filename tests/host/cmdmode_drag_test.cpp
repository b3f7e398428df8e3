// Recorded drags in a viewport run the current transform mode on the edited
// modifier's gizmo.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/cmdmode.h"
#include "host/control.h"
#include "host/hold.h"
#include "host/interface.h"
#include "host/triobj.h"
#include "host/viewexp.h"
#include "test_classes.h"

namespace {

// A modifier whose level 1 is a gizmo moved by the host's move mode.
class GizmoMod : public Modifier {
 public:
  // The controller is installed in the body, through ReplaceReference, which hands it to
  // SetReference. By then the null initialiser of gizmo has already run and cannot wipe it.
  GizmoMod() : move_mode(this, host::EditingInterface()) {
    ReplaceReference(0, NewDefaultMatrix3Controller());
  }
  Class_ID ClassID() override { return Class_ID(0x51a100a0, 0); }
  void ModifyObject(TimeValue, ModContext&, ObjectState*, INode*) override {}
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int) override { return gizmo; }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) override {
    return REF_SUCCEED;
  }
  RefTargetHandle Clone(RemapDir&) override { return new GizmoMod; }
  void ActivateSubobjSel(int level, XFormModes& modes) override {
    if (level == 1) modes = XFormModes(&move_mode, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  void Move(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL) override {
    // val is the step since the last event, not the total. CTRL_RELATIVE adds it to what the
    // controller holds, so the steps pile up.
    moves.push_back(val);
    SetXFormPacket pk(val, partm, tmAxis);
    gizmo->SetValue(t, &pk, TRUE, CTRL_RELATIVE);
  }
  void TransformStart(TimeValue) override { calls.push_back(L"start"); }
  void TransformFinish(TimeValue) override { calls.push_back(L"finish"); }
  void TransformCancel(TimeValue) override { calls.push_back(L"cancel"); }
  Point3 GizmoPos() {
    Matrix3 m;
    Interval iv = FOREVER;
    gizmo->GetValue(0, &m, iv, CTRL_ABSOLUTE);
    return m.GetTrans();
  }

  Control* gizmo = nullptr;
  MoveModBoxCMode move_mode;
  std::vector<Point3> moves;
  std::vector<std::wstring> calls;

 protected:
  // The cast leaves gizmo null when the reference is null or is not a Control.
  void SetReference(int, RefTargetHandle r) override { gizmo = dynamic_cast<Control*>(r); }
};

class DragTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_host::FreshHost();
    // An identity view at scale 1 makes one pixel one world unit, which the expected numbers below
    // rest on.
    GetCOREInterface()->GetActiveViewExp().SetView(Matrix3(), 1.0f);
    mod = new GizmoMod;
    INode* node = GetCOREInterface()->CreateObjectNode(CreateNewTriObject());
    host::ApplyModifier(node, mod);
    host::SetEditedObject(mod);
    // The level is set after the modifier becomes the edited object, so that the switch reaches
    // its ActivateSubobjSel and the move mode becomes current.
    GetCOREInterface()->SetSubObjectLevel(1);
  }
  void TearDown() override { host::SetEditedObject(nullptr); }
  GizmoMod* mod = nullptr;
};

}  // namespace

TEST_F(DragTest, AMoveDragMovesTheGizmoAndEndsWithOneFinish) {
  ASSERT_EQ(GetCOREInterface()->GetCommandMode(), &mod->move_mode);
  ASSERT_TRUE(host::DragInViewport({{320, 240}, {330, 240}, {340, 230}}));
  // Three points make two moves, because the press only starts the drag. Screen y runs downwards:
  // going from 240 to 230 is a step of +10 in y. The steps (10,0,0) and (10,10,0) add up to the
  // gizmo position (20,10,0).
  ASSERT_EQ(mod->moves.size(), 2u);
  EXPECT_EQ(mod->moves[0], Point3(10, 0, 0));
  EXPECT_EQ(mod->moves[1], Point3(10, 10, 0));
  EXPECT_EQ(mod->GizmoPos(), Point3(20, 10, 0));
  EXPECT_EQ(mod->calls, (std::vector<std::wstring>{L"start", L"finish"}));
  // One undo step takes the whole drag back.
  EXPECT_TRUE(theHold.Undo());
  EXPECT_EQ(mod->GizmoPos(), Point3(0, 0, 0));
}

TEST_F(DragTest, ACancelledDragLeavesTheGizmoWhereItWas) {
  // The final argument cancels the drag, so the callbacks end with cancel in place of finish.
  ASSERT_TRUE(host::DragInViewport({{320, 240}, {360, 200}}, true));
  EXPECT_EQ(mod->calls, (std::vector<std::wstring>{L"start", L"cancel"}));
  EXPECT_EQ(mod->GizmoPos(), Point3(0, 0, 0));
  // No transform mode, no drag.
  GetCOREInterface()->SetStdCommandMode(CID_OBJSELECT);
  EXPECT_FALSE(host::DragInViewport({{320, 240}, {330, 240}}));
}
