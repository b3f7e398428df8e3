// The fracture seen only through the shipped library's exports: the tests
// link nothing but the library and the host.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "IQVShatter.h"
#include "host/bitarray.h"
#include "host/mesh.h"

namespace Api = Quarvex::IQVShatter;
namespace Id = Quarvex::IQVShatter::ParamId;

namespace {

// The bits of the corner index choose the coordinates: bit 0 for x, bit 1 for y and bit 2 for z,
// so corner 5 is (hi.x, lo.y, hi.z).
Mesh box(const Point3& lo, const Point3& hi) {
  Mesh m;
  m.setNumVerts(8);
  for (int i = 0; i < 8; ++i)
    m.setVert(i, Point3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z));
  // Every quad is wound counter-clockwise as seen from outside. The volume sum depends on it:
  // turning the winding around would flip its sign.
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  m.setNumFaces(12);
  for (int q = 0; q < 6; ++q) {
    // Each quad is cut along the diagonal from its first to its third corner, which gives faces 2q
    // and 2q + 1 and twelve in all.
    m.faces[2 * q].setVerts(quads[q][0], quads[q][1], quads[q][2]);
    m.faces[2 * q + 1].setVerts(quads[q][0], quads[q][2], quads[q][3]);
    for (int k = 0; k < 2; ++k) {
      m.faces[2 * q + k].setSmGroup(1);
      m.faces[2 * q + k].setEdgeVisFlags(1, 1, 1);
    }
  }
  return m;
}

// Adds up the signed volumes of the tetrahedra between the origin and each face. The parts outside
// the solid cancel, so the position of the box does not matter, but only if the faces close up and
// are wound outwards.
double volume(const Mesh& m, const std::vector<int>& faces) {
  double v = 0.0;
  for (int f : faces) {
    const Point3& a = m.verts[m.faces[f].v[0]];
    const Point3& b = m.verts[m.faces[f].v[1]];
    const Point3& c = m.verts[m.faces[f].v[2]];
    v += DotProd(a, CrossProd(b, c)) / 6.0;
  }
  return v;
}

// Every directed edge of the faces is matched by its reverse exactly once.
bool closedAndWound(const Mesh& m, const std::vector<int>& faces) {
  // Edges are keyed by vertex index and not by position, so a fragment passes only if its
  // neighbouring faces really share vertices.
  std::map<std::pair<int, int>, int> directed;
  for (int f : faces)
    for (int k = 0; k < 3; ++k) ++directed[{static_cast<int>(m.faces[f].v[k]), static_cast<int>(m.faces[f].v[(k + 1) % 3])}];
  for (const auto& [e, n] : directed) {
    // A count above one means that two faces run along an edge in the same direction, as a flipped
    // neighbour would; a missing reverse means an open border.
    auto it = directed.find({e.second, e.first});
    if (n != 1 || it == directed.end() || it->second != 1) return false;
  }
  return true;
}

// Type 1 gives a point-cloud lattice and type 0 a tetrahedral grid. The count is the number of
// scattered points, so the grid test passes 0.
Api::Handle engine(Mesh& m, int type, int count) {
  Api::Handle h = Api::New(m, 0, true);
  Interval v = FOREVER;
  Api::IQVParams::setParam<int>(h, Id::fragment_type, 0, type, v, 0);
  Api::IQVParams::setParam<int>(h, Id::voronoi_type, 0, 0, v, 0);
  Api::IQVParams::setParam<int>(h, Id::voronoi_irr_num, 0, count, v, 0);
  return h;
}

}  // namespace

// The three checks work together: closed fragments make their volumes meaningful, and a sum equal
// to that of the box (4 * 3 * 0.5 = 6) rules out a net loss or gain between the pieces. The
// tolerance is relative, here 0.0006.
TEST(FractureExports, ExplodeGroupsAreClosedFragmentsThatConserveVolume) {
  Mesh input = box(Point3(-1.0f, -2.0f, 0.0f), Point3(3.0f, 1.0f, 0.5f));
  const double vol = 4.0 * 3.0 * 0.5;
  Api::Handle h = engine(input, 1, 25);
  Interval valid = FOREVER;
  ASSERT_TRUE(Api::Modify(h, 0, valid));
  Mesh out;
  std::vector<BitArray> groups;
  ASSERT_TRUE(Api::Explode(h, 0, false, true, out, groups));
  ASSERT_EQ(groups.size(), 25u);
  double sum = 0.0;
  for (const BitArray& g : groups) {
    // Each group holds one bit per face of the single exploded mesh, so a group picks its fragment
    // out of the shared face list.
    ASSERT_EQ(g.GetSize(), out.getNumFaces());
    std::vector<int> faces;
    for (int f = 0; f < g.GetSize(); ++f)
      if (g[f]) faces.push_back(f);
    EXPECT_TRUE(closedAndWound(out, faces));
    sum += volume(out, faces);
  }
  EXPECT_NEAR(sum, vol, 1e-4 * vol);
}

