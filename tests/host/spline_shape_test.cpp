// The editable spline shape: a built-in class, knots with their types,
// handles made by knot type, selections sized to the splines, and its chunk
// saved, loaded and refused when damaged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "chunk_io.h"
#include "host/ids.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/scene_file.h"
#include "host/shape.h"

namespace {

using testing_host::LoadInto;
using testing_host::Saved;

// Casts back to Animatable before the checked cast, which gives null if nothing was created or the
// object is of another class.
SplineShape* NewSplineShape() {
  return dynamic_cast<SplineShape*>(
      static_cast<Animatable*>(GetCOREInterface()->CreateInstance(SHAPE_CLASS_ID, splineShapeClassID)));
}

// A closed square of corner knots and an open spline of one Bezier knot
// and one automatic knot.
void FillShape(BezierShape& shape) {
  // The corner knots below have both handles on the knot itself, so every side is straight.
  Spline3D* square = shape.NewSpline(KTYPE_CORNER, KTYPE_BEZIER, PARM_UNIFORM);
  for (const Point3& p : {Point3(0, 0, 0), Point3(2, 0, 0), Point3(2, 2, 0), Point3(0, 2, 0)})
    square->AddKnot(SplineKnot(KTYPE_CORNER, LTYPE_LINE, p, p, p));
  square->SetClosed(true);
  Spline3D* open = shape.NewSpline();
  // The constructor without types makes a Bezier knot with a curve, and takes the point, the
  // incoming handle and the outgoing handle in that order.
  open->AddKnot(SplineKnot(Point3(-1, 0, 0), Point3(0, 0, 1), Point3(1, 0, 0)));
  open->AddKnot(SplineKnot(KTYPE_AUTO, LTYPE_CURVE, Point3(3, 0, 1), Point3(3, 0, 1), Point3(3, 0, 1)));
}

// Compares exactly, without tolerance, as saved floats should come back bit for bit. A failed
// ASSERT ends only this helper and not the calling test; it guards the indexes used after it.
void ExpectSameShape(const BezierShape& a, const BezierShape& b) {
  ASSERT_EQ(a.SplineCount(), b.SplineCount());
  for (int s = 0; s < a.SplineCount(); ++s) {
    const Spline3D &x = a.splines[s], &y = b.splines[s];
    EXPECT_EQ(x.Closed(), y.Closed());
    EXPECT_EQ(x.InterpType(), y.InterpType());
    EXPECT_EQ(x.DisplayType(), y.DisplayType());
    EXPECT_EQ(x.ParamType(), y.ParamType());
    ASSERT_EQ(x.KnotCount(), y.KnotCount());
    for (int k = 0; k < x.KnotCount(); ++k) {
      EXPECT_EQ(x.GetKnot(k).Ktype(), y.GetKnot(k).Ktype());
      EXPECT_EQ(x.GetKnot(k).Ltype(), y.GetKnot(k).Ltype());
      EXPECT_EQ(x.GetKnot(k).p, y.GetKnot(k).p);
      EXPECT_EQ(x.GetKnot(k).in, y.GetKnot(k).in);
      EXPECT_EQ(x.GetKnot(k).out, y.GetKnot(k).out);
    }
  }
}

// The scene is shared by the whole process, so it is emptied on both sides of each test and no
// node carries over.
class SplineShapes : public ::testing::Test {
 protected:
  void SetUp() override { host::ResetScene(); }
  void TearDown() override { host::ResetScene(); }
};

TEST_F(SplineShapes, KnotsKeepTheirTypesAndTheHandlesFollowThem) {
  const SplineKnot plain(Point3(0, 0, 0), Point3(1, 0, 0), Point3(2, 0, 0));
  EXPECT_EQ(plain.Ktype(), KTYPE_BEZIER);
  EXPECT_EQ(plain.Ltype(), LTYPE_CURVE);
  const SplineKnot corner(KTYPE_CORNER, LTYPE_LINE, Point3(1, 2, 3), Point3(4, 5, 6), Point3(7, 8, 9));
  EXPECT_EQ(corner.p, Point3(1, 2, 3));
  EXPECT_EQ(corner.in, Point3(4, 5, 6));
  EXPECT_EQ(corner.out, Point3(7, 8, 9));

  const float kRoot5 = std::sqrt(5.0f);
  // Three knots of each type on an open spline: (0,0) (3,0) (3,6).
  const struct {
    int type;
    Point3 in, out;  // of the middle knot after ComputeBezPoints
  } cases[] = {
      {KTYPE_CORNER, Point3(3, 0, 0), Point3(3, 0, 0)},
      // Along the chord (0,0)-(3,6), direction (1,2)/sqrt(5): a third of 3 back, a third of 6 on.
      {KTYPE_AUTO, Point3(3 - 1 / kRoot5, -2 / kRoot5, 0.0f), Point3(3 + 2 / kRoot5, 4 / kRoot5, 0.0f)},
      {KTYPE_BEZIER, Point3(9, 9, 9), Point3(-9, -9, -9)},
  };
  // All knots start with the handles (9, 9, 9) and (-9, -9, -9). A corner has them pulled onto the
  // knot, an automatic knot has them computed, to about (2.553, -0.894) and (3.894, 1.789), and a
  // Bezier knot keeps them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Spline3D s(c.type, c.type, PARM_UNIFORM);
    for (const Point3& p : {Point3(0, 0, 0), Point3(3, 0, 0), Point3(3, 6, 0)})
      s.AddKnot(SplineKnot(c.type, LTYPE_CURVE, p, Point3(9, 9, 9), Point3(-9, -9, -9)));
    s.ComputeBezPoints();
    // The automatic handles depend on a square root, so they are compared with a tolerance. The
    // knot itself must not move and is compared exactly.
    EXPECT_TRUE(s.GetKnot(1).in.Equals(c.in, 1e-5f)) << s.GetKnot(1).in.x << " " << s.GetKnot(1).in.y;
    EXPECT_TRUE(s.GetKnot(1).out.Equals(c.out, 1e-5f)) << s.GetKnot(1).out.x << " " << s.GetKnot(1).out.y;
    EXPECT_EQ(s.GetKnot(1).p, Point3(3, 0, 0));
  }
  // Knots on one spot give no chord: handles stay finite, on the knot.
  Spline3D still;
  for (int i = 0; i < 3; ++i) still.AddKnot(SplineKnot(KTYPE_AUTO, LTYPE_CURVE, Point3(1, 1, 1), {}, {}));
  // Closing the spline gives knot 0 a neighbour on both sides, so both of its handles go through
  // the case without a chord.
  still.SetClosed(true);
  still.ComputeBezPoints();
  // Plain equality also catches a division by zero, because a NaN equals nothing.
  EXPECT_EQ(still.GetKnot(0).in, Point3(1, 1, 1));
  EXPECT_EQ(still.GetKnot(0).out, Point3(1, 1, 1));
}

