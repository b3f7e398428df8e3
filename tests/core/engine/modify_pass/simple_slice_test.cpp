// The simple slice (engine modes 1 and 2): the input cut into one mesh per
// Voronoi cell or along brick planes, each piece closed, mapped and normalled.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "QVExceptions.h"
#include "QVParamIds.h"
#include "engine/qvshatter.h"
#include "engine/simple_slice.h"
#include "host/mesh.h"
#include "support/host_fixtures.h"
#include "support/mesh_checker.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;
namespace Id = Quarvex::IQVShatter::ParamId;

namespace {

// An engine of the given mode prepared on host, with the lattice gizmo at
// the identity so that lattice points are given in the mesh's own space.
std::unique_ptr<QVShatter> sliceEngine(Mesh& host, int mode) {
  // The defaults are set before the mesh and the settings below, so that the lattice type and the
  // gizmo override them and not the other way round.
  auto e = std::make_unique<QVShatter>(host, mode);
  e->setDefaultParams(true, false, false);
  QVMesh m(host, 2022);
  e->setMesh(m, true);
  // Mode 1 takes its cells from Voronoi points (type 1), mode 2 its planes from bricks (type 2).
  e->setParam<int>(Id::fragment_type, mode == 1 ? 1 : 2, FOREVER, 0);
  e->setParam<Matrix3>(Id::lattice_gizmo_tm, QVMatrix4(true), FOREVER, 0);
  return e;
}

// Registering the id again replaces the old list together with its length, so a second call with
// fewer points leaves none of the earlier ones behind. The count must be in place before the loop,
// because an index beyond it is out of range.
void setPoints(QVShatter& e, int id, const std::vector<Point3>& pts) {
  e.registerParam<Point3>(id, Point3(0.0f, 0.0f, 0.0f), FOREVER, static_cast<int>(pts.size()));
  for (std::size_t i = 0; i < pts.size(); ++i) e.setParam<Point3>(id, pts[i], FOREVER, static_cast<int>(i));
}

// Type 1 makes the lattice read the custom list. The invalidation comes last, so that the next
// pass rebuilds the cells even when the engine has already been through one.
void useCustomPoints(QVShatter& e, const std::vector<Point3>& pts) {
  e.setParam<int>(Id::voronoi_type, 1, FOREVER, 0);
  setPoints(e, Id::voronoi_custom_points, pts);
  e.invalidateVerts(true);
}

// Brick centres are in lattice space: for these engines the mesh's space
// moved so that the input box's centre is the origin.
void useBricks(QVShatter& e, const std::vector<Point3>& centres, const std::vector<Point3>& sizes) {
  // The two lists are registered separately with their own lengths, which lets a test hand over
  // lists that do not match.
  setPoints(e, Id::brick_centres, centres);
  setPoints(e, Id::brick_sizes, sizes);
  e.invalidateVerts(true);
}

// Runs one pass at time 0 with a fresh interval. Exceptions pass straight through to the caller,
// which the singular transform test relies on.
bool pass(QVShatter& e) {
  Interval valid = FOREVER;
  return e.modify(0, valid);
}

// Every piece closed and consistently wound; returns their total volume.
double closedVolume(const std::vector<QVMesh>& pieces, const std::string& at) {
  double total = 0.0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::vector<std::string> problems = qvtest::checkMesh(pieces[i]);
    // The message is built only when the check fails, so front() is reached only with at least one
    // problem in the list.
    EXPECT_TRUE(problems.empty()) << at << " piece " << i << ": " << problems.front();
    // The volume is signed, so a piece wound inside out lowers the sum instead of hiding in it.
    total += qvtest::signedVolume(pieces[i]);
  }
  return total;
}

}  // namespace

TEST(SimpleSlice, VoronoiCellsGiveOneClosedMeshPerPieceInside) {
  Mesh cube = qvtest::MakeHostUnitCube();
  auto e = sliceEngine(cube, 1);
  // The third cell lies wholly outside the cube.
  useCustomPoints(*e, {Point3(0.25f, 0.5f, 0.5f), Point3(0.75f, 0.5f, 0.5f), Point3(5.0f, 0.5f, 0.5f)});
  ASSERT_TRUE(pass(*e));
  // The border between the second and third cells lies at x = (0.75 + 5) / 2 = 2.875, beyond the
  // cube's end at 1. The third cell cuts out nothing and must leave no empty mesh in the list.
  ASSERT_EQ(e->fragmentState().elementMeshes.size(), 2u);
  EXPECT_NEAR(closedVolume(e->fragmentState().elementMeshes, "cube"), 1.0, 1e-4);
  for (const QVMesh& m : e->fragmentState().elementMeshes) {
    EXPECT_NEAR(qvtest::signedVolume(m), 0.5, 1e-4);
    // No face of the simple slice names an element or an input face by its data.
    for (const QVFace& f : m.faces) EXPECT_FALSE(f.data && !f.data->empty());
  }
}