TEST(FractureExports, ResultsBeforeAnyPassAndWithFragmentingOff) {
  Mesh input = box(Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 1.0f));
  Api::Handle h = engine(input, 1, 10);
  Mesh none;
  // Before the first Modify there is no result to hand out, so these calls report false and do not
  // throw.
  EXPECT_FALSE(Api::GetFinalMesh(h, none));
  EXPECT_FALSE(Api::IQVMesh::RestoreVNormals(h, true));
  EXPECT_FALSE(Api::IQVInput::IsValid(h, 0));

  Interval v = FOREVER;
  // With fragmenting switched off the pass still succeeds and delivers a final mesh, which then
  // has the twelve faces of the input box.
  Api::IQVParams::setParam<int>(h, Id::fragment_go, 0, 0, v, 0);
  Interval valid = FOREVER;
  ASSERT_TRUE(Api::Modify(h, 0, valid));
  Mesh out;
  ASSERT_TRUE(Api::GetFinalMesh(h, out));
  EXPECT_EQ(out.getNumFaces(), 12);
  EXPECT_TRUE(Api::IQVInput::IsValid(h, 0));
  // Dropping the input makes it invalid at a time where it was valid just before, without another
  // pass.
  Api::IQVInput::InvalidateInput(h);
  EXPECT_FALSE(Api::IQVInput::IsValid(h, 0));
}

TEST(FractureExports, EmptyInputThrowsWithItsText) {
  Mesh empty;
  Api::Handle h = Api::New(empty, 0, true);
  // A finite range rather than FOREVER, so that the checks at the end can tell an untouched
  // interval from one that was reset before the throw.
  Interval valid(0, 10);
  try {
    Api::Modify(h, 0, valid);
    // ADD_FAILURE does not return, unlike FAIL, so the interval is checked even when nothing was
    // thrown.
    ADD_FAILURE() << "no exception";
  } catch (const Quarvex::Shatter::InputMeshBoxException& e) {
    EXPECT_STREQ(e.what(), "Sub-object selection: No selected items");
  }
  EXPECT_EQ(valid.Start(), 0);
  EXPECT_EQ(valid.End(), 10);
}

TEST(FractureExports, ThreeFacesAreNotAnInput) {
  Mesh m = box(Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 1.0f));
  // Three faces cannot enclose a volume, as even a tetrahedron has four. A mesh like this is
  // refused with InputMeshException, while an empty one raises InputMeshBoxException.
  m.setNumFaces(3, true);
  Api::Handle h = engine(m, 1, 10);
  Interval valid = FOREVER;
  EXPECT_THROW(Api::Modify(h, 0, valid), Quarvex::Shatter::InputMeshException);
}

namespace {

void setCustomPoints(Api::Handle& h, const std::vector<Point3>& points) {
  Interval v = FOREVER;
  Api::IQVParams::setParam<int>(h, Id::voronoi_type, 0, 1, v, 0);
  // The list gets its length before the points are written, because each setParam below addresses
  // an existing entry through its last argument.
  Api::IQVParams::setCount<Point3>(h, Id::voronoi_custom_points, static_cast<int>(points.size()));
  for (std::size_t i = 0; i < points.size(); ++i)
    Api::IQVParams::setParam<Point3>(h, Id::voronoi_custom_points, 0, points[i], v, static_cast<int>(i));
}

}  // namespace

