/*
 * Hands small maps to a holder, which evaluates each at a bare point and time through a shading
 * context. No surface or camera stands behind that context, so it answers with fixed values or
 * with values worked out from the point, and the tests pin both kinds.
 */
#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

#include "cluster/texture_sampling.h"
#include "host/texmap.h"
#include "lattice/texmap_holder.h"

using namespace Quarvex::Shatter;

namespace {

// Small procedural maps: what a map reads from the context is what it returns.
class ChannelMap : public Texmap {
public:
  explicit ChannelMap(int channel) : channel_(channel) {}
  // The weights 1, 10 and 100 keep the axes apart, so swapped coordinates change the sum. The
  // tested point gives 0.25 + 5 + 75 = 80.25, and -1 shows that the sources disagree.
  float EvalMono(ShadeContext& sc) override {
    const Point3 uvw = sc.UVW(channel_);
    const Point3 p = sc.P(), o = sc.PObj();
    // Every way of asking for the point must agree.
    return uvw == p && p == o ? uvw.x + 10.0f * uvw.y + 100.0f * uvw.z : -1.0f;
  }

private:
  int channel_;
};

// Brightness rising with time.
class RampInTime : public Texmap {
public:
  float EvalMono(ShadeContext& sc) override { return static_cast<float>(sc.CurTime()) / 4800.0f; }
};

class ThrowingMap : public Texmap {
public:
  float EvalMono(ShadeContext&) override { throw std::runtime_error("map failed"); }
};

}  // namespace

TEST(TetSC, ObjectBoxAndScreenCoordinates) {
  struct Case {
    Point3 p;
    Point3 relBox;
  };
  // The box position is 2p - 1 on each axis: 0 gives -1, 0.5 gives 0 and 1 gives 1.
  for (const Case& c : {Case{{0.5f, 0.5f, 0.5f}, {0, 0, 0}}, Case{{0, 0, 0}, {-1, -1, -1}}, Case{{1, 1, 1}, {1, 1, 1}}}) {
    TetSC sc(c.p, 0);
    EXPECT_EQ(sc.PObjRelBox(), c.relBox);
    EXPECT_EQ(sc.DPObjRelBox(), Point3(0, 0, 0));
  }
  TetSC sc(Point3(-0.7f, 2.9f, 0.0f), 0);
  // Pixels are cut toward zero, so -0.7 becomes 0, where rounding down would give -1.
  EXPECT_EQ(sc.ScreenCoord(), IPoint2(0, 2));
  Point2 uv, duv;
  sc.ScreenUV(uv, duv);
  EXPECT_EQ(uv, Point2(-0.7f, 2.9f));
  EXPECT_EQ(duv, Point2(0.001f, 0.001f));
  // The ray diameter is the diagonal of a cube with edge 0.001.
  EXPECT_FLOAT_EQ(sc.RayDiam(), 0.001f * std::sqrt(3.0f));
  EXPECT_EQ(sc.ProjType(), 1);
  EXPECT_TRUE(sc.InMtlEditor());
  EXPECT_EQ(sc.Normal(), Point3(0, 0, 1));
  EXPECT_EQ(sc.V(), Point3(0, 0, -1));
  sc.SetView(Point3(1, 0, 0));
  EXPECT_EQ(sc.V(), Point3(1, 0, 0));
  EXPECT_EQ(sc.OrigView(), Point3(1, 0, 0));
  EXPECT_EQ(sc.out.ior, 1.0f);
  EXPECT_EQ(sc.mtlNum, 0);
  EXPECT_TRUE(sc.doMaps && sc.filterMaps && !sc.shadow && !sc.backFace);
}

TEST(TetSC, EveryChannelSeesTheSamplePoint) {
  for (int channel : {0, 1, 2, 7, 99}) {
    ChannelMap map(channel);
    TexmapHolder holder(&map);
    EXPECT_FLOAT_EQ(holder.evalMono(0, Point3(0.25f, 0.5f, 0.75f)), 0.25f + 5.0f + 75.0f) << channel;
  }
}

TEST(TetSC, MapIsEvaluatedAtTheGivenTime) {
  RampInTime map;
  TexmapHolder holder(&map);
  EXPECT_FLOAT_EQ(holder.evalMono(0, Point3(0, 0, 0)), 0.0f);
  // 2400 / 4800 = 0.5 appears only if the time given to the holder reaches CurTime.
  EXPECT_FLOAT_EQ(holder.evalMono(2400, Point3(0, 0, 0)), 0.5f);
  ThrowingMap bad;
  // The holder lets the exception through, so its callers must expect a map to throw.
  EXPECT_THROW(TexmapHolder(&bad).evalMono(0, Point3(0, 0, 0)), std::runtime_error);
  EXPECT_TRUE(TexmapHolder(&map) != TexmapHolder(&bad));
}
