/*
 * Checks what a shading context answers when a subclass supplies only the required queries, and
 * what a reset leaves in a shading output. The subclass returns fixed, easily told values, and the
 * test reads the remaining queries through the base. Some defaults are derived from those fixed
 * values, such as the original normal and the ray diameter, while others are constants, cache
 * misses or setters without effect. The output struct is tested on its own, since its render
 * element values follow a size rule of their own.
 */
#include <gtest/gtest.h>

#include "host/shade_context.h"

namespace {

// Answers every query the base leaves open, so the test sees the host defaults.
class MinimalContext : public ShadeContext {
public:
  BOOL InMtlEditor() override { return FALSE; }
  int ProjType() override { return 0; }
  LightDesc* Light(int) override { return nullptr; }
  TimeValue CurTime() override { return 0; }
  int FaceNumber() override { return 0; }
  Point3 Normal() override { return Point3(0, 1, 0); }
  Point3 GNormal() override { return Point3(0, 1, 0); }
  Point3 V() override { return Point3(0, 0, -1); }
  void SetView(Point3) override {}
  Point3 ReflectVector() override { return Point3(0, 0, 1); }
  Point3 RefractVector(float) override { return Point3(0, 0, 1); }
  Point3 CamPos() override { return Point3(0, 0, 0); }
  Point3 P() override { return Point3(1, 2, 3); }
  // The length is 5, which RayDiam has to return. This override would hide the base's other DP
  // overloads, so the using line below brings back the form with two arguments.
  Point3 DP() override { return Point3(3, 4, 0); }
  using ShadeContext::DP;
  Point3 PObj() override { return Point3(1, 2, 3); }
  Point3 DPObj() override { return Point3(0, 0, 0); }
  Box3 ObjectBox() override { return Box3(); }
  Point3 PObjRelBox() override { return Point3(0, 0, 0); }
  Point3 DPObjRelBox() override { return Point3(0, 0, 0); }
  void ScreenUV(Point2&, Point2&) override {}
  IPoint2 ScreenCoord() override { return IPoint2(0, 0); }
  Point3 UVW(int) override { return Point3(0, 0, 0); }
  Point3 DUVW(int) override { return Point3(0, 0, 0); }
  void DPdUVW(Point3 dP[3], int) override { dP[0] = dP[1] = dP[2] = Point3(0, 0, 0); }
  void GetBGColor(Color&, Color&, BOOL) override {}
  Point3 PointTo(const Point3& p, RefFrame) override { return p; }
  Point3 PointFrom(const Point3& p, RefFrame) override { return p; }
  // Doubling imitates a space with scale. It turns (0, 3, 4) into (0, 6, 8), so VectorToNoScale
  // has to bring the length back from 10 to 5 to give the expected result.
  Point3 VectorTo(const Point3& p, RefFrame) override { return p * 2.0f; }
  Point3 VectorFrom(const Point3& p, RefFrame) override { return p * 2.0f; }
  Matrix3 MatrixTo(RefFrame) override { return Matrix3(); }
  Matrix3 MatrixFrom(RefFrame) override { return Matrix3(); }
};

}  // namespace