// One cell can hold several unconnected parts. Here two cells each catch a piece of both cubes:
// unsplit they stay two meshes of two parts, split they become four meshes, and the total volume
// of 2 is the same either way.
TEST(SimpleSlice, SplitPartsPutsEveryPartOfACellAtTheEnd) {
  Mesh cubes = qvtest::MakeHostTwoCubes();
  for (int split : {0, 1}) {
    auto e = sliceEngine(cubes, 1);
    e->setParam<int>(Id::simple_slice_split_parts, split, FOREVER, 0);
    // The plane y = 0.5 halves both cubes: each cell holds two parts.
    useCustomPoints(*e, {Point3(2.0f, 0.25f, 0.5f), Point3(2.0f, 0.75f, 0.5f)});
    ASSERT_TRUE(pass(*e));
    ASSERT_EQ(e->fragmentState().elementMeshes.size(), split ? 4u : 2u);
    EXPECT_NEAR(closedVolume(e->fragmentState().elementMeshes, "split " + std::to_string(split)), 2.0, 1e-4);
    if (!split) continue;
    // Parts in cell order: the lower halves first, then the upper ones.
    for (std::size_t i = 0; i < 4; ++i) {
      // Works on a copy, because building the box changes the mesh and the engine's state is only
      // readable here.
      QVMesh m = e->fragmentState().elementMeshes[i];
      m.buildBBox(true);
      EXPECT_NEAR(m.box.min().y, i < 2 ? 0.0f : 0.5f, 1e-5f) << i;
      // Within a cell the part of the cube at x = 0 comes before that of the cube at x = 3, so
      // index 1 is the lower half of the second cube and index 2 the upper half of the first.
      EXPECT_NEAR(m.box.min().x, i % 2 ? 3.0f : 0.0f, 1e-5f) << i;
    }
  }
}

// A closed solid needs at least four triangles, as in a tetrahedron, so anything with three or
// fewer cannot be a piece. From 4, 3, 0, 5 and 1 faces the filter keeps 4 and 5, in place and in
// their old order.
TEST(SimpleSlice, MeshesOfThreeFacesOrFewerAreDropped) {
  const auto meshOf = [](int faces) {
    QVMesh m(kMeshFaces);
    for (int i = 0; i < 3; ++i) m.verts.emplace_back(Point3(static_cast<float>(i), static_cast<float>(i * i), 0.0f));
    // All faces repeat one triangle, since only their number matters to the filter.
    for (int i = 0; i < faces; ++i) m.faces.emplace_back(0, 1, 2, -1);
    return m;
  };
  std::vector<QVMesh> out;
  for (int n : {4, 3, 0, 5, 1}) out.push_back(meshOf(n));
  ParallelSimpleSlice::removeSmall(out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].getNumFaces(), 4);
  EXPECT_EQ(out[1].getNumFaces(), 5);
}

// The first cut runs across x at 0.5. The second runs across y at 0.35 and 0.65, halfway between
// its points, so a piece left over from the first cut would show up as one that spans only half of
// x.
TEST(SimpleSlice, ASecondSliceHoldsNothingOfTheFirst) {
  Mesh cube = qvtest::MakeHostUnitCube();
  auto e = sliceEngine(cube, 1);
  useCustomPoints(*e, {Point3(0.25f, 0.5f, 0.5f), Point3(0.75f, 0.5f, 0.5f)});
  ASSERT_TRUE(pass(*e));
  ASSERT_EQ(e->fragmentState().elementMeshes.size(), 2u);
  useCustomPoints(*e, {Point3(0.5f, 0.2f, 0.5f), Point3(0.5f, 0.5f, 0.5f), Point3(0.5f, 0.8f, 0.5f)});
  ASSERT_TRUE(pass(*e));
  ASSERT_EQ(e->fragmentState().elementMeshes.size(), 3u);
  for (QVMesh m : e->fragmentState().elementMeshes) {
    m.buildBBox(true);
    // Every piece spans the whole cube along x: none is a half of the first cut.
    EXPECT_NEAR(m.box.min().x, 0.0f, 1e-5f);
    EXPECT_NEAR(m.box.max().x, 1.0f, 1e-5f);
  }
  EXPECT_NEAR(closedVolume(e->fragmentState().elementMeshes, "second"), 1.0, 1e-4);
}