TEST(LatticeQueries, PointCloudLattice) {
  Mesh input = box(Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 1.0f));
  Api::Handle h = engine(input, 1, 12);
  Interval v = FOREVER;
  // The stretching goes in as 50, 0, 0 and is read back from the lattice as factors: 50 becomes 2,
  // and 0 becomes 1, which means no stretch.
  Api::IQVParams::setParam<Point3>(h, Id::fragment_stretching, 0, Point3(50.0f, 0.0f, 0.0f), v, 0);
  Interval valid = FOREVER;
  ASSERT_TRUE(Api::Modify(h, 0, valid));

  EXPECT_EQ(Api::IQVLattice::GetType(h), 1);
  EXPECT_EQ(Api::IQVLattice::GetStretch(h), Point3(2.0f, 1.0f, 1.0f));
  const Box3 in = Api::IQVLattice::GetInputMeshBox(h);
  EXPECT_EQ(in.pmin, Point3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(in.pmax, Point3(1.0f, 1.0f, 1.0f));

  const int n = Api::IQVLattice::GetNumVoroPoints(h);
  ASSERT_EQ(n, 12);
  std::vector<Point3> all;
  ASSERT_TRUE(Api::IQVLattice::GetVoroPoints(h, all));
  ASSERT_EQ(static_cast<int>(all.size()), n);
  for (int i : {0, n - 1}) EXPECT_EQ(Api::IQVLattice::GetVoroPoint(h, i), all[static_cast<std::size_t>(i)]);
  // An index outside 0 to n - 1 yields the origin and no error, so a caller has to check the index
  // against the count, since a real point may lie there too.
  for (int i : {-1, n, n + 1000}) EXPECT_EQ(Api::IQVLattice::GetVoroPoint(h, i), Point3(0.0f, 0.0f, 0.0f)) << i;

  // A point cloud has no outer grid faces to outline.
  EXPECT_EQ(Api::IQVLattice::GetNumTetraCells(h), 0);
  std::vector<Point3> outline;
  for (int i : {-1, 0, 1}) EXPECT_FALSE(Api::IQVLattice::GetTetracellPoints(h, i, outline)) << i;
  EXPECT_TRUE(outline.empty());

  const int cells = Api::IQVLattice::GetNumVoroCells(h);
  // -1 marks a cell index out of range, tested just below the first cell and just past the last.
  EXPECT_EQ(Api::IQVLattice::GetNumVorocellSides(h, -1), -1);
  EXPECT_EQ(Api::IQVLattice::GetNumVorocellSides(h, cells), -1);
  for (int c = 0; c < cells; ++c) {
    const int sides = Api::IQVLattice::GetNumVorocellSides(h, c);
    // A closed cell with flat sides has at least four of them, and each side at least three
    // corners. Sides run from 0 to sides - 1, so asking for number sides must fail.
    ASSERT_GE(sides, 4) << c;
    std::vector<Point3> polygon;
    ASSERT_TRUE(Api::IQVLattice::GetVorocellPoints(h, c, 0, polygon)) << c;
    EXPECT_GE(polygon.size(), 3u);
    EXPECT_FALSE(Api::IQVLattice::GetVorocellPoints(h, c, sides, polygon));
  }
}

TEST(LatticeQueries, AnEmptyCellHasNoSides) {
  Mesh input = box(Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 1.0f));
  // The count of 4 given here plays no part once the custom list below takes over, which is why
  // the lattice has 3 cells.
  Api::Handle h = engine(input, 1, 4);
  // The last point's cell lies wholly beyond the cube.
  setCustomPoints(h, {Point3(0.25f, 0.5f, 0.5f), Point3(0.75f, 0.5f, 0.5f), Point3(40.0f, 0.5f, 0.5f)});
  Interval valid = FOREVER;
  ASSERT_TRUE(Api::Modify(h, 0, valid));
  // The border between the second and third points lies at x = (0.75 + 40) / 2 = 20.375, far past
  // the cube's end at 1. The third cell still counts, so indexes keep matching the points, but it
  // reports -1 sides like an index out of range.
  ASSERT_EQ(Api::IQVLattice::GetNumVoroCells(h), 3);
  EXPECT_GT(Api::IQVLattice::GetNumVorocellSides(h, 0), 0);
  EXPECT_EQ(Api::IQVLattice::GetNumVorocellSides(h, 2), -1);
  // The marker point shows that a failed query neither clears the caller's vector nor appends to
  // it. Several side numbers are tried because the side count gives no range to loop over.
  std::vector<Point3> untouched{Point3(7.0f, 7.0f, 7.0f)};
  for (int side = 0; side < 8; ++side) EXPECT_FALSE(Api::IQVLattice::GetVorocellPoints(h, 2, side, untouched));
  ASSERT_EQ(untouched.size(), 1u);
  EXPECT_EQ(untouched[0], Point3(7.0f, 7.0f, 7.0f));
}