TEST_F(SplineShapes, SelectionsAreSizedToTheSplinesAndKeepTheirBits) {
  BezierShape shape;
  FillShape(shape);
  shape.UpdateSels();
  ASSERT_EQ(shape.polySel.GetSize(), 2);
  ASSERT_EQ(shape.vertSel.size(), 2u);
  EXPECT_EQ(shape.vertSel[0].GetSize(), 12);  // in, knot and out of four knots
  EXPECT_EQ(shape.segSel[0].GetSize(), 4);    // closed: four segments
  // An open spline has one segment fewer than knots, so two knots give one.
  EXPECT_EQ(shape.segSel[1].GetSize(), 1);
  shape.polySel.Set(1);
  // With three bits for each knot, bit 4 belongs to the second knot of the square.
  shape.vertSel[0].Set(4);
  // Adding a spline doesn't change the selections in this test until UpdateSels is called again.
  // That call must grow them, keeping the bits set above, and give the new single knot its three
  // bits.
  shape.NewSpline()->AddKnot(SplineKnot());
  shape.UpdateSels();
  EXPECT_EQ(shape.polySel.GetSize(), 3);
  EXPECT_TRUE(shape.polySel[1]);
  EXPECT_TRUE(shape.vertSel[0][4]);
  EXPECT_EQ(shape.vertSel[2].GetSize(), 3);
  // The lengths are measured again after the cache is dropped.
  const float before = shape.LengthOfCurve(0);
  // The square has sides of 2, and the closing side counts as well: 4 times 2 is 8.
  EXPECT_FLOAT_EQ(before, 8.0f);
  shape.InvalidateGeomCache();
  EXPECT_FLOAT_EQ(shape.LengthOfCurve(0), before);
  // The selection of splines is emptied with the shape, without a further UpdateSels.
  shape.NewShape();
  EXPECT_EQ(shape.polySel.GetSize(), 0);
}