TEST(SimpleSlice, PiecesAreClosedAndKeepTheVolumeWithAndWithoutStretch) {
  for (float stretch : {0.0f, 50.0f}) {
    Mesh sphere = qvtest::MakeHostSphere(12, 16, 1.0f);
    // The reference volume is measured on the faceted sphere itself, as a mesh of 12 by 16
    // divisions encloses less than the ideal ball.
    const double vol = qvtest::HostSignedVolume(sphere);
    auto e = sliceEngine(sphere, 1);
    e->setParam<int>(Id::voronoi_type, 0, FOREVER, 0);
    e->setParam<int>(Id::voronoi_irr_num, 20, FOREVER, 0);
    // Each component is a percentage for one axis. The y axis is squeezed in both rounds, while z
    // changes between 0 and 50.
    e->setParam<Point3>(Id::fragment_stretching, Point3(0.0f, 30.0f, stretch), FOREVER, 0);
    ASSERT_TRUE(pass(*e));
    const std::string at = "stretch " + std::to_string(stretch);
    // A loose lower bound and not 20, because a cell that misses the sphere gives no piece.
    EXPECT_GT(e->fragmentState().elementMeshes.size(), 5u) << at;
    EXPECT_NEAR(closedVolume(e->fragmentState().elementMeshes, at), vol, 1e-4 * vol) << at;
    // The squeezed copy was indexed for its own positions.
    EXPECT_TRUE(e->fragmentState().squeezedMesh.flags & kMeshTriIndex) << at;
    // A stretching of 30 percent scales y by 1 - 0.30 = 0.7 in the copy that is cut. The volume
    // check above shows that the pieces themselves come back at full size.
    EXPECT_NEAR(e->fragmentState().squeezedMesh.box.max().y, 0.7f * e->inputState().inputMesh.box.max().y, 1e-4f) << at;
  }
}

TEST(SimpleSlice, ModifyPassMapsAndNormalsEveryPiece) {
  Mesh mapped = qvtest::MakeHostMappedCube();
  auto e = sliceEngine(mapped, 1);
  // Checked on the input first, so that a piece without maps below can only have lost them during
  // the pass.
  ASSERT_TRUE(e->inputState().inputMesh.flags & kMeshUVWMaps);
  ASSERT_TRUE(e->inputState().inputMesh.flags & kMeshVNormalMaps);
  useCustomPoints(*e, {Point3(0.3f, 0.4f, 0.5f), Point3(0.7f, 0.6f, 0.5f), Point3(0.5f, 0.5f, 0.9f)});
  ASSERT_TRUE(pass(*e));
  ASSERT_EQ(e->fragmentState().elementMeshes.size(), 3u);
  for (const QVMesh& m : e->fragmentState().elementMeshes) {
    EXPECT_TRUE(m.flags & kMeshUVWMaps);
    EXPECT_TRUE(m.flags & kMeshVNormalMaps);
    EXPECT_EQ(qvtest::checkMesh(m), std::vector<std::string>{});
    const QVVNormalMap& n = m.vnormalMaps.at(0);
    // Normal faces run parallel to mesh faces: entry f of one describes entry f of the other. The
    // loop below depends on equal lengths.
    ASSERT_EQ(n.faces.size(), m.faces.size());
    for (std::size_t f = 0; f < m.faces.size(); ++f) {
      Point3 fn;
      // A degenerate face has no normal to compare with, so the test stops here instead of
      // measuring against an unset vector.
      ASSERT_TRUE(m.getFaceNormal(static_cast<int>(f), 1e-7f, fn));
      for (int k = 0; k < 3; ++k) {
        const int i = n.faces[f][k];
        ASSERT_GE(i, 0);
        ASSERT_LT(i, static_cast<int>(n.verts.size()));
        // The cube's faces are flat: every corner's normal is its face's.
        Point3 cn = n.verts[static_cast<std::size_t>(i)].normal;
        EXPECT_NEAR(DotProd(fn, cn / cn.Length()), 1.0f, 1e-4f) << f;
      }
    }
  }
}

