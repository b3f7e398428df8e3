// Glue at the default weld distance: one closed piece, nothing lost away
// from the seams, and the volume kept where the distance is small for the mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "IQVShatter.h"
#include "QVParamIds.h"
#include "engine/qvshatter.h"
#include "host/mesh.h"
#include "mesh/shatter_face_data.h"
#include "support/element_pieces.h"
#include "support/engine_state_access.h"
#include "support/host_fixtures.h"
#include "support/mesh_checker.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;
namespace Api = Quarvex::IQVShatter;
namespace Id = Quarvex::IQVShatter::ParamId;

namespace {

using Corners = std::tuple<float, float, float, float, float, float, float, float, float>;

// A face by its corner positions, starting at the smallest corner so that
// the same face reads the same whatever its first corner.
Corners cornersOf(const QVMesh& m, const QVFace& f) {
  Point3 p[3];
  for (int k = 0; k < 3; ++k) p[k] = m.verts[static_cast<std::size_t>(f.v[k])].pos;
  int s = 0;
  const auto less = [](const Point3& a, const Point3& b) { return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z); };
  for (int k = 1; k < 3; ++k)
    if (less(p[k], p[s])) s = k;
  const Point3& a = p[s];
  const Point3& b = p[(s + 1) % 3];
  const Point3& c = p[(s + 2) % 3];
  return {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
}

// The area of the faces of glued whose corners all lie in face f of frag.
double coveredArea(const QVMesh& glued, const QVMesh& frag, const QVFace& f) {
  const Point3 a = frag.verts[static_cast<std::size_t>(f.v[0])].pos, b = frag.verts[static_cast<std::size_t>(f.v[1])].pos,
               c = frag.verts[static_cast<std::size_t>(f.v[2])].pos;
  const Point3 n = CrossProd(b - a, c - a);
  const float size = std::max({(b - a).Length(), (c - b).Length(), (a - c).Length()});
  const auto inside = [&](const Point3& p) {
    if (std::fabs((p - a) % n) > 1e-5f * size * n.Length()) return false;
    const float tol = -1e-5f * (n % n);
    return (CrossProd(b - a, p - a) % n) >= tol && (CrossProd(c - b, p - b) % n) >= tol &&
           (CrossProd(a - c, p - c) % n) >= tol;
  };
  double area = 0.0;
  for (const QVFace& g : glued.faces) {
    bool in = true;
    for (int k = 0; k < 3 && in; ++k) in = inside(glued.verts[static_cast<std::size_t>(g.v[k])].pos);
    if (in) area += glued.getFaceArea(g);
  }
  return area;
}

// An engine that has cut mesh into random Voronoi cells, at the default weld
// distance; the caller explodes it.
Api::Handle voronoiPass(Mesh& mesh, int cells, int seed) {
  Api::Handle h = Api::New(mesh, 0, true);
  Interval v = FOREVER;
  Api::IQVParams::setParam<int>(h, Id::fragment_type, 0, 1, v, 0);
  Api::IQVParams::setParam<int>(h, Id::voronoi_type, 0, 0, v, 0);
  Api::IQVParams::setParam<int>(h, Id::voronoi_irr_num, 0, cells, v, 0);
  Api::IQVParams::setParam<int>(h, Id::fragment_seed, 0, seed, v, 0);
  Interval valid = FOREVER;
  EXPECT_TRUE(Api::Modify(h, 0, valid));
  return h;
}

class GlueAtDefaultWeld : public ::testing::TestWithParam<std::tuple<float, int, int>> {};

}  // namespace

