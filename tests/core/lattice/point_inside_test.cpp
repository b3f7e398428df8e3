/*
 * Compares the mesh inside test with a slow reference that counts ray crossings over all faces.
 * Random points are drawn around a closed fixture, those near its surface are dropped, and both
 * answers must agree on the rest. The mesh needs its box and triangle index built before any
 * query.
 */
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "lattice/point_inside.h"
#include "mesh/qvmesh.h"
#include "support/qvmesh_fixtures.h"

using namespace Quarvex;
using Quarvex::Shatter::isPointInsideMesh;

namespace {

void prepare(QVMesh& m) {
  m.buildBBox(true);
  m.buildTriangleIndex(true);
}

// Crossings of the ray p + t d (t > 0) with every face, counted one by one.
bool bruteForceInside(const QVMesh& m, const Point3& p, const Point3& d) {
  // An odd count means inside: a ray from the cube's centre leaves once, while one from outside
  // crosses an even number of times.
  int crossings = 0;
  for (int f = 0; f < m.getNumFaces(); ++f) {
    const QVFace& face = *m.getFace(f);
    const Point3 a = m.getVert(face.v[0])->pos, b = m.getVert(face.v[1])->pos,
                 c = m.getVert(face.v[2])->pos;
    const Point3 e1 = b - a, e2 = c - a;
    // Solves for the hit in barycentric form, where ^ is the cross product and % the dot product.
    // A determinant near 0 means the ray runs parallel to the face.
    const Point3 h = d ^ e2;
    const double det = e1 % h;
    if (std::fabs(det) < 1e-12) continue;
    const Point3 s = p - a;
    const double u = (s % h) / det;
    const Point3 q = s ^ e1;
    const double v = (d % q) / det;
    const double t = (e2 % q) / det;
    // Edges count as hits, so a ray through a shared edge would be counted twice and flip the
    // parity.
    if (u >= 0 && v >= 0 && u + v <= 1 && t > 0) ++crossings;
  }
  return crossings % 2 == 1;
}

void compareWithBruteForce(QVMesh& m, float lo, float hi, float margin,
                           float (*surfaceDistance)(const Point3&)) {
  prepare(m);
  std::mt19937 gen(2024);
  std::uniform_real_distribution<float> coord(lo, hi);
  const Point3 dir = Point3(0.3f, 0.5f, 0.81f).Normalize();  // hits no edge of the fixtures
  int inside = 0, tested = 0;
  for (int i = 0; i < 3000; ++i) {
    const Point3 p(coord(gen), coord(gen), coord(gen));
    // Close to the surface rounding may decide either way, so such points are left out.
    if (std::fabs(surfaceDistance(p)) < margin) continue;
    ++tested;
    const bool expected = bruteForceInside(m, p, dir);
    inside += expected;
    ASSERT_EQ(isPointInsideMesh(p, m, 1e-6f), expected) << p.x << " " << p.y << " " << p.z;
  }
  // Guards against a test that passes with one constant answer: over 5 % of the points must be
  // inside, and not all.
  EXPECT_GT(inside, tested / 20);
  EXPECT_LT(inside, tested);
}

}  // namespace

TEST(PointInsideMesh, AgreesWithBruteForceOnTheCube) {
  QVMesh cube = qvtest::makeUnitCube();
  compareWithBruteForce(cube, -0.5f, 1.5f, 1e-3f, [](const Point3& p) {
    float d = 1e9f;
    // Measures to the six face planes, so (1.4, 0.0005, 0.5) is skipped too although it lies well
    // outside.
    for (int a = 0; a < 3; ++a) d = std::min({d, std::fabs(p[a]), std::fabs(p[a] - 1.0f)});
    return d;
  });
}

// Skips points whose distance from the origin is between 0.955 and 1.015.
TEST(PointInsideMesh, AgreesWithBruteForceOnTheSphere) {
  QVMesh sphere = qvtest::makeUVSphere(24, 16, 1.0f);
  // The faceted sphere lies between the inscribed and the circumscribed radius.
  compareWithBruteForce(sphere, -1.3f, 1.3f, 0.03f,
                        [](const Point3& p) { return p.Length() - 0.985f; });
}

TEST(PointInsideMesh, BoxTestAndEmptyMesh) {
  QVMesh cube = qvtest::makeUnitCube();
  prepare(cube);
  EXPECT_TRUE(isPointInsideMesh(Point3(0.5f, 0.5f, 0.5f), cube, 1e-6f));
  EXPECT_FALSE(isPointInsideMesh(Point3(1.0001f, 0.5f, 0.5f), cube, 1e-6f));
  EXPECT_FALSE(isPointInsideMesh(Point3(0.5f, -2.0f, 0.5f), cube, 1e-6f));
  // The bounds are inclusive: the max corner passes the box test and the rays decide.
  (void)isPointInsideMesh(Point3(1.0f, 1.0f, 1.0f), cube, 1e-6f);
  QVMesh empty(kMeshFaces);
  empty.buildBBox(true);
  EXPECT_FALSE(isPointInsideMesh(Point3(0, 0, 0), empty, 1e-6f));
  // The same centre point gave true above; without the build steps the answer is false, with no
  // error.
  QVMesh unbuilt = qvtest::makeUnitCube();
  EXPECT_FALSE(isPointInsideMesh(Point3(0.5f, 0.5f, 0.5f), unbuilt, 1e-6f));
}
