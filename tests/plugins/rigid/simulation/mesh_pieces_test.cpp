#include "simulation/mesh_pieces.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "simulation/convex_decompose.h"
#include "solids.h"

namespace {

using namespace Quarvex;
using rigid_test::FlatMesh;

TEST(MeshPieces, GroupsFollowSharedEdgesNotSharedVertices) {
  // Faces 0 and 2 share an edge; face 1 meets face 0 at vertex 0 only; face 3 stands alone.
  const std::vector<int> faces = {0, 1, 2, 0, 5, 6, 2, 1, 3, 7, 8, 9};
  std::vector<std::vector<int>> groups = {{42}};
  ConnectedFaceGroups(groups, faces);
  EXPECT_EQ(groups, (std::vector<std::vector<int>>{{0, 2}, {1}, {3}}));

  // Depth first from a stack: face 0 pushes 1 (edge 0-1) then 2 (edge 1-2);
  // 2 comes off first, then 1, which reaches 3.
  const std::vector<int> fan = {0, 1, 2, 0, 1, 5, 1, 2, 6, 0, 5, 7};
  ConnectedFaceGroups(groups, fan);
  EXPECT_EQ(groups, (std::vector<std::vector<int>>{{0, 2, 1, 3}}));

  const FlatMesh box = rigid_test::Box(glm::vec3(0), glm::vec3(1));
  FlatMesh two = box;
  const FlatMesh other = rigid_test::Box(glm::vec3(3), glm::vec3(4));
  for (int index : other.faces) two.faces.push_back(index + 8);
  two.verts.insert(two.verts.end(), other.verts.begin(), other.verts.end());
  ConnectedFaceGroups(groups, two.faces);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].size(), 12u);
  EXPECT_EQ(groups[0][0], 0);
  EXPECT_EQ(groups[1][0], 12);

  ConnectedFaceGroups(groups, {});
  EXPECT_TRUE(groups.empty());
}

TEST(MeshPieces, ConvexityTestsEveryVertexAgainstEveryFacePlane) {
  const FlatMesh box = rigid_test::Box(glm::vec3(-1, 0, 2), glm::vec3(1, 3, 2.5f));
  const FlatMesh lShape = rigid_test::LShape(1.0f);
  const FlatMesh dented = rigid_test::DentedBox(0.3f);
  std::mt19937 random(5);
  for (int order = 0; order < 20; ++order) {
    for (const FlatMesh* mesh : {&box, &lShape, &dented}) {
      std::vector<int> faces = mesh->allFaces();
      std::shuffle(faces.begin(), faces.end(), random);
      EXPECT_EQ(IsPieceConvex(mesh->verts, mesh->faces, faces, 0.001f), mesh == &box) << "order " << order;
    }
  }
  EXPECT_TRUE(IsPieceConvex(box.verts, box.faces, rigid_test::Flipped(box).allFaces(), 0.001f));
  EXPECT_TRUE(IsPieceConvex(box.verts, box.faces, {}, 0.001f));
  // A dent within eps of the top plane still counts as flat.
  const FlatMesh shallow = rigid_test::DentedBox(0.0002f);
  EXPECT_TRUE(IsPieceConvex(shallow.verts, shallow.faces, shallow.allFaces(), 0.001f));
  // A single face, or a piece with a collapsed face, has no vertex off its planes.
  EXPECT_TRUE(IsPieceConvex({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 0, 0, 1}, {0, 1}, 0.001f));
}

