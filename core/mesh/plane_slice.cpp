// Cutting a mesh by one plane and discarding its negative side.
#include <cstdint>
#include <vector>

#include "host/geom.h"
#include "base/capacity.h"
#include "base/parallel.h"
#include "mesh/qvmesh.h"

namespace Quarvex {
namespace {

// Built parts a cut makes stale (everything but the faces themselves).
constexpr int kPartsStaleAfterCut = kMeshAllParts & ~kMeshFaces;

// Corner codes of the piece tables: 0..2 the face's corners, 3..5 the new
// vertex on side 0, 1, 2.
constexpr int P01 = 3, P12 = 4, P20 = 5;
// Side codes: 0..2 "lies on that side of the face", kCut in the plane,
// kNone across the face.
constexpr int kCut = 3, kNone = 4;

// One triangle cut out of a face, in the codes above. side[j] describes the piece's side from
// corner[j] to the next corner, so the two arrays must keep the same order. All the rows wind like
// the source face.
struct PieceRule {
  int corner[3];
  int side[3];
};

// Two crossing sides, by the side n that does not cross: pieces 0 and 1 lie on
// the side of the pair c_n, c_n+1; piece 2 on that of the lone corner.
constexpr PieceRule kTableA[3][3] = {
    {{{0, 1, P12}, {0, 1, kNone}}, {{0, P12, P20}, {kNone, kCut, 2}}, {{P20, P12, 2}, {kCut, 1, 2}}},
    {{{P01, 2, P20}, {kNone, 2, kCut}}, {{P01, 1, 2}, {0, 1, kNone}}, {{0, P01, P20}, {0, kCut, 2}}},
    {{{P12, 2, P01}, {1, kNone, kCut}}, {{P01, 2, 0}, {kNone, 2, 0}}, {{1, P12, P01}, {1, kCut, 0}}},
};

// One crossing side s: piece 0 lies on the side of c_s, piece 1 on that of
// c_s+1; the corner opposite s is on the plane.
constexpr PieceRule kTableB[3][2] = {
    {{{0, P01, 2}, {0, kCut, 2}}, {{P01, 1, 2}, {0, 1, kCut}}},
    {{{0, 1, P12}, {0, 1, kCut}}, {{P12, 2, 0}, {1, 2, kCut}}},
    {{{P20, 1, 2}, {kCut, 1, 2}}, {{0, 1, P20}, {0, kCut, 2}}},
};

// Used both to classify vertices and to place the cut points, so the two agree on which plane is
// meant.
inline float planeDot(const QVPoint3& n, const Point3& p) { return (n.x * p.x + n.y * p.y) + n.z * p.z; }

// Reduction body that marks the edges whose ends lie strictly on opposite sides and counts them.
// The count sizes the new vertex block, so the loop that fills it must skip the same split edges.
struct QVCheckSplitEdges {
  const std::vector<QVVertex>* verts;
  GrowArray<QVEdge>* edges;
  int count = 0;

  QVCheckSplitEdges(const std::vector<QVVertex>& v, GrowArray<QVEdge>& e) : verts(&v), edges(&e) {}
  QVCheckSplitEdges(QVCheckSplitEdges& o, tbb::split) : verts(o.verts), edges(o.edges) {}

  void operator()(const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      QVEdge& e = (*edges)[i];
      if (e.flags & kEdgeSplit) continue;
      // Clears the mark a previous cut may have left.
      e.flags &= ~kEdgeCrossing;
      const int f0 = (*verts)[e.v0].flags, f1 = (*verts)[e.v1].flags;
      const int sided = kVertPositive | kVertNegative;
      // Both ends need a side bit, so an edge that touches the plane with one end never crosses. A
      // classified vertex has just one of the two bits, so differing in kVertNegative means
      // opposite sides.
      if ((f0 & sided) && (f1 & sided) && ((f0 ^ f1) & kVertNegative)) {
        e.flags |= kEdgeCrossing;
        ++count;
      }
    }
  }
  void join(const QVCheckSplitEdges& o) { count += o.count; }
};

// Counts the crossing sides of the crossing faces as an upper bound on new pieces: a face with two
// gives one or two pieces, a face with one gives one.
struct QVCheckSplitFaces {
  const GrowArray<QVFace>* faces;
  const GrowArray<QVEdge>* edges;
  int count = 0;