TEST_F(SplineShapes, IsABuiltInClassThatASceneSavesAndLoads) {
  SplineShape* made = NewSplineShape();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->SuperClassID(), SHAPE_CLASS_ID);
  EXPECT_EQ(made->ClassID(), splineShapeClassID);
  FillShape(made->shape);
  INode* node = GetCOREInterface()->CreateObjectNode(made);
  node->SetName(L"Outline");
  // A copy by value, because the reset below discards the scene that made belongs to.
  const BezierShape original = made->shape;

  const std::vector<std::uint8_t> bytes = host::SaveSceneToBytes();
  ASSERT_FALSE(bytes.empty());
  // With the scene emptied first, a node found by name afterwards can only come from the saved
  // bytes.
  host::ResetScene();
  const host::SceneIOResult r = host::LoadSceneFromBytes(bytes);
  ASSERT_TRUE(r.ok) << r.error.ToUTF8().str();
  INode* back = GetCOREInterface()->GetINodeByName(L"Outline");
  ASSERT_NE(back, nullptr);
  auto* loaded = dynamic_cast<SplineShape*>(back->GetObjectRef());
  ASSERT_NE(loaded, nullptr);
  ExpectSameShape(loaded->shape, original);
  // The test never calls UpdateSels on the loaded shape, so loading has to size the selections
  // itself.
  EXPECT_EQ(loaded->shape.polySel.GetSize(), 2);
}

TEST_F(SplineShapes, ADamagedChunkIsRefusedAndLeavesTheShapeAsItWas) {
  SplineShape source;
  Spline3D* s = source.shape.NewSpline(KTYPE_CORNER, KTYPE_BEZIER, PARM_UNIFORM);
  s->AddKnot(SplineKnot(KTYPE_CORNER, LTYPE_LINE, Point3(1, 0, 0), Point3(1, 0, 0), Point3(1, 0, 0)));
  // The two knots differ in knot type, line type and handles, so a mix-up of fields in the chunk
  // would show in the comparison.
  s->AddKnot(SplineKnot(KTYPE_BEZIER, LTYPE_CURVE, Point3(2, 0, 0), Point3(1, 1, 0), Point3(3, 1, 0)));
  s->SetClosed(true);
  const std::vector<std::uint8_t> good = Saved(source);
  {
    SplineShape target;
    // The unpatched bytes must load first; otherwise the refusals below could come from something
    // other than the patch.
    ASSERT_EQ(LoadInto(target, good), IO_OK);
    ExpectSameShape(target.shape, source.shape);
  }
  // Offsets: the spline count after two chunk headers; the spline's header
  // (closed, three types, knot count) after the next; then the knots.
  constexpr std::size_t kCount = 12, kClosed = 22, kKnots = 38, kFirstKnotType = 42;
  // Overwrites four bytes in a copy, so the cases don't affect each other and the length of the
  // data stays the same. memcpy is used because the offset need not be aligned for an integer.
  auto patched = [&](std::size_t at, std::int32_t v) {
    std::vector<std::uint8_t> b = good;
    std::memcpy(b.data() + at, &v, sizeof(v));
    return b;
  };
  // The source holds one spline of two knots, so counts of 2 and 3 each claim one more than is
  // present. The extreme counts must be refused as well, before they are used as sizes.
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"a spline too many counted", patched(kCount, 2)},
      {"a count the file cannot hold", patched(kCount, -1)},
      {"a knot too many counted", patched(kKnots, 3)},
      {"an enormous knot count", patched(kKnots, 0x7fffffff)},
      {"a knot type it does not know", patched(kFirstKnotType, 7)},
      {"a line type it does not know", patched(kFirstKnotType + 4, -1)},
      {"a closed flag that is neither", patched(kClosed, 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SplineShape target;
    // The target has one knot where the source has two, so the count checked below shows whether a
    // refused load has replaced the spline.
    target.shape.NewSpline()->AddKnot(SplineKnot());
    // Any result but IO_OK passes, as the test doesn't depend on which error is returned.
    EXPECT_NE(LoadInto(target, c.bytes), IO_OK);
    ASSERT_EQ(target.shape.SplineCount(), 1);
    EXPECT_EQ(target.shape.splines[0].KnotCount(), 1);
  }
}

}  // namespace
