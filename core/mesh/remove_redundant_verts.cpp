// Removal of redundant vertices after a cut: a vertex in the middle of a
// straight edge, or inside a flat patch, is deleted and the hole it leaves is
// triangulated again with the attributes of the faces around it.
//
// One vertex at a time: gather its live faces, build the ring of neighbours
// around it, find the straight lines through it, fill the sectors on either
// side of the first line that works, give the new faces their attributes and
// edge visibility, and retire the vertex and its old faces.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "math/qvmatrix4.h"
#include "mesh/qvmesh.h"
#include "mesh/triangulate.h"

namespace Quarvex {

bool QVSmGroupKinship::sameAttributes(const QVFace& a, const QVFace& b) const { return a.smGroup == b.smGroup; }

namespace {

using FaceCorner = std::pair<int, int>;

struct RingEntry {
  Point3 dir;
  bool degenerate = false;
  int nextFace = -1, nextVert = -1;  // face that follows the spoke, and its far vertex
  int prevFace = -1, prevVert = -1;  // face that precedes the spoke, and its near vertex
  int normalClass = -1;              // class of the following face's normal
  bool spokeVis = false, spokeSeen = false;
  bool farVis = false;  // visibility of the following face's far edge
};

// The neighbours of one vertex, sorted by vertex: a fan has a handful, so a
// flat sorted array beats a node-based map and keeps its order.
class Ring {
public:
  using Entry = std::pair<int, RingEntry>;

  void clear() { entries_.clear(); }
  std::size_t size() const { return entries_.size(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  // The entry of u and whether it was added.
  std::pair<RingEntry*, bool> tryEmplace(int u) {
    auto it = lowerBound(u);
    if (it != entries_.end() && it->first == u) return {&it->second, false};
    it = entries_.insert(it, Entry{u, RingEntry{}});
    return {&it->second, true};
  }
  const RingEntry* find(int u) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), u,
                               [](const Entry& e, int key) { return e.first < key; });
    return it != entries_.end() && it->first == u ? &it->second : nullptr;
  }
  RingEntry& operator[](int u) { return *tryEmplace(u).first; }

private:
  std::vector<Entry>::iterator lowerBound(int u) {
    return std::lower_bound(entries_.begin(), entries_.end(), u,
                            [](const Entry& e, int key) { return e.first < key; });
  }
  std::vector<Entry> entries_;
};

// The neighbourhood of one vertex; one per pass, cleared between vertices so
// its buffers are reused.
struct Fan {
  std::vector<FaceCorner> live;  // live faces at the vertex and the vertex's corner in each
  Ring ring;                      // by neighbour vertex
  std::vector<Point3> normals;    // the distinct face normals around the vertex
  int visibleSpokes = 0;
  int open = 0;  // 0 for a closed fan, 1 for a fan on a border

  void clear() {
    live.clear();
    ring.clear();
    normals.clear();
    visibleSpokes = 0;
    open = 0;
  }
};

class RedundantVertexPass {
public:
  RedundantVertexPass(QVMesh& m, float lenTol, float planeTol, bool all, const QVFaceKinship& kin)
      : m_(m), lenTol_(lenTol), planeTol_(planeTol), all_(all), kin_(kin) {}

  // True when v was deleted.
  bool visit(int v) {
    QVVertex& vert = m_.verts[static_cast<std::size_t>(v)];
    if (vert.flags & kVertDeleted) return false;
    if (!all_ && !(vert.flags & kVertMadeByCut)) return false;
    if (m_.vertFaces[static_cast<std::size_t>(v)].empty()) {
      vert.flags |= kVertDeleted;
      return false;  // nothing to fill: does not restart the sweep
    }
    Fan& fan = fan_;
    fan.clear();
    if (!gatherLiveFaces(v, fan) || !buildRing(v, fan)) return false;
    candidateLines(fan, lines_);
    for (const auto& [a, b] : lines_) {
      bool failed = false;
      if (replaceFan(v, fan, a, b, failed)) return true;
      if (failed) return false;  // a failed triangulation ends the attempts for v
    }
    return false;
  }

private:
  // The live faces at v; false when there are none or, without all, when
  // three input faces meet there (a corner of the input surface).
  bool gatherLiveFaces(int v, Fan& fan) const {
    for (const FaceCorner& fc : m_.vertFaces[static_cast<std::size_t>(v)])
      if (!m_.faces[static_cast<std::size_t>(fc.first)].isDeleted()) fan.live.push_back(fc);
    if (fan.live.empty()) return false;
    if (all_) return true;
    std::array<int, 3> keys{};
    std::size_t distinct = 0;
    for (const FaceCorner& fc : fan.live) {
      const int k = kin_.key(m_.faces[static_cast<std::size_t>(fc.first)]);
      if (k < 0 || std::find(keys.begin(), keys.begin() + distinct, k) != keys.begin() + distinct) continue;
      keys[distinct++] = k;
      if (distinct == 3) return false;
    }
    return true;
  }

