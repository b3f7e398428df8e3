// The fracture seen only through the shipped library's exports: the tests
// link nothing but the library and the host.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "IQVShatter.h"
#include "host/bitarray.h"
#include "host/mesh.h"

namespace Api = Quarvex::IQVShatter;
namespace Id = Quarvex::IQVShatter::ParamId;

namespace {

// Bits 0, 1 and 2 of a corner's index pick the high x, y and z, so corner 5 is (hi.x, lo.y, hi.z).
// The quads are wound to face outward, which makes volume() positive.
Mesh box(const Point3& lo, const Point3& hi) {
  Mesh m;
  m.setNumVerts(8);
  for (int i = 0; i < 8; ++i)
    m.setVert(i, Point3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z));
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  m.setNumFaces(12);
  for (int q = 0; q < 6; ++q) {
    // Each quad a, b, c, d is split along a-c into (a, b, c) and (a, c, d), so both halves keep
    // its winding.
    m.faces[2 * q].setVerts(quads[q][0], quads[q][1], quads[q][2]);
    m.faces[2 * q + 1].setVerts(quads[q][0], quads[q][2], quads[q][3]);
    for (int k = 0; k < 2; ++k) {
      m.faces[2 * q + k].setSmGroup(1);
      m.faces[2 * q + k].setEdgeVisFlags(1, 1, 1);
    }
  }
  return m;
}

// Sums the signed volumes of the tetrahedra between the origin and each face. The result is the
// enclosed volume only for a closed, consistently wound surface, which is why closedAndWound() is
// checked alongside it.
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
  // Counts each directed edge. A hole leaves an edge without its reverse, and a flipped neighbour
  // makes the same direction appear twice. An empty face list passes.
  std::map<std::pair<int, int>, int> directed;
  for (int f : faces)
    for (int k = 0; k < 3; ++k) ++directed[{static_cast<int>(m.faces[f].v[k]), static_cast<int>(m.faces[f].v[(k + 1) % 3])}];
  for (const auto& [e, n] : directed) {
    auto it = directed.find({e.second, e.first});
    if (n != 1 || it == directed.end() || it->second != 1) return false;
  }
  return true;
}

Api::Handle engine(Mesh& m, int type, int count) {
  Api::Handle h = Api::New(m, 0, true);
  // The values are stored as valid for all time, so a pass at any time can read them without a
  // callback.
  Interval v = FOREVER;
  Api::IQVParams::setParam<int>(h, Id::fragment_type, 0, type, v, 0);
  Api::IQVParams::setParam<int>(h, Id::voronoi_type, 0, 0, v, 0);
  Api::IQVParams::setParam<int>(h, Id::voronoi_irr_num, 0, count, v, 0);
  return h;
}

}  // namespace

TEST(FractureExports, ExplodeGroupsAreClosedFragmentsThatConserveVolume) {
  Mesh input = box(Point3(-1.0f, -2.0f, 0.0f), Point3(3.0f, 1.0f, 0.5f));
  // The box sides are 4, 3 and 0.5, so the fragments together must enclose 6 units. They can do so
  // only if the cut faces are capped.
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
    // A group holds one bit per face of the whole output mesh, not a face list of its own.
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
  EXPECT_FALSE(Api::GetFinalMesh(h, none));
  EXPECT_FALSE(Api::IQVMesh::RestoreVNormals(h, true));
  EXPECT_FALSE(Api::IQVInput::IsValid(h, 0));

  Interval v = FOREVER;
  // With fragmenting off the pass still succeeds, and the result has the box's own 12 faces.
  Api::IQVParams::setParam<int>(h, Id::fragment_go, 0, 0, v, 0);
  Interval valid = FOREVER;
  ASSERT_TRUE(Api::Modify(h, 0, valid));
  Mesh out;
  ASSERT_TRUE(Api::GetFinalMesh(h, out));
  EXPECT_EQ(out.getNumFaces(), 12);
  EXPECT_TRUE(Api::IQVInput::IsValid(h, 0));
  Api::IQVInput::InvalidateInput(h);
  EXPECT_FALSE(Api::IQVInput::IsValid(h, 0));
}

TEST(FractureExports, EmptyInputThrowsWithItsText) {
  Mesh empty;
  Api::Handle h = Api::New(empty, 0, true);
  // A bounded interval rather than FOREVER, so the checks at the end can show that the failed pass
  // left the caller's interval alone.
  Interval valid(0, 10);
  try {
    Api::Modify(h, 0, valid);
    // Non-fatal, so the interval checks below still run.
    ADD_FAILURE() << "no exception";
  } catch (const Quarvex::Shatter::InputMeshBoxException& e) {
    EXPECT_STREQ(e.what(), "Sub-object selection: No selected items");
  }
  EXPECT_EQ(valid.Start(), 0);
  EXPECT_EQ(valid.End(), 10);
}

TEST(FractureExports, ThreeFacesAreNotAnInput) {
  Mesh m = box(Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 1.0f));
  // The mesh still has its eight vertices, so this is a different case from the empty mesh above
  // and is expected to raise a different exception.
  m.setNumFaces(3, true);
  Api::Handle h = engine(m, 1, 10);
  Interval valid = FOREVER;
  EXPECT_THROW(Api::Modify(h, 0, valid), Quarvex::Shatter::InputMeshException);
}