TEST_P(GlueAtDefaultWeld, OneClosedPieceLosingNothingAwayFromTheSeams) {
  const auto [size, type, seed] = GetParam();
  Mesh cube = qvtest::MakeHostBox(Point3(0.0f, 0.0f, 0.0f), Point3(size, size, size));
  const double volume = qvtest::HostSignedVolume(cube);
  Api::Handle h = Api::New(cube, 0, true);
  Interval v = FOREVER;
  Api::IQVParams::setParam<int>(h, Id::fragment_type, 0, type, v, 0);
  Api::IQVParams::setParam<int>(h, Id::voronoi_type, 0, 0, v, 0);
  Api::IQVParams::setParam<int>(h, Id::voronoi_irr_num, 0, 12, v, 0);
  Api::IQVParams::setParam<int>(h, Id::fragment_seed, 0, seed, v, 0);
  Interval valid = FOREVER;
  ASSERT_TRUE(Api::Modify(h, 0, valid));
  ASSERT_TRUE(h->explode(0, true, false));
  ASSERT_EQ(h->explodeState().elementGroups.size(), 1u);
  const QVMesh& frag = h->fragmentState().fragmentMesh;
  const QVMesh& glued = h->explodeState().explodedMesh();
  const std::string at =
      "size " + std::to_string(size) + " type " + std::to_string(type) + " seed " + std::to_string(seed);

  const std::vector<std::string> problems = qvtest::checkMesh(glued);
  EXPECT_TRUE(problems.empty()) << at << ": " << problems.size() << " problems, first: " << problems.front();

  // A face of the surface whose corners all stay where they were has no
  // corner the weld merged away: it stays, or (along a seam, where the
  // stitch splits it at a point of the other border) faces of its own plane
  // inside it cover all of its area.
  std::set<std::tuple<float, float, float>> onCut, after;
  for (const QVFace& f : frag.faces)
    if (faceSide(f) >= 0)
      for (int k = 0; k < 3; ++k) {
        const Point3& p = frag.verts[static_cast<std::size_t>(f.v[k])].pos;
        onCut.emplace(p.x, p.y, p.z);
      }
  for (const QVVertex& p : glued.verts) after.emplace(p.pos.x, p.pos.y, p.pos.z);
  std::set<Corners> kept;
  for (const QVFace& f : glued.faces) kept.insert(cornersOf(glued, f));
  Interval s = FOREVER;
  const float g = h->getParamValue<float>(Id::abs_err, 0, s, 0);
  int unmoved = 0, lost = 0;
  for (const QVFace& f : frag.faces) {
    const float area = frag.getFaceArea(f);
    if (faceSide(f) >= 0 || area <= g * g) continue;
    bool stays = true;
    int onSeam = 0;
    for (int k = 0; k < 3; ++k) {
      const Point3& p = frag.verts[static_cast<std::size_t>(f.v[k])].pos;
      stays = stays && after.count({p.x, p.y, p.z});
      onSeam += onCut.count({p.x, p.y, p.z}) ? 1 : 0;
    }
    if (!stays) continue;
    ++unmoved;
    if (kept.count(cornersOf(frag, f))) continue;
    lost += onSeam >= 2 && std::fabs(coveredArea(glued, frag, f) - area) <= 1e-4 * area ? 0 : 1;
  }
  // (On the unit cube's dense tetrahedral seams the weld reaches every face.)
  if (size > 1.0f || type == 1) {
    EXPECT_GT(unmoved, 0) << at;
  }
  EXPECT_EQ(lost, 0) << at << ": of " << unmoved;
  // At size 100 the weld distance is small for the mesh: the volume stays.
  if (size > 1.0f) {
    EXPECT_NEAR(qvtest::signedVolume(glued), volume, 1e-3 * volume) << at;
  }
}

INSTANTIATE_TEST_SUITE_P(CubesAndLattices, GlueAtDefaultWeld,
                         ::testing::Combine(::testing::Values(1.0f, 100.0f), ::testing::Values(0, 1),
                                            ::testing::Values(1, 3, 4)));

// Welding within the default distance on the unit cube merges distinct
// surface points near its edges; the edges and corners must stay in place,
// so the glued piece keeps the cube's volume to rounding.
class GlueUnitVoronoiCube : public ::testing::TestWithParam<int> {};

TEST_P(GlueUnitVoronoiCube, KeepsTheVolumeWhereTheWeldReachesTheCubesEdges) {
  Mesh cube = qvtest::MakeHostBox(Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 1.0f));
  Api::Handle h = voronoiPass(cube, 12, GetParam());
  ASSERT_TRUE(h->explode(0, true, false));
  const QVMesh& glued = h->explodeState().explodedMesh();
  const std::vector<std::string> problems = qvtest::checkMesh(glued);
  EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
  EXPECT_NEAR(qvtest::signedVolume(glued), 1.0, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Seeds, GlueUnitVoronoiCube, ::testing::Values(1, 3, 4, 5));

// Two fragments that meet only across a strip narrower than the weld
// distance: a box cut by four custom points set nearly on a circle about a
// line through the box, the two opposite cells glued. The strip's sides are
// distinct points of the surface; welding them together would pinch the
// piece into two sheets meeting along one edge.
namespace {

struct NeckCase {
  const char* name;
  float neck;  // width of the face the two glued cells share
};

class GlueAcrossANarrowNeck : public ::testing::TestWithParam<NeckCase> {};

}  // namespace

