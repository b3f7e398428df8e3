// Creating bombs with the mouse through the host's create mode.
#include "bomb_classdesc.h"
#include "bomb_create.h"
#include "bomb_fixture.h"
#include "bomb_param_ids.h"
#include "host/create_mode.h"
#include "host/crt.h"
#include "host/viewexp.h"

namespace {

class BombCreation : public BombScene {
 protected:
  // Uses the view from SetUp, where one pixel is one unit, so distances in pixels read directly as
  // ranges.
  host::CreationResult Create(const std::vector<host::MouseEvent>& events) {
    return host::CreateWithMouse(GetQVBombObjDesc(), events, view);
  }
  static qvBomb_obj* BombOf(const host::CreationResult& r) { return dynamic_cast<qvBomb_obj*>(r.object); }
};

// The colour a creation at the current host clock gives: green, blue, red drawn in turn.
DWORD ColourAtThisTick() {
  // Seeding with the tick count makes the draws repeatable, so a creation on the same tick ends up
  // with this colour.
  host::crt_srand(GetTickCount());
  // Declarators initialise from left to right, which fixes the draw order; swapping them would mix
  // up the channels. A draw modulo 200 plus 55 lies between 55 and 254, the bounds the click test
  // checks.
  const int g = host::crt_rand() % 200 + 55, b = host::crt_rand() % 200 + 55, r = host::crt_rand() % 200 + 55;
  return RGB(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b));
}

TEST_F(BombCreation, ClickPlacesABombWithEveryDefault) {
  const DWORD colour = ColourAtThisTick();
  const host::CreationResult r = Create(host::ClickAt(Screen(-40, 25)));
  ASSERT_NE(r.node, nullptr);
  qvBomb_obj* bomb = BombOf(r);
  ASSERT_NE(bomb, nullptr);
  EXPECT_EQ(r.node->GetObjectRef(), bomb);
  EXPECT_FLOAT_EQ(bomb->pblock->GetFloat(kBombRange, 0), 20.0f);
  EXPECT_FLOAT_EQ(bomb->pblock->GetFloat(kBombIconSize, 0), 20.0f);
  EXPECT_EQ(bomb->pblock->GetInt(kBombIconType, 0), 0);
  EXPECT_EQ(bomb->pblock->GetInt(kBombRangeType, 0), 1);
  EXPECT_TRUE(r.node->GetNodeTM(0).Equals(TransMatrix(Point3(-40, 25, 0))));
  EXPECT_EQ(r.node->GetWireColor(), colour);
  for (BYTE c : {GetRValue(colour), GetGValue(colour), GetBValue(colour)}) {
    EXPECT_GE(c, 55);
    EXPECT_LE(c, 254);
  }
  EXPECT_FALSE(bomb->TestAFlag(A_OBJ_CREATING));
}

TEST_F(BombCreation, DragSetsTheRangeToTheDistancePlusTwenty) {
  // The second drag goes 30 across and 40 up, a distance of 50, so its range is 70. The icon size
  // stays at 20 in both.
  const struct {
    IPoint2 from, to;
    float range;
  } drags[] = {{Screen(0, 0), Screen(100, 0), 120.0f}, {Screen(10, 10), Screen(40, 50), 70.0f}};
  for (const auto& d : drags) {
    const host::CreationResult r = Create(host::DragFrom(d.from, d.to));
    ASSERT_NE(BombOf(r), nullptr);
    EXPECT_FLOAT_EQ(BombOf(r)->pblock->GetFloat(kBombRange, 0), d.range);
    EXPECT_FLOAT_EQ(BombOf(r)->pblock->GetFloat(kBombIconSize, 0), 20.0f);
  }
}

