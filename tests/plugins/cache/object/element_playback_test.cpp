// Element playback: triggers by a gizmo sphere or an omni light's far range
// (coarse pass, refinement, Esc), and group actions in list order.
#include <cmath>

#include "cache_fixtures.h"
#include "cache_object_fixture.h"
#include "file/cache_reader.h"
#include "host/control.h"
#include "host/interface.h"
#include "host/light.h"
#include "host/render_state.h"
#include "object/cache_params.h"

namespace cachetest {
namespace {

using namespace QuarvexTools;

class ElementPlayback : public CacheObjectScene {
 protected:
  INode* Play(const std::vector<Point3>& at, const char* name) {
    node = AddCacheNode(&obj, RecordBoxesAt(name, at));
    return node;
  }
  const qvCacheElementState& State(int i) const { return obj->playback->elements.at(static_cast<std::size_t>(i)); }
  // The gizmo keyed from x0 at frame 0 to x1 at frame 10.
  void MoveGizmo(float x0, float x1) {
    AnimateOn();
    for (const auto& [t, x] : {std::pair{0, x0}, std::pair{1600, x1}}) {
      SetXFormPacket set(TransMatrix(Point3(x, 0.0f, 0.0f)));
      obj->gizmoController->SetValue(t, &set);
    }
    AnimateOff();
  }
  Point3 GizmoAt(TimeValue t) const {
    Matrix3 m;
    Interval valid = FOREVER;
    obj->gizmoController->GetValue(t, &m, valid, CTRL_RELATIVE);
    return m.GetTrans();
  }