TEST_P(GlueAcrossANarrowNeck, StaysOneClosedPieceWithItsVolume) {
  const NeckCase& c = GetParam();
  Mesh box = qvtest::MakeHostBox(Point3(0.0f, 0.0f, 0.0f), Point3(4.0f, 2.0f, 4.0f));
  Api::Handle h = Api::New(box, 0, true);
  Interval v = FOREVER;
  Api::IQVParams::setParam<int>(h, Id::fragment_type, 0, 1, v, 0);
  Api::IQVParams::setParam<int>(h, Id::voronoi_type, 0, 1, v, 0);
  // Cells at (2 -+ a, z = 2) share the face x = 2 for |z - 2| < (b * b - a * a) / (2 * b).
  const float b = 1.0f, a = std::sqrt(b * b - c.neck * b);
  const std::vector<Point3> points{Point3(2.0f - a, 1.0f, 2.0f), Point3(2.0f + a, 1.0f, 2.0f),
                                   Point3(2.0f, 1.0f, 2.0f + b), Point3(2.0f, 1.0f, 2.0f - b)};
  Api::IQVParams::setCount<Point3>(h, Id::voronoi_custom_points, static_cast<int>(points.size()));
  for (std::size_t i = 0; i < points.size(); ++i)
    Api::IQVParams::setParam<Point3>(h, Id::voronoi_custom_points, 0, points[i], v, static_cast<int>(i));
  Interval valid = FOREVER;
  ASSERT_TRUE(Api::Modify(h, 0, valid));

  Lattice& lattice = EngineStateAccess::fragment(*h).lattice;
  ASSERT_EQ(lattice.getNumElements(), 4);
  ClusterSet* set = EngineStateAccess::cluster(*h).rootClusters.find(1 | 4, true);
  Cluster* pair = set->addCluster(nullptr);
  pair->addElement(lattice.getElement(0));
  pair->addElement(lattice.getElement(1));
  const QVMesh& frag = h->fragmentState().fragmentMesh;
  const auto inPair = [](int e) { return e == 0 || e == 1; };
  const double volume = qvtest::signedVolume(qvtest::elementPiece(frag, inPair));
  QVMesh m = frag;
  h->glueClusters(m, 0, {}, {pair});

  const QVMesh glued = qvtest::elementPiece(m, inPair);
  const std::vector<std::string> problems = qvtest::checkMesh(glued);
  EXPECT_TRUE(problems.empty()) << c.name << ": " << problems.size() << " problems, first: " << problems.front();
  EXPECT_NEAR(qvtest::signedVolume(glued), volume, 1e-4 * volume) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Widths, GlueAcrossANarrowNeck,
                         ::testing::Values(NeckCase{"FarNarrowerThanTheWeld", 0.03f},
                                           NeckCase{"JustNarrowerThanTheWeld", 0.08f},
                                           NeckCase{"WiderThanTheWeld", 0.3f}),
                         [](const auto& info) { return std::string(info.param.name); });

// A weld distance longer than the mesh's own edges (the 20k-face sphere's
// are about 0.04 long, the default distance is 0.1): the weld joins the
// copies of each seam point and nothing more, so the surface keeps its
// shape, its area and its volume, without a face folded back.
class GlueBeyondTheEdgeLengths : public ::testing::TestWithParam<int> {};

TEST_P(GlueBeyondTheEdgeLengths, KeepsTheSphereUnfolded) {
  Mesh sphere = qvtest::MakeHostSphere(80, 128);
  const double volume = qvtest::HostSignedVolume(sphere), area = qvtest::HostSurfaceArea(sphere);
  Api::Handle h = voronoiPass(sphere, GetParam(), 1);
  ASSERT_TRUE(h->explode(0, true, false));
  const QVMesh& glued = h->explodeState().explodedMesh();
  const std::vector<std::string> problems = qvtest::checkMesh(glued);
  EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
  EXPECT_EQ(qvtest::countFoldedEdges(glued), 0);
  EXPECT_NEAR(qvtest::signedVolume(glued), volume, 1e-5 * volume);
  EXPECT_NEAR(qvtest::surfaceArea(glued), area, 1e-5 * area);
}

INSTANTIATE_TEST_SUITE_P(Cells, GlueBeyondTheEdgeLengths, ::testing::Values(12, 100));
