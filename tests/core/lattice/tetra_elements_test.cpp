/*
 * Checks how lattice elements relate to a solid and how a tetrahedron becomes mesh faces. Nodes
 * are tested against an L-shaped mesh first and the edges between them are classified afterwards;
 * other cases write one tetrahedron into a chosen slot of a mesh, and compare the group numbers
 * that different seeds give.
 */
#include <gtest/gtest.h>

#include "lattice/lattice.h"
#include "mesh/shatter_face_data.h"
#include "mesh/qvmesh.h"
#include "support/qvmesh_fixtures.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;

TEST(TetraElements, NodeAndEdgeStates) {
  struct Case {
    Point3 a, b;
    int state;
  };
  // The L-shape's notch lies over (1..2, 1..2).
  const Case cases[] = {
      {Point3(0.2f, 0.5f, 0.5f), Point3(0.8f, 0.5f, 0.5f), 1},
      {Point3(0.5f, 0.5f, 0.5f), Point3(3.0f, 0.5f, 0.5f), 0},
      {Point3(-1.0f, 0.5f, 0.5f), Point3(3.0f, 0.5f, 0.5f), 0},  // both out, through the solid
      {Point3(-1.0f, 0.5f, 0.5f), Point3(-1.0f, 3.0f, 0.5f), -1},
      {Point3(1.8f, 0.5f, 0.5f), Point3(0.5f, 0.5f, 0.5f), 1},
      {Point3(1.8f, 0.9f, 0.5f), Point3(0.9f, 1.8f, 0.5f), 0},  // both in, across the notch
  };
  QVMesh l = qvtest::makeLShape();
  l.buildBBox(true);
  l.buildTriangleIndex(true);
  for (const Case& c : cases) {
    LatticeNode a(0, c.a), b(1, c.b);
    a.world = c.a;
    b.world = c.b;
    a.testInside(l, 1e-6f);
    b.testInside(l, 1e-6f);
    EXPECT_TRUE(a.flags & kNodeTested);
    LatticeEdge e;
    e.a = &a;
    e.b = &b;
    EXPECT_EQ(e.classify(l, 1e-6f), c.state) << c.a.x << "," << c.a.y << " -> " << c.b.x << "," << c.b.y;
    EXPECT_EQ(e.state, c.state);
    EXPECT_TRUE(e.flags & kEdgeComputed);
  }
}

TEST(TetraElements, WholeTetrahedronIsWrittenAsFourInnerFaces) {
  Lattice l;
  TetraGridSettings s;
  ASSERT_TRUE(l.buildTetraGrid(s, Point3(1, 1, 1), QVBBox(Point3(0, 0, 0), Point3(1, 1, 1))));
  ASSERT_TRUE(l.createTetrahedra(9));
  // Doubling world while position stays put shows which of the two is written: the volume below
  // must come out 2 * 2 * 2 = 8 times that of the corners.
  for (LatticeNode& n : l.vertices) n.world = n.position * 2.0f;
  QVMesh m(kMeshFaces);
  // Room for two tetrahedra of four vertices and four faces. Number 4 goes into slot 1, so its
  // faces are 4 to 7.
  m.verts.resize(8);
  m.faces.resize(8);
  Lattice::writeTetrahedron(l.tetrahedra[4], m, 0, 0, 1, 70000);
  double volume = 0.0;
  for (int k = 0; k < 4; ++k) {
    const QVFace& f = m.faces[4 + k];
    EXPECT_EQ(f.flags & 0xFFFFu, 0x803Au);
    // Only the low 16 bits of the number fit into the upper half of the flags: 70000 - 65536 =
    // 4464.
    EXPECT_EQ(f.flags >> 16, 70000u & 0xFFFFu);
    const QVShatterFaceData* d = shatterData(f);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->element, 4);
    EXPECT_EQ(d->side, k);
    EXPECT_EQ(d->originalFace, -1);
    for (int j = 0; j < 3; ++j)
      EXPECT_EQ(d->aux[j], l.tetrahedra[4].corners[kTetraSideCorners[k][j]]->id);
    const Point3 a = m.verts[f.v[0]].pos, b = m.verts[f.v[1]].pos, c = m.verts[f.v[2]].pos;
    // Each face adds the signed volume between itself and the origin. A face wound the other way
    // would subtract its share and spoil the sum.
    volume += ((a ^ b) % c) / 6.0;
  }
  // The sides close the tetrahedron with one consistent winding.
  EXPECT_NEAR(std::fabs(volume), l.tetrahedra[4].cornerVolume() * 8.0, 1e-4);
  EXPECT_TRUE(m.faces[0].data == nullptr);  // slot 0 untouched
}

TEST(TetraElements, GroupsFollowTheSeed) {
  auto groups = [](int seed) {
    Lattice l;
    TetraGridSettings s;
    s.counts[0] = s.counts[1] = s.counts[2] = 2;
    l.buildTetraGrid(s, Point3(2, 2, 2), QVBBox(Point3(-1, -1, -1), Point3(1, 1, 1)));
    l.createTetrahedra(seed);
    std::vector<int> g;
    for (const Tetrahedron& t : l.tetrahedra) g.push_back(t.getGroup());
    return g;
  };
  EXPECT_EQ(groups(4), groups(4));
  const std::vector<int> a = groups(4), b = groups(5);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_GE(a[i], 0);
    // Stronger than the two lists being unequal: the groups must differ at every index for this
    // pair of seeds.
    EXPECT_NE(a[i], b[i]);
  }
  // Cancelling stops the build.
  Lattice l;
  TetraGridSettings s;
  s.counts[0] = s.counts[1] = s.counts[2] = 2;
  l.buildTetraGrid(s, Point3(2, 2, 2), QVBBox(Point3(-1, -1, -1), Point3(1, 1, 1)));
  int polls = 0;
  // The callback asks to stop on its third call, and the count of exactly 3 shows that it is not
  // called again.
  EXPECT_FALSE(l.createTetrahedra(1, [&] { return ++polls == 3; }));
  EXPECT_EQ(polls, 3);
}