  INode* node = nullptr;
  qvCache_obj* obj = nullptr;
};

TEST_F(ElementPlayback, AStaticGizmoTriggersAtTheWindowStart) {
  Play({Point3(0, 0, 0), Point3(10, 0, 0), Point3(100, 0, 0)}, "static_gizmo.qvc");
  obj->pblock2->SetValue(kTriggerMode, 0, kTriggerGizmo);
  obj->pblock2->SetValue(kPlayStart, 0, 5);
  MeshAt(node, 20);
  ASSERT_TRUE(obj->triggersComputed);
  for (int i : {0, 1}) {
    EXPECT_TRUE(State(i).triggered) << i;
    EXPECT_EQ(State(i).triggerTick, 800) << i;  // not refined: the window starts at the play start
    EXPECT_EQ(State(i).sampleA, 15) << i;       // playing since its trigger
  }
  EXPECT_FALSE(State(2).triggered);
  EXPECT_EQ(State(2).sampleA, 0);  // waits at the first played sample
}

TEST_F(ElementPlayback, AnElementEnteringBetweenCoarseStepsIsRefinedToItsFirstTickInside) {
  Play({Point3(100, 0, 0), Point3(-500, 0, 0)}, "moving_gizmo.qvc");
  obj->pblock2->SetValue(kTriggerMode, 0, kTriggerGizmo);
  MoveGizmo(-200.0f, 200.0f);
  MeshAt(node, 0);
  // Oracle: the first tick the gizmo's sphere holds the element.
  TimeValue first = -1;
  for (TimeValue u = 0; u <= 1600 && first < 0; ++u)
    if (Length(Point3(100, 0, 0) - GizmoAt(u)) < 40.0f) first = u;
  ASSERT_GT(first, 160);
  ASSERT_TRUE(State(0).triggered);
  EXPECT_NEAR(State(0).triggerTick, first, 1);
  EXPECT_FALSE(State(1).triggered);
  // Waiting until then: one step before the recording, so Hold shows sample 0.
  EXPECT_EQ(State(0).sampleA, 0);
  MeshAt(node, 20);
  EXPECT_NEAR(State(0).time, 3200.0f - static_cast<float>(State(0).triggerTick), 0.5f);
}

TEST_F(ElementPlayback, EscDuringTheTriggerPassLeavesEveryElementUntriggered) {
  Play({Point3(100, 0, 0), Point3(180, 0, 0)}, "esc_gizmo.qvc");
  obj->pblock2->SetValue(kTriggerMode, 0, kTriggerGizmo);
  MoveGizmo(-200.0f, 200.0f);
  host::SetKeyDown(VK_ESCAPE, true);
  MeshAt(node, 5);
  host::SetKeyDown(VK_ESCAPE, false);
  EXPECT_FALSE(obj->triggersComputed);
  for (int i : {0, 1}) {
    EXPECT_FALSE(State(i).triggered) << i;
    EXPECT_EQ(State(i).sampleA, 5) << i;  // plays as if untriggered
  }
}

TEST_F(ElementPlayback, AnOmniLightTriggersAsItsFarRangeReachesTheElement) {
  Play({Point3(100, 0, 0)}, "omni.qvc");
  node->SetNodeTM(0, TransMatrix(Point3(50, 0, 0)));
  auto* light = static_cast<host::OmniLight*>(static_cast<Animatable*>(
      GetCOREInterface()->CreateInstance(LIGHT_CLASS_ID, OMNI_LIGHT_CLASS_ID)));
  ASSERT_NE(light, nullptr);
  INode* lamp = GetCOREInterface()->CreateObjectNode(light);
  AnimateOn();
  light->SetAtten(0, ATTEN_END, 0.0f);
  light->SetAtten(1600, ATTEN_END, 300.0f);
  AnimateOff();
  obj->pblock2->SetValue(kTriggerOmni, 0, lamp);
  obj->pblock2->SetValue(kTriggerMode, 0, kTriggerOmniLight);
  MeshAt(node, 0);
  // In the cache object's space the light stands at -50: 150 from the element.
  TimeValue first = -1;
  for (TimeValue u = 0; u <= 1600 && first < 0; ++u) {
    Interval valid = FOREVER;
    if (light->GetAtten(u, ATTEN_END, valid) > 150.0f) first = u;
  }
  ASSERT_GT(first, 0);
  ASSERT_TRUE(State(0).triggered);
  EXPECT_NEAR(State(0).triggerTick, first, 1);
  // A light of another kind triggers nothing.
  obj->pblock2->SetValue(kTriggerOmni, 0, static_cast<INode*>(nullptr));
  MeshAt(node, 3);
  EXPECT_FALSE(State(0).triggered);
}

TEST_F(ElementPlayback, GroupActionsApplyInListOrder) {
  Play({Point3(0, 0, 0), Point3(5, 0, 0), Point3(10, 0, 0), Point3(15, 0, 0)}, "groups.qvc");
  qvCacheGroupList& groups = obj->playback->groups;
  ASSERT_TRUE(groups.addGroup(MSTR(L"In")));
  ASSERT_TRUE(groups.addGroup(MSTR(L"Frame")));
  ASSERT_TRUE(groups.addGroup(MSTR(L"Gone")));
  ASSERT_TRUE(groups.addGroup(MSTR(L"Paint")));
  groups.at(0).setMode(kGroupHoldIn);
  groups.at(1).setMode(kGroupSetFrame);
  groups.at(2).setMode(kGroupDelete);
  groups.at(2).setDeleteByAge(true);
  groups.at(2).setDeleteAge(0.0f);
  groups.at(3).setMode(kGroupSetMatID);
  groups.at(3).setMatID(6);
  ASSERT_TRUE(groups.setElements(MSTR(L"In"), {0, 1}, false));
  ASSERT_TRUE(groups.setElements(MSTR(L"Frame"), {0}, false));
  ASSERT_TRUE(groups.setElements(MSTR(L"Gone"), {2}, false));
  // Index 50 is beyond the four elements: a scene may hold it.
  ASSERT_TRUE(groups.setElements(MSTR(L"Paint"), {3, 50}, false));
  obj->pblock2->SetCount(kElementFrames, 4);
  obj->pblock2->SetValue(kElementFrames, 0, 30.0f, 1);
  obj->pblock2->SetValue(kPlayStart, 0, 10);
  obj->invalidateAll();
  const Mesh& before = MeshAt(node, 4);
  EXPECT_EQ(State(0).sampleA, 30);  // #holdin, then #setframe: the later wins
  EXPECT_EQ(State(1).sampleA, 0);   // #holdin
  EXPECT_TRUE(State(2).removed);    // age 0 removes at once, before the start too
  EXPECT_EQ(State(3).matIDOverride, 6);
  EXPECT_EQ(before.getNumFaces(), 3 * 12);
  const Mesh& after = MeshAt(node, 40);
  EXPECT_EQ(State(1).sampleA, 0);
  EXPECT_EQ(State(3).sampleA, 30);
  EXPECT_EQ(after.getNumFaces(), 3 * 12);
  for (int f = 24; f < 36; ++f) EXPECT_EQ(after.faces[static_cast<std::size_t>(f)].getMatID(), 6) << f;
}

TEST_F(ElementPlayback, RenderSettingsReplaceTheViewportsWhileRendering) {
  Play({Point3(0, 0, 0)}, "render.qvc");
  obj->pblock2->SetValue(kRendApplyMatID, 0, 1);
  obj->pblock2->SetValue(kRendMatID, 0, 5);
  obj->pblock2->SetValue(kRendBoxMode, 0, 1);
  MeshAt(node, 1);
  EXPECT_TRUE(obj->playback->viewportMode);
  EXPECT_EQ(obj->playback->defaultMatID, -1);
  EXPECT_TRUE(obj->playback->deleteInvisible);  // vpDeleteObjects
  obj->RenderBegin(160);
  MeshAt(node, 1);
  EXPECT_FALSE(obj->playback->viewportMode);
  EXPECT_EQ(obj->playback->defaultMatID, 4);
  EXPECT_TRUE(obj->playback->boxMode);
  EXPECT_TRUE(obj->playback->fullUpdate);
  obj->RenderEnd(160);
  host::SetFastViewportState(true);
  MeshAt(node, 1);
  // The fast viewports hide instead of deleting, and keep the geometry cache.
  EXPECT_FALSE(obj->playback->deleteInvisible);
  EXPECT_TRUE(obj->playback->hideInvisible);
  EXPECT_FALSE(obj->playback->fullUpdate);
}

}  // namespace
}  // namespace cachetest
