// TCB keyframe controllers and the PRS controller: key values and the
// interpolation between them, relative rotation keys, track clips, clone,
// scene save and load (key counts checked against their chunk) and undo;
// point helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "host/helper.h"
#include "host/hold.h"
#include "host/interface.h"
#include "host/keyctrl.h"
#include "host/node.h"
#include "host/position_control.h"
#include "host/prs_control.h"
#include "host/scene_file.h"
#include "host/scene_io.h"
#include "chunk_io.h"

namespace {

using testing_host::LoadInto;
using testing_host::Saved;

constexpr float kPi = 3.14159265358979f;

// Creates an instance by its class ids and checks its type: the result is null when the object is
// not a T. The caller owns it and ends it with DeleteThis, unless it is handed to a node or a PRS
// controller.
template <class T>
T* Make(SClass_ID sc, Class_ID cid) {
  return dynamic_cast<T*>(static_cast<Animatable*>(GetCOREInterface()->CreateInstance(sc, cid)));
}

// Tension and ease keep the key's defaults; tests that need others set them on the returned key.
ITCBPoint3Key PosKey(TimeValue t, Point3 v) {
  ITCBPoint3Key k;
  k.time = t;
  k.val = v;
  return k;
}

// The angle is in radians. In a rotation controller the value counts from the key before, not from
// the rest position.
ITCBRotKey RotKey(TimeValue t, float angle, Point3 axis = Point3(0, 0, 1)) {
  ITCBRotKey k;
  k.time = t;
  k.val = AngAxis(axis, angle);
  return k;
}

Point3 PosAt(Control* c, TimeValue t) {
  Point3 p;
  Interval valid = FOREVER;
  c->GetValue(t, &p, valid);
  return p;
}

// Starts valid as FOREVER for each read and drops it, as the callers compare values alone.
Quat RotAt(Control* c, TimeValue t) {
  Quat q;
  Interval valid = FOREVER;
  c->GetValue(t, &q, valid);
  return q;
}

// Takes the angle of the rotation that leads from b to a. A quaternion and its negative are the
// same rotation, so an angle near a full turn counts as a small one: 6.2 becomes 2 * pi - 6.2,
// about 0.083.
float AngleBetween(const Quat& a, const Quat& b) {
  float angle = 0;
  Point3 axis;
  AngAxisFromQ(Normalize(a / b), &angle, axis);
  return std::min(angle, 2 * kPi - angle);
}

void ExpectNear(const Point3& a, const Point3& b, float eps = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

class TCBControllers : public ::testing::Test {
 protected:
  // The scene is shared by the whole program, so every test of this fixture starts from an empty
  // one.
  void SetUp() override { host::ResetScene(); }
};

TEST_F(TCBControllers, CreateInstanceMakesEveryClassOfItsSuperClass) {
  struct Case {
    SClass_ID sc;
    Class_ID cid;
  } cases[] = {{CTRL_POSITION_CLASS_ID, TCBINTERP_POSITION_CLASS_ID},
               {CTRL_ROTATION_CLASS_ID, TCBINTERP_ROTATION_CLASS_ID},
               {CTRL_SCALE_CLASS_ID, TCBINTERP_SCALE_CLASS_ID},
               {CTRL_MATRIX3_CLASS_ID, PRS_CONTROL_CLASS_ID},
               {HELPER_CLASS_ID, POINTHELP_CLASS_ID}};
  for (const Case& c : cases) {
    // ReferenceTarget is a base that controllers and the helper have in common, so one loop can
    // check them all.
    auto* made = Make<ReferenceTarget>(c.sc, c.cid);
    ASSERT_NE(made, nullptr) << c.cid.PartA();
    EXPECT_EQ(made->SuperClassID(), c.sc);
    EXPECT_EQ(made->ClassID(), c.cid);
    // The PRS controller and the helper are left out of the check for keys. What remains is a
    // controller, which makes the static_cast to Control valid.
    if (c.sc != HELPER_CLASS_ID && c.sc != CTRL_MATRIX3_CLASS_ID) {
      EXPECT_NE(GetKeyControlInterface(static_cast<Control*>(made)), nullptr);
    }
    made->DeleteThis();
  }
}

TEST_F(TCBControllers, PositionKeysGiveTheirValuesAndTheDocumentedCurveBetween) {
  auto* c = Make<Control>(CTRL_POSITION_CLASS_ID, TCBINTERP_POSITION_CLASS_ID);
  // A second view of the same controller, not an object of its own: DeleteThis on c ends both.
  IKeyControl* keys = GetKeyControlInterface(c);
  // Four evenly spaced keys, zero shape: Catmull-Rom through them.
  const Point3 p[4] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 5}};
  // Makes four slots that SetKey then fills by index. The straight-line part below starts from no
  // keys and uses AppendKey instead.
  keys->SetNumKeys(4);
  for (int i = 0; i < 4; ++i) {
    ITCBPoint3Key k = PosKey(i * 100, p[i]);
    keys->SetKey(i, &k);
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(PosAt(c, i * 100), p[i]) << i;
  // Before the first key and after the last one the end values hold; the curve is not carried on.
  EXPECT_EQ(PosAt(c, -50), p[0]);
  EXPECT_EQ(PosAt(c, 400), p[3]);
  // The middle segment against the Catmull-Rom formula.
  for (float u : {0.25f, 0.5f, 0.8f}) {
    // The formula needs a key on both sides of the segment, which just the middle one has. At u =
    // 0.5, time 150, it gives x = (20 + 5 - 2.5 + 0) * 0.5 = 11.25, with y = 5 and z = -0.3125.
    const Point3 cr = (p[1] * 2 + (p[2] - p[0]) * u + (p[0] * 2 - p[1] * 5 + p[2] * 4 - p[3]) * (u * u) +
                       (p[1] * 3 - p[0] - p[2] * 3 + p[3]) * (u * u * u)) *
                      0.5f;
    ExpectNear(PosAt(c, 100 + static_cast<TimeValue>(u * 100)), cr, 1e-4f);
  }
  // Even keys on a line move linearly.
  keys->SetNumKeys(0);
  for (int i = 0; i < 3; ++i) {
    ITCBPoint3Key k = PosKey(i * 160, Point3(3.0f * static_cast<float>(i), 0.0f, 0.0f));
    keys->AppendKey(&k);
  }
  // Three units per 160 ticks: 40 ticks give 0.75, and 240 ticks give 4.5.
  ExpectNear(PosAt(c, 40), Point3(0.75f, 0.0f, 0.0f));
  ExpectNear(PosAt(c, 240), Point3(4.5f, 0.0f, 0.0f));
  c->DeleteThis();
}

TEST_F(TCBControllers, TensionAndEaseShapeATwoKeySegment) {
  auto* c = Make<Control>(CTRL_POSITION_CLASS_ID, TCBINTERP_POSITION_CLASS_ID);
  IKeyControl* keys = GetKeyControlInterface(c);
  struct Case {
    // share is the part of the way covered at u, the fraction of the segment's time. In the last
    // row the point speeds up over the first half: 0.25 * 0.25 / (2 * 0.5) = 0.0625, divided by
    // the 0.75 that the whole segment covers on that scale, gives 0.0833, so x is about 0.667.
    float tension, easeOut, easeIn, u, share;
  } cases[] = {
      {0, 0, 0, 0.25f, 0.25f},         // the chord: linear
      {1, 0, 0, 0.25f, 0.15625f},      // no tangents: 3u^2 - 2u^3
      {0, 50, 50, 0.25f, 0.125f},      // eased in and out: half the time accelerating
      {0, 50, 50, 0.5f, 0.5f},
      {0, 25, 0, 0.25f, 0.25f * 0.25f / (2 * 0.5f) / (1 - 0.25f)},  // accelerating over the first half
  };
  for (const Case& k : cases) {
    keys->SetNumKeys(0);
    ITCBPoint3Key a = PosKey(0, Point3(0, 0, 0)), b = PosKey(1000, Point3(8, 0, 0));
    // Tension goes on both keys. Of the eases just the two that face the segment matter: out of
    // the first key and into the second.
    a.tens = b.tens = k.tension;
    a.easeOut = k.easeOut;
    b.easeIn = k.easeIn;
    keys->AppendKey(&a);
    keys->AppendKey(&b);
    EXPECT_NEAR(PosAt(c, static_cast<TimeValue>(k.u * 1000)).x, 8 * k.share, 1e-4f)
        << k.tension << " " << k.easeOut << " " << k.easeIn << " " << k.u;
  }
  c->DeleteThis();
}

// Each key stores its rotation relative to the key before it, while GetValue returns the product
// of all keys up to that time. Removing a key therefore has to change the one after it, or every
// later rotation would jump.
TEST_F(TCBControllers, RelativeRotationKeysAddUpAndKeepTheirRotationsWhenOthersGo) {
  auto* c = Make<Control>(CTRL_ROTATION_CLASS_ID, TCBINTERP_ROTATION_CLASS_ID);
  IKeyControl* keys = GetKeyControlInterface(c);
  for (int i = 0; i < 3; ++i) {
    // The same quarter turn three times over: the rotations add up to 90, 180 and 270 degrees.
    ITCBRotKey k = RotKey(i * 100, kPi / 2);
    keys->AppendKey(&k);
  }
  const Point3 x(1, 0, 0);
  // A quarter turn each: x goes to y, -x, -y.
  ExpectNear(x * RotAt(c, 0).ToMatrix(), Point3(0, 1, 0));
  ExpectNear(x * RotAt(c, 100).ToMatrix(), Point3(-1, 0, 0));
  ExpectNear(x * RotAt(c, 200).ToMatrix(), Point3(0, -1, 0));
  // Half way between the first two: three eighths of a turn.
  EXPECT_NEAR(AngleBetween(RotAt(c, 50), QFromAngAxis(0.75f * kPi, Point3(0, 0, 1))), 0.0f, 1e-4f);
  ITCBRotKey back;
  keys->GetKey(1, &back);
  // GetKey returns the stored quarter turn, not the half turn reached at this key.
  EXPECT_NEAR(back.val.angle, kPi / 2, 1e-5f);
  // Deleting the middle key leaves the last where it was: relative to the
  // first it is now a half turn.
  c->DeleteKeyAtTime(100);
  ExpectNear(x * RotAt(c, 200).ToMatrix(), Point3(0, -1, 0));
  keys->GetKey(1, &back);
  // The last key has moved to index 1 and has taken in the deleted turn: pi / 2 + pi / 2 = pi.
  EXPECT_NEAR(back.val.angle, kPi, 1e-5f);
  // A product of arbitrary relative keys, against the quaternions.
  keys->SetNumKeys(0);
  // Relies on a new Quat being the identity, so that the first product is the first key alone.
  Quat expected;
  const float angles[] = {0.3f, 1.1f, -0.7f, 2.0f};
  const Point3 axes[] = {{1, 0, 0}, {0, 1, 0}, Normalize(Point3(1, 1, 1)), {0, 0, 1}};
  for (int i = 0; i < 4; ++i) {
    ITCBRotKey k = RotKey(i * 50, angles[i], axes[i]);
    keys->AppendKey(&k);
    // The new rotation goes on the left. The axes differ, so the products do not commute and the
    // other order would fail from the second key on.
    expected = QFromAngAxis(angles[i], axes[i]) * expected;
    // Checked after each append, at the time of the key that is last at that moment.
    EXPECT_LT(AngleBetween(RotAt(c, i * 50), expected), 1e-5f) << i;
  }
  c->DeleteThis();
}

TEST_F(TCBControllers, ScaleKeysScaleAlongTheirOrientation) {
  auto* c = Make<Control>(CTRL_SCALE_CLASS_ID, TCBINTERP_SCALE_CLASS_ID);
  IKeyControl* keys = GetKeyControlInterface(c);
  ITCBScaleKey a, b;
  a.time = 0;
  a.val = ScaleValue(Point3(1, 1, 1));
  b.time = 100;
  // The second argument turns the axes along which the three factors act.
  b.val = ScaleValue(Point3(3, 1, 2), QFromAngAxis(kPi / 2, Point3(0, 0, 1)));
  keys->AppendKey(&a);
  keys->AppendKey(&b);
  Matrix3 m;
  Interval valid = FOREVER;
  // With CTRL_RELATIVE the scale is applied to m, which starts as the identity.
  c->GetValue(100, &m, valid, CTRL_RELATIVE);
  // Along the quarter-turned axes: the x factor acts on y.
  ExpectNear(Point3(1, 0, 0) * m, Point3(1, 0, 0));
  // The quarter turn carries the x factor 3 to the y axis and the y factor 1 to the x axis; z
  // keeps its 2.
  ExpectNear(Point3(0, 1, 0) * m, Point3(0, 3, 0));
  ExpectNear(Point3(0, 0, 1) * m, Point3(0, 0, 2));
  ScaleValue mid;
  c->GetValue(50, &mid, valid);
  // Half way between the keys: (1 + 3) / 2 = 2, (1 + 1) / 2 = 1 and (1 + 2) / 2 = 1.5. The
  // orientation is not compared.
  ExpectNear(mid.s, Point3(2.0f, 1.0f, 1.5f));
  c->DeleteThis();
}

TEST_F(TCBControllers, TheNodeOfAPRSControllerIsPlacedByItsThreeParts) {
  Interface* ip = GetCOREInterface();
  INode* node = ip->CreateObjectNode(new host::PointHelperObject, L"P");
  Control* prs = CreatePRSControl();
  auto* pos = Make<Control>(CTRL_POSITION_CLASS_ID, TCBINTERP_POSITION_CLASS_ID);
  auto* rot = Make<Control>(CTRL_ROTATION_CLASS_ID, TCBINTERP_ROTATION_CLASS_ID);
  auto* scl = Make<Control>(CTRL_SCALE_CLASS_ID, TCBINTERP_SCALE_CLASS_ID);
  // The refusal must leave rot unharmed and unowned, as it goes into its proper slot two calls
  // later.
  EXPECT_FALSE(prs->SetPositionController(rot)) << "a rotation controller is no position controller";
  ASSERT_TRUE(prs->SetPositionController(pos));
  ASSERT_TRUE(prs->SetRotationController(rot));
  ASSERT_TRUE(prs->SetScaleController(scl));
  EXPECT_EQ(prs->GetRotationController(), rot);
  ASSERT_TRUE(node->SetTMController(prs));
  ITCBPoint3Key p = PosKey(160, Point3(5, 6, 7));
  ITCBRotKey r = RotKey(160, kPi / 2);
  ITCBScaleKey s;
  s.time = 160;
  s.val = ScaleValue(Point3(2, 2, 2));
  // The parts get their keys after the node has taken the controller, so the node has to read them
  // live and not from a copy.
  GetKeyControlInterface(pos)->AppendKey(&p);
  GetKeyControlInterface(rot)->AppendKey(&r);
  GetKeyControlInterface(scl)->AppendKey(&s);
  // Points are row vectors here, so the leftmost matrix acts first: scale, then rotate, then move.
  // Another order would turn or scale the translation as well.
  const Matrix3 want = ScaleMatrix(Point3(2, 2, 2)) * QFromAngAxis(kPi / 2, Point3(0, 0, 1)).ToMatrix() *
                       TransMatrix(Point3(5, 6, 7));
  const Matrix3 tm = node->GetNodeTM(160);
  // Rows 0 to 2 hold the axes and row 3 the translation.
  for (int i = 0; i < 4; ++i) ExpectNear(tm.GetRow(i), want.GetRow(i));
  // Setting the node's transform takes it apart into the three keys.
  const Matrix3 moved = RotateZMatrix(0.4f) * TransMatrix(Point3(-1, 2, 0));
  // Time 160 already has a key in every part and animation is off. The new matrix has no scale, so
  // the factor 2 set above has to go back to 1 too.
  node->SetNodeTM(160, moved);
  const Matrix3 back = node->GetNodeTM(160);
  for (int i = 0; i < 4; ++i) ExpectNear(back.GetRow(i), moved.GetRow(i));
  // The existing key was changed in place; no second one was added.
  EXPECT_EQ(pos->NumKeys(), 1);
}

// Three controller classes go through the same steps, with key counts 3, 2, 3 and 2. They live on
// the stack, so DeleteThis is called for the clips alone.
TEST_F(TCBControllers, TrackClipsCopyAKeyOutAndPasteItBack) {
  host::TCBPositionControl tcb;
  host::BezierFloatControl bez;
  host::BezierPositionControl bpos;
  IKeyControl* tk = &tcb;
  for (int i = 0; i < 3; ++i) {
    // The squares 0, 1, 4 do not lie on a line. A straight run from 0 to 4 would give 2 at time
    // 100, so reading 1 there shows that the key itself came back.
    ITCBPoint3Key k = PosKey(i * 100, Point3(static_cast<float>(i * i), 0.0f, 0.0f));
    tk->AppendKey(&k);
    IBezFloatKey f;
    f.time = i * 100;
    f.val = static_cast<float>(i * i);
    bez.AppendKey(&f);
  }
  AnimateOn();
  for (int i = 0; i < 3; ++i) {
    Point3 v(static_cast<float>(i * i), 0.0f, 0.0f);
    // This controller gets its keys from plain sets while animating, the other two through
    // AppendKey.
    bpos.SetValue(i * 100, &v);
  }
  AnimateOff();
  for (Control* c : std::initializer_list<Control*>{&tcb, &bez, &bpos}) {
    // Start and end are the same tick, so the two include flags decide whether the key at 100 is
    // inside at all.
    const Interval at(100, 100);
    TrackClipObject* clip = c->CopyTrack(at, TIME_INCLEFT | TIME_INCRIGHT);
    ASSERT_NE(clip, nullptr);
    c->DeleteKeyAtTime(100);
    ASSERT_EQ(c->NumKeys(), 2);
    // The clip stays with the caller and is deleted right after, so the paste has to copy the keys
    // out of it.
    c->PasteTrack(clip, at, TIME_INCLEFT | TIME_INCRIGHT);
    clip->DeleteThis();
    ASSERT_EQ(c->NumKeys(), 3);
    EXPECT_EQ(c->GetKeyTime(1), 100);
    // A clip without its ends holds nothing at a single tick.
    TrackClipObject* none = c->CopyTrack(at, 0);
    // Pasting first clears the target interval and then inserts the clip's keys. With an empty
    // clip just the clearing is left, and it takes the key at 0.
    c->PasteTrack(none, Interval(0, 0), TIME_INCLEFT | TIME_INCRIGHT);
    none->DeleteThis();
    EXPECT_EQ(c->NumKeys(), 2) << "the key at 0 was cleared, nothing pasted";
  }
  float f = 0;
  Interval valid = FOREVER;
  bez.GetValue(100, &f, valid);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(PosAt(&tcb, 100), Point3(1, 0, 0));
  EXPECT_EQ(bpos.ValueAt(100), Point3(1, 0, 0));
  // A clip of another class is ignored.
  TrackClipObject* other = bez.CopyTrack(Interval(100, 200), TIME_INCLEFT | TIME_INCRIGHT);
  // The interval covers all the keys left in tcb, so the unchanged count below shows that a
  // foreign clip does not even clear it.
  tcb.PasteTrack(other, Interval(0, 300), TIME_INCLEFT | TIME_INCRIGHT);
  other->DeleteThis();
  EXPECT_EQ(tcb.NumKeys(), 2);
}

// A node keyed through a PRS controller and a point helper, in a scene.
INode* KeyedNode() {
  Interface* ip = GetCOREInterface();
  INode* node = ip->CreateObjectNode(Make<Object>(HELPER_CLASS_ID, POINTHELP_CLASS_ID), L"Keyed");
  auto* prs = Make<Control>(CTRL_MATRIX3_CLASS_ID, PRS_CONTROL_CLASS_ID);
  auto* pos = Make<Control>(CTRL_POSITION_CLASS_ID, TCBINTERP_POSITION_CLASS_ID);
  auto* rot = Make<Control>(CTRL_ROTATION_CLASS_ID, TCBINTERP_ROTATION_CLASS_ID);
  auto* scl = Make<Control>(CTRL_SCALE_CLASS_ID, TCBINTERP_SCALE_CLASS_ID);
  prs->SetPositionController(pos);
  prs->SetRotationController(rot);
  prs->SetScaleController(scl);
  node->SetTMController(prs);
  for (int i = 0; i < 3; ++i) {
    ITCBPoint3Key p = PosKey(i * 160, Point3(static_cast<float>(i), 2.0f * static_cast<float>(i * i), 0.0f));
    // Shape values other than the defaults, so that a clone or a load that dropped them would bend
    // the curve and show up in the samples.
    p.tens = 0.25f;
    p.easeIn = 10;
    // Relative again: the keys stand at 0.5, 1.0 and 1.5 radians about y.
    ITCBRotKey r = RotKey(i * 160, 0.5f, Point3(0, 1, 0));
    ITCBScaleKey s;
    s.time = i * 160;
    s.val = ScaleValue(Point3(1.0f + static_cast<float>(i), 1.0f, 1.0f));
    GetKeyControlInterface(pos)->AppendKey(&p);
    GetKeyControlInterface(rot)->AppendKey(&r);
    GetKeyControlInterface(scl)->AppendKey(&s);
  }
  return node;
}

// Twelve samples from -40 to 400. The keys are at 0, 160 and 320, so the times take in the keys,
// the curve between them and the held values beyond both ends.
std::vector<Matrix3> Samples(INode* node) {
  std::vector<Matrix3> out;
  for (TimeValue t = -40; t <= 400; t += 40) out.push_back(node->GetNodeTM(t));
  return out;
}

void ExpectSame(const std::vector<Matrix3>& a, const std::vector<Matrix3>& b) {
  // The sizes must agree before b is indexed by a's length. A failed ASSERT leaves this function
  // only; the calling test goes on.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    for (int r = 0; r < 4; ++r) ExpectNear(a[i].GetRow(r), b[i].GetRow(r));
}

TEST_F(TCBControllers, CloneSaveLoadAndUndoKeepTheKeys) {
  INode* node = KeyedNode();
  // Taken before anything else happens; the clone, the loaded node and the undone edit are all
  // measured against it.
  const std::vector<Matrix3> before = Samples(node);
  // Clone: the copy answers the same and owns its own parts.
  Control* copy = static_cast<Control*>(CloneRefHierarchy(node->GetTMController()));
  // Different part controllers, so editing the copy's keys cannot move the first node.
  ASSERT_NE(copy->GetPositionController(), node->GetTMController()->GetPositionController());
  EXPECT_EQ(copy->GetPositionController()->NumKeys(), 3);
  INode* twin = GetCOREInterface()->CreateObjectNode(new host::PointHelperObject, L"Twin");
  twin->SetTMController(copy);
  ExpectSame(Samples(twin), before);

  // Save and load: the same transforms at every sample.
  MSTR err;
  const std::vector<std::uint8_t> bytes = host::SaveSceneToBytes(&err);
  ASSERT_FALSE(bytes.empty());
  ASSERT_TRUE(host::LoadSceneFromBytes(bytes).ok);
  // The node is looked up again by name, as the pointers taken before the load no longer count.
  INode* loaded = GetCOREInterface()->GetINodeByName(L"Keyed");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetObjectRef()->ClassID(), POINTHELP_CLASS_ID);
  ASSERT_EQ(loaded->GetTMController()->ClassID(), PRS_CONTROL_CLASS_ID);
  ExpectSame(Samples(loaded), before);

