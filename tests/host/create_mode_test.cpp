// The create mode driven by scripted mouse events, and how the viewport
// chooses between an object's Display and its render items.
#include <gtest/gtest.h>

#include <vector>

#include "host/classdesc.h"
#include "host/create_mode.h"
#include "host/interface.h"
#include "host/object_display.h"
#include "host/triobj.h"
#include "host/viewexp.h"
#include "test_classes.h"

namespace {

// One event as the callback saw it: the message, the point index and the mouse position.
struct Call {
  int msg, point;
  IPoint2 m;
};

// Records its calls; stops after `points` points, places itself at the press.
class Recorder : public CreateMouseCallBack {
 public:
  int proc(ViewExp* vpt, int msg, int point, int, IPoint2 m, Matrix3& mat) override {
    calls.push_back({msg, point, m});
    // The abort test comes first, so an aborted creation neither moves the matrix nor counts as a
    // finished point.
    if (msg == MOUSE_ABORT) return CREATE_ABORT;
    if (msg == MOUSE_POINT && point == 0) mat.SetTrans(vpt->GetPointOnCP(m));
    // Point indices start at 0, so with points at 2 the creation stops at the MOUSE_POINT whose
    // index is 1.
    return msg == MOUSE_POINT && point + 1 == points ? CREATE_STOP : CREATE_CONTINUE;
  }
  std::vector<Call> calls;
  int points = 2;
};

// Shared by every Placed object, so SetUp clears its calls and resets points before each test.
Recorder g_recorder;

class Placed : public GeomObject {
 public:
  Class_ID ClassID() override { return Class_ID(0x51c0f1e2, 0x0a7e0002); }
  CreateMouseCallBack* GetCreateMouseCallBack() override {
    // Notes whether the creating flag is up at the moment the callback is asked for; the first
    // test compares this with the flag after creation.
    creating = TestAFlag(A_OBJ_CREATING) != FALSE;
    return &g_recorder;
  }
  bool creating = false;
};

class PlacedDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  // The pointer travels as void*, which forgets its type. Converting to Animatable* first fixes
  // the address that a cast back to Animatable* will expect.
  void* Create(BOOL) override { return static_cast<Animatable*>(new Placed); }
  const MCHAR* ClassName() override { return L"Test Placed"; }
  SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x51c0f1e2, 0x0a7e0002); }
  const MCHAR* Category() override { return L"Tests"; }
} g_placed;

class CreateModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_host::FreshHost();
    g_recorder.calls.clear();
    g_recorder.points = 2;
    view.SetView(Matrix3(), 1.0f);
  }
  ViewExp view;
};

TEST_F(CreateModeTest, EventsReachTheCallbackWithThePointsMadeSoFar) {
  view.SetConstructionTM(TransMatrix(Point3(0, 0, 5)));
  // The press is at x 330 and the release at 350. Two move steps put the first move halfway, at
  // 340.
  const host::CreationResult r = host::CreateWithMouse(&g_placed, host::DragFrom({330, 240}, {350, 240}, 2), view);
  ASSERT_NE(r.node, nullptr);
  EXPECT_FALSE(r.aborted);
  EXPECT_EQ(r.node->GetObjectRef(), r.object);
  // The press reports point 0. Both moves and the release report 1, since one point has been made
  // by then.
  const std::vector<std::pair<int, int>> want = {{MOUSE_POINT, 0}, {MOUSE_MOVE, 1}, {MOUSE_MOVE, 1}, {MOUSE_POINT, 1}};
  ASSERT_EQ(g_recorder.calls.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(g_recorder.calls[i].msg, want[i].first) << i;
    EXPECT_EQ(g_recorder.calls[i].point, want[i].second) << i;
  }
  EXPECT_EQ(g_recorder.calls[1].m, IPoint2(340, 240));
  // The creation matrix is relative to the construction plane.
  EXPECT_TRUE(r.node->GetNodeTM(0).Equals(TransMatrix(Point3(10, 0, 5))));
  auto* placed = static_cast<Placed*>(r.object);
  EXPECT_TRUE(placed->creating);
  // The flag was up during creation but must be down on the finished object.
  EXPECT_FALSE(placed->TestAFlag(A_OBJ_CREATING));
}

