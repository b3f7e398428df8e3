/*
 * Measures the mesh builders shared by the tests against figures worked out by hand. The box
 * shapes are checked for counts, volume, area and closedness, the open box for its missing top,
 * the unit cube for its per-face data and the sphere for how near it comes to the true ball.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "support/host_fixtures.h"

TEST(HostFixtures, ClosedOutwardMeshesWithTheirVolumes) {
  struct Case {
    const char* name;
    Mesh mesh;
    int verts, faces;
    double volume, area;
  };
  // The L-shape's figures are those of three unit cubes in a row with a bend: 18 sides less the 4
  // that touch give 14. The box measures 2 x 4 x 6, so 48 and 2 * (8 + 12 + 24) = 88.
  const Case cases[] = {
      {"unit cube", qvtest::MakeHostUnitCube(), 8, 12, 1.0, 6.0},
      {"two cubes", qvtest::MakeHostTwoCubes(), 16, 24, 2.0, 12.0},
      {"L-shape", qvtest::MakeHostLShape(), 12, 20, 3.0, 14.0},
      {"box", qvtest::MakeHostBox(Point3(-1.0f, -2.0f, -3.0f), Point3(1.0f, 2.0f, 3.0f)), 8, 12, 48.0, 88.0},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_TRUE(qvtest::HostMeshIsClosed(c.mesh, &why)) << c.name << ": " << why;
    EXPECT_EQ(c.mesh.getNumVerts(), c.verts) << c.name;
    EXPECT_EQ(c.mesh.getNumFaces(), c.faces) << c.name;
    EXPECT_NEAR(qvtest::HostSignedVolume(c.mesh), c.volume, 1e-6) << c.name;
    EXPECT_NEAR(qvtest::HostSurfaceArea(c.mesh), c.area, 1e-6) << c.name;
  }
}

TEST(HostFixtures, OpenBoxIsOpenAtTheTop) {
  const Mesh m = qvtest::MakeHostOpenBox();
  EXPECT_EQ(m.getNumFaces(), 10);
  std::string why;
  EXPECT_FALSE(qvtest::HostMeshIsClosed(m, &why));
  EXPECT_NE(why.find("open"), std::string::npos);
  for (const Face& f : m.faces) EXPECT_NE(f.getMatID(), 5);  // no +z side
}

TEST(HostFixtures, BoxSidesCarryMaterialsGroupsAndVisibleOuterEdges) {
  const Mesh m = qvtest::MakeHostUnitCube();
  for (int i = 0; i < m.getNumFaces(); ++i) {
    const Face& f = m.faces[i];
    // Each side is two consecutive faces, so faces 10 and 11 are side 5, whose axis is 5 / 2 = 2
    // and whose sign is positive: +z.
    const int side = i / 2;
    EXPECT_EQ(f.getMatID(), side);
    EXPECT_EQ(f.smGroup, 1u << side);
    // The face normal points away from the centre along the side's axis.
    const Point3 n = m.FaceNormal(i, true);
    EXPECT_FLOAT_EQ(n[side / 2], side % 2 ? 1.0f : -1.0f);
    EXPECT_EQ(f.getEdgeVis(0) + f.getEdgeVis(1) + f.getEdgeVis(2), 2);
  }
}

TEST(HostFixtures, SphereApproachesItsVolumeAndIsClosed) {
  for (int res : {4, 16, 64}) {
    const Mesh m = qvtest::MakeHostSphere(res, 2 * res, 2.0f);
    std::string why;
    EXPECT_TRUE(qvtest::HostMeshIsClosed(m, &why)) << res << ": " << why;
    // There are res - 1 rings of 2 * res vertices plus two poles; res 4 gives 3 * 8 + 2 = 26.
    EXPECT_EQ(m.getNumVerts(), (res - 1) * 2 * res + 2);
    const double exact = 4.0 / 3.0 * std::numbers::pi * 8.0;
    const double v = qvtest::HostSignedVolume(m);
    EXPECT_GT(v, 0.0);
    EXPECT_LT(v, exact);
    if (res == 64) {
      EXPECT_NEAR(v, exact, exact * 0.01);
    }
    for (const Point3& p : m.verts) EXPECT_NEAR(p.Length(), 2.0f, 1e-5f);
  }
}
