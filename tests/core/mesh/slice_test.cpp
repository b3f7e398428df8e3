/*
 * Tests the slice that cuts a mesh along a plane and removes its negative side. Most cases cut a
 * single triangle whose corner heights decide the outcome, and compare the pieces with areas and
 * side flags worked out separately from the geometry. A cut face stays in the array marked as
 * deleted and its pieces are appended behind it, as are the new vertices, so the checks find both
 * by index. The last test cuts a sphere with the scheduler stopped and again with it running, and
 * expects equal results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <limits>
#include <tuple>
#include <vector>

#include "base/parallel.h"
#include "mesh/qvmesh.h"
#include "support/qvmesh_fixtures.h"

namespace Quarvex {
namespace {

const QVPoint3 kUp(0.0f, 0.0f, 1.0f);  // plane z = 0; z < 0 is the negative side

// One triangle (0,0), (1,0), (0,1) at the given heights, with its three open
// edges built by hand so that the case does not depend on the edge builder.
QVMesh singleTriangle(const float z[3], uint32_t faceBits) {
  QVMesh m(kMeshFaces | kMeshEdges);
  m.verts = {QVVertex(Point3(0.0f, 0.0f, z[0])), QVVertex(Point3(1.0f, 0.0f, z[1])), QVVertex(Point3(0.0f, 1.0f, z[2]))};
  QVFace f(0, 1, 2, 7);
  f.flags = faceBits;
  m.faces.push_back(f);
  m.vertEdges.assign(3, {});
  for (int k = 0; k < 3; ++k) {
    // Side k runs from corner k to corner (k + 1) % 3, so side 2 goes from corner 2 back to corner
    // 0. The edge's side0, the face's e and the flag bits all share this numbering.
    QVEdge e(k, (k + 1) % 3);
    e.face0 = 0;
    e.side0 = static_cast<int16_t>(k);
    m.faces[0].e[k] = k;
    m.edges.push_back(e);
    // Each edge is listed at both of its ends, so every corner ends up with two edges.
    m.vertEdges[k].push_back(k);
    m.vertEdges[(k + 1) % 3].push_back(k);
  }
  return m;
}

// Area of the part of the triangle with z >= 0, by clipping its outline.
double positiveArea(const QVMesh& m) {
  std::vector<Point3> in, out;
  for (int k = 0; k < 3; ++k) in.push_back(m.verts[k].pos);
  for (size_t i = 0; i < in.size(); ++i) {
    const Point3 a = in[i], b = in[(i + 1) % in.size()];
    if (a.z >= 0) out.push_back(a);
    // A crossing point is added only between strictly opposite heights. A corner at height 0 has
    // already been kept itself and would otherwise appear twice. Heights 1 and -1 give t = 1 / 2.
    if ((a.z < 0) != (b.z < 0) && a.z != 0 && b.z != 0) {
      const float t = a.z / (a.z - b.z);
      out.push_back(a + (b - a) * t);
    }
  }
  // Shoelace sum over x and y. The clipped outline keeps the counter-clockwise order of the
  // triangle, so the result is positive.
  double s = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const Point3 a = out[i], b = out[(i + 1) % out.size()];
    s += double(a.x) * b.y - double(b.x) * a.y;
  }
  return 0.5 * s;
}

// Signed area in xy, half the cross product of two sides. The source triangle gives +0.5, and a
// piece whose corners run clockwise gives a negative value.
double xyArea(const QVMesh& m, const QVFace& f) {
  const Point3 a = m.verts[f.v[0]].pos, b = m.verts[f.v[1]].pos, c = m.verts[f.v[2]].pos;
  return 0.5 * ((double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x));
}

// Whether point p lies on the segment a-b of the source triangle (in xy).
bool onSegment(const Point3& p, const Point3& a, const Point3& b) {
  // A cross product near zero puts p on the line through a and b; t then tells where, from 0 at a
  // to 1 at b. The slack absorbs the float rounding of cut points.
  const double cross = (double(b.x) - a.x) * (double(p.y) - a.y) - (double(b.y) - a.y) * (double(p.x) - a.x);
  if (std::fabs(cross) > 1e-6) return false;
  const double t = ((double(p.x) - a.x) * (b.x - a.x) + (double(p.y) - a.y) * (b.y - a.y)) /
                   ((double(b.x) - a.x) * (b.x - a.x) + (double(b.y) - a.y) * (b.y - a.y));
  return t >= -1e-6 && t <= 1 + 1e-6;
}

// Corner heights with the expected result. Heights {1, 1, -1} leave a four-sided part, hence two
// pieces and two new vertices; {1, -1, 0} crosses one side only, because the third corner is on
// the plane, hence one of each.
struct TriangleCase {
  const char* name;
  float z[3];
  int pieces;
  int newVerts;
};

// Every row of both piece tables: two crossing sides by the side n that does
// not cross, with the pair positive (two pieces) or negative (one), and one
// crossing side s with c_s positive or negative (one piece each).
const TriangleCase kCutCases[] = {
    {"A n=0 pair positive", {1, 1, -1}, 2, 2},  {"A n=0 lone positive", {-1, -1, 1}, 1, 2},
    {"A n=1 pair positive", {-1, 1, 1}, 2, 2},  {"A n=1 lone positive", {1, -1, -1}, 1, 2},
    {"A n=2 pair positive", {1, -1, 1}, 2, 2},  {"A n=2 lone positive", {-1, 1, -1}, 1, 2},
    {"B s=0 c0 positive", {1, -1, 0}, 1, 1},    {"B s=0 c1 positive", {-1, 1, 0}, 1, 1},
    {"B s=1 c1 positive", {0, 1, -1}, 1, 1},    {"B s=1 c2 positive", {0, -1, 1}, 1, 1},
    {"B s=2 c2 positive", {-1, 0, 1}, 1, 1},    {"B s=2 c0 positive", {1, 0, -1}, 1, 1},
};

// The expected flags of a piece's side are found from where that side lies, not from its number. A
// piece may therefore start at another corner, provided that its flags move along with its sides.
TEST(PlaneSlice, EveryPieceRuleKeepsOrientationAndRemapsSideFlags) {
  // Side 0 and 2 visible, side 1 visible too in the second pattern; sides 0
  // and 1 selected; material 5, selected, inner.
  const uint32_t patterns[] = {0x8u | 0x20u | 0x80u | 0x100u | 0x2u | 0x8000u | (5u << 16),
                               0x10u | 0x200u | (3u << 16)};
  for (const TriangleCase& c : kCutCases) {
    for (uint32_t bits : patterns) {
      for (bool cutVisible : {true, false}) {
        SCOPED_TRACE(testing::Message() << c.name << " bits " << std::hex << bits << " cutVisible " << cutVisible);
        QVMesh m = singleTriangle(c.z, bits);
        // The slice changes flags and appends to the mesh, so expectations are taken from this
        // untouched copy.
        const QVMesh source = m;
        int added = -1;
        ASSERT_TRUE(m.sliceSimpleRemove(kUp, 0.0f, 1e-5f, added, cutVisible));
        EXPECT_EQ(added, c.pieces);
        ASSERT_EQ(m.faces.size(), size_t(1 + c.pieces));
        ASSERT_EQ(m.verts.size(), size_t(3 + c.newVerts));
        EXPECT_TRUE(m.faces[0].flags & kFaceDeleted);
        EXPECT_TRUE(m.faces[0].flags & kFaceCrossing);

        for (int v = 3; v < static_cast<int>(m.verts.size()); ++v) {
          // Exact equality: a new vertex carries these two marks and no others.
          EXPECT_EQ(m.verts[v].flags, kVertMadeByCut | kVertOnPlane);
          EXPECT_EQ(m.verts[v].index, 0);
          EXPECT_NEAR(m.verts[v].pos.z, 0.0f, 1e-6);
        }
        for (int v = 0; v < 3; ++v) {
          // Strictly below the plane: a corner at height 0 belongs to the part that stays.
          const bool negative = c.z[v] < 0;
          EXPECT_EQ((m.verts[v].flags & kVertDeleted) != 0, negative);
        }

        double area = 0;
        for (int p = 1; p <= c.pieces; ++p) {
          const QVFace& f = m.faces[p];
          const double a = xyArea(m, f);
          EXPECT_GT(a, 0) << "piece " << p << " is inverted";
          area += a;
          EXPECT_EQ(f.flags & (kFaceDeleted | kFaceCrossing), 0u);
          EXPECT_TRUE(f.flags & kFaceSplit);
          // Edge bits are remapped and the split mark is new; everything else, such as material
          // and selection, must match the source face.
          EXPECT_EQ(f.flags & ~(kFaceEdgeVisMask | kFaceEdgeSelMask | kFaceSplit), bits & ~(kFaceEdgeVisMask | kFaceEdgeSelMask));
          EXPECT_EQ(f.smGroup, 7);
          // The pieces keep the edge indices of their source, which need not describe their own
          // sides. The mesh word checked at the end no longer has kMeshEdges, so edges must be
          // rebuilt before use.
          EXPECT_EQ(f.e, source.faces[0].e);
          for (int j = 0; j < 3; ++j) {
            EXPECT_FALSE(m.verts[f.v[j]].flags & kVertDeleted);
            const Point3 a0 = m.verts[f.v[j]].pos, a1 = m.verts[f.v[(j + 1) % 3]].pos;
            const bool vis = f.flags & (kFaceEdgeVis << j);
            const bool sel = f.flags & (kFaceEdgeSel << j);
            // Both ends on the plane make a cut side. No case has more than one source corner at
            // height 0, so an original side cannot be mistaken for one.
            const bool inPlane = (m.verts[f.v[j]].flags & kVertOnPlane) && (m.verts[f.v[(j + 1) % 3]].flags & kVertOnPlane);
            // Stays -1 for the diagonal between the two pieces of a four-sided part, which lies on
            // no source side and must be neither visible nor selected.
            int along = -1;
            for (int k = 0; k < 3 && !inPlane; ++k) {
              const Point3 s0 = source.verts[k].pos, s1 = source.verts[(k + 1) % 3].pos;
              if (onSegment(a0, s0, s1) && onSegment(a1, s0, s1)) along = k;
            }
            if (inPlane) {
              EXPECT_EQ(vis, cutVisible) << "cut side " << j;
              EXPECT_TRUE(sel) << "cut side " << j;
            } else if (along >= 0) {
              EXPECT_EQ(vis, (bits & (kFaceEdgeVis << along)) != 0) << "side " << j << " on source side " << along;
              EXPECT_EQ(sel, (bits & (kFaceEdgeSel << along)) != 0) << "side " << j << " on source side " << along;
            } else {
              EXPECT_FALSE(vis) << "inner side " << j;
              EXPECT_FALSE(sel) << "inner side " << j;
            }
          }
        }
        // Since each piece has positive area, a missing or overlapping piece would show in the
        // sum.
        EXPECT_NEAR(area, positiveArea(source), 1e-5);
        EXPECT_EQ(m.flags & ~kMeshFaces, 0);
        EXPECT_TRUE(m.flags & kMeshFaces);
      }
    }
  }
}

TEST(PlaneSlice, NewVerticesFollowEdgeOrderAndLieAtTheCrossing) {
  const float z[3] = {2, -2, 1};  // sides 0 and 1 cross: n = 2, lone c1 negative
  QVMesh m = singleTriangle(z, 0);
  int added = 0;
  ASSERT_TRUE(m.sliceSimpleRemove(kUp, 0.0f, 0.0f, added, true));
  ASSERT_EQ(m.verts.size(), 5u);
  // Edge 0 (c0-c1) makes vertex 3 at t = 0.5, edge 1 (c1-c2) vertex 4 at t = 2/3.
  EXPECT_FLOAT_EQ(m.verts[3].pos.x, 0.5f);
  EXPECT_FLOAT_EQ(m.verts[3].pos.y, 0.0f);
  // From c1 (1, 0) at height -2 to c2 (0, 1) at height 1, the plane is met 2 / (2 + 1) of the way
  // along, at (1/3, 2/3).
  EXPECT_NEAR(m.verts[4].pos.x, 1.0f / 3.0f, 1e-6);
  EXPECT_NEAR(m.verts[4].pos.y, 2.0f / 3.0f, 1e-6);
  EXPECT_TRUE(m.edges[0].flags & kEdgeCrossing);
  EXPECT_TRUE(m.edges[1].flags & kEdgeCrossing);
  // Edge 2 joins heights 1 and 2, both positive, so it stays unmarked.
  EXPECT_FALSE(m.edges[2].flags & kEdgeCrossing);
}

TEST(PlaneSlice, TrianglesThatAreNotCut) {
  struct Case {
    const char* name;
    float z[3];
    bool result;
    bool dead;
    int deletedVerts;
  };
  // The call returns true when something was removed, even if no piece was made. The tolerance is
  // 0.25, which a float holds exactly, so the last case shows that a corner at -0.25 still counts
  // as on the plane.
  const Case cases[] = {
      {"all positive", {1, 2, 3}, false, false, 0},
      {"positive and on the plane", {0, 0, 1}, false, false, 0},
      {"two on the plane, third negative", {0, 0, -1}, true, true, 1},
      {"all negative", {-1, -2, -3}, true, true, 3},
      {"at exactly the tolerance", {0.25f, -0.25f, 0.25f}, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QVMesh m = singleTriangle(c.z, 0x38);
    // Extra bits show what happens to the mesh word: it is untouched when the call returns false,
    // and cut down to kMeshFaces when it returns true.
    m.flags |= 0x7F0;
    const int word = m.flags;
    int added = -1;
    EXPECT_EQ(m.sliceSimpleRemove(kUp, 0.0f, 0.25f, added, true), c.result);
    EXPECT_EQ(added, 0);
    EXPECT_EQ(m.faces.size(), 1u);
    EXPECT_EQ(m.verts.size(), 3u);
    EXPECT_EQ((m.faces[0].flags & kFaceDeleted) != 0, c.dead);
    int deleted = 0;
    for (const QVVertex& v : m.verts) deleted += (v.flags & kVertDeleted) ? 1 : 0;
    EXPECT_EQ(deleted, c.deletedVerts);
    EXPECT_EQ(m.flags, c.result ? kMeshFaces : word);
  }
}

TEST(PlaneSlice, SideTestMarksPlaneAndNaN) {
  // Comparisons with NaN are false, so such a corner is neither positive nor negative and ends up
  // marked as on the plane.
  const float z[3] = {1, 0, std::numeric_limits<float>::quiet_NaN()};
  QVMesh m = singleTriangle(z, 0);
  int added = 0;
  m.sliceSimpleRemove(kUp, 0.0f, 0.0f, added, true);
  EXPECT_EQ(m.verts[0].flags & (kVertPositive | kVertNegative | kVertOnPlane), kVertPositive);
  EXPECT_EQ(m.verts[1].flags & (kVertPositive | kVertNegative | kVertOnPlane), kVertOnPlane);
  EXPECT_EQ(m.verts[2].flags & (kVertPositive | kVertNegative | kVertOnPlane), kVertOnPlane);
}

TEST(PlaneSlice, MeshWithoutFacesIsLeftAlone) {
  QVMesh m(kMeshFaces);
  m.verts.push_back(QVVertex(Point3(0.0f, 0.0f, -1.0f)));
  // The count must be left unwritten when there are no faces. The vertex lies below the plane, so
  // its zero flags show that no side test ran either.
  int added = 42;
  EXPECT_FALSE(m.sliceSimpleRemove(kUp, 0.0f, 0.0f, added, true));
  EXPECT_EQ(added, 42);
  EXPECT_EQ(m.verts[0].flags, 0);
}

TEST(PlaneSlice, SerialAndParallelRunsMakeTheSamePieces) {
  // Pieces may be appended in another order on the parallel path; as a set,
  // with their flags, they are the same.
  auto run = [](bool parallel) {
    // The serial run cuts with the scheduler terminated; the initialize() after the slice brings
    // it back before the next run.
    if (!parallel) schedulerInit().terminate();
    QVMesh m = qvtest::makeUVSphere(96, 48);
    m.buildEdges(true, true);
    int added = 0;
    EXPECT_TRUE(m.sliceSimpleRemove(QVPoint3(0.3f, -0.2f, 0.9f), 0.1f, 1e-6f, added, true));
    schedulerInit().initialize();
    std::vector<std::tuple<int, int, int, uint32_t>> pieces;
    // The pieces are the last faces in the array, as many as the slice reported.
    for (size_t f = m.faces.size() - added; f < m.faces.size(); ++f) {
      const QVFace& face = m.faces[f];
      pieces.emplace_back(face.v[0], face.v[1], face.v[2], face.flags);
    }
    // Sorting removes the order of the pieces only. Vertex indices are still compared, so both
    // runs must number the new vertices alike.
    std::sort(pieces.begin(), pieces.end());
    std::vector<uint32_t> sourceFlags;
    // Source faces keep their places, so their flags are compared in order, unsorted.
    for (size_t f = 0; f < m.faces.size() - added; ++f) sourceFlags.push_back(m.faces[f].flags);
    return std::make_tuple(pieces, sourceFlags, m.verts.size());
  };
  const auto serial = run(false);
  const auto parallel = run(true);
  // Two empty piece lists would also be equal, so the cut must have made some.
  EXPECT_FALSE(std::get<0>(serial).empty());
  EXPECT_EQ(serial, parallel);
}

}  // namespace
}  // namespace Quarvex
