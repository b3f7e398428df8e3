// The crack pass on small poly meshes: the face filter, path A, path B's
// coincident pairs with the corner and winding test, the weld, hidden flat
// seams, the selection handed up and the selection level.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <tbb/global_control.h>

#include "host/mesh.h"
#include "host/mnmesh.h"
#include "pass/crack_pass.h"
#include "support/host_fixtures.h"

namespace {

using namespace QVCracks;

// The unit cube and its mirror across x = 1 (its own vertices, faces wound
// outward): A's +x side and B's -x side are coincident triangles wound
// against each other. Those four faces (material 1) are selected.
Mesh TwoCubesMeeting() {
  Mesh a = qvtest::MakeHostUnitCube();
  Mesh m = a;
  const int nv = a.getNumVerts(), nf = a.getNumFaces();
  m.setNumVerts(2 * nv, true);
  m.setNumFaces(2 * nf, true);
  for (int i = 0; i < nv; ++i) {
    const Point3 p = a.verts[static_cast<std::size_t>(i)];
    m.verts[static_cast<std::size_t>(nv + i)] = Point3(2.0f - p.x, p.y, p.z);
  }
  for (int f = 0; f < nf; ++f) {
    const Face& src = a.faces[static_cast<std::size_t>(f)];
    Face& dst = m.faces[static_cast<std::size_t>(nf + f)];
    dst = src;
    dst.setVerts(src.v[0] + nv, src.v[2] + nv, src.v[1] + nv);
    dst.setEdgeVisFlags(src.getEdgeVis(2), src.getEdgeVis(1), src.getEdgeVis(0));
  }
  m.faceSel.SetSize(2 * nf);
  for (int f = 0; f < 2 * nf; ++f)
    if (m.faces[static_cast<std::size_t>(f)].getMatID() == 1) m.faceSel.Set(f);
  return m;
}

// m mirrored in the plane through the origin across axis, wound outward
// again, so a mirrored box splits its sides along the same diagonals.
Mesh Mirrored(const Mesh& m, int axis) {
  Mesh r = m;
  for (Point3& p : r.verts) p[axis] = -p[axis];
  for (Face& f : r.faces) {
    const Face src = f;
    f.setVerts(src.v[0], src.v[2], src.v[1]);
    f.setEdgeVisFlags(src.getEdgeVis(2), src.getEdgeVis(1), src.getEdgeVis(0));
  }
  return r;
}

// The pieces as one mesh, in the order given.
Mesh Joined(const std::vector<Mesh>& pieces) {
  Mesh m;
  int nv = 0, nf = 0;
  for (const Mesh& p : pieces) {
    nv += p.getNumVerts();
    nf += p.getNumFaces();
  }
  m.setNumVerts(nv);
  m.setNumFaces(nf);
  nv = nf = 0;
  for (const Mesh& p : pieces) {
    for (int i = 0; i < p.getNumVerts(); ++i) m.verts[static_cast<std::size_t>(nv + i)] = p.verts[static_cast<std::size_t>(i)];
    for (int f = 0; f < p.getNumFaces(); ++f) {
      Face face = p.faces[static_cast<std::size_t>(f)];
      for (DWORD& v : face.v) v += static_cast<DWORD>(nv);
      m.faces[static_cast<std::size_t>(nf + f)] = face;
    }
    nv += p.getNumVerts();
    nf += p.getNumFaces();
  }
  return m;
}

// Four unit boxes round the z axis, one per quadrant, each with its own
// vertices, joined in the given order of quadrants (0: +x+y, 1: -x+y,
// 2: -x-y, 3: +x-y). The sides in the plane x = 0 are selected: two
// coincident pairs, on either side of the edge all four boxes share.
Mesh FourBoxesRoundAnEdge(const std::vector<int>& order) {
  const Mesh q0 = qvtest::MakeHostUnitCube();
  const Mesh quadrant[4] = {q0, Mirrored(q0, 0), Mirrored(Mirrored(q0, 0), 1), Mirrored(q0, 1)};
  std::vector<Mesh> pieces;
  for (int q : order) pieces.push_back(quadrant[q]);
  Mesh m = Joined(pieces);
  m.faceSel.SetSize(m.getNumFaces());
  for (int f = 0; f < m.getNumFaces(); ++f) {
    bool inPlane = true;
    for (DWORD v : m.faces[static_cast<std::size_t>(f)].v) inPlane = inPlane && m.verts[v].x == 0.0f;
    if (inPlane) m.faceSel.Set(f);
  }
  return m;
}

// Loose triangles, each with its own corners, all selected.
Mesh Triangles(const std::vector<std::vector<Point3>>& tris) {
  Mesh m;
  m.setNumVerts(static_cast<int>(3 * tris.size()));
  m.setNumFaces(static_cast<int>(tris.size()));
  for (std::size_t t = 0; t < tris.size(); ++t) {
    for (int c = 0; c < 3; ++c) m.verts[3 * t + static_cast<std::size_t>(c)] = tris[t][static_cast<std::size_t>(c)];
    const auto b = static_cast<DWORD>(3 * t);
    m.faces[t].setVerts(b, b + 1, b + 2);
    m.faces[t].setEdgeVisFlags(1, 1, 1);
  }
  m.faceSel.SetSize(m.getNumFaces());
  m.faceSel.SetAll();
  return m;
}

// n x n x n unit boxes filling the cube from 0 to n, each with its own
// vertices; the sides between boxes are selected (coincident pairs wound
// against each other), those on the outside are not.
Mesh BoxStack(int n) {
  std::vector<Mesh> boxes;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) {
        const Point3 min(static_cast<float>(i), static_cast<float>(j), static_cast<float>(k));
        boxes.push_back(qvtest::MakeHostBox(min, min + Point3(1, 1, 1)));
      }
  Mesh m = Joined(boxes);
  m.faceSel.SetSize(m.getNumFaces());
  const float outer = static_cast<float>(n);
  for (int f = 0; f < m.getNumFaces(); ++f) {
    const Face& face = m.faces[static_cast<std::size_t>(f)];
    bool outside = false;
    for (int axis = 0; axis < 3; ++axis) {
      const float c = m.verts[face.v[0]][axis];
      bool flat = true;
      for (DWORD v : face.v) flat = flat && m.verts[v][axis] == c;
      outside = outside || (flat && (c == 0.0f || c == outer));
    }
    if (!outside) m.faceSel.Set(f);
  }
  return m;
}

