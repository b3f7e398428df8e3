// Fracture robustness as a user meets it: real meshes of several sizes cut
// by Voronoi and tetrahedral lattices over many counts and seeds. Every piece
// must be closed, none of negative volume, and the pieces' volumes must add up
// to the object's within 1e-6 of it.
//
// The cases named in the fault reports run first; then a fixed draw of random
// cases. QV_FRACTURE_SOAK=N draws N more cases from another seed for a longer
// run (QV_FRACTURE_SOAK_SEED picks that seed).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "IQVShatter.h"
#include "engine/parallel_slice.h"
#include "engine/qvshatter.h"
#include "mesh/shatter_face_data.h"
#include "support/mesh_checker.h"
#include "support/soak.h"
#include "support/qvmesh_fixtures.h"
#include "host/mesh.h"
#include "support/fragment_check.h"
#include "support/host_fixtures.h"

namespace Api = Quarvex::IQVShatter;
namespace Id = Quarvex::IQVShatter::ParamId;

namespace {

constexpr double kVolumeTolerance = 1e-6;

struct Shape {
  const char* name;
  std::function<Mesh()> make;
};

const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all = {
      {"cube", [] { return qvtest::MakeHostUnitCube(); }},
      {"L-shape", [] { return qvtest::MakeHostLShape(); }},
      {"sphere 224", [] { return qvtest::MakeHostSphere(8, 16); }},
      {"sphere 4k", [] { return qvtest::MakeHostSphere(32, 64); }},
      {"sphere 20k", [] { return qvtest::MakeHostSphere(80, 128); }},
      {"torus 576", [] { return qvtest::MakeHostTorus(24, 12, 1.0f, 0.35f); }},
      {"torus 10k", [] { return qvtest::MakeHostTorus(100, 50, 1.0f, 0.35f); }},
  };
  return all;
}

const Mesh& shapeMesh(const std::string& name) {
  static std::vector<std::pair<std::string, Mesh>> cache;
  for (const auto& [n, m] : cache)
    if (n == name) return m;
  if (name == "sphere 19740") return cache.emplace_back(name, qvtest::MakeHostSphere(95, 105)).second;
  if (name == "sphere 100k") return cache.emplace_back(name, qvtest::MakeHostSphere(160, 320)).second;
  if (name == "torus 100k") return cache.emplace_back(name, qvtest::MakeHostTorus(250, 200, 1.0f, 0.35f)).second;
  for (const Shape& s : shapes())
    if (name == s.name) return cache.emplace_back(name, s.make()).second;
  throw std::invalid_argument("no shape " + name);
}

struct Case {
  std::string shape;
  bool voronoi = true;
  int count = 10;  // Voronoi points, or cubes per axis
  int seed = 1;
};

std::string describe(const Case& c) {
  return c.shape + (c.voronoi ? ", Voronoi " : ", tetrahedra ") + std::to_string(c.count) + ", seed " +
         std::to_string(c.seed);
}

// "" when the case's pieces pass; what went wrong otherwise.
std::string fractureFault(const Case& c) {
  Mesh mesh = shapeMesh(c.shape);
  const double volume = qvtest::HostSignedVolume(mesh);
  Api::Handle h = Api::New(mesh, 0, true);
  Interval v = FOREVER;
  Api::IQVParams::setParam<int>(h, Id::fragment_type, 0, c.voronoi ? 1 : 0, v, 0);
  Api::IQVParams::setParam<int>(h, Id::fragment_seed, 0, c.seed, v, 0);
  if (c.voronoi) {
    Api::IQVParams::setParam<int>(h, Id::voronoi_type, 0, 0, v, 0);
    Api::IQVParams::setParam<int>(h, Id::voronoi_irr_num, 0, c.count, v, 0);
  } else {
    Api::IQVParams::setParam<int>(h, Id::tetra_type, 0, 0, v, 0);
    const float n = static_cast<float>(c.count);
    Api::IQVParams::setParam<Point3>(h, Id::num_cubes, 0, Point3(n, n, n), v, 0);
  }
  Interval valid = FOREVER;
  try {
    if (!Api::Modify(h, 0, valid)) return "the pass returned false";
  } catch (const std::exception& e) {
    return std::string("the pass threw: ") + e.what();
  }
  const qvtest::FragmentReport r = qvtest::checkFragments(h->fragmentState().fragmentMesh);
  if (r.pieces == 0) return "no pieces";
  return qvtest::fragmentFault(r, volume, kVolumeTolerance);
}

std::vector<Case> randomCases(std::uint32_t seed, int n) {
  std::mt19937 gen(seed);
  std::vector<Case> out;
  for (int i = 0; i < n; ++i) {
    Case c;
    c.shape = shapes()[gen() % shapes().size()].name;
    c.voronoi = gen() % 3 != 0;
    c.seed = static_cast<int>(gen() % 1000);
    // Counts spread evenly over their logarithm: few pieces and many.
    const double u = std::uniform_real_distribution<double>(0.0, 1.0)(gen);
    c.count = c.voronoi ? static_cast<int>(std::exp(u * std::log(400.0))) + 1 : static_cast<int>(u * 5.0) + 1;
    out.push_back(c);
  }
  return out;
}

}  // namespace

