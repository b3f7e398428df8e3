/*
 * Computes Voronoi cells for small point clouds in a box and checks their sides, neighbours,
 * volumes and ownership. Points are set first, computeCells then cuts the box, and cells are read
 * back by the index of their point. Further cases look at unusable points, at the seeds drawn for
 * points, and at what a copy takes over.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "lattice/pcloud_data.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;

namespace {

// The product reads each vertex as an offset from the apex of the fan. Taking absolute values
// makes the winding irrelevant and gives the right sum as long as the apex lies within the convex
// cell.
float cellVolume(VoroCell& c) {
  // Sum of the signed tetrahedra of each side's fan around the seed.
  double v = 0.0;
  for (const VoroSide& s : c.sides()) {
    const Point3& a = c.getVertex(s.vertices[0]);
    // Fans the polygon out from its first vertex, so a side with n vertices gives n - 2 triangles.
    for (std::size_t k = 1; k + 1 < s.vertices.size(); ++k) {
      const Point3& b = c.getVertex(s.vertices[k]);
      const Point3& d = c.getVertex(s.vertices[k + 1]);
      v += std::fabs((a ^ b) % d) / 6.0;
    }
  }
  return static_cast<float>(v);
}

}  // namespace

TEST(VoroCells, OnePointFillsTheBoxWithSixSides) {
  VoroData d;
  d.setNumPoints(1);
  d.setPoint(0, Point3(0.2f, -0.1f, 0.3f));
  d.computeCells(QVBBox(Point3(-1, -1, -1), Point3(1, 1, 1)));
  ASSERT_EQ(d.getNumCells(), 1);
  VoroCell& c = *d.getCell(0);
  EXPECT_EQ(c.getId(), 0);
  ASSERT_EQ(c.getNumNeighbours(), 6);
  EXPECT_EQ(c.vertices().size(), 8u);
  for (int i = 0; i < 6; ++i) {
    // Sides on the wall of the box carry -1 in place of a point index, and looking up their
    // neighbour gives null.
    EXPECT_EQ(c.getSide(i).neighbour, -1);
    EXPECT_EQ(c.getNeighbour(i), nullptr);
    EXPECT_NEAR(c.getSideNormal(i).Length(), 1.0f, 1e-5f);
    // The box is 2 units wide, so each side measures 2 * 2 = 4.
    EXPECT_NEAR(c.getSide(i).area, 4.0f, 1e-3f);
  }
  EXPECT_NEAR(cellVolume(c), 8.0f, 1e-3f);
  EXPECT_EQ(c.getSeed(), Point3(0.2f, -0.1f, 0.3f));
}

TEST(VoroCells, TwoPointsShareOneSide) {
  VoroData d;
  d.setNumPoints(2);
  d.setPoint(0, Point3(-0.5f, 0.0f, 0.0f));
  d.setPoint(1, Point3(0.5f, 0.0f, 0.0f));
  d.computeCells(QVBBox(Point3(-1, -1, -1), Point3(1, 1, 1)));
  ASSERT_EQ(d.getNumCells(), 2);
  for (int m = 0; m < 2; ++m) {
    VoroCell& c = *d.getCell(m);
    int shared = 0;
    for (int i = 0; i < c.getNumNeighbours(); ++i) {
      // With two cells numbered 0 and 1, 1 - m is the index of the other one.
      if (c.getSide(i).neighbour == 1 - m) {
        ++shared;
        EXPECT_EQ(c.getNeighbour(i), d.getCell(1 - m));
        // Normals point out of the cell: the shared side looks towards +x from the left cell and
        // towards -x from the right one.
        EXPECT_NEAR(c.getSideNormal(i).x, m == 0 ? 1.0f : -1.0f, 1e-5f);
      } else {
        EXPECT_EQ(c.getSide(i).neighbour, -1);
      }
    }
    EXPECT_EQ(shared, 1);
    // The plane halfway between the points is x = 0 and leaves each cell 1 * 2 * 2 = 4.
    EXPECT_NEAR(cellVolume(c), 4.0f, 1e-3f);
  }
}

// voro++ drops particles lying exactly on the container's upper faces; with
// points spanning the box, the corner points sit exactly there.
TEST(VoroCells, PointsOnTheUpperFacesKeepTheirCells) {
  VoroData d;
  d.setNumPoints(8);
  // The three low bits of i are the coordinates, so i = 5, binary 101, becomes (1, 0, 1) and the
  // eight points are the corners of a unit cube.
  for (int i = 0; i < 8; ++i) d.setPoint(i, Point3(float(i & 1), float((i >> 1) & 1), float(i >> 2)));
  // An empty box adds nothing, so the points alone decide the extent of the container.
  d.computeCells(QVBBox());
  ASSERT_EQ(d.getNumCells(), 8);
  float total = 0.0f;
  for (int i = 0; i < 8; ++i) {
    // Each cell is a cube of side 0.5, with three sides on the walls and three towards neighbours.
    EXPECT_EQ(d.getCell(i)->getNumNeighbours(), 6) << i;
    total += cellVolume(*d.getCell(i));
  }
  EXPECT_NEAR(total, 1.0f, 1e-3f);
}

TEST(VoroCells, HostileCloudsNeverEndTheProcess) {
  VoroData d;
  d.setNumPoints(5);
  d.setPoint(0, Point3(0.f, 0.f, 0.f));
  d.setPoint(1, Point3(0.f, 0.f, 0.f));  // the same seed twice
  d.setPoint(2, Point3(std::numeric_limits<float>::quiet_NaN(), 0.f, 0.f));
  d.setPoint(3, Point3(std::numeric_limits<float>::infinity(), 1.f, 1.f));
  d.setPoint(4, Point3(0.f, 0.f, 0.f));
  d.computeCells(QVBBox());  // a single usable position: a container without volume
  ASSERT_EQ(d.getNumCells(), 5);
  EXPECT_GT(d.getCell(0)->getNumNeighbours(), 0);
  // Only the first of the coinciding points gets a cell. The repeated, NaN and infinite ones keep
  // an empty cell under their own index, so cell and point numbers still match.
  for (int i = 1; i < 5; ++i) {
    EXPECT_EQ(d.getCell(i)->getNumNeighbours(), 0) << i;
    EXPECT_EQ(d.getCell(i)->getId(), i);
  }
  // Coplanar points and a flat box.
  VoroData flat;
  flat.setNumPoints(3);
  // Points on one line span no height or depth, yet each of them must get a cell.
  for (int i = 0; i < 3; ++i) flat.setPoint(i, Point3(float(i), 0.f, 0.f));
  flat.computeCells(QVBBox());
  for (int i = 0; i < 3; ++i) EXPECT_GT(flat.getCell(i)->getNumNeighbours(), 0);
}

TEST(VoroCells, ExtraBoxWidensTheOuterCells) {
  VoroData d;
  d.setNumPoints(2);
  d.setPoint(0, Point3(-0.5f, 0.f, 0.f));
  d.setPoint(1, Point3(0.5f, 0.f, 0.f));
  d.computeCells(QVBBox(Point3(-3, -1, -1), Point3(3, 1, 1)));
  // Together the cells fill the whole given box, 6 * 2 * 2 = 24, and not just the space between
  // the points.
  EXPECT_NEAR(cellVolume(*d.getCell(0)) + cellVolume(*d.getCell(1)), 24.0f, 1e-2f);
  EXPECT_LE(d.getBounds().min().x, -3.0f);
}

TEST(VoroCells, NoPointsChangeNothing) {
  VoroData d;
  d.computeCells(QVBBox(Point3(-1, -1, -1), Point3(1, 1, 1)));
  EXPECT_EQ(d.getNumCells(), 0);
  EXPECT_TRUE(d.getBounds().isEmpty());
}

TEST(VoroData, CopyAdvancesTheGeneratorByOneDrawPerPoint) {
  VoroData d;
  d.setSeed(321);
  d.setNumPoints(17);
  for (int i = 0; i < 17; ++i) d.setPoint(i, Point3(float(i), 0.f, 0.f));
  VoroData copy(d);
  RandomGen ref(321);
  ref.discard(17);
  // The copy's generator stands 17 draws past the seed, one for each point, although d itself has
  // drawn nothing here.
  EXPECT_EQ(copy.generator.next(), ref.next());
  EXPECT_EQ(copy.mesh, nullptr);
  EXPECT_EQ(copy.getNumPoints(), 17);
}

// Seed 20036's generator repeats its 206th draw among its first 300, so
// two points of a 300-point cloud would share a seed and a spot.
TEST(VoroData, PointSeedsNeverRepeatAndKeepTheirOrderAsTheCloudGrows) {
  VoroData d;
  d.setSeed(20036);
  const std::vector<std::uint32_t> all = d.pointSeeds(0, 300);
  ASSERT_EQ(all.size(), 300u);
  EXPECT_EQ(std::set<std::uint32_t>(all.begin(), all.end()).size(), 300u);
  // One draw per point until the repeat, which is skipped.
  RandomGen raw(20036);
  std::vector<std::uint32_t> draws;
  // One draw more than there are points, because one of them is a repeat that gives no seed.
  for (int i = 0; i < 301; ++i) draws.push_back(static_cast<std::uint32_t>(raw.nextInt(2147483648LL, 0)));
  EXPECT_TRUE(std::equal(all.begin(), all.begin() + 205, draws.begin()));
  EXPECT_NE(std::find(draws.begin(), draws.begin() + 205, draws[205]), draws.begin() + 205);
  // From the skipped draw on, point i has draw i + 1: point 205 takes draw 206.
  EXPECT_TRUE(std::equal(all.begin() + 205, all.end(), draws.begin() + 206));
  // The generator stands after the last seed, as a copy of a 300-point cloud's does.
  EXPECT_EQ(d.generator.next(), raw.next());
  // Growing the cloud keeps the seeds its first points had.
  const std::vector<std::uint32_t> more = d.pointSeeds(120, 300);
  // The generator has moved on since the first call, yet the seeds are the same, so they follow
  // from the stored seed and not from the generator's present state.
  EXPECT_TRUE(std::equal(more.begin(), more.end(), all.begin() + 120));
  d.setNumPoints(300);
  VoroData copy(d);
  RandomGen after(20036);
  // 300 points and the one skipped repeat make 301 draws.
  after.discard(301);
  EXPECT_EQ(copy.generator.next(), after.next());
}

TEST(VoroData, CopiedCellsBelongToTheCopy) {
  VoroData d;
  d.setNumPoints(3);
  for (int i = 0; i < 3; ++i) d.setPoint(i, Point3(float(i), float(i * i % 2), 0.f));
  d.computeCells(QVBBox(Point3(-1, -1, -1), Point3(3, 2, 1)));
  auto copy = std::make_unique<VoroData>(d);
  // Emptying the source first means that a cell still tied to it could not pass the checks below.
  d.clear();
  for (int m = 0; m < 3; ++m) {
    VoroCell& c = *copy->getCell(m);
    EXPECT_EQ(c.owner(), copy.get());
    // Compares addresses: the cell's seed must be the very point stored in the copy, not an equal
    // one elsewhere.
    EXPECT_EQ(&c.getSeed(), copy->getPoint(m));
    for (int i = 0; i < c.getNumNeighbours(); ++i) {
      ShatterElement* n = c.getNeighbour(i);
      if (n != nullptr) {
        EXPECT_EQ(n, copy->getCell(c.getSide(i).neighbour));
      }
    }
  }
}

TEST(VoroData, SetNumCellsGrowsWithFreshCellsAndShrinks) {
  VoroData d;
  d.setNumCells(4);
  // The unusual id marks this cell, so it can be recognised after the shrink.
  d.getCell(1)->setId(9);
  d.setNumCells(2);
  EXPECT_EQ(d.getNumCells(), 2);
  EXPECT_EQ(d.getCell(1)->getId(), 9);
  d.setNumCells(5);
  // Index 4 did not survive the shrink to two, so this cell is new and has the id of an unset one.
  EXPECT_EQ(d.getCell(4)->getId(), -1);
  EXPECT_EQ(d.getCell(4)->owner(), &d);
  BrickData b;
  b.setNumPoints(3);
  // Setting the number of points also resizes the list of brick sizes.
  EXPECT_EQ(b.sizes.size(), 3u);
}