  RingEntry& entry(Fan& fan, int v, int u) const {
    auto [e, added] = fan.ring.tryEmplace(u);
    if (added) {
      const Point3 d = m_.verts[static_cast<std::size_t>(u)].pos - m_.verts[static_cast<std::size_t>(v)].pos;
      const float len = d.Length();
      e->degenerate = !(len > lenTol_);
      if (!e->degenerate) e->dir = d / len;
    }
    return *e;
  }

  // The ring of neighbours in face order, the normal classes and the visible
  // spokes; false when the fan is not a simple disc or half-disc, or has too
  // many normals or visible spokes for v to be redundant.
  bool buildRing(int v, Fan& fan) const {
    for (const auto& [f, c] : fan.live) {
      const QVFace& face = m_.faces[static_cast<std::size_t>(f)];
      const int M = face.v[(c + 1) % 3], N = face.v[(c + 2) % 3];
      if (M == N || M == v || N == v) return false;
      entry(fan, v, M);
      RingEntry& en = entry(fan, v, N);  // adding N moves the ring's entries: look M up after
      RingEntry& em = fan.ring[M];
      if (em.nextFace >= 0 || en.prevFace >= 0) return false;
      em.nextFace = f;
      em.nextVert = N;
      en.prevFace = f;
      en.prevVert = M;
      em.farVis = face.getEdgeVis((c + 1) % 3);
      if (!em.spokeSeen) {
        em.spokeSeen = true;
        em.spokeVis = face.getEdgeVis(c);
        fan.visibleSpokes += em.spokeVis ? 1 : 0;
      }
      if (!en.spokeSeen) {
        en.spokeSeen = true;
        en.spokeVis = face.getEdgeVis((c + 2) % 3);
        fan.visibleSpokes += en.spokeVis ? 1 : 0;
      }
      if (all_ && fan.visibleSpokes > 2) return false;
      if (!em.degenerate && !en.degenerate) classifyNormal(fan, em, CrossProd(em.dir, en.dir));
    }
    fan.open = static_cast<int>(fan.ring.size()) - static_cast<int>(fan.live.size());
    if (fan.open != 0 && fan.open != 1) return false;
    if (static_cast<int>(fan.normals.size()) > 2 - fan.open) return false;
    return !(all_ && fan.visibleSpokes == 1);
  }

  void classifyNormal(Fan& fan, RingEntry& e, Point3 q) const {
    const float ql = q.Length();
    if (!(ql > planeTol_)) return;
    q /= ql;
    int cls = -1;
    for (std::size_t i = 0; i < fan.normals.size() && cls < 0; ++i)
      if (DotProd(fan.normals[i], q) >= 1.0f - planeTol_) cls = static_cast<int>(i);
    if (cls < 0) {
      cls = static_cast<int>(fan.normals.size());
      fan.normals.push_back(q);
    }
    e.normalClass = cls;
  }

  bool opposite(const RingEntry& a, const RingEntry& b) const {
    return a.degenerate || b.degenerate || DotProd(a.dir, b.dir) <= planeTol_ - 1.0f;
  }

  // The straight lines A-v-B worth trying, in order.
  void candidateLines(Fan& fan, std::vector<std::pair<int, int>>& out) const {
    out.clear();
    auto& ring = fan.ring;
    if (fan.open == 1) {
      int A = -1, B = -1;
      for (const auto& [u, e] : ring) {
        if (e.prevFace < 0) A = u;
        if (e.nextFace < 0) B = u;
      }
      if (A < 0 || B < 0) return;
      if (fan.visibleSpokes > 0 && !(ring[A].spokeVis && ring[B].spokeVis)) return;
      if (opposite(ring[A], ring[B])) out.emplace_back(A, B);
      return;
    }
    auto onCrease = [&](int u) {
      const RingEntry& e = ring[u];
      if (e.normalClass < 0) return true;
      return ring[e.prevVert].normalClass != e.normalClass;
    };
    for (auto a = ring.begin(); a != ring.end(); ++a) {
      for (auto b = std::next(a); b != ring.end(); ++b) {
        if (fan.normals.size() == 2 && !(onCrease(a->first) && onCrease(b->first))) continue;
        if (fan.visibleSpokes > 0 && !(a->second.spokeVis && b->second.spokeVis)) continue;
        if (!opposite(a->second, b->second)) continue;
        out.emplace_back(a->first, b->first);
        if (fan.visibleSpokes > 0) return;  // the visible line decides
      }
    }
  }