// The first case the random draw found open (an L-shape cut by 4 cubes per
// axis, seed 966): a face of the object lay in a tetrahedron's side within the
// on-plane distance, and the side's cap covered it the other way round. The
// piece: the unit cube with such a pair over three of its corners.
TEST(FractureRobustness, CapOverAFaceInTheCuttingPlaneLeavesAClosedPiece) {
  using namespace Quarvex;
  using namespace Quarvex::Shatter;
  QVMesh piece = qvtest::makeUnitCube();
  for (int f = 0; f < piece.getNumFaces(); ++f) setShatterData(piece.faces[static_cast<std::size_t>(f)], QVShatterFaceData(0, -1, f));
  const QVTriple corners = piece.faces[0].v;
  QVFace surface(corners);
  setShatterData(surface, QVShatterFaceData(0, -1, 0));
  QVFace cap(QVTriple{corners[0], corners[2], corners[1]});
  cap.flags |= kFaceInner | kFaceSelected;
  setShatterData(cap, QVShatterFaceData(0, 3));
  piece.faces.push_back(std::move(surface));
  piece.faces.push_back(std::move(cap));
  const QVMesh source = qvtest::makeUnitCube();
  ASSERT_EQ(finishPiece(piece, source, 0, 0, false, 1e-3f, 1e-3f), PieceOutcome::Surface);
  EXPECT_EQ(piece.getNumFaces(), 12);
  EXPECT_EQ(qvtest::checkMesh(piece), std::vector<std::string>{});
  EXPECT_NEAR(qvtest::signedVolume(piece), 1.0, 1e-9);
}

// Where several cuts meet within rounding of a vertex of the object, a piece
// can hold a second vertex at that very position, joined to the first by
// faces of no area: closed by index, but pinched to whoever reads the
// positions (as an OBJ file holds them). The piece: the unit cube with one
// face fanned out over such a twin of its first corner.
TEST(FractureRobustness, TwinVertexAtOnePositionIsMergedAndThePieceStaysClosed) {
  using namespace Quarvex;
  using namespace Quarvex::Shatter;
  QVMesh piece = qvtest::makeUnitCube();
  const QVTriple c = piece.faces[0].v;
  const int twin = piece.getNumVerts();
  piece.verts.push_back(piece.verts[static_cast<std::size_t>(c[0])]);
  piece.faces[0] = QVFace(QVTriple{c[0], c[1], twin});
  piece.faces.emplace_back(QVTriple{twin, c[1], c[2]});
  piece.faces.emplace_back(QVTriple{c[0], twin, c[2]});
  for (int f = 0; f < piece.getNumFaces(); ++f)
    setShatterData(piece.faces[static_cast<std::size_t>(f)], QVShatterFaceData(0, -1, f));
  // Closed by index; only its two faces over the twin have no area.
  ASSERT_EQ(qvtest::checkMesh(piece).size(), 2u);
  const QVMesh source = qvtest::makeUnitCube();
  ASSERT_EQ(finishPiece(piece, source, 0, 0, false, 1e-3f, 1e-3f), PieceOutcome::Surface);
  EXPECT_EQ(piece.getNumVerts(), 8);
  EXPECT_EQ(piece.getNumFaces(), 12);
  EXPECT_EQ(qvtest::checkMesh(piece), std::vector<std::string>{});
  EXPECT_NEAR(qvtest::signedVolume(piece), 1.0, 1e-9);
}

// The fault reports' cases (the 1M-triangle sphere runs in the benchmark) and
// those the longer runs found.
TEST(FractureRobustness, ReportedCasesCloseEveryPieceAndKeepTheVolume) {
  const Case cases[] = {
      {"cube", true, 100, 7},           {"sphere 20k", true, 1000, 3}, {"sphere 20k", true, 500, 3},
      {"sphere 20k", true, 20000, 2},
      {"cube", false, 2, 1},            {"cube", false, 4, 1},         {"cube", false, 6, 1},
      {"sphere 19740", false, 2, 1},    {"torus 100k", true, 1000, 1}, {"sphere 100k", true, 1000, 1},
      // Found by the longer run: a border point close to a second side.
      {"sphere 4k", false, 1, 297},
  };
  for (const Case& c : cases) EXPECT_EQ(fractureFault(c), "") << describe(c);
}

TEST(FractureRobustness, RandomShapesCountsAndSeeds) {
  qvtest::ExpectSoakPasses(20261226u, 60, "QV_FRACTURE_SOAK", "QV_FRACTURE_SOAK_SEED", randomCases, fractureFault,
                           [](const Case& c) { return describe(c); });
}