const Point3 kA(0, 0, 0), kB(1, 0, 0), kC(0, 1, 0);

struct Cracked {
  Mesh out;
  CrackResult result;
};

Cracked Crack(const Mesh& in, const CrackSettings& s, const Matrix3& gizmo = Matrix3()) {
  MNMesh mesh(in);
  qvCracksData cache;
  cache.Rebuild(mesh, FOREVER);
  Cracked r;
  r.result = RunCrackPass(mesh, cache, s, gizmo);
  mesh.OutToTri(r.out);
  return r;
}

TEST(CrackPass, PathAWithRadiusZeroRemovesEverySelectedFace) {
  Mesh box = qvtest::MakeHostUnitCube();
  box.faceSel.SetSize(12);
  box.faceSel.Set(0);
  box.faceSel.Set(5);
  CrackSettings s;
  s.useThreshold = false;
  const Cracked r = Crack(box, s);
  EXPECT_EQ(r.result.removed, 2);
  EXPECT_EQ(r.out.getNumFaces(), 10);
  // The faces that went were the selection; nothing else is selected.
  EXPECT_EQ(r.out.faceSel.NumberSet(), 0);
}

TEST(CrackPass, PathAKeepsFacesWithinTheFilter) {
  // The cube's faces around a centre below it: within the radius, an angle
  // of 60 degrees passes the +-x and +-y sides, which lie nearly along the
  // direction to the centre.
  Mesh box = qvtest::MakeHostUnitCube();
  box.faceSel.SetSize(12);
  box.faceSel.SetAll();
  CrackSettings s;
  s.useThreshold = false;
  s.radius = 1000.0f;
  s.filterAngle = 1.0471976f;
  Matrix3 gizmo;
  gizmo.SetTrans(Point3(0.5f, 0.5f, -1.0f));
  const Cracked r = Crack(box, s, gizmo);
  // The -z and +z sides face the centre and go; the other eight stay and
  // stay selected.
  EXPECT_EQ(r.result.removed, 4);
  EXPECT_EQ(r.out.getNumFaces(), 8);
  EXPECT_EQ(r.out.faceSel.NumberSet(), 8);
  for (const Face& f : r.out.faces) EXPECT_NE(f.getMatID(), 4);
}