TEST_F(CreateModeTest, UnfinishedOrAbortedCreationsLeaveNothing) {
  // With three points wanted, the single click runs out of events before CREATE_STOP. The callback
  // then gets MOUSE_ABORT and no node stays in the scene.
  g_recorder.points = 3;
  const host::CreationResult r = host::CreateWithMouse(&g_placed, host::ClickAt({320, 240}), view);
  EXPECT_TRUE(r.aborted);
  EXPECT_EQ(r.node, nullptr);
  EXPECT_EQ(g_recorder.calls.back().msg, MOUSE_ABORT);
  EXPECT_TRUE(host::SceneNodes().empty());
  // Nothing starts without a press, or for a class without a callback.
  EXPECT_EQ(host::CreateWithMouse(&g_placed, {{MOUSE_MOVE, {1, 1}, 0}}, view).object, nullptr);
  EXPECT_TRUE(host::SceneNodes().empty());
}

// An object that shows itself through render items.
class Itemised : public GeomObject, public MaxSDK::Graphics::IObjectDisplay2 {
 public:
  Class_ID ClassID() override { return Class_ID(0x51c0f1e2, 0x0a7e0003); }
  BaseInterface* GetInterface(Interface_ID id) override {
    // With two base classes, the cast to IObjectDisplay2 may shift the address, so it has to be
    // explicit. Other ids fall through to GeomObject.
    return id == MaxSDK::Graphics::IOBJECT_DISPLAY2_INTERFACE_ID ? static_cast<IObjectDisplay2*>(this)
                                                                 : GeomObject::GetInterface(id);
  }
  using GeomObject::GetInterface;
  bool PrepareDisplay(const MaxSDK::Graphics::UpdateDisplayContext& ctx) override {
    prepared_at = ctx.GetDisplayTime();
    return true;
  }
  bool UpdatePerNodeItems(const MaxSDK::Graphics::UpdateDisplayContext&, MaxSDK::Graphics::UpdateNodeContext& node,
                          MaxSDK::Graphics::IRenderItemContainer& items) override {
    updated_for = node.GetRenderNode();
    items.AddRenderItems(2);
    return true;
  }
  int Display(TimeValue, INode*, ViewExp*, int) override { return ++displayed; }
  // Starts at -1 so that a PrepareDisplay call at time 0 can be told from no call.
  TimeValue prepared_at = -1;
  INode* updated_for = nullptr;
  int displayed = 0;
};

TEST_F(CreateModeTest, ViewportDrawsLegacyObjectsThroughDisplay) {
  auto* itemised = new Itemised;
  INode* a = GetCOREInterface()->CreateObjectNode(itemised);
  MaxSDK::Graphics::IRenderItemContainer items;
  // Offering render items takes the object down the item path: it is prepared for time 30, updated
  // for node a, adds two items, and Display is not called.
  EXPECT_EQ(host::DisplayNode(view, a, 30, &items), host::NodeDisplayPath::kRenderItems);
  EXPECT_EQ(itemised->prepared_at, 30);
  EXPECT_EQ(itemised->updated_for, a);
  EXPECT_EQ(items.GetNumberOfRenderItems(), 2);
  EXPECT_EQ(itemised->displayed, 0);

  TriObject* tri = CreateNewTriObject();
  INode* b = GetCOREInterface()->CreateObjectNode(tri);
  // A plain TriObject is drawn by the legacy path. A null node draws nothing and is reported as
  // kNone.
  EXPECT_EQ(host::DisplayNode(view, b, 0), host::NodeDisplayPath::kLegacy);
  EXPECT_EQ(host::DisplayNode(view, nullptr, 0), host::NodeDisplayPath::kNone);
}

}  // namespace