// Outlines of the grid's outer faces, closed: on the cubic grid four corners
// in one axis plane; on the sheared grid four corners on the y faces and six
// on the others.
TEST(LatticeQueries, TetrahedralOutlines) {
  Mesh input = box(Point3(0.0f, 0.0f, 0.0f), Point3(2.0f, 2.0f, 2.0f));
  for (int subtype : {0, 1}) {
    // A fresh engine for each subtype keeps the lattice of the first round out of the second.
    Api::Handle h = engine(input, 0, 0);
    Interval v = FOREVER;
    Api::IQVParams::setParam<int>(h, Id::tetra_type, 0, subtype, v, 0);
    Api::IQVParams::setParam<int>(h, Id::noise_scale, 0, 0, v, 0);  // a regular grid
    Interval valid = FOREVER;
    ASSERT_TRUE(Api::Modify(h, 0, valid));
    ASSERT_EQ(Api::IQVLattice::GetType(h), 0);
    ASSERT_EQ(Api::IQVLattice::GetSubType(h), subtype);
    const int n = Api::IQVLattice::GetNumTetraCells(h);
    ASSERT_GT(n, 0);
    int fourCorners = 0, sixCorners = 0;
    std::set<int> planes;
    for (int i = 0; i < n; ++i) {
      std::vector<Point3> pts;
      ASSERT_TRUE(Api::IQVLattice::GetTetracellPoints(h, i, pts)) << i;
      // The first corner is repeated at the end to close the outline, so four corners give 5
      // points and six give 7.
      ASSERT_TRUE(pts.size() == 5u || pts.size() == 7u) << pts.size();
      EXPECT_EQ(pts.front(), pts.back());
      // Tuples supply the ordering a set needs. One value fewer than there are points means that
      // the closing point is the only repeat and no corner was listed twice.
      const std::set<std::tuple<float, float, float>> distinct = [&] {
        std::set<std::tuple<float, float, float>> d;
        for (const Point3& p : pts) d.insert({p.x, p.y, p.z});
        return d;
      }();
      EXPECT_EQ(distinct.size(), pts.size() - 1) << i;
      (pts.size() == 5u ? fourCorners : sixCorners)++;
      if (subtype == 0) {
        // Stays -1 if no axis is constant over the outline. That value would then enter the set of
        // planes and make the comparison with {0, 1, 2} fail as well.
        int flatAxis = -1;
        for (int a = 0; a < 3; ++a) {
          bool flat = true;
          for (const Point3& p : pts) flat = flat && std::abs(p[a] - pts[0][a]) < 1e-4f;
          if (flat) flatAxis = a;
        }
        EXPECT_GE(flatAxis, 0) << i;
        planes.insert(flatAxis);
      }
    }
    if (subtype == 0) {
      EXPECT_EQ(sixCorners, 0);
      // Outlines have to turn up on faces across all three axes; a lattice that listed only some
      // of the outer sides would pass the checks on single outlines but not this one.
      EXPECT_EQ(planes, (std::set<int>{0, 1, 2}));
    } else {
      EXPECT_GT(fourCorners, 0);
      EXPECT_GT(sixCorners, 0);
    }
    std::vector<Point3> none;
    EXPECT_FALSE(Api::IQVLattice::GetTetracellPoints(h, n, none));
    EXPECT_FALSE(Api::IQVLattice::GetTetracellPoints(h, -1, none));
  }
}

