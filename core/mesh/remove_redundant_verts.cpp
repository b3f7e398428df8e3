// Removal of redundant vertices after a cut: a vertex in the middle of a
// straight edge, or inside a flat patch, is deleted and the hole it leaves is
// triangulated again with the attributes of the faces around it.
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "math/qvmatrix4.h"
#include "mesh/qvmesh.h"
#include "mesh/triangulate.h"

namespace Quarvex {

bool QVSmGroupKinship::sameAttributes(const QVFace& a, const QVFace& b) const { return a.smGroup == b.smGroup; }

namespace {

struct RingEntry {
  Point3 dir;
  bool degenerate = false;
  int nextFace = -1, nextVert = -1;  // face that follows the spoke, and its far vertex
  int prevFace = -1, prevVert = -1;  // face that precedes the spoke, and its near vertex
  int normalClass = -1;              // class of the following face's normal
  bool spokeVis = false, spokeSeen = false;
  bool farVis = false;  // visibility of the following face's far edge
};

}  // namespace

void QVMesh::removeRedundantVerts(int first, float lenTol, float planeTol, bool all, const QVFaceKinship& kin) {
  if (first < 0) first = 0;
  bool deletedAny = true;
  while (deletedAny) {
    deletedAny = false;
    const int nv = getNumVerts();
    for (int v = first; v < nv && v < static_cast<int>(vertFaces.size()); ++v) {
      QVVertex& vert = verts[static_cast<std::size_t>(v)];
      if (vert.flags & kVertDeleted) continue;
      if (!all && !(vert.flags & kVertMadeByCut)) continue;
      std::vector<std::pair<int, int>> live;
      for (const auto& fc : vertFaces[static_cast<std::size_t>(v)])
        if (!faces[static_cast<std::size_t>(fc.first)].isDeleted()) live.push_back(fc);
      if (vertFaces[static_cast<std::size_t>(v)].empty()) {
        vert.flags |= kVertDeleted;
        continue;
      }
      if (live.empty()) continue;
      const int n = static_cast<int>(live.size());
      if (!all) {
        std::set<int> keys;
        for (const auto& fc : live) {
          const int k = kin.key(faces[static_cast<std::size_t>(fc.first)]);
          if (k >= 0) keys.insert(k);
        }
        if (keys.size() >= 3) continue;
      }

      std::map<int, RingEntry> ring;
      std::vector<Point3> normals;
      int visibleSpokes = 0;
      bool simple = true;
      auto entry = [&](int u) -> RingEntry& {
        auto [it, added] = ring.try_emplace(u);
        if (added) {
          const Point3 d = verts[static_cast<std::size_t>(u)].pos - vert.pos;
          const float len = d.Length();
          it->second.degenerate = !(len > lenTol);
          if (!it->second.degenerate) it->second.dir = d / len;
        }
        return it->second;
      };
      for (const auto& [f, c] : live) {
        const QVFace& face = faces[static_cast<std::size_t>(f)];
        const int M = face.v[(c + 1) % 3], N = face.v[(c + 2) % 3];
        if (M == N || M == v || N == v) {
          simple = false;
          break;
        }
        RingEntry& em = entry(M);
        RingEntry& en = entry(N);
        if (em.nextFace >= 0 || en.prevFace >= 0) {
          simple = false;
          break;
        }
        em.nextFace = f;
        em.nextVert = N;
        en.prevFace = f;
        en.prevVert = M;
        em.farVis = face.getEdgeVis((c + 1) % 3);
        if (!em.spokeSeen) {
          em.spokeSeen = true;
          em.spokeVis = face.getEdgeVis(c);
          visibleSpokes += em.spokeVis ? 1 : 0;
        }
        if (!en.spokeSeen) {
          en.spokeSeen = true;
          en.spokeVis = face.getEdgeVis((c + 2) % 3);
          visibleSpokes += en.spokeVis ? 1 : 0;
        }
        if (all && visibleSpokes > 2) {
          simple = false;
          break;
        }
        if (!em.degenerate && !en.degenerate) {
          Point3 q = CrossProd(em.dir, en.dir);
          const float ql = q.Length();
          if (ql > planeTol) {
            q /= ql;
            int cls = -1;
            for (std::size_t i = 0; i < normals.size() && cls < 0; ++i)
              if (DotProd(normals[i], q) >= 1.0f - planeTol) cls = static_cast<int>(i);
            if (cls < 0) {
              cls = static_cast<int>(normals.size());
              normals.push_back(q);
            }
            em.normalClass = cls;
          }
        }
      }
      if (!simple) continue;
      const int k = static_cast<int>(ring.size());
      const int w = k - n;
      if (w != 0 && w != 1) continue;
      if (static_cast<int>(normals.size()) > 2 - w) continue;
      if (all && visibleSpokes == 1) continue;

      auto opposite = [&](const RingEntry& a, const RingEntry& b) {
        return a.degenerate || b.degenerate || DotProd(a.dir, b.dir) <= planeTol - 1.0f;
      };
      std::vector<std::pair<int, int>> candidates;
      if (w == 1) {
        int A = -1, B = -1;
        for (const auto& [u, e] : ring) {
          if (e.prevFace < 0) A = u;
          if (e.nextFace < 0) B = u;
        }
        if (A < 0 || B < 0) continue;
        if (visibleSpokes > 0 && !(ring[A].spokeVis && ring[B].spokeVis)) continue;
        if (!opposite(ring[A], ring[B])) continue;
        candidates.emplace_back(A, B);
      } else {
        auto onCrease = [&](int u) {
          const RingEntry& e = ring[u];
          if (e.normalClass < 0) return true;
          const int before = ring[e.prevVert].normalClass;
          return before != e.normalClass;
        };
        for (auto a = ring.begin(); a != ring.end(); ++a) {
          bool stop = false;
          for (auto b = std::next(a); b != ring.end(); ++b) {
            if (normals.size() == 2 && !(onCrease(a->first) && onCrease(b->first))) continue;
            if (visibleSpokes > 0 && !(a->second.spokeVis && b->second.spokeVis)) continue;
            if (!opposite(a->second, b->second)) continue;
            candidates.emplace_back(a->first, b->first);
            if (visibleSpokes > 0) {
              stop = true;
              break;
            }
          }
          if (stop) break;
        }
      }

      std::map<std::pair<int, int>, bool> farEdgeVis;
      for (const auto& [u, e] : ring)
        if (e.nextFace >= 0) farEdgeVis[{u, e.nextVert}] = e.farVis;

      bool removed = false;
      for (const auto& [A, B] : candidates) {
        // The sectors of the fan on either side of the line A-B, as ring walks.
        std::vector<std::vector<int>> sectors;
        auto walk = [&](int from, int to) {
          std::vector<int> s{from};
          int u = from;
          while (u != to && ring[u].nextFace >= 0 && static_cast<int>(s.size()) <= k) {
            u = ring[u].nextVert;
            s.push_back(u);
          }
          return u == to ? s : std::vector<int>{};
        };
        if (w == 1) {
          sectors.push_back(walk(A, B));
        } else {
          sectors.push_back(walk(A, B));
          sectors.push_back(walk(B, A));
        }
        bool ok = true;
        for (const auto& s : sectors) ok = ok && !s.empty();
        if (!ok) continue;
        // Leading face of each sector, and the attribute check.
        std::vector<int> leading;
        for (const auto& s : sectors) {
          int lead = -1;
          for (std::size_t i = 0; i + 1 < s.size() && lead < 0; ++i)
            if (ring[s[i]].normalClass >= 0) lead = ring[s[i]].nextFace;
          if (!all && lead >= 0) {
            for (std::size_t i = 0; i + 1 < s.size() && ok; ++i)
              ok = kin.sameAttributes(faces[static_cast<std::size_t>(ring[s[i]].nextFace)],
                                      faces[static_cast<std::size_t>(lead)]);
          }
          leading.push_back(lead);
        }
        if (!ok) continue;

        const int firstNew = getNumFaces();
        bool failed = false;
        std::vector<std::pair<int, int>> made;  // (first face, end) per sector, with its source face
        std::vector<int> sourceOf;
        for (std::size_t si = 0; si < sectors.size() && !failed; ++si) {
          const std::vector<int>& s = sectors[si];
          if (s.size() < 3) {
            // A single face (v, A, B) with v on A-B has no area: nothing to fill.
            if (s.size() == 2) continue;
            failed = true;
            break;
          }
          const int lead = leading[si];
          if (lead < 0) {
            failed = true;  // filling nothing here would open a hole
            break;
          }
          const int start = getNumFaces();
          if (s.size() == 3) {
            QVFace nf(s[0], s[1], s[2], 0);
            faces.push_back(nf);
          } else {
            // The leading face's normal class decides the plane.
            QVMatrix4 frame(true);
            for (std::size_t i = 0; i + 1 < s.size(); ++i)
              if (ring[s[i]].normalClass >= 0) {
                frame.setNormalFrame(normals[static_cast<std::size_t>(ring[s[i]].normalClass)], 1.1920929e-7f);
                break;
              }
            if (!frame.invert()) {
              failed = true;
              break;
            }
            std::vector<QVPolygon2DPoint> poly;
            for (int u : s) {
              const Point3 p = frame.transformPoint(verts[static_cast<std::size_t>(u)].pos);
              QVPolygon2DPoint q;
              q.x = p.x;
              q.y = p.y;
              q.vertex = u;
              poly.push_back(q);
            }
            if (triangulatePolygon(poly, planeTol, lenTol, 0) < 0 && getNumFaces() == start) {
              failed = true;
              break;
            }
          }
          for (int f = start; f < getNumFaces(); ++f) sourceOf.push_back(lead);
          made.emplace_back(start, getNumFaces());
        }
        if (failed || getNumFaces() == firstNew) {
          for (int f = firstNew; f < getNumFaces(); ++f) faces[static_cast<std::size_t>(f)].flags |= kFaceDeleted;
          if (failed) break;  // a failed triangulation ends the attempts for v
          continue;
        }
        // Attributes and edge visibility of the new faces.
        for (int f = firstNew; f < getNumFaces(); ++f) {
          QVFace& nf = faces[static_cast<std::size_t>(f)];
          const QVFace& src = faces[static_cast<std::size_t>(sourceOf[static_cast<std::size_t>(f - firstNew)])];
          const int key = kin.key(src);
          nf.flags = src.flags & ~(kFaceDeleted | kFaceEdgeVisMask | kFaceEdgeSelMask);
          if (key < 0)
            nf.flags |= kFaceInner;
          else
            nf.flags &= ~kFaceInner;
          nf.smGroup = src.smGroup;
          kin.copyData(src, nf);
          for (int e = 0; e < 3; ++e) {
            const int a = nf.v[e], b = nf.v[(e + 1) % 3];
            bool vis = false;
            if (auto it = farEdgeVis.find({a, b}); it != farEdgeVis.end())
              vis = it->second;
            else if ((a == A && b == B) || (a == B && b == A))
              vis = visibleSpokes > 0;
            nf.setEdgeVis(e, vis);
          }
        }
        vert.flags |= kVertDeleted;
        for (const auto& fc : live) faces[static_cast<std::size_t>(fc.first)].flags |= kFaceDeleted;
        for (int f = firstNew; f < getNumFaces(); ++f) {
          QVFace& nf = faces[static_cast<std::size_t>(f)];
          bool dropped = false;
          for (int c = 0; c < 3 && !dropped; ++c) {
            int liveCount = 0, only = -1;
            for (const auto& fc : vertFaces[static_cast<std::size_t>(nf.v[c])])
              if (!faces[static_cast<std::size_t>(fc.first)].isDeleted()) {
                ++liveCount;
                only = fc.first;
              }
            if (liveCount == 1) {
              const QVFace& o = faces[static_cast<std::size_t>(only)];
              std::set<int> a{nf.v[0], nf.v[1], nf.v[2]}, b{o.v[0], o.v[1], o.v[2]};
              if (a == b) {
                nf.flags |= kFaceDeleted;
                faces[static_cast<std::size_t>(only)].flags |= kFaceDeleted;
                dropped = true;
              }
            }
          }
          if (!dropped)
            for (int c = 0; c < 3; ++c) vertFaces[static_cast<std::size_t>(nf.v[c])].emplace_back(f, c);
        }
        removed = true;
        break;
      }
      if (removed) deletedAny = true;
    }
  }
  flags &= ~(kMeshEdges | kMeshPolygons | kMeshElements | kMeshTriIndex);
}

}  // namespace Quarvex