  QVCheckSplitFaces(const GrowArray<QVFace>& f, const GrowArray<QVEdge>& e) : faces(&f), edges(&e) {}
  QVCheckSplitFaces(QVCheckSplitFaces& o, tbb::split) : faces(o.faces), edges(o.edges) {}

  void operator()(const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      const QVFace& f = (*faces)[i];
      if ((f.flags & kFaceDeleted) || !(f.flags & kFaceCrossing)) continue;
      for (int k = 0; k < 3; ++k)
        if (f.e[k] >= 0 && ((*edges)[f.e[k]].flags & kEdgeCrossing)) ++count;
    }
  }
  void join(const QVCheckSplitFaces& o) { count += o.count; }
};

}  // namespace

// Keeps the side where n % p exceeds d. Vertices are classified first, then edges, then each
// crossing edge gets one vertex, and last the crossing faces are replaced by pieces. The edge list
// must match the faces on entry, since crossings are found through it alone. Removed elements are
// only marked deleted, so old indices stay valid. Returns true when the cut removed or split
// something among the faces.
bool QVMesh::sliceSimpleRemove(const QVPoint3& n, float d, float tolerance, int& addedFaces,
                               bool cutEdgesVisible, const std::function<Point3(int, const Point3&)>* place) {
  const int F = static_cast<int>(faces.size());
  if (F == 0) return false;
  const int V = static_cast<int>(verts.size());
  const int E = static_cast<int>(edges.size());

  parallelFor(0, V, kGrainCheap, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      QVVertex& v = verts[i];
      if (v.flags & kVertDeleted) continue;
      v.flags &= ~(kVertPositive | kVertNegative | kVertOnPlane);
      // With n = (0, 0, 1), d = 5 and tolerance 0.1, z = 3 gives s = 2 and is negative, z = 7
      // gives -2 and is positive, z = 5.05 is on the plane. A NaN fails both tests and also counts
      // as on the plane.
      const float s = d - planeDot(n, v.pos);
      if (s > tolerance)
        v.flags |= kVertNegative;
      else if (-tolerance > s)
        v.flags |= kVertPositive;
      else
        v.flags |= kVertOnPlane;
    }
  });

  QVCheckSplitEdges crossing(verts, edges);
  parallelReduce(0, E, kGrainCheap, crossing);
  const int X = crossing.count;

  bool result = false;
  // Without a crossing no face straddles the plane, so faces go or stay whole and one negative
  // corner decides.
  if (X == 0) {
    bool anyNegative = false;
    for (QVVertex& v : verts) {
      if (!(v.flags & kVertDeleted) && (v.flags & kVertNegative)) {
        v.flags |= kVertDeleted;
        anyNegative = true;
      }
    }
    if (anyNegative) {
      for (QVFace& f : faces) {
        if (f.flags & kFaceDeleted) continue;
        for (int k = 0; k < 3; ++k) {
          if (verts[f.v[k]].flags & kVertNegative) {
            f.flags |= kFaceDeleted;
            result = true;
            break;
          }
        }
      }
    }
  } else {
    verts.resize(V + X, QVVertex(Point3(0.0f, 0.0f, 0.0f), kVertMadeByCut | kVertOnPlane, 0));
    // New vertex of each edge, -1 if it has none. Both faces on an edge look it up here, so their
    // pieces share the vertex and the cut opens no seam.
    std::vector<int> cutVertex(E, -1);
    int next = V;
    for (int i = 0; i < E; ++i) {
      const QVEdge& e = edges[i];
      if ((e.flags & kEdgeSplit) || !(e.flags & kEdgeCrossing)) continue;
      faces[e.face0].flags |= kFaceCrossing;
      if (e.face1 != -1) faces[e.face1].flags |= kFaceCrossing;
      const Point3 p0 = verts[e.v0].pos, p1 = verts[e.v1].pos;
      const Point3 dir(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z);
      // Ends at z = 3 and z = 7 with d = 5 give t = 2 / 4 = 0.5. The ends lie on opposite sides,
      // which keeps the divisor away from zero, and n need not have unit length.
      const float t = (d - planeDot(n, p0)) / planeDot(n, dir);
      verts[next].pos = Point3(dir.x * t + p0.x, dir.y * t + p0.y, dir.z * t + p0.z);
      // The callback gets the edge index and the computed point, and its result replaces the
      // point. The vertex stays flagged as on the plane wherever it is put.
      if (place) verts[next].pos = (*place)(i, verts[next].pos);
      cutVertex[i] = next++;
    }

    QVCheckSplitFaces bound(faces, edges);
    parallelReduce(0, F, kGrainCheap, bound);
    // Room for every piece is taken up front, because the parallel loop holds references into
    // faces while other threads append.
    reserveGrowing(faces, std::size_t(F) + std::size_t(bound.count));

    QVLoopLock lock;
    parallelFor(0, F, kGrainModerate, [&](const QVRange& r) {
      for (int i = r.begin(); i < r.end(); ++i) {
        QVFace& f = faces[i];
        if (f.flags & kFaceDeleted) continue;
        if (!(f.flags & kFaceCrossing)) {
          for (int k = 0; k < 3; ++k) {
            if (verts[f.v[k]].flags & kVertNegative) {
              f.flags |= kFaceDeleted;
              break;
            }
          }
          continue;
        }
        f.flags |= kFaceDeleted;
        int crossingSides[3];
        int nCross = 0;
        bool crosses[3] = {false, false, false};
        for (int k = 0; k < 3; ++k) {
          if (f.e[k] >= 0 && (edges[f.e[k]].flags & kEdgeCrossing)) {
            crosses[k] = true;
            crossingSides[nCross++] = k;
          }
        }
        const PieceRule* rules[2] = {nullptr, nullptr};
        int m = 0;
        if (nCross == 2) {
          // The side that does not cross joins the two corners lying together, so one of them
          // tells which part to keep. With corners 0 and 1 positive and 2 negative, side is 0 and
          // the remaining quad becomes pieces {0, 1, P12} and {0, P12, P20}.
          const int side = !crosses[0] ? 0 : (!crosses[1] ? 1 : 2);
          if (verts[f.v[side]].flags & kVertPositive) {
            rules[m++] = &kTableA[side][0];
            rules[m++] = &kTableA[side][1];
          } else {
            rules[m++] = &kTableA[side][2];
          }
        } else if (nCross == 1) {
          const int s = crossingSides[0];
          rules[m++] = &kTableB[s][(verts[f.v[s]].flags & kVertPositive) ? 0 : 1];
        }
        if (m == 0) continue;

        int first;
        {
          // Only the append is locked. A face's pieces land next to each other from first on and
          // are then filled without the lock, but the order between faces depends on the threads.
          QVLoopLock::Scoped guard(lock, r);
          first = static_cast<int>(faces.size());
          for (int k = 0; k < m; ++k) faces.push_back(f);
        }
        int corner[6] = {f.v[0], f.v[1], f.v[2], -1, -1, -1};
        for (int k = 0; k < 3; ++k)
          if (crosses[k]) corner[3 + k] = cutVertex[f.e[k]];
        const uint32_t sourceFlags = f.flags;
        for (int k = 0; k < m; ++k) {
          QVFace& piece = faces[first + k];
          const PieceRule& rule = *rules[k];
          // The pieces inherit the other flags of the source; side bits are set anew because a
          // piece's side j need not be the source's side j. For sides {kNone, kCut, 2}, the first
          // stays hidden and unselected, the second is selected, and the third takes the bits of
          // source side 2.
          uint32_t flags = sourceFlags & ~(kFaceEdgeVisMask | kFaceEdgeSelMask);
          for (int j = 0; j < 3; ++j) {
            piece.v[j] = corner[rule.corner[j]];
            const int side = rule.side[j];
            if (side == kCut) {
              if (cutEdgesVisible) flags |= kFaceEdgeVis << j;
              flags |= kFaceEdgeSel << j;
            } else if (side != kNone) {
              // Visibility and selection follow the source side the piece side lies on.
              if (sourceFlags & (kFaceEdgeVis << side)) flags |= kFaceEdgeVis << j;
              if (sourceFlags & (kFaceEdgeSel << side)) flags |= kFaceEdgeSel << j;
            }
          }
          // The source was marked deleted and crossing before its flags were copied, so both bits
          // must come off here.
          piece.flags = (flags | kFaceSplit) & ~(kFaceDeleted | kFaceCrossing);
        }
      }
    });

    for (QVVertex& v : verts)
      if (!(v.flags & kVertDeleted) && (v.flags & kVertNegative)) v.flags |= kVertDeleted;
    result = true;
  }

  // Counts appended pieces, not the net change: the faces they replace still occupy their slots.
  addedFaces = static_cast<int>(faces.size()) - F;
  if (result) {
    flags = (flags & ~kPartsStaleAfterCut) | kMeshFaces;
  }
  return result;
}

}  // namespace Quarvex
