// Explode: the final mesh split into face groups, one per fragment, per
// connected piece of a cluster or per cluster.
#include <algorithm>
#include <deque>
#include <map>
#include <set>

#include "QVExceptions.h"

#include "QVParamIds.h"
#include "engine/qvshatter.h"
#include "mesh/shatter_face_data.h"

namespace Quarvex::Shatter {

namespace Id = IQVShatter::ParamId;

namespace {

// The connected pieces of a cluster in the lattice's adjacency, in order of
// their first element.
std::vector<std::vector<int>> clusterPieces(const Cluster& c) {
  std::vector<std::vector<int>> pieces;
  std::set<const ShatterElement*> visited;
  for (ShatterElement* start : c.elements) {
    if (!visited.insert(start).second) continue;
    std::vector<int> piece;
    std::deque<ShatterElement*> queue{start};
    while (!queue.empty()) {
      ShatterElement* e = queue.front();
      queue.pop_front();
      piece.push_back(e->getId());
      for (int i = 0; i < e->getNumNeighbours(); ++i) {
        ShatterElement* n = e->getNeighbour(i);
        if (n && n->isInCluster(&c) && visited.insert(n).second) queue.push_back(n);
      }
    }
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

}  // namespace

namespace {

// Connected pieces of a cluster in element ids.
std::vector<std::vector<int>> pieceIds(const Cluster& c) { return clusterPieces(c); }

// Vertices still used by a live face never go, whatever the steps above
// collected: deleting them would corrupt the mesh.
void keepUsedVerts(const QVMesh& m, boost::dynamic_bitset<>& verts) {
  verts.resize(m.verts.size());
  for (const QVFace& f : m.faces)
    if (!f.isDeleted())
      for (int k = 0; k < 3; ++k) verts.reset(static_cast<std::size_t>(f.v[k]));
}


// Neighbouring fragments place the points where their shared side meets the
// surface independently; along cuts that are nearly parallel the points can
// lie farther apart than the weld distance, and the glued surface keeps a
// thin hole there. Every hole whose border runs only through vertices of the
// deleted inner faces (selected) is closed with a fan of faces copied from a
// face at its border; open borders of the input itself are left alone.
void closeGlueSeams(QVMesh& mesh) {
  std::map<std::pair<int, int>, int> half;  // directed edge -> owning face
  std::map<std::pair<int, int>, int> count;
  for (int f = 0; f < mesh.getNumFaces(); ++f) {
    const QVFace& face = mesh.faces[static_cast<std::size_t>(f)];
    if (face.isDeleted()) continue;
    for (int k = 0; k < 3; ++k) {
      const std::pair<int, int> e{face.v[k], face.v[(k + 1) % 3]};
      half.emplace(e, f);
      ++count[e];
    }
  }
  // Open half-edges by start vertex; where two holes touch at a vertex, the
  // walk cuts the loop it closed first and goes on with the rest.
  std::multimap<int, std::pair<int, int>> out;  // start -> (end, owning face)
  for (const auto& [e, n] : count) {
    const auto twin = count.find({e.second, e.first});
    if (n != 1 || (twin != count.end() && twin->second != 0)) continue;
    out.emplace(e.first, std::make_pair(e.second, half.at(e)));
  }
  const auto selected = [&](int v) { return (mesh.verts[static_cast<std::size_t>(v)].flags & kVertSelected) != 0; };
  std::vector<std::pair<std::vector<int>, std::vector<int>>> loops;  // corners, owning faces
  while (!out.empty()) {
    std::vector<int> path, owner;
    int v = out.begin()->first;
    for (;;) {
      const auto it = out.find(v);
      if (it == out.end()) break;  // a border that does not close
      path.push_back(v);
      owner.push_back(it->second.second);
      v = it->second.first;
      out.erase(it);
      const auto seen = std::find(path.begin(), path.end(), v);
      if (seen == path.end()) continue;
      const auto at = seen - path.begin();
      loops.emplace_back(std::vector<int>(seen, path.end()), std::vector<int>(owner.begin() + at, owner.end()));
      path.erase(seen, path.end());
      owner.erase(owner.begin() + at, owner.end());
      if (path.empty()) break;
      v = loops.back().first.front();
    }
  }
  bool added = false;
  const auto used = [&](int a, int b) { return count.count({a, b}) || count.count({b, a}); };
  for (auto& seam : loops) {
    // Named references, not a structured binding: the lambdas below capture them.
    auto& loop = seam.first;
    auto& owner = seam.second;
    if (loop.size() < 3 || !std::all_of(loop.begin(), loop.end(), selected)) continue;
    // The fan's apex is a corner whose diagonals are no edges yet; without
    // one, a vertex at the loop's centre is the apex.
    std::size_t apex = 0;
    for (; apex < loop.size(); ++apex) {
      bool free = true;
      for (std::size_t i = 2; i + 1 < loop.size() && free; ++i) free = !used(loop[apex], loop[(apex + i) % loop.size()]);
      if (free) break;
    }
    // One corner of a new face: its vertex and the border face whose map
    // corners it takes (the face starting there).
    struct Corner {
      int v, from, at;
    };
    const auto emit = [&](const Corner (&c)[3]) {
      const int f = mesh.addFaces(1, mesh.faces[static_cast<std::size_t>(c[2].from)]);
      QVFace& nf = mesh.faces[static_cast<std::size_t>(f)];
      for (int k = 0; k < 3; ++k) {
        nf.v[k] = c[k].v;
        ++count[{c[k].v, c[(k + 1) % 3].v}];
      }
      nf.e = {-1, -1, -1};
      nf.poly = -1;
      if (QVShatterFaceData* d = shatterData(nf)) d->aux[0] = -1;
      const auto copyMaps = [&](auto& family) {
        for (auto& entry : family) {
          auto& map = entry.second;
          QVTriple t{0, 0, 0};
          for (int k = 0; k < 3; ++k) {
            const QVFace& of = mesh.faces[static_cast<std::size_t>(c[k].from)];
            const int j = of.v[0] == c[k].at ? 0 : of.v[1] == c[k].at ? 1 : 2;
            t[static_cast<std::size_t>(k)] = (*map.getFace(c[k].from))[static_cast<std::size_t>(j)];
          }
          map.setFace(f, t);
        }
      };
      if (mesh.flags & kMeshUVWMaps) copyMaps(mesh.uvwMaps);
      if (mesh.flags & kMeshVNormalMaps) copyMaps(mesh.vnormalMaps);
      if (mesh.flags & kMeshColorMaps) copyMaps(mesh.colorMaps);
    };
    const std::size_t n = loop.size();
    const auto at = [&](std::size_t i) { return Corner{loop[i % n], owner[i % n], loop[i % n]}; };
    // The faces run against the border so every new edge pairs with its twin.
    if (apex < n) {
      for (std::size_t i = 1; i + 1 < n; ++i) emit({at(apex), at(apex + i + 1), at(apex + i)});
    } else {
      Point3 centre(0.0f, 0.0f, 0.0f);
      for (int v : loop) centre += mesh.verts[static_cast<std::size_t>(v)].pos;
      centre /= static_cast<float>(n);
      const int c = mesh.getNumVerts();
      mesh.verts.push_back(QVVertex(centre, mesh.verts[static_cast<std::size_t>(loop[0])].flags, -1));
      for (std::size_t i = 0; i < n; ++i) emit({Corner{c, owner[0], loop[0]}, at(i + 1), at(i)});
    }
    added = true;
  }
  if (added) mesh.flags &= ~(kMeshVertIndex | kMeshEdges | kMeshPolygons | kMeshElements | kMeshVertFaces);
}

}  // namespace

bool QVShatter::glueClusters(QVMesh& mesh, TimeValue t, const std::list<Cluster*>& removed,
                             const std::list<Cluster*>& glued) {
  if (removed.empty() && glued.empty()) return true;
  boost::dynamic_bitset<> D(mesh.faces.size()), V(mesh.verts.size()), F(mesh.verts.size());
  for (const Cluster* c : removed) c->markFaces(D);
  for (const Cluster* c : glued) c->markInnerFaces(mesh, D, V);
  D.resize(mesh.faces.size());
  V.resize(mesh.verts.size());
  mesh.setVertSel(V);
  const unsigned keep = static_cast<unsigned>(mesh.flags & kMeshUVWMaps) | 0x480u;
  mesh.deleteFaces(D, &F, keep);
  D.clear();
  mesh.flags &= ~(kMeshEdges | kMeshVertFaces);

  Interval s = FOREVER;
  float g = 1.1754944e-38f;
  if (getParamValue<int>(Id::mesh_max_precision, t, s, 0) == 0) {
    const float a = getParamValue<float>(Id::abs_err, t, s, 0);
    g = a * a;
  }
  mesh.buildVertFaces(true);
  D.resize(mesh.faces.size());
  boost::dynamic_bitset<> S(mesh.faces.size());
  F.resize(mesh.verts.size());
  auto liveAt = [&](int v) {
    std::vector<int> l;
    for (const auto& fc : mesh.vertFaces[static_cast<std::size_t>(v)])
      if (!mesh.faces[static_cast<std::size_t>(fc.first)].isDeleted()) l.push_back(fc.first);
    return l;
  };
  auto cornersOf = [&](int a, int b) {
    const QVFace& fa = mesh.faces[static_cast<std::size_t>(a)];
    const QVFace& fb = mesh.faces[static_cast<std::size_t>(b)];
    for (int k = 0; k < 3; ++k)
      if (fa.v[k] != fb.v[0] && fa.v[k] != fb.v[1] && fa.v[k] != fb.v[2]) return false;
    return true;
  };
  auto kill = [&](int f) {
    mesh.faces[static_cast<std::size_t>(f)].flags |= kFaceDeleted;
    S.set(static_cast<std::size_t>(f));
  };
  for (;;) {
    for (int r = 0; r < mesh.getNumFaces(); ++r) {
      const QVFace& fr = mesh.faces[static_cast<std::size_t>(r)];
      if (fr.isDeleted()) continue;
      int corner = 0;
      std::vector<int> best = liveAt(fr.v[0]);
      for (int k = 1; k < 3; ++k) {
        std::vector<int> l = liveAt(fr.v[k]);
        if (l.size() < best.size()) {
          best = std::move(l);
          corner = k;
        }
      }
      const int vtx = fr.v[corner];
      const float area = mesh.getFaceArea(fr);
      if (best.size() == 1) {
        if (area <= g) {
          kill(r);
          F.set(static_cast<std::size_t>(vtx));
        }
      } else if (best.size() == 2) {
        const int P = best[0], Q = best[1];
        if (cornersOf(P, Q)) {
          kill(P);
          if (area <= g) {
            kill(Q);
            F.set(static_cast<std::size_t>(vtx));
          }
        }
      } else {
        bool allOthers = true;
        for (int o : best) {
          if (o == r) continue;
          if (cornersOf(o, r))
            kill(o);
          else
            allOthers = false;
        }
        if (allOthers && area <= g) {
          kill(r);
          F.set(static_cast<std::size_t>(vtx));
        }
      }
    }
    if (S.none()) break;
    D |= S;
    S.reset();
    mesh.buildVertFaces(true);
  }
  if (D.any()) {
    mesh.deleteFaces(D, nullptr, keep);
    mesh.flags &= ~(kMeshVertIndex | kMeshVertFaces);
  }

  std::vector<std::vector<int>> groups;
  for (const Cluster* c : glued)
    for (std::vector<int>& p : pieceIds(*c)) groups.push_back(std::move(p));

  const int ne = lattice.getNumElements();
  auto elementOf = [&](const QVFace& f) {
    const QVShatterFaceData* d = shatterData(f);
    return d ? d->element : -1;
  };
  if (lattice.type == 0) {
    for (const std::vector<int>& grp : groups) {
      std::vector<char> in(static_cast<std::size_t>(std::max(ne, 0)), 0);
      for (int id : grp)
        if (id >= 0 && id < ne) in[static_cast<std::size_t>(id)] = 1;
      std::map<int, int> winner;
      for (QVFace& f : mesh.faces) {
        if (f.isDeleted()) continue;
        const int e = elementOf(f);
        const QVShatterFaceData* d = shatterData(f);
        if (e < 0 || e >= ne || !in[static_cast<std::size_t>(e)] || !d || d->aux[0] < 0) continue;
        for (int k = 0; k < 3; ++k) {
          auto [it, added] = winner.emplace(d->aux[k], f.v[k]);
          if (!added && it->second != f.v[k]) {
            F.set(static_cast<std::size_t>(f.v[k]));
            f.v[k] = it->second;
          }
        }
      }
    }
  }
  keepUsedVerts(mesh, F);
  mesh.deleteVerts(F);
  F.clear();
  mesh.flags &= ~(kMeshVertIndex | kMeshEdges | kMeshVertFaces);

  if (!glued.empty()) {
    F.resize(mesh.verts.size());
    const float w = getParamValue<float>(Id::glue_weld_threshold, t, s, 0);
    for (const std::vector<int>& grp : groups) {
      if (grp.size() < 2) continue;
      std::vector<char> in(static_cast<std::size_t>(std::max(ne, 0)), 0);
      for (int id : grp)
        if (id >= 0 && id < ne) in[static_cast<std::size_t>(id)] = 1;
      mesh.buildVertFaces(true);
      boost::dynamic_bitset<> W(mesh.verts.size());
      for (const QVFace& f : mesh.faces) {
        const int e = elementOf(f);
        if (f.isDeleted() || e < 0 || e >= ne || !in[static_cast<std::size_t>(e)]) continue;
        for (int k = 0; k < 3; ++k)
          if (mesh.verts[static_cast<std::size_t>(f.v[k])].flags & kVertSelected) W.set(static_cast<std::size_t>(f.v[k]));
      }
      mesh.weldVertsInPlace(W, w, F);
    }
    mesh.flags &= ~(kMeshEdges | kMeshVertFaces);
    keepUsedVerts(mesh, F);
    mesh.deleteVerts(F);
    mesh.flags &= ~kMeshVertIndex;
    F.clear();
    if (mesh.flagDegenerateFaces(static_cast<int>(kFaceDeleted), w * w)) {
      mesh.buildVertFaces(true);
      mesh.flagIsolatedVerts(kVertDeleted);
      mesh.purgeDeleted();
      mesh.flags &= ~kMeshVertFaces;
    }
    closeGlueSeams(mesh);
  }
  return true;
}

bool QVShatter::explode(TimeValue t, bool glue, bool byElements) {
  explodeMesh = QVMesh();
  elementGroups.clear();
  explodeValid = Interval();
  Interval s = FOREVER;
  const int type = getParamValue<int>(Id::fragment_type, t, s, 0);
  const bool fragOn = getParamValue<int>(Id::fragment_go, t, s, 0) != 0;
  const bool damageOn = getParamValue<int>(Id::damage_go, t, s, 0) != 0;
  const bool clusterOn = getParamValue<int>(Id::clusters_go, t, s, 0) != 0;
  const bool plain = type == 1 && fragOn && !damageOn && !clusterOn && !glue;
  const bool meshGlue = getParamValue<int>(Id::mesh_glue, t, s, 0) != 0;
  const bool effectiveGlue = !plain && glue && !(meshGlue && (damageOn || clusterOn));
  if (plain) byElements = false;
  if (!finalMesh || (chainBits & 0x1) == 0) return false;
  ClusterSet* set = rootClusters.find(static_cast<int>(chainBits), false);
  if (!set) return false;
  explodeMesh = *finalMesh;
  if (effectiveGlue) {
    std::list<Cluster*> none, all;
    for (Cluster& c : set->clusters) all.push_back(&c);
    glueClusters(explodeMesh, t, none, all);
  }
  const std::size_t nf = explodeMesh.faces.size();
  const int ne = lattice.getNumElements();
  std::vector<int> elementOf(nf, -1);
  for (std::size_t f = 0; f < nf; ++f)
    if (const QVShatterFaceData* d = shatterData(explodeMesh.faces[f])) elementOf[f] = d->element;
  const bool keepEmpty = type == 1 && getParamValue<int>(Id::voronoi_type, t, s, 0) == 1;
  auto addGroup = [&](const std::vector<char>& members) {
    boost::dynamic_bitset<> g(nf);
    for (std::size_t f = 0; f < nf; ++f)
      if (elementOf[f] >= 0 && elementOf[f] < ne && members[static_cast<std::size_t>(elementOf[f])]) g.set(f);
    if (g.any() || keepEmpty) elementGroups.push_back(std::move(g));
  };
  for (Cluster& c : set->clusters) {
    std::vector<std::vector<int>> candidates;
    if (plain) {
      for (int i = 0; i < ne; ++i) candidates.push_back(lattice.getElement(i)->isInCluster(&c) ? std::vector<int>{i} : std::vector<int>{});
    } else if (byElements) {
      candidates = clusterPieces(c);
    } else {
      std::vector<int> all;
      for (ShatterElement* e : c.elements) all.push_back(e->getId());
      candidates.push_back(std::move(all));
    }
    for (const std::vector<int>& cand : candidates) {
      std::vector<char> members(static_cast<std::size_t>(ne), 0);
      for (int id : cand)
        if (id >= 0 && id < ne) members[static_cast<std::size_t>(id)] = 1;
      addGroup(members);
    }
  }
  explodeValid = passValid;
  return true;
}

}  // namespace Quarvex::Shatter