TEST_F(BombCreation, EachBombStartsFromTheDefaults) {
  const host::CreationResult first = Create(host::DragFrom(Screen(0, 0), Screen(50, 0)));
  // After the 50 unit drag the first bomb now has range 70 and strength 9, so a value carried over
  // to the second would show against 20 and 1.
  BombOf(first)->pblock->SetValue(kBombStrength, 0, 9.0f);
  const host::CreationResult second = Create(host::ClickAt(Screen(5, 5)));
  EXPECT_FLOAT_EQ(BombOf(second)->pblock->GetFloat(kBombRange, 0), 20.0f);
  EXPECT_FLOAT_EQ(BombOf(second)->pblock->GetFloat(kBombStrength, 0), 1.0f);
}

TEST_F(BombCreation, AbortDeletesTheNewBomb) {
  std::vector<host::MouseEvent> events = host::DragFrom(Screen(0, 0), Screen(30, 0));
  // Turns the release that ends the drag into an abort.
  events.back().msg = MOUSE_ABORT;
  const host::CreationResult r = Create(events);
  EXPECT_TRUE(r.aborted);
  EXPECT_EQ(r.node, nullptr);
  EXPECT_TRUE(host::SceneNodes().empty());
  // Events that stop before the release abort too.
  events.pop_back();
  EXPECT_TRUE(Create(events).aborted);
  EXPECT_TRUE(host::SceneNodes().empty());
}

TEST_F(BombCreation, CallbackAnswersEveryMessage) {
  qvBomb_obj* bomb = NewBomb();
  CreateMouseCallBack* cb = bomb->GetCreateMouseCallBack();
  // The bomb hands out the one object BombCreateCallBack() returns, and the calls below then act
  // on this bomb.
  ASSERT_EQ(cb, &BombCreateCallBack());
  Matrix3 mat;
  const IPoint2 p = Screen(7, 3);
  EXPECT_EQ(cb->proc(nullptr, MOUSE_POINT, 0, 0, p, mat), CREATE_STOP);
  view.SetAlive(false);
  EXPECT_EQ(cb->proc(&view, MOUSE_POINT, 0, 0, p, mat), CREATE_STOP);
  view.SetAlive(true);
  // Still identity: neither the call without a viewport nor the one with a dead viewport wrote a
  // position.
  EXPECT_TRUE(mat.IsIdentity());
  EXPECT_EQ(cb->proc(&view, MOUSE_ABORT, 1, 0, p, mat), CREATE_ABORT);
  EXPECT_EQ(cb->proc(&view, MOUSE_FREEMOVE, 0, 0, p, mat), CREATE_CONTINUE);
  // A bomb in no node still takes its place; there is no colour to set.
  EXPECT_EQ(cb->proc(&view, MOUSE_POINT, 0, 0, p, mat), CREATE_CONTINUE);
  EXPECT_EQ(mat.GetTrans(), Point3(7, 3, 0));
  // The press was at (7, 3), so moving to (7, 13) gives 10 + 20 = 30, and the release at (7, 23)
  // gives 20 + 20 = 40.
  EXPECT_EQ(cb->proc(&view, MOUSE_MOVE, 1, 0, Screen(7, 13), mat), CREATE_CONTINUE);
  EXPECT_FLOAT_EQ(bomb->pblock->GetFloat(kBombRange, 0), 30.0f);
  EXPECT_EQ(cb->proc(&view, MOUSE_POINT, 1, 0, Screen(7, 23), mat), CREATE_STOP);
  EXPECT_FLOAT_EQ(bomb->pblock->GetFloat(kBombRange, 0), 40.0f);
  EXPECT_EQ(cb->proc(&view, MOUSE_POINT, 2, 0, p, mat), CREATE_CONTINUE);
  bomb->DeleteThis();
}

TEST_F(BombCreation, DeadViewportStopsWithoutChangingTheBomb) {
  view.SetAlive(false);
  // The result still holds the object; in a live view this drag would give a range of 60 + 20 =
  // 80.
  const host::CreationResult r = Create(host::DragFrom(Screen(0, 0), Screen(60, 0)));
  ASSERT_NE(BombOf(r), nullptr);
  EXPECT_FLOAT_EQ(BombOf(r)->pblock->GetFloat(kBombRange, 0), 20.0f);
}

}  // namespace