TEST(SimpleSlice, BrickPlanesCutTheCube) {
  struct Case {
    const char* name;
    std::vector<Point3> centres, sizes;
    std::vector<double> volumes;  // of the pieces, in order
  };
  const Case cases[] = {
      {"no plane crosses: one uncut copy", {Point3(4.5f, 0.0f, 0.0f)}, {Point3(1.0f, 0.0f, 0.0f)}, {1.0}},
      {"one plane crosses: two halves", {Point3(0.0f, 0.0f, -0.25f)}, {Point3(0.0f, 0.0f, 2.0f)}, {0.75, 0.25}},
      {"two planes: three slabs",
       {Point3(-0.25f, 0.0f, 0.0f), Point3(0.0f, 0.0f, 0.0f)},
       {Point3(1.0f, 0.0f, 0.0f), Point3(1.0f, 0.0f, 0.0f)},
       {0.5, 0.25, 0.25}},
  };
  for (const Case& c : cases) {
    Mesh cube = qvtest::MakeHostUnitCube();
    auto e = sliceEngine(cube, 2);
    useBricks(*e, c.centres, c.sizes);
    ASSERT_TRUE(pass(*e)) << c.name;
    ASSERT_EQ(e->fragmentState().elementMeshes.size(), c.volumes.size()) << c.name;
    // Called for its checks on each piece; the total is taken again below with a tighter
    // tolerance.
    closedVolume(e->fragmentState().elementMeshes, c.name);
    double total = 0.0;
    for (const QVMesh& m : e->fragmentState().elementMeshes) total += qvtest::signedVolume(m);
    EXPECT_NEAR(total, 1.0, 1e-5) << c.name;
    std::vector<double> got;
    for (const QVMesh& m : e->fragmentState().elementMeshes) got.push_back(qvtest::signedVolume(m));
    // Both lists are sorted, so the comparison does not depend on the order in which the pieces
    // come out.
    std::sort(got.begin(), got.end());
    std::vector<double> want = c.volumes;
    std::sort(want.begin(), want.end());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << c.name;
  }
  Mesh cube = qvtest::MakeHostUnitCube();
  auto e = sliceEngine(cube, 2);
  useBricks(*e, {Point3(4.5f, 0.0f, 0.0f)}, {Point3(1.0f, 0.0f, 0.0f)});
  ASSERT_TRUE(pass(*e));
  // The uncut copy keeps the cube's 12 triangles, two for each of its six sides, with no cap or
  // extra split added.
  EXPECT_EQ(e->fragmentState().elementMeshes.front().getNumFaces(), 12);
}

// The first pass succeeds on purpose: its two pieces must be gone after the second, where two
// centres meet only one size. The mismatch is reported by a false result and not by an exception,
// and the vertices stay invalid so nothing is taken as cached.
TEST(SimpleSlice, BrickListsOfDifferentLengthsCutNothing) {
  Mesh cube = qvtest::MakeHostUnitCube();
  auto e = sliceEngine(cube, 2);
  useBricks(*e, {Point3(0.0f, 0.0f, 0.0f)}, {Point3(1.0f, 0.0f, 0.0f)});
  ASSERT_TRUE(pass(*e));
  ASSERT_EQ(e->fragmentState().elementMeshes.size(), 2u);
  useBricks(*e, {Point3(0.0f, 0.0f, 0.0f), Point3(-0.3f, 0.0f, 0.0f)}, {Point3(1.0f, 0.0f, 0.0f)});
  EXPECT_FALSE(pass(*e));
  EXPECT_TRUE(e->fragmentState().elementMeshes.empty());
  EXPECT_TRUE(e->fragmentState().vertsValid.Empty());
}

// Runs a good pass first so that there are pieces which the failing one has to clear away, in both
// slicing modes.
TEST(SimpleSlice, SingularInputTransformThrowsAndLeavesNoPiece) {
  for (int mode : {1, 2}) {
    Mesh cube = qvtest::MakeHostUnitCube();
    auto e = sliceEngine(cube, mode);
    if (mode == 1)
      useCustomPoints(*e, {Point3(0.25f, 0.5f, 0.5f), Point3(0.75f, 0.5f, 0.5f)});
    else
      useBricks(*e, {Point3(0.0f, 0.0f, 0.0f)}, {Point3(1.0f, 0.0f, 0.0f)});
    ASSERT_TRUE(pass(*e)) << mode;
    ASSERT_FALSE(e->fragmentState().elementMeshes.empty()) << mode;
    QVMatrix4 flat(true);
    // Zeroing the z scale flattens everything along that axis, so the determinant is 0 and the
    // transform cannot be inverted.
    flat(2, 2) = 0.0f;
    e->setParam<Matrix3>(Id::input_tm, flat, FOREVER, 0);
    e->invalidateVerts(true);
    try {
      pass(*e);
      ADD_FAILURE() << "no exception, mode " << mode;
    } catch (const CancelFragmentException& x) {
      EXPECT_STREQ(x.what(), "Cannot calculate mesh position inverse");
    }
    EXPECT_TRUE(e->fragmentState().elementMeshes.empty()) << mode;
  }
}

// A mesh without vertices has no box to cut, so the pass ends with false and leaves the piece list
// empty. No exception is involved, unlike with a singular transform.
TEST(SimpleSlice, EmptyInputBoxReturnsFalseAndChangesNothing) {
  Mesh empty;
  QVShatter e(empty, 1);
  e.setDefaultParams(true, false, false);
  EXPECT_FALSE(pass(e));
  EXPECT_TRUE(e.fragmentState().elementMeshes.empty());
}