  // The ring walk from one end of the line to the other, into s; empty when
  // the ring does not lead there.
  void sector(Fan& fan, int from, int to, std::vector<int>& s) const {
    s.assign(1, from);
    int u = from;
    const int k = static_cast<int>(fan.ring.size());
    while (u != to && fan.ring[u].nextFace >= 0 && static_cast<int>(s.size()) <= k) {
      u = fan.ring[u].nextVert;
      s.push_back(u);
    }
    if (u != to) s.clear();
  }

  // The first face of a sector that has a normal class, or -1; without all,
  // -2 when a face of the sector differs in attributes from it.
  int leadingFace(Fan& fan, const std::vector<int>& s) const {
    int lead = -1;
    for (std::size_t i = 0; i + 1 < s.size() && lead < 0; ++i)
      if (fan.ring[s[i]].normalClass >= 0) lead = fan.ring[s[i]].nextFace;
    if (all_ || lead < 0) return lead;
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
      if (!kin_.sameAttributes(m_.faces[static_cast<std::size_t>(fan.ring[s[i]].nextFace)],
                               m_.faces[static_cast<std::size_t>(lead)]))
        return -2;
    return lead;
  }

  // Triangulates one sector in the plane of its leading face; false when the
  // triangulation fails (faces it made stay appended).
  bool fillSector(Fan& fan, const std::vector<int>& s) {
    if (s.size() == 3) {
      m_.faces.emplace_back(s[0], s[1], s[2], 0);
      return true;
    }
    QVMatrix4 frame(true);
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
      if (fan.ring[s[i]].normalClass >= 0) {
        frame.setNormalFrame(fan.normals[static_cast<std::size_t>(fan.ring[s[i]].normalClass)], 1.1920929e-7f);
        break;
      }
    if (!frame.invert()) return false;
    std::vector<QVPolygon2DPoint>& poly = poly_;
    poly.clear();
    for (int u : s) {
      const Point3 p = frame.transformPoint(m_.verts[static_cast<std::size_t>(u)].pos);
      QVPolygon2DPoint q;
      q.x = p.x;
      q.y = p.y;
      q.vertex = u;
      poly.push_back(q);
    }
    const int start = m_.getNumFaces();
    return !(m_.triangulatePolygon(poly, planeTol_, lenTol_, 0) < 0 && m_.getNumFaces() == start);
  }

  // The new faces take their sector's leading face's attributes; the old far
  // edges keep their visibility and the line A-B is visible when v had
  // visible spokes.
  void applyAttributes(Fan& fan, int firstNew, const std::vector<int>& sourceOf, int A, int B) {
    for (int f = firstNew; f < m_.getNumFaces(); ++f) {
      QVFace& nf = m_.faces[static_cast<std::size_t>(f)];
      const QVFace& src = m_.faces[static_cast<std::size_t>(sourceOf[static_cast<std::size_t>(f - firstNew)])];
      nf.flags = src.flags & ~(kFaceDeleted | kFaceEdgeVisMask | kFaceEdgeSelMask);
      if (kin_.key(src) < 0)
        nf.flags |= kFaceInner;
      else
        nf.flags &= ~kFaceInner;
      nf.smGroup = src.smGroup;
      kin_.copyData(src, nf);
      for (int e = 0; e < 3; ++e) {
        const int a = nf.v[e], b = nf.v[(e + 1) % 3];
        bool vis = false;
        // An old far edge a-b keeps its visibility.
        if (const RingEntry* far = fan.ring.find(a); far && far->nextFace >= 0 && far->nextVert == b)
          vis = far->farVis;
        else if ((a == A && b == B) || (a == B && b == A))
          vis = fan.visibleSpokes > 0;
        nf.setEdgeVis(e, vis);
      }
    }
  }

  static bool sameCorners(const QVFace& a, const QVFace& b) {
    std::array<int, 3> x{a.v[0], a.v[1], a.v[2]}, y{b.v[0], b.v[1], b.v[2]};
    std::sort(x.begin(), x.end());
    std::sort(y.begin(), y.end());
    // Compared as sets: a repeated corner counts once.
    return std::equal(x.begin(), std::unique(x.begin(), x.end()), y.begin(), std::unique(y.begin(), y.end()));
  }