TEST(MeshPieces, SurfaceCentroidWeightsTrianglesByTheirFullPerimeterProduct) {
  const std::vector<float> verts = {0, 0, 0, 1, 0, 0, 0.5f, std::sqrt(3.0f) / 2, 0, 0, 0, 5, 3, 0, 5, 0, 4, 5};
  const glm::vec4 single = SurfaceCentroid(verts, {0, 1, 2});
  EXPECT_NEAR(single.x, 0.5f, 1e-6f);
  EXPECT_NEAR(single.y, std::sqrt(3.0f) / 6, 1e-6f);
  EXPECT_EQ(single.w, 0.0f);

  // Equilateral of side 1: p = 3, weight sqrt(2 * 3 * 2 * 2); the 3-4-5 triangle: p = 12, sqrt(9 * 12 * 8 * 7).
  const double w1 = std::sqrt(24.0), w2 = std::sqrt(9.0 * 12 * 8 * 7);
  const glm::vec4 both = SurfaceCentroid(verts, {0, 1, 2, 3, 4, 5});
  EXPECT_NEAR(both.x, (w1 * 0.5 + w2 * 1.0) / (w1 + w2), 1e-5);
  EXPECT_NEAR(both.y, (w1 * std::sqrt(3.0) / 6 + w2 * 4.0 / 3) / (w1 + w2), 1e-5);
  EXPECT_NEAR(both.z, w2 * 5 / (w1 + w2), 1e-5);

  EXPECT_EQ(SurfaceCentroid(verts, {}), glm::vec4(0.0f));
  // Triangles collapsed to points weigh nothing: the plain mean of the corners.
  const std::vector<float> points = {2, 2, 2, 4, 0, 0};
  EXPECT_EQ(SurfaceCentroid(points, {0, 0, 0, 1, 1, 1}), glm::vec4(3, 1, 1, 0));
}

double HullVolume(const std::vector<float>& points, const std::vector<int>& triangles) {
  FlatMesh hull{points, triangles};
  return std::fabs(rigid_test::Volume(hull, hull.allFaces()));
}

bool IsClosed(const std::vector<int>& triangles) {
  std::map<std::pair<int, int>, int> uses;
  for (std::size_t i = 0; i < triangles.size(); i += 3)
    for (int k = 0; k < 3; ++k) {
      const int a = triangles[i + k], b = triangles[i + (k + 1) % 3];
      ++uses[{std::min(a, b), std::max(a, b)}];
    }
  return !uses.empty() && std::all_of(uses.begin(), uses.end(), [](const auto& e) { return e.second == 2; });
}

TEST(MeshPieces, HighQualityDecompositionSplitsAnLShapeIntoClosedConvexHulls) {
  const FlatMesh lShape = rigid_test::LShape(1.0f);
  std::vector<std::vector<float>> points;
  std::vector<std::vector<int>> triangles;
  ConvexDecompose(lShape.verts, lShape.faces, lShape.allFaces(), points, triangles, kHACDHighQuality);
  ASSERT_EQ(points.size(), triangles.size());
  ASSERT_GE(points.size(), 2u);
  double total = 0.0;
  for (std::size_t k = 0; k < points.size(); ++k) {
    EXPECT_TRUE(IsClosed(triangles[k])) << "hull " << k;
    FlatMesh hull{points[k], triangles[k]};
    EXPECT_TRUE(IsPieceConvex(hull.verts, hull.faces, hull.allFaces(), 1e-4f)) << "hull " << k;
    for (std::size_t i = 0; i < points[k].size(); i += 3) {
      EXPECT_GE(points[k][i], -1e-4f);
      EXPECT_LE(points[k][i], 2 + 1e-4f);
      EXPECT_GE(points[k][i + 1], -1e-4f);
      EXPECT_LE(points[k][i + 1], 2 + 1e-4f);
      EXPECT_GE(points[k][i + 2], -1e-4f);
      EXPECT_LE(points[k][i + 2], 1 + 1e-4f);
    }
    total += HullVolume(points[k], triangles[k]);
  }
  EXPECT_GE(total, 3.0 * 0.95);

  // Corners are welded by their coordinates: a triangle soup of the same
  // solid decomposes exactly as the indexed mesh does.
  const FlatMesh soup = rigid_test::Soup(lShape);
  std::vector<std::vector<float>> soupPoints;
  std::vector<std::vector<int>> soupTriangles;
  ConvexDecompose(soup.verts, soup.faces, soup.allFaces(), soupPoints, soupTriangles, kHACDHighQuality);
  EXPECT_EQ(soupPoints, points);
  EXPECT_EQ(soupTriangles, triangles);

  // Nothing to decompose, nothing appended; earlier entries stay.
  ConvexDecompose(lShape.verts, lShape.faces, {}, points, triangles, kHACDLowQuality);
  EXPECT_EQ(points.size(), triangles.size());
}

}  // namespace
