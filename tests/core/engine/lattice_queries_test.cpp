// The read-only exports a plug-in draws the lattice and counts results with:
// each answers from the last pass, bad indices answer -1 or false.
#include <gtest/gtest.h>

#include <vector>

#include "IQVShatter.h"
#include "QVParamIds.h"
#include "host/mesh.h"
#include "support/host_fixtures.h"

namespace {

namespace IQ = Quarvex::IQVShatter;
namespace Id = Quarvex::IQVShatter::ParamId;

template <class T>
void Set(IQ::Handle& h, int id, const T& v) {
  Interval forever = FOREVER;
  IQ::IQVParams::setParam<T>(h, id, 0, v, forever, 0);
}

// Runs a whole pass on a cube of side 4 and hands back the engine for the queries. The sizes of
// both lattice types are set whatever the type, while the subtype goes to the parameter that
// belongs to it.
IQ::Handle Fractured(int type, int subtype, const Point3& stretch = Point3(0, 0, 0)) {
  Mesh box = qvtest::MakeHostBox(Point3(0, 0, 0), Point3(4, 4, 4));
  IQ::Handle h = IQ::New(box, 0, true);
  IQ::InitAllParams(h, true, false, false);
  Set<int>(h, Id::fragment_type, type);
  Set<int>(h, type == 0 ? Id::tetra_type : Id::voronoi_type, subtype);
  Set<Point3>(h, Id::num_cubes, Point3(2, 2, 2));
  Set<int>(h, Id::voronoi_irr_num, 6);
  Set<Point3>(h, Id::fragment_stretching, stretch);
  Interval valid = FOREVER;
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot stand
  // in a function that returns a handle.
  EXPECT_TRUE(IQ::Modify(h, 0, valid));
  return h;
}

TEST(LatticeQueries, TetrahedralOutlinesAreClosedAndBoundedByIndex) {
  for (int subtype : {0, 1}) {
    SCOPED_TRACE(subtype);
    IQ::Handle h = Fractured(0, subtype);
    EXPECT_EQ(IQ::IQVLattice::GetType(h), 0);
    EXPECT_EQ(IQ::IQVLattice::GetSubType(h), subtype);
    const int n = IQ::IQVLattice::GetNumTetraCells(h);
    ASSERT_GT(n, 0);
    std::vector<Point3> pts;
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(IQ::IQVLattice::GetTetracellPoints(h, i, pts)) << i;
      // The first point is repeated at the end, so 5 points outline a four-cornered face and 7 a
      // six-cornered one, which only subtype 1 may give.
      ASSERT_TRUE(pts.size() == 5u || (subtype == 1 && pts.size() == 7u)) << pts.size();
      EXPECT_TRUE(pts.front().Equals(pts.back()));
    }
    // A marker with a single point: the refused queries must leave the caller's list at that
    // length. Index n is the first one past the end.
    pts = {Point3(9, 9, 9)};
    EXPECT_FALSE(IQ::IQVLattice::GetTetracellPoints(h, n, pts));
    EXPECT_FALSE(IQ::IQVLattice::GetTetracellPoints(h, -1, pts));
    EXPECT_EQ(pts.size(), 1u);
    EXPECT_EQ(IQ::IQVLattice::GetNumVoroPoints(h), 0);
  }
}

TEST(LatticeQueries, VoronoiPointsCellsAndStretch) {
  IQ::Handle h = Fractured(1, 0, Point3(50, 0, 0));
  EXPECT_EQ(IQ::IQVLattice::GetType(h), 1);
  // A point cloud squeezed to half in x reports the reciprocal.
  EXPECT_TRUE(IQ::IQVLattice::GetStretch(h).Equals(Point3(2, 1, 1), 1e-5f));
  const int n = IQ::IQVLattice::GetNumVoroPoints(h);
  ASSERT_EQ(n, 6);
  std::vector<Point3> all;
  ASSERT_TRUE(IQ::IQVLattice::GetVoroPoints(h, all));
  ASSERT_EQ(static_cast<int>(all.size()), n);
  EXPECT_TRUE(IQ::IQVLattice::GetVoroPoint(h, 3).Equals(all[3]));
  std::vector<Point3> side;
  int sides = 0;
  for (int c = 0; c < IQ::IQVLattice::GetNumVoroCells(h); ++c) {
    // A cell may answer with a negative count; its loop then runs no side, and the test for one
    // side too many is skipped.
    const int count = IQ::IQVLattice::GetNumVorocellSides(h, c);
    for (int s = 0; s < count; ++s) {
      ASSERT_TRUE(IQ::IQVLattice::GetVorocellPoints(h, c, s, side));
      EXPECT_GE(side.size(), 3u);
      ++sides;
    }
    if (count >= 0) {
      EXPECT_FALSE(IQ::IQVLattice::GetVorocellPoints(h, c, count, side));
    }
  }
  // Makes sure that at least one cell had sides, as the loops above check nothing when every count
  // is 0 or below.
  EXPECT_GT(sides, 0);
  EXPECT_EQ(IQ::IQVLattice::GetNumVorocellSides(h, -1), -1);
  EXPECT_EQ(IQ::IQVLattice::GetNumVorocellSides(h, IQ::IQVLattice::GetNumVoroCells(h)), -1);
  EXPECT_EQ(IQ::IQVLattice::GetNumTetraCells(h), 0);
  // This query covers the point cloud of clusters, and no clustering ran, so it refuses even
  // though the Voronoi lattice has points.
  EXPECT_FALSE(IQ::IQVCluster::GetPCloud(h, side));
  const Box3 box = IQ::IQVLattice::GetVertBox(h);
  EXPECT_LT(box.pmin.x, box.pmax.x);
}

TEST(LatticeQueries, StatisticsCountCellsAndFragmentsAndLeaveDebrisAlone) {
  IQ::Handle h = Fractured(1, 0);
  // The start values tell written from untouched: -1 must be replaced by a real count, while 42
  // must survive.
  int cells = -1, fragments = -1, debris = 42;
  IQ::GetStatistics(h, 0, cells, fragments, debris);
  EXPECT_EQ(cells, 6);
  EXPECT_GT(fragments, 1);
  // Six points make six convex cells, and a convex cell cuts at most one piece out of a box.
  EXPECT_LE(fragments, 6);
  EXPECT_EQ(debris, 42);  // no clustering made debris
  // No pass runs after this change, so the fragment count must follow the parameter at the time of
  // the call, not the last result.
  Set<int>(h, Id::fragment_go, 0);
  IQ::GetStatistics(h, 0, cells, fragments, debris);
  EXPECT_EQ(fragments, 0);
}

}  // namespace