TEST(CrackPass, FaceFilterCases) {
  CrackSettings s;
  s.radius = 10.0f;
  const CrackLimits l(s, Matrix3());
  const Point3 across(0, 0, 1);  // normal across the direction to the centre
  EXPECT_TRUE(PassesFaceFilter(s, l, Point3(5, 0, 0), across, 1.0f));
  EXPECT_FALSE(PassesFaceFilter(s, l, Point3(11, 0, 0), across, 1.0f));             // outside the radius
  EXPECT_FALSE(PassesFaceFilter(s, l, Point3(5, 0, 0), Point3(1, 0, 0), 1.0f));     // straight at the centre
  EXPECT_FALSE(PassesFaceFilter(s, l, Point3(NAN, 0.0f, 0.0f), across, 1.0f));            // NaN never passes
  CrackSettings area = s;
  area.useFaceArea = true;
  area.faceArea = 0.5f;
  const CrackLimits la(area, Matrix3());
  EXPECT_TRUE(PassesFaceFilter(area, la, Point3(5, 0, 0), across, 1.0f));  // a <= 2 * faceArea
  EXPECT_FALSE(PassesFaceFilter(area, la, Point3(5, 0, 0), across, 1.5f));
  CrackSettings flat = s;
  flat.filterAngle = 0.0f;  // angle limit 0: nothing passes
  EXPECT_FALSE(PassesFaceFilter(flat, CrackLimits(flat, Matrix3()), Point3(5, 0, 0), across, 1.0f));
  CrackSettings none = s;
  none.radius = 0.0f;
  EXPECT_FALSE(PassesFaceFilter(none, CrackLimits(none, Matrix3()), Point3(0, 0, 0), across, 1.0f));
}

TEST(CrackPass, CoincidentOppositePairsGoAndTheWeldClosesTheSurface) {
  const Mesh in = TwoCubesMeeting();
  CrackSettings s;  // radius 0, overlap test on: every selected face is a candidate
  const Cracked open = Crack(in, s);
  EXPECT_EQ(open.result.removed, 2);
  EXPECT_EQ(open.out.getNumFaces(), 20);
  EXPECT_FALSE(open.result.welded);
  EXPECT_FALSE(qvtest::HostMeshIsClosed(open.out));

  s.weld = true;
  const Cracked welded = Crack(in, s);
  EXPECT_TRUE(welded.result.welded);
  std::string why;
  EXPECT_TRUE(qvtest::HostMeshIsClosed(welded.out, &why)) << why;
  EXPECT_EQ(welded.out.getNumVerts(), 12);
  EXPECT_NEAR(qvtest::HostSignedVolume(welded.out), 2.0, 1e-5);
}

// Where four pieces meet along one edge and the pairs of one plane through
// it go, each opening is zipped to its own partner: the two halves close
// whatever order the pieces come in, and the vertices on the shared edge
// stay apart between the halves.
TEST(CrackPass, TheWeldPairsEachOpeningWithItsPartnerWhereFourPiecesMeet) {
  const std::vector<std::vector<int>> orders = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 1, 2}, {2, 0, 3, 1}, {3, 2, 1, 0}};
  for (const std::vector<int>& order : orders) {
    SCOPED_TRACE(testing::Message() << "quadrants " << order[0] << order[1] << order[2] << order[3]);
    const Mesh in = FourBoxesRoundAnEdge(order);
    ASSERT_EQ(in.faceSel.NumberSet(), 8);
    CrackSettings s;
    s.weld = true;
    const Cracked r = Crack(in, s);
    EXPECT_EQ(r.result.removed, 4);
    EXPECT_TRUE(r.result.welded);
    std::string why;
    EXPECT_TRUE(qvtest::HostMeshIsClosed(r.out, &why)) << why;
    EXPECT_EQ(r.out.getNumFaces(), 40);
    // Two boxes of 2 x 1 x 1 with 12 corners each.
    EXPECT_EQ(r.out.getNumVerts(), 24);
    EXPECT_NEAR(qvtest::HostSignedVolume(r.out), 4.0, 1e-5);
  }
}