TEST(LatticeQueries, ElementFromFaceAndStatisticsWithoutClusters) {
  Mesh input = box(Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 1.0f));
  Api::Handle h = engine(input, 1, 10);
  Api::Handle none(nullptr, Api::Delete);
  EXPECT_EQ(Api::IQVFragment::GetElementFromFace(none, 0), -1);
  // A null handle and an engine without a result both answer -1, the same value as for a face
  // index out of range.
  EXPECT_EQ(Api::IQVFragment::GetElementFromFace(h, 0), -1);  // before any pass

  Interval valid = FOREVER;
  ASSERT_TRUE(Api::Modify(h, 0, valid));
  Mesh out;
  ASSERT_TRUE(Api::GetFinalMesh(h, out));
  const int faces = out.getNumFaces();
  EXPECT_EQ(Api::IQVFragment::GetElementFromFace(h, -1), -1);
  EXPECT_EQ(Api::IQVFragment::GetElementFromFace(h, faces), -1);
  std::set<int> elements;
  for (int f = 0; f < faces; ++f) elements.insert(Api::IQVFragment::GetElementFromFace(h, f));
  // The set is compared whole: it shows that each of the ten elements owns at least one face and
  // that no valid face is answered with -1.
  EXPECT_EQ(elements, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

  // The starting values are chosen to show what gets written: cells and fragments must lose their
  // -1, while debris has to keep the 7.
  int cells = -1, fragments = -1, debris = 7;
  Api::GetStatistics(h, 0, cells, fragments, debris);
  EXPECT_EQ(cells, 10);
  EXPECT_EQ(fragments, 10);
  EXPECT_EQ(debris, 7);  // no method that makes debris ran
  std::vector<Point3> seeds;
  EXPECT_FALSE(Api::IQVCluster::GetPCloud(h, seeds));
}

// Debris counts and clustering points of a point-cloud clustering with debris
// layers, with and without crumbs.
TEST(LatticeQueries, StatisticsCountTheCrumbsAloneAndPointsOfTheLastPass) {
  Mesh input = box(Point3(0.0f, 0.0f, 0.0f), Point3(30.0f, 30.0f, 30.0f));
  Api::Handle h = engine(input, 1, 120);
  Api::IQVCluster::InitClusterParams(h, true);
  Interval v = FOREVER;
  Matrix3 gizmo;
  // The gizmo is centred on the box, which runs from 0 to 30, and its scale of 60 is twice the
  // box's side.
  gizmo.SetScale(Point3(60.0f, 60.0f, 60.0f));
  gizmo.SetTrans(Point3(15.0f, 15.0f, 15.0f));
  Matrix3 input_tm;
  // The input matrix is read from the engine and multiplied in, so the gizmo is set relative to
  // the same transform the engine uses for its input.
  Api::IQVParams::getParam<Matrix3>(h, Id::input_tm, 0, input_tm, v, 0);
  Api::IQVParams::setParam<Matrix3>(h, Id::clusters_gizmo_tm, 0, gizmo * input_tm, v, 0);
  Api::IQVParams::setParam<int>(h, Id::clusters_by_pcloud_count, 0, 5, v, 0);
  Api::IQVParams::setParam<int>(h, Id::clusters_single_layers_count, 0, 1, v, 0);
  // With a crumb size of 0 nothing is grouped, so this first pass counts the debris elements one
  // by one and gives the figure the second is measured against.
  Api::IQVParams::setParam<int>(h, Id::clusters_crumb_max, 0, 0, v, 0);
  Interval valid = FOREVER;
  ASSERT_TRUE(Api::Modify(h, 0, valid));
  int cells = 0, fragments = 0, layerDebris = -1;
  Api::GetStatistics(h, 0, cells, fragments, layerDebris);
  EXPECT_GT(layerDebris, 0);
  std::vector<Point3> seeds;
  ASSERT_TRUE(Api::IQVCluster::GetPCloud(h, seeds));
  EXPECT_EQ(seeds.size(), 5u);

  Api::IQVParams::setParam<int>(h, Id::clusters_crumb_max, 0, 3, v, 0);
  // Marks the clustering as stale so that the next Modify does it again with the new crumb size;
  // the comparison below needs a fresh count.
  Api::IQVCluster::InvalidateClAll(h);
  ASSERT_TRUE(Api::Modify(h, 0, valid));
  int crumbs = -1;
  Api::GetStatistics(h, 0, cells, fragments, crumbs);
  EXPECT_GT(crumbs, 0);
  // Grouping lowers the number because a crumb counts once however many elements it holds: nine
  // elements in crumbs of three would count as 3.
  EXPECT_LT(crumbs, layerDebris);  // crumbs of up to three debris elements each

  // With no points asked for, the last pass has no cloud. The query has to fail and not return the
  // five points of the earlier passes, and the vector keeps the size it had.
  Api::IQVParams::setParam<int>(h, Id::clusters_by_pcloud_count, 0, 0, v, 0);
  Api::IQVCluster::InvalidateClAll(h);
  ASSERT_TRUE(Api::Modify(h, 0, valid));
  EXPECT_FALSE(Api::IQVCluster::GetPCloud(h, seeds));
  EXPECT_EQ(seeds.size(), 5u);  // untouched
}