  // Undo: keys set in one step go back and come again.
  Control* rot = loaded->GetTMController()->GetRotationController();
  IKeyControl* keys = GetKeyControlInterface(rot);
  // The new key count and the five SetKey calls go into one step, so one Undo brings back the
  // three old keys with their values.
  theHold.Begin();
  keys->SetNumKeys(5);
  for (int i = 0; i < 5; ++i) {
    ITCBRotKey r = RotKey(i * 10, 0.1f);
    keys->SetKey(i, &r);
  }
  theHold.Accept(L"Keys");
  ASSERT_EQ(rot->NumKeys(), 5);
  ASSERT_TRUE(host::Undo());
  EXPECT_EQ(rot->NumKeys(), 3);
  ExpectSame(Samples(loaded), before);
  ASSERT_TRUE(host::Redo());
  EXPECT_EQ(rot->NumKeys(), 5);
  // The last of five relative keys of 0.1 stands at 0.5 radians.
  EXPECT_LT(AngleBetween(RotAt(rot, 40), QFromAngAxis(0.5f, Point3(0, 0, 1))), 1e-5f);
}

TEST_F(TCBControllers, AKeyCountThatDisagreesWithItsChunkIsRefused) {
  host::TCBRotationControl c;
  for (int i = 0; i < 3; ++i) {
    ITCBRotKey r = RotKey(i * 10, 0.2f);
    c.AppendKey(&r);
  }
  const std::vector<std::uint8_t> good = Saved(c);
  host::TCBRotationControl back;
  ASSERT_EQ(LoadInto(back, good), IO_OK);
  EXPECT_EQ(back.NumKeys(), 3);
  // The count is the first four bytes of chunk 0x110's data.
  std::size_t at = 0;
  // An id of two bytes and a length of four come before the data, hence i + 6. The search does not
  // stop at the first match, so the last one counts; at stays 0 if there is none, which the ASSERT
  // below catches.
  for (std::size_t i = 0; i + 6 < good.size(); ++i)
    if (good[i] == 0x10 && good[i + 1] == 0x01) at = i + 6;
  ASSERT_GT(at, 0u);
  // The true count is 3. One too few leaves bytes over, one too many runs past the chunk, and 0xff
  // does so by far; all three must be refused.
  for (std::uint8_t n : {2, 4, 0xff}) {
    std::vector<std::uint8_t> bad = good;
    bad[at] = n;
    host::TCBRotationControl damaged;
    EXPECT_EQ(LoadInto(damaged, bad), IO_ERROR) << int(n);
    // A refused load leaves the controller without keys, not with those read before the mismatch
    // was found.
    EXPECT_EQ(damaged.NumKeys(), 0) << "nothing half loaded";
  }
}

}  // namespace