// Enough boxes that the searches, the weld's pairing and its renumbering
// run in many stretches on many workers.
TEST(CrackPass, AStackOfBoxesWeldsIntoOneAndOneWorkerGivesWhatAllGive) {
  constexpr int n = 10;
  const Mesh in = BoxStack(n);
  ASSERT_EQ(in.faceSel.NumberSet(), 3 * (n - 1) * n * n * 4);
  CrackSettings all;
  all.weld = true;
  const Cracked whole = Crack(in, all);
  EXPECT_EQ(whole.result.removed, 3 * (n - 1) * n * n * 2);
  std::string why;
  EXPECT_TRUE(qvtest::HostMeshIsClosed(whole.out, &why)) << why;
  EXPECT_EQ(whole.out.getNumFaces(), 12 * n * n);
  EXPECT_EQ(whole.out.getNumVerts(), 6 * n * n + 2);
  EXPECT_NEAR(qvtest::HostSignedVolume(whole.out), n * n * n, 1e-3);

  // Half the pairs kept by the draw, the seams hidden.
  CrackSettings some = all;
  some.radius = 1000.0f;
  some.probability = 50.0f;
  some.seed = 11;
  some.hideEdges = true;
  for (const CrackSettings& s : {all, some}) {
    const Cracked many = Crack(in, s);
    Cracked one;
    {
      tbb::global_control serial(tbb::global_control::max_allowed_parallelism, 1);
      one = Crack(in, s);
    }
    EXPECT_EQ(one.result.removed, many.result.removed);
    EXPECT_EQ(one.out.verts, many.out.verts);
    ASSERT_EQ(one.out.getNumFaces(), many.out.getNumFaces());
    for (int f = 0; f < one.out.getNumFaces(); ++f) {
      const Face &a = one.out.faces[static_cast<std::size_t>(f)], &b = many.out.faces[static_cast<std::size_t>(f)];
      ASSERT_TRUE(a.v[0] == b.v[0] && a.v[1] == b.v[1] && a.v[2] == b.v[2] && a.flags == b.flags) << "face " << f;
    }
    EXPECT_TRUE(one.out.faceSel == many.out.faceSel);
    EXPECT_TRUE(one.out.edgeSel == many.out.edgeSel);
    EXPECT_TRUE(one.out.vertSel == many.out.vertSel);
  }
}

TEST(CrackPass, NothingGoesWithoutTwoCandidatesOrAThreshold) {
  const Mesh in = TwoCubesMeeting();
  CrackSettings zero;
  zero.threshold = 0.0f;  // the search finds nothing, not even the face itself
  EXPECT_EQ(Crack(in, zero).out.getNumFaces(), 24);

  Mesh one = in;
  one.faceSel.ClearAll();
  one.faceSel.Set(2);
  const Cracked single = Crack(one, CrackSettings());
  EXPECT_EQ(single.result.removed, 0);
  EXPECT_EQ(single.out.getNumFaces(), 24);

  Mesh none = in;
  none.faceSel.ClearAll();
  const Cracked unselected = Crack(none, CrackSettings());
  EXPECT_EQ(unselected.out.getNumFaces(), 24);
  EXPECT_EQ(unselected.out.faceSel.NumberSet(), 0);
  EXPECT_EQ(unselected.out.vertSel.NumberSet(), 0);
}

TEST(CrackPass, AFaceNearARemovedPairSurvivesItsOwnTest) {
  // A small triangle about the pair's centre: found by the search, but its
  // corners match none of theirs, so it stays.
  const Point3 ctr = (kA + kB + kC) / 3.0f;
  auto shrink = [&](const Point3& p) { return ctr + (p - ctr) * 0.1f; };
  const Mesh in = Triangles({{kA, kB, kC}, {kA, kC, kB}, {shrink(kA), shrink(kB), shrink(kC)}});
  CrackSettings s;
  s.threshold = 0.3f;
  const Cracked r = Crack(in, s);
  EXPECT_EQ(r.result.removed, 1);
  ASSERT_EQ(r.out.getNumFaces(), 1);
  EXPECT_NEAR(Length(r.out.verts[0] - shrink(kA)), 0.0f, 1e-6f);
}