  // Deletes v and its faces and files the new faces at their corners; a new
  // face that duplicates the only live face left at one of its corners goes
  // with that face.
  void retire(int v, const Fan& fan, int firstNew) {
    m_.verts[static_cast<std::size_t>(v)].flags |= kVertDeleted;
    for (const FaceCorner& fc : fan.live) m_.faces[static_cast<std::size_t>(fc.first)].flags |= kFaceDeleted;
    for (int f = firstNew; f < m_.getNumFaces(); ++f) {
      QVFace& nf = m_.faces[static_cast<std::size_t>(f)];
      bool dropped = false;
      for (int c = 0; c < 3 && !dropped; ++c) {
        int liveCount = 0, only = -1;
        for (const FaceCorner& fc : m_.vertFaces[static_cast<std::size_t>(nf.v[c])])
          if (!m_.faces[static_cast<std::size_t>(fc.first)].isDeleted()) {
            ++liveCount;
            only = fc.first;
          }
        if (liveCount != 1) continue;
        const QVFace& o = m_.faces[static_cast<std::size_t>(only)];
        if (sameCorners(nf, o)) {
          nf.flags |= kFaceDeleted;
          m_.faces[static_cast<std::size_t>(only)].flags |= kFaceDeleted;
          dropped = true;
        }
      }
      if (!dropped)
        for (int c = 0; c < 3; ++c) m_.vertFaces[static_cast<std::size_t>(nf.v[c])].emplace_back(f, c);
    }
  }

  // Replaces the fan of v by faces that fill the sectors of the line A-B.
  // True when v went; failed when a triangulation failed.
  bool replaceFan(int v, Fan& fan, int A, int B, bool& failed) {
    // One sector for a fan on a border, two for a closed fan.
    const std::size_t count = fan.open == 0 ? 2 : 1;
    std::array<std::vector<int>, 2>& sectors = sectors_;
    sector(fan, A, B, sectors[0]);
    if (count == 2) sector(fan, B, A, sectors[1]);
    for (std::size_t si = 0; si < count; ++si)
      if (sectors[si].empty()) return false;
    std::array<int, 2> leading{-1, -1};
    for (std::size_t si = 0; si < count; ++si) {
      const int lead = leadingFace(fan, sectors[si]);
      if (lead == -2) return false;
      leading[si] = lead;
    }
    const int firstNew = m_.getNumFaces();
    std::vector<int>& sourceOf = sourceOf_;
    sourceOf.clear();
    for (std::size_t si = 0; si < count && !failed; ++si) {
      const std::vector<int>& s = sectors[si];
      // A single face (v, A, B) with v on A-B has no area: nothing to fill.
      if (s.size() == 2) continue;
      // A sector without a leading face: filling nothing would open a hole.
      if (s.size() < 3 || leading[si] < 0) {
        failed = true;
        break;
      }
      const int start = m_.getNumFaces();
      if (!fillSector(fan, s)) {
        failed = true;
        break;
      }
      sourceOf.insert(sourceOf.end(), static_cast<std::size_t>(m_.getNumFaces() - start), leading[si]);
    }
    if (failed || m_.getNumFaces() == firstNew) {
      for (int f = firstNew; f < m_.getNumFaces(); ++f) m_.faces[static_cast<std::size_t>(f)].flags |= kFaceDeleted;
      return false;
    }
    applyAttributes(fan, firstNew, sourceOf, A, B);
    retire(v, fan, firstNew);
    return true;
  }

  QVMesh& m_;
  float lenTol_, planeTol_;
  bool all_;
  const QVFaceKinship& kin_;
  // Scratch of the vertex being visited, kept from one vertex to the next.
  Fan fan_;
  std::vector<std::pair<int, int>> lines_;
  std::array<std::vector<int>, 2> sectors_;
  std::vector<int> sourceOf_;
  std::vector<QVPolygon2DPoint> poly_;
};

}  // namespace

void QVMesh::removeRedundantVerts(int first, float lenTol, float planeTol, bool all, const QVFaceKinship& kin) {
  if (first < 0) first = 0;
  RedundantVertexPass pass(*this, lenTol, planeTol, all, kin);
  // Sweeps from first again while the previous sweep deleted a vertex.
  for (bool deletedAny = true; deletedAny;) {
    deletedAny = false;
    const int nv = getNumVerts();
    for (int v = first; v < nv && v < static_cast<int>(vertFaces.size()); ++v) deletedAny = pass.visit(v) || deletedAny;
  }
  flags &= ~(kMeshEdges | kMeshPolygons | kMeshElements | kMeshTriIndex);
}

}  // namespace Quarvex