TEST(ShadeContext, HostDefaults) {
  MinimalContext sc;
  EXPECT_EQ(sc.ClassID(), Class_ID(0, 0));
  EXPECT_EQ(sc.Antialias(), 0);
  EXPECT_EQ(sc.NodeID(), -1);
  EXPECT_EQ(sc.Node(), nullptr);
  EXPECT_EQ(sc.GetEvalObject(), nullptr);
  EXPECT_EQ(sc.BarycentricCoords(), Point3(0, 0, 0));
  EXPECT_EQ(sc.OrigNormal(), Point3(0, 1, 0));
  // The default setter drops its argument, so Normal still gives the overridden value. SetIOR
  // below behaves the same way, with the index staying at 1.
  sc.SetNormal(Point3(5, 5, 5));
  EXPECT_EQ(sc.Normal(), Point3(0, 1, 0));
  EXPECT_EQ(sc.Curve(), 0.0f);
  EXPECT_EQ(sc.OrigView(), Point3(0, 0, -1));
  sc.SetIOR(2.0f);
  EXPECT_EQ(sc.GetIOR(), 1.0f);
  // Values other than zero show that the default leaves both arguments untouched instead of
  // clearing them.
  Point3 dx(7, 7, 7), dy(8, 8, 8);
  sc.DP(dx, dy);
  EXPECT_EQ(dx, Point3(7, 7, 7));
  EXPECT_EQ(dy, Point3(8, 8, 8));
  EXPECT_EQ(sc.SurfacePtScreen(), Point2(0.0f, 0.0f));
  Point3 basis[2];
  EXPECT_EQ(sc.BumpBasisVectors(basis, 0), 0);
  EXPECT_FALSE(sc.IsSuperSampleOn());
  EXPECT_FALSE(sc.IsTextureSuperSampleOn());
  EXPECT_EQ(sc.GetNSuperSample(), 0);
  EXPECT_EQ(sc.GetSampleSizeScale(), 1.0f);
  EXPECT_EQ(sc.UVWNormal(), Point3(0, 0, 1));
  EXPECT_FLOAT_EQ(sc.RayDiam(), 5.0f);  // the length of DP()
  EXPECT_EQ(sc.RayConeAngle(), 0.0f);
  EXPECT_EQ(sc.CamNearRange(), 0.0f);
  EXPECT_EQ(sc.CamFarRange(), 0.0f);
  EXPECT_EQ(sc.VectorToNoScale(Point3(0, 3, 4), REF_WORLD), Point3(0, 3, 4));
  EXPECT_EQ(sc.DebugFile(), nullptr);
  EXPECT_EQ(sc.EvalGlobalEnvironMap(Point3(0, 0, 1)), AColor(0, 0, 0, 0));
  // One variable for each GetCache overload: colour, float and point. Each has to report a miss,
  // so a caller computes the value itself.
  AColor c;
  float f = 0.0f;
  Point3 p;
  EXPECT_FALSE(sc.GetCache(nullptr, c));
  EXPECT_FALSE(sc.GetCache(nullptr, f));
  EXPECT_FALSE(sc.GetCache(nullptr, p));
  EXPECT_EQ(sc.Execute(1), 0);
  EXPECT_EQ(sc.NRenderElements(), 0);
  EXPECT_EQ(sc.GetRenderElement(0), nullptr);
  // Unlike the setters above, this one does store its value, in the context's own output.
  sc.SetGBufferID(9);
  EXPECT_EQ(sc.out.gbufId, 9);
}

TEST(ShadeContext, OutputResetClearsEverything) {
  ShadeOutput out;
  // Each field starts away from its reset value, so a field that Reset forgot would show.
  out.flags = 3;
  out.c = Color(1, 1, 1);
  out.t = Color(1, 0, 0);
  out.ior = 1.5f;
  out.gbufId = 4;
  out.elementVals.assign(2, AColor(1, 1, 1, 1));
  out.Reset();
  EXPECT_EQ(out.flags, 0u);
  EXPECT_EQ(out.c, Color(0, 0, 0));
  EXPECT_EQ(out.t, Color(0, 0, 0));
  // The index of refraction returns to 1, not 0, the value at which light isn't bent.
  EXPECT_EQ(out.ior, 1.0f);
  EXPECT_EQ(out.gbufId, 0);
  // Reset without an argument keeps the number of render elements and zeroes their values; with an
  // argument it also resizes them, here from 2 to 5.
  ASSERT_EQ(out.elementVals.size(), 2u);
  EXPECT_EQ(out.elementVals[1], AColor(0, 0, 0, 0));
  out.Reset(5);
  EXPECT_EQ(out.elementVals.size(), 5u);
}