TEST(CrackPass, OnlyReversedCornerOrdersCountAsOpposite) {
  struct Case {
    const char* name;
    Point3 a, b, c;
    bool removed;
  };
  const Case cases[] = {
      {"same", kA, kB, kC, false},     {"rotated once", kC, kA, kB, false}, {"rotated twice", kB, kC, kA, false},
      {"reversed", kA, kC, kB, true},  {"reversed at b", kC, kB, kA, true}, {"reversed at c", kB, kA, kC, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Mesh in = Triangles({{kA, kB, kC}, {c.a, c.b, c.c}});
    CrackSettings s;
    EXPECT_EQ(Crack(in, s).out.getNumFaces(), c.removed ? 0 : 2);
    s.opposite = false;  // any coincident pair goes
    EXPECT_EQ(Crack(in, s).out.getNumFaces(), 0);
  }
  const int forward[3] = {1, 2, 0}, backward[3] = {2, 1, 0};
  EXPECT_FALSE(RunsOpposite(forward, 3, 3));
  EXPECT_TRUE(RunsOpposite(backward, 3, 3));
  const int inQuadBackward[3] = {3, 1, 0}, inQuadForward[3] = {0, 1, 3};
  EXPECT_TRUE(RunsOpposite(inQuadBackward, 3, 4));
  EXPECT_FALSE(RunsOpposite(inQuadForward, 3, 4));
}

TEST(CrackPass, TheSeedDecidesWhichFacesStay) {
  // Many coincident pairs within the radius, half kept by the draw.
  std::vector<std::vector<Point3>> tris;
  for (int i = 0; i < 40; ++i) {
    const Point3 o(static_cast<float>(i) * 3.0f, 0.0f, 0.0f);
    tris.push_back({o + kA, o + kB, o + kC});
    tris.push_back({o + kA, o + kC, o + kB});
  }
  const Mesh in = Triangles(tris);
  CrackSettings s;
  s.radius = 1000.0f;
  s.probability = 50.0f;
  s.seed = 7;
  const Cracked first = Crack(in, s), again = Crack(in, s);
  EXPECT_EQ(first.out.faces, again.out.faces);
  EXPECT_EQ(first.out.verts, again.out.verts);
  EXPECT_GT(first.out.getNumFaces(), 0);
  EXPECT_LT(first.out.getNumFaces(), 80);
  // Every face of the input stays selected in the output, gone or not.
  EXPECT_EQ(first.out.faceSel.NumberSet(), first.out.getNumFaces());
}

TEST(CrackPass, FlatSeamsAreHiddenOnlyWhenAsked) {
  const Mesh in = TwoCubesMeeting();
  auto visibleAtSeam = [](const Mesh& m) {
    int n = 0;
    for (const Face& f : m.faces)
      for (int s = 0; s < 3; ++s) {
        const Point3 p = m.verts[f.v[s]], q = m.verts[f.v[(s + 1) % 3]];
        if (std::fabs(p.x - 1.0f) < 1e-5f && std::fabs(q.x - 1.0f) < 1e-5f && f.getEdgeVis(s)) ++n;
      }
    return n;
  };
  CrackSettings s;
  s.weld = true;
  EXPECT_EQ(visibleAtSeam(Crack(in, s).out), 8);  // four seam edges, seen from both sides
  s.hideEdges = true;
  EXPECT_EQ(visibleAtSeam(Crack(in, s).out), 0);
  // Nothing to weld: visibility stays, whatever hideEdges says.
  const Mesh lone = Triangles({{kA, kB, kC}, {kA, kC, kB}, {Point3(5, 0, 0), Point3(6, 0, 0), Point3(5, 1, 0)}});
  EXPECT_FALSE(Crack(lone, s).result.welded);
}

TEST(CrackPass, SelectionLevelAndDisplayFlags) {
  struct Row {
    int level;
    DWORD selLevel;
    DWORD disp;
  };
  const Row rows[] = {{0, MESH_OBJECT, 0}, {1, MESH_VERTEX, 0x401}, {2, MESH_EDGE, 0x1000}, {3, MESH_FACE, 0x800}};
  for (const Row& r : rows) {
    Mesh m = qvtest::MakeHostUnitCube();
    m.SetDispFlag(0x1c01);
    ApplyStackSelection(m, r.level);
    EXPECT_EQ(m.selLevel, r.selLevel) << r.level;
    EXPECT_EQ(m.dispFlags, r.disp) << r.level;
  }
}

TEST(CrackPass, TheSelectionHandedUpCoversTheConsideredFaces) {
  Mesh box = qvtest::MakeHostUnitCube();
  box.faceSel.SetSize(12);
  box.faceSel.Set(0);  // one -x triangle
  CrackSettings s;
  s.radius = 1000.0f;
  s.useThreshold = false;
  Matrix3 gizmo;
  gizmo.SetTrans(Point3(0.5f, 50.0f, 0.5f));
  const Cracked r = Crack(box, s, gizmo);
  ASSERT_EQ(r.out.getNumFaces(), 12);
  EXPECT_EQ(r.out.faceSel.NumberSet(), 1);
  EXPECT_EQ(r.out.vertSel.NumberSet(), 3);
  // The triangle's three edges have both ends selected; each is a side of
  // two triangles.
  EXPECT_EQ(r.out.edgeSel.NumberSet(), 6);
}

}  // namespace
