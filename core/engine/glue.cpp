// Glue: the fragments of each glued cluster become one piece. The faces
// between its fragments go, the slivers and duplicates left behind collapse,
// the corners that sat on one lattice node join, and the borders that met are
// welded and their thin holes closed. Removed clusters lose all their faces.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include <boost/dynamic_bitset.hpp>

#include "QVParamIds.h"
#include "engine/cluster_pieces.h"
#include "engine/qvshatter.h"
#include "engine/seam_weld.h"
#include "lattice/shatter_element.h"
#include "mesh/shatter_face_data.h"

namespace Quarvex::Shatter {

namespace Id = IQVShatter::ParamId;

namespace {

using Bits = boost::dynamic_bitset<>;

// Vertices still used by a live face never go, whatever the steps above
// collected: deleting them would corrupt the mesh.
void keepUsedVerts(const QVMesh& m, Bits& verts) {
  verts.resize(m.verts.size());
  for (const QVFace& f : m.faces)
    if (!f.isDeleted())
      for (int k = 0; k < 3; ++k) verts.reset(static_cast<std::size_t>(f.v[k]));
}

// Elements of a piece as a lookup over the lattice's ids.
std::vector<char> membersOf(const std::vector<int>& piece, int numElements) {
  std::vector<char> in(static_cast<std::size_t>(std::max(numElements, 0)), 0);
  for (int id : piece)
    if (id >= 0 && id < numElements) in[static_cast<std::size_t>(id)] = 1;
  return in;
}

bool inPiece(const std::vector<char>& in, const QVFace& f) {
  const int e = faceElement(f);
  return e >= 0 && e < static_cast<int>(in.size()) && in[static_cast<std::size_t>(e)];
}

// Deletes the faces of the removed clusters and the faces between the
// fragments of each glued one; selects exactly the vertices of those inner
// faces. Returns the vertices only deleted faces used.
Bits deleteJoinedFaces(QVMesh& mesh, const std::list<Cluster*>& removed, const std::list<Cluster*>& glued,
                       unsigned keep) {
  Bits faces(mesh.faces.size()), seam(mesh.verts.size()), freed(mesh.verts.size());
  for (const Cluster* c : removed) c->markFaces(faces);
  for (const Cluster* c : glued) c->markInnerFaces(mesh, faces, seam);
  faces.resize(mesh.faces.size());
  seam.resize(mesh.verts.size());
  mesh.setVertSel(seam);
  mesh.deleteFaces(faces, &freed, keep);
  mesh.flags &= ~(kMeshEdges | kMeshVertFaces);
  return freed;
}

// Per vertex, the fragments that meet there across the sides glue deletes,
// each side's own fragment included: what tells the copies of one seam point
// apart from other seam points nearby.
using Meets = std::vector<std::vector<int>>;

Meets fragmentsMeetingAt(const QVMesh& mesh, const std::list<Cluster*>& glued) {
  Meets meets(mesh.verts.size());
  for (const Cluster* c : glued)
    for (const ShatterElement* e : c->elements)
      for (int i = 0; i < e->getNumNeighbours(); ++i) {
        const ShatterElement* nb = e->getNeighbour(i);
        if (!nb || !nb->isInCluster(c)) continue;
        const auto range = e->getFacesOfSide(i);
        for (auto it = range.first; it != range.second; ++it) {
          if (it->second < 0 || it->second >= mesh.getNumFaces()) continue;
          for (int v : mesh.faces[static_cast<std::size_t>(it->second)].v) {
            std::vector<int>& m = meets[static_cast<std::size_t>(v)];
            m.push_back(e->getId());
            m.push_back(nb->getId());
          }
        }
      }
  for (std::vector<int>& m : meets) {
    std::sort(m.begin(), m.end());
    m.erase(std::unique(m.begin(), m.end()), m.end());
  }
  return meets;
}

// The table as the vertex array is after deleting the vertices of gone.
void dropVerts(Meets& meets, const Bits& gone) {
  std::size_t to = 0;
  for (std::size_t v = 0; v < meets.size(); ++v) {
    if (v < gone.size() && gone.test(v)) continue;
    if (to != v) meets[to] = std::move(meets[v]);
    ++to;
  }
  meets.resize(to);
}

// Collapses what deleting left behind: at each face's least used corner,
// duplicates of the face go, and so does the face itself when it is no
// larger than g and nothing but duplicates shares that corner. Passes repeat
// until one deletes nothing. Corners left without faces go to freed.
void collapseSlivers(QVMesh& mesh, float g, Bits& freed, unsigned keep) {
  mesh.buildVertFaces(true);
  Bits gone(mesh.faces.size()), pass(mesh.faces.size());
  freed.resize(mesh.verts.size());
  const auto liveAt = [&](int v) {
    std::vector<int> l;
    for (const auto& fc : mesh.vertFaces[static_cast<std::size_t>(v)])
      if (!mesh.faces[static_cast<std::size_t>(fc.first)].isDeleted()) l.push_back(fc.first);
    return l;
  };
  // Every corner of face a is a corner of face b.
  const auto within = [&](int a, int b) {
    const QVFace& fa = mesh.faces[static_cast<std::size_t>(a)];
    const QVFace& fb = mesh.faces[static_cast<std::size_t>(b)];
    for (int k = 0; k < 3; ++k)
      if (fa.v[k] != fb.v[0] && fa.v[k] != fb.v[1] && fa.v[k] != fb.v[2]) return false;
    return true;
  };
  const auto kill = [&](int f) {
    mesh.faces[static_cast<std::size_t>(f)].flags |= kFaceDeleted;
    pass.set(static_cast<std::size_t>(f));
  };
  for (;;) {
    for (int r = 0; r < mesh.getNumFaces(); ++r) {
      const QVFace& fr = mesh.faces[static_cast<std::size_t>(r)];
      if (fr.isDeleted()) continue;
      // The corner with the fewest live faces; ties keep the earlier corner.
      int corner = 0;
      std::vector<int> at = liveAt(fr.v[0]);
      for (int k = 1; k < 3; ++k) {
        std::vector<int> l = liveAt(fr.v[k]);
        if (l.size() < at.size()) {
          at = std::move(l);
          corner = k;
        }
      }
      const std::size_t vtx = static_cast<std::size_t>(fr.v[corner]);
      const bool small = mesh.getFaceArea(fr) <= g;
      if (at.size() == 1) {
        if (small) {
          kill(r);
          freed.set(vtx);
        }
      } else if (at.size() == 2) {
        if (within(at[0], at[1])) {
          kill(at[0]);
          if (small) {
            kill(at[1]);
            freed.set(vtx);
          }
        }
      } else {
        bool onlyDuplicates = true;
        for (int o : at) {
          if (o == r) continue;
          if (within(o, r))
            kill(o);
          else
            onlyDuplicates = false;
        }
        if (onlyDuplicates && small) {
          kill(r);
          freed.set(vtx);
        }
      }
    }
    if (pass.none()) break;
    gone |= pass;
    pass.reset();
    mesh.buildVertFaces(true);
  }
  if (gone.any()) {
    mesh.deleteFaces(gone, nullptr, keep);
    mesh.flags &= ~(kMeshVertIndex | kMeshVertFaces);
  }
}

// On a tetrahedral lattice the faces of one glued piece that sit on the same
// lattice node end on one mesh vertex: the first corner listed under a node
// wins, every other one is redirected and its old vertex goes to freed.
void joinLatticeCorners(QVMesh& mesh, const std::vector<std::vector<int>>& pieces, int numElements, Bits& freed,
                        Meets& meets) {
  for (const std::vector<int>& piece : pieces) {
    const std::vector<char> in = membersOf(piece, numElements);
    std::map<int, int> winner;  // lattice node -> mesh vertex
    for (QVFace& f : mesh.faces) {
      const QVShatterFaceData* d = shatterData(f);
      if (f.isDeleted() || !d || d->aux[0] < 0 || !inPiece(in, f)) continue;
      for (int k = 0; k < 3; ++k) {
        const auto [it, added] = winner.emplace(d->aux[k], f.v[k]);
        if (!added && it->second != f.v[k]) {
          freed.set(static_cast<std::size_t>(f.v[k]));
          std::vector<int>& to = meets[static_cast<std::size_t>(it->second)];
          const std::vector<int>& from = meets[static_cast<std::size_t>(f.v[k])];
          std::vector<int> both;
          std::set_union(to.begin(), to.end(), from.begin(), from.end(), std::back_inserter(both));
          to = std::move(both);
          f.v[k] = it->second;
        }
      }
    }
  }
}

// The plane of a face: n . p = d.
struct FacePlane {
  Point3 n;
  float d;
};

// The distinct planes the live faces at v lie in: 1 inside a flat side, 2 on
// a crease, 3 or more at a corner.
std::vector<FacePlane> planesAt(const QVMesh& mesh, int v) {
  std::vector<FacePlane> planes;
  for (const auto& fc : mesh.vertFaces[static_cast<std::size_t>(v)]) {
    const QVFace& f = mesh.faces[static_cast<std::size_t>(fc.first)];
    Point3 n;
    if (f.isDeleted() || !mesh.getFaceNormal(f, 1e-12f, n)) continue;
    if (std::none_of(planes.begin(), planes.end(), [&](const FacePlane& o) { return (o.n % n) > 0.9999f; }))
      planes.push_back({n, n % mesh.verts[static_cast<std::size_t>(f.v[0])].pos});
  }
  return planes;
}

// The point where three of the planes meet, the three that meet most
// squarely; false when no three meet at a point.
bool cornerOf(const std::vector<FacePlane>& planes, Point3& out) {
  double best = 1e-3;  // below this the planes meet too obliquely to trust
  bool found = false;
  for (std::size_t i = 0; i < planes.size(); ++i)
    for (std::size_t j = i + 1; j < planes.size(); ++j)
      for (std::size_t k = j + 1; k < planes.size(); ++k) {
        const Point3 jk = CrossProd(planes[j].n, planes[k].n);
        const double det = planes[i].n % jk;
        if (!(std::fabs(det) > best)) continue;
        best = std::fabs(det);
        const Point3 ki = CrossProd(planes[k].n, planes[i].n), ij = CrossProd(planes[i].n, planes[j].n);
        out = (jk * planes[i].d + ki * planes[j].d + ij * planes[k].d) / static_cast<float>(det);
        found = true;
      }
  return found;
}

int survivorOf(const QVMesh& mesh, std::size_t v) {
  const QVVertex& vx = mesh.verts[v];
  return (vx.flags & kVertDeleted) ? vx.index : static_cast<int>(v);
}

// A face of a piece and its corners before the weld.
using FaceCorners = std::vector<std::pair<int, QVTriple>>;

// Weld groups by survivor, members in index order.
std::map<int, std::vector<int>> weldGroupsOf(const QVMesh& mesh, const Bits& seam) {
  std::map<int, std::vector<int>> groups;
  for (std::size_t v = seam.find_first(); v != Bits::npos; v = seam.find_next(v))
    groups[survivorOf(mesh, v)].push_back(static_cast<int>(v));
  return groups;
}

// Moves survivor s of the weld group members to the corner where the planes
// all meet, when every member lies within 2w of it and no face there ends
// flat. A vertex of those faces that already holds the corner takes the
// group in (the faces between them fold flat and go with the weld's debris).
bool moveToCorner(QVMesh& mesh, int s, const std::vector<int>& members, const std::vector<FacePlane>& all,
                  const std::vector<Point3>& before, float w, Bits& merged) {
  Point3 corner;
  if (!cornerOf(all, corner) ||
      !std::all_of(members.begin(), members.end(),
                   [&](int v) { return (before[static_cast<std::size_t>(v)] - corner).Length() <= 2.0f * w; }))
    return false;
  int holder = -1;
  for (int v : members)
    for (const auto& fc : mesh.vertFaces[static_cast<std::size_t>(v)])
      for (int c : mesh.faces[static_cast<std::size_t>(fc.first)].v)
        if (holder < 0 && c != s && (mesh.verts[static_cast<std::size_t>(c)].pos - corner).Length() <= 1e-4f * w) holder = c;
  QVVertex& survivor = mesh.verts[static_cast<std::size_t>(s)];
  const Point3 was = survivor.pos;
  survivor.pos = corner;
  if (holder < 0) {
    // Faces lying flat along an edge through the corner keep it from being taken.
    for (const auto& fc : mesh.vertFaces[static_cast<std::size_t>(s)]) {
      const QVFace& f = mesh.faces[static_cast<std::size_t>(fc.first)];
      if (!f.isDeleted() && !(mesh.getFaceArea(f) > 1e-6f * w * w)) {
        survivor.pos = was;
        return false;
      }
    }
    return true;
  }
  for (int v : members)
    for (const auto& fc : mesh.vertFaces[static_cast<std::size_t>(v)]) {
      int& slot = mesh.faces[static_cast<std::size_t>(fc.first)].v[static_cast<std::size_t>(fc.second)];
      if (slot == s) slot = holder;
    }
  auto& into = mesh.vertFaces[static_cast<std::size_t>(holder)];
  auto& from = mesh.vertFaces[static_cast<std::size_t>(s)];
  into.insert(into.end(), from.begin(), from.end());
  from.clear();
  survivor.flags |= kVertDeleted;
  for (int v : members) {
    mesh.verts[static_cast<std::size_t>(v)].index = holder;
    merged.set(static_cast<std::size_t>(v));
  }
  return true;
}

// A weld group of distinct surface points must not pull a crease or corner
// off its place, which cuts the piece's volume: each survivor takes the place
// of its group's most constrained member, not the group's mean. Where the
// members lie on creases that meet at a corner none of them is (points on
// two edges near a cube's corner), the survivor goes to that corner, so every
// face keeps its plane; the members lie within w of the group's first, so
// such a corner lies within 2w of each.
void keepCreasesInPlace(QVMesh& mesh, const Bits& seam, const std::vector<Point3>& before,
                        const std::vector<std::vector<FacePlane>>& planes, float w, bool toCorners, Bits& merged) {
  for (const auto& [s, members] : weldGroupsOf(mesh, seam)) {
    if (s < 0 || s >= mesh.getNumVerts()) continue;
    std::size_t pick = static_cast<std::size_t>(members.front());
    std::vector<FacePlane> all;
    for (int m : members) {
      const std::size_t v = static_cast<std::size_t>(m);
      if (planes[v].size() > planes[pick].size()) pick = v;
      for (const FacePlane& p : planes[v])
        if (std::none_of(all.begin(), all.end(), [&](const FacePlane& o) { return (o.n % p.n) > 0.9999f; }))
          all.push_back(p);
    }
    if (toCorners && members.size() > 1 && all.size() > planes[pick].size() && all.size() >= 3 &&
        moveToCorner(mesh, s, members, all, before, w, merged))
      continue;
    mesh.verts[static_cast<std::size_t>(s)].pos = before[pick];
  }
}

// Survivors of two or more members at an edge that faces on different third
// corners run the same way: the weld joined the two sides of a neck
// narrower than its distance, and the surface now meets itself there.
// (Copies of one face are left to the folded-face step.)
std::vector<int> pinchedSurvivors(const QVMesh& mesh, const FaceCorners& faces,
                                  const std::map<int, std::vector<int>>& groups) {
  std::map<std::pair<int, int>, int> third;
  std::set<int> at;
  for (const auto& fc : faces) {
    const QVFace& f = mesh.faces[static_cast<std::size_t>(fc.first)];
    if (f.isDeleted() || f.v[0] == f.v[1] || f.v[1] == f.v[2] || f.v[0] == f.v[2]) continue;
    for (int k = 0; k < 3; ++k) {
      const int a = f.v[k], b = f.v[(k + 1) % 3], c = f.v[(k + 2) % 3];
      const auto [it, added] = third.emplace(std::make_pair(a, b), c);
      if (!added && it->second != c) at.insert({a, b});
    }
  }
  std::vector<int> out;
  for (int s : at)
    if (const auto g = groups.find(s); g != groups.end() && g->second.size() > 1) out.push_back(s);
  return out;
}

// The seam points of a piece: its selected vertices, ascending, with the
// fragments whose faces use them.
struct Seam {
  std::vector<int> verts;
  std::vector<SeamPoint> points;
};

// Joins each group (seam point indices, ascending) into its first vertex.
// The merged vertices stay in place flagged deleted, naming their survivor.
void joinGroups(QVMesh& mesh, const Seam& seam, const std::vector<std::vector<int>>& groups, Bits& merged) {
  for (const std::vector<int>& g : groups) {
    const int s = seam.verts[static_cast<std::size_t>(g.front())];
    for (std::size_t k = 1; k < g.size(); ++k) {
      const std::size_t v = static_cast<std::size_t>(seam.verts[static_cast<std::size_t>(g[k])]);
      mesh.verts[v].flags |= kVertDeleted;
      mesh.verts[v].index = s;
      merged.set(v);
    }
  }
}

void pointFacesAtSurvivors(QVMesh& mesh, const Bits& seamBits, const FaceCorners& faces) {
  for (const auto& [f, corners] : faces)
    for (int k = 0; k < 3; ++k)
      if (seamBits.test(static_cast<std::size_t>(corners[k])))
        mesh.faces[static_cast<std::size_t>(f)].v[k] = survivorOf(mesh, static_cast<std::size_t>(corners[k]));
}

// Where a weld still pinched a piece (groups of points from three or more
// fragments can), its groups there are formed again at half the distance,
// and again, until the surface no longer meets itself.
void narrowPinchedWelds(QVMesh& mesh, const Seam& seam, const Bits& seamBits, const FaceCorners& faces, float w,
                        bool copiesOnly, Bits& merged) {
  constexpr int kHalvings = 24;
  float d = w;
  for (int round = 0; round < kHalvings; ++round) {
    const std::map<int, std::vector<int>> groups = weldGroupsOf(mesh, seamBits);
    const std::vector<int> pinched = pinchedSurvivors(mesh, faces, groups);
    if (pinched.empty()) return;
    d *= 0.5f;
    for (int s : pinched) {
      Seam part;
      for (int v : groups.at(s)) {
        const auto at = std::lower_bound(seam.verts.begin(), seam.verts.end(), v) - seam.verts.begin();
        part.verts.push_back(v);
        part.points.push_back(seam.points[static_cast<std::size_t>(at)]);
        mesh.verts[static_cast<std::size_t>(v)].flags &= ~kVertDeleted;
        merged.reset(static_cast<std::size_t>(v));
      }
      joinGroups(mesh, part, seamWeldGroups(part.points, d, copiesOnly), merged);
    }
    pointFacesAtSurvivors(mesh, seamBits, faces);
  }
}

// Edges of a piece's faces whose two faces turn back onto each other.
int foldedEdges(const QVMesh& mesh, const FaceCorners& faces) {
  std::map<std::pair<int, int>, int> owner;
  for (const auto& fc : faces) {
    const QVFace& face = mesh.faces[static_cast<std::size_t>(fc.first)];
    if (!face.isDeleted())
      for (int k = 0; k < 3; ++k) owner[{face.v[k], face.v[(k + 1) % 3]}] = fc.first;
  }
  int n = 0;
  for (const auto& [e, f] : owner) {
    const auto twin = owner.find({e.second, e.first});
    Point3 a, b;
    if (e.first < e.second && twin != owner.end() && mesh.getFaceNormal(mesh.faces[static_cast<std::size_t>(f)], 0.0f, a) &&
        mesh.getFaceNormal(mesh.faces[static_cast<std::size_t>(twin->second)], 0.0f, b) && (a % b) < -0.9f)
      ++n;
  }
  return n;
}

// Welds the selected vertices of every piece of two or more fragments within
// w and deletes the vertices merged away. Returns the vertices that absorbed
// others, numbered as after the deletion. Where the distance is longer than
// the mesh's own edges, welding all points within it pulls neighbouring
// seam points of one fragment together and folds the surface; such a piece
// is welded again joining only the copies of each seam point, and keeps that
// weld when it folds less.
Bits weldPieces(QVMesh& mesh, const std::vector<std::vector<int>>& pieces, int numElements, float w,
                const Meets& meets, bool toCorners) {
  // Neighbours share their seam points exactly, and those always join: the
  // search finds what lies closer than the distance, nothing at all for a
  // distance of 0 or one whose square is 0.
  const float reach = std::max(w, std::sqrt(std::numeric_limits<float>::min()));
  Bits merged(mesh.verts.size());
  for (const std::vector<int>& piece : pieces) {
    if (piece.size() < 2) continue;
    const std::vector<char> in = membersOf(piece, numElements);
    mesh.buildVertFaces(true);
    Bits seam(mesh.verts.size());
    FaceCorners faces;
    std::map<int, SeamPoint> at;
    for (int fi = 0; fi < mesh.getNumFaces(); ++fi) {
      const QVFace& f = mesh.faces[static_cast<std::size_t>(fi)];
      if (f.isDeleted() || !inPiece(in, f)) continue;
      faces.emplace_back(fi, f.v);
      for (int k = 0; k < 3; ++k) {
        const int v = f.v[k];
        if (!(mesh.verts[static_cast<std::size_t>(v)].flags & kVertSelected)) continue;
        seam.set(static_cast<std::size_t>(v));
        SeamPoint& p = at[v];
        p.elements.push_back(faceElement(f));
        for (int o : {f.v[(k + 1) % 3], f.v[(k + 2) % 3]})
          p.edges.emplace_back(Length(mesh.verts[static_cast<std::size_t>(o)].pos - mesh.verts[static_cast<std::size_t>(v)].pos), o);
      }
    }
    Seam points;
    for (auto& [v, p] : at) {
      std::sort(p.elements.begin(), p.elements.end());
      p.elements.erase(std::unique(p.elements.begin(), p.elements.end()), p.elements.end());
      p.pos = mesh.verts[static_cast<std::size_t>(v)].pos;
      p.meets = meets[static_cast<std::size_t>(v)];
      p.vertex = v;
      points.verts.push_back(v);
      points.points.push_back(std::move(p));
    }
    std::vector<Point3> before(mesh.verts.size());
    std::vector<std::vector<FacePlane>> planes(mesh.verts.size());
    for (std::size_t v = seam.find_first(); v != Bits::npos; v = seam.find_next(v)) {
      before[v] = mesh.verts[v].pos;
      planes[v] = planesAt(mesh, static_cast<int>(v));
    }
    const auto weld = [&](bool copiesOnly) {
      if (copiesOnly) {
        const std::vector<std::vector<int>> groups = seamWeldGroups(points.points, w, true);
        if (groups.empty()) return;
        mesh.flags &= ~(kMeshEdges | kMeshPolygons | kMeshElements | kMeshBox | kMeshTriIndex);
        joinGroups(mesh, points, groups, merged);
        pointFacesAtSurvivors(mesh, seam, faces);
      } else if (!mesh.weldVertsInPlace(seam, reach, merged)) {
        return;
      }
      narrowPinchedWelds(mesh, points, seam, faces, reach, copiesOnly, merged);
      mesh.buildVertFaces(true);  // survivors list the faces of their members
      keepCreasesInPlace(mesh, seam, before, planes, reach, toCorners, merged);
    };
    const auto unweld = [&] {
      for (std::size_t v = seam.find_first(); v != Bits::npos; v = seam.find_next(v)) {
        mesh.verts[v].pos = before[v];
        mesh.verts[v].flags &= ~kVertDeleted;
        merged.reset(v);
      }
      for (const auto& [f, corners] : faces) mesh.faces[static_cast<std::size_t>(f)].v = corners;
      mesh.buildVertFaces(true);
    };
    weld(false);
    const int folded = foldedEdges(mesh, faces);
    if (folded == 0) continue;
    unweld();
    weld(true);
    if (foldedEdges(mesh, faces) < folded) continue;
    unweld();
    weld(false);
  }
  // merged now holds the vertices welded away; each names its survivor.
  Bits absorbed(mesh.verts.size());
  for (std::size_t v = merged.find_first(); v != Bits::npos; v = merged.find_next(v)) {
    const int s = mesh.verts[v].index;
    if (s >= 0 && s < mesh.getNumVerts()) absorbed.set(static_cast<std::size_t>(s));
  }
  mesh.flags &= ~(kMeshEdges | kMeshVertFaces);
  keepUsedVerts(mesh, merged);
  Bits kept;
  for (std::size_t v = 0; v < mesh.verts.size(); ++v)
    if (!merged.test(v)) kept.push_back(absorbed.test(v));
  mesh.deleteVerts(merged);
  mesh.flags &= ~kMeshVertIndex;
  return kept;
}

// The fan's apex for closing loop: a corner whose diagonals are no edges yet
// and whose fan has the fattest thinnest face, turning the loop's way. A
// seam often runs a few points along a straight crease; a fan from the wrong
// corner would lay faces without area along it. loop.size() when no corner
// will do: a vertex at the loop's centre is the apex then.
template <class Used>
std::size_t fanApex(const QVMesh& mesh, const std::vector<int>& loop, const Used& used) {
  const std::size_t n = loop.size();
  const auto at = [&](std::size_t i) { return mesh.verts[static_cast<std::size_t>(loop[i % n])].pos; };
  Point3 normal(0.0f, 0.0f, 0.0f);
  for (std::size_t i = 0; i < n; ++i) normal += CrossProd(at(i), at(i + 1));
  std::size_t best = n;
  float bestThinnest = 0.0f;
  for (std::size_t apex = 0; apex < n; ++apex) {
    bool free = true;
    for (std::size_t i = 2; i + 1 < n && free; ++i) free = !used(loop[apex], loop[(apex + i) % n]);
    if (!free) continue;
    float thinnest = std::numeric_limits<float>::max();
    for (std::size_t i = 1; i + 1 < n; ++i)
      thinnest = std::min(thinnest, CrossProd(at(apex + i) - at(apex), at(apex + i + 1) - at(apex)) % normal);
    if (best == n || thinnest > bestThinnest) {
      best = apex;
      bestThinnest = thinnest;
    }
  }
  if (best < n && bestThinnest > 0.0f) return best;
  // No corner gives a fan that turns the loop's way: the centre may.
  Point3 centre(0.0f, 0.0f, 0.0f);
  for (std::size_t i = 0; i < n; ++i) centre += at(i);
  centre /= static_cast<float>(n);
  float thinnest = std::numeric_limits<float>::max();
  for (std::size_t i = 0; i < n; ++i) thinnest = std::min(thinnest, CrossProd(at(i) - centre, at(i + 1) - centre) % normal);
  return best < n && thinnest <= bestThinnest ? best : n;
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
    const std::size_t apex = fanApex(mesh, loop, used);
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

bool touches(const QVFace& f, const Bits& verts) {
  for (int k = 0; k < 3; ++k)
    if (verts.test(static_cast<std::size_t>(f.v[k]))) return true;
  return false;
}

// Every edge at a vertex of verts is run once each way by the live faces.
bool closedAround(const QVMesh& mesh, const Bits& verts) {
  std::map<std::pair<int, int>, int> runs;
  for (const QVFace& f : mesh.faces) {
    if (f.isDeleted() || !touches(f, verts)) continue;
    for (int k = 0; k < 3; ++k) ++runs[{f.v[k], f.v[(k + 1) % 3]}];
  }
  for (const auto& [e, n] : runs) {
    if (!verts.test(static_cast<std::size_t>(e.first)) && !verts.test(static_cast<std::size_t>(e.second))) continue;
    const auto twin = runs.find({e.second, e.first});
    if (n != 1 || twin == runs.end() || twin->second != 1) return false;
  }
  return true;
}

// Faces the weld folded flat: two equal corners, or faces lying on the same
// three corners (a layer folded back onto its neighbour, or a copy). The
// copies that balance each other's winding go; what is left keeps the piece
// closed.
void deleteFoldedFaces(QVMesh& mesh, const Bits& absorbed) {
  std::map<std::array<int, 3>, std::vector<int>> byCorners;
  for (int f = 0; f < mesh.getNumFaces(); ++f) {
    QVFace& face = mesh.faces[static_cast<std::size_t>(f)];
    if (face.isDeleted() || !touches(face, absorbed)) continue;
    if (face.v[0] == face.v[1] || face.v[1] == face.v[2] || face.v[0] == face.v[2]) {
      face.flags |= kFaceDeleted;
      continue;
    }
    std::array<int, 3> key = face.v;
    std::sort(key.begin(), key.end());
    byCorners[key].push_back(f);
  }
  for (const auto& entry : byCorners) {
    // Named, not a structured binding, so the lambda below can capture it.
    const std::array<int, 3>& key = entry.first;
    const std::vector<int>& list = entry.second;
    if (list.size() < 2) continue;
    // A face runs its sorted corners forward or backward.
    const auto forward = [&](int f) {
      const QVTriple& v = mesh.faces[static_cast<std::size_t>(f)].v;
      const int at = v[0] == key[0] ? 0 : v[1] == key[0] ? 1 : 2;
      return v[(at + 1) % 3] == key[1];
    };
    int balance = 0;
    for (int f : list) balance += forward(f) ? 1 : -1;
    bool keptOne = balance == 0;
    for (int f : list) {
      if (!keptOne && forward(f) == (balance > 0)) {
        keptOne = true;
        continue;
      }
      mesh.faces[static_cast<std::size_t>(f)].flags |= kFaceDeleted;
    }
  }
}

// Thin faces (area at most minArea) at a merged corner, in groups that share
// a vertex: each group is one place the weld pinched.
std::vector<std::vector<int>> thinGroups(const QVMesh& mesh, const Bits& absorbed, float minArea) {
  std::vector<int> thin;
  for (int f = 0; f < mesh.getNumFaces(); ++f) {
    const QVFace& face = mesh.faces[static_cast<std::size_t>(f)];
    if (!face.isDeleted() && touches(face, absorbed) && mesh.getFaceArea(face) <= minArea) thin.push_back(f);
  }
  std::vector<int> root(mesh.verts.size());
  for (std::size_t v = 0; v < root.size(); ++v) root[v] = static_cast<int>(v);
  const auto find = [&](int v) {
    while (root[static_cast<std::size_t>(v)] != v) v = root[static_cast<std::size_t>(v)] = root[static_cast<std::size_t>(root[static_cast<std::size_t>(v)])];
    return v;
  };
  for (int f : thin) {
    const QVTriple& v = mesh.faces[static_cast<std::size_t>(f)].v;
    for (int k = 1; k < 3; ++k) root[static_cast<std::size_t>(find(v[k]))] = find(v[0]);
  }
  std::map<int, std::vector<int>> byRoot;
  for (int f : thin) byRoot[find(mesh.faces[static_cast<std::size_t>(f)].v[0])].push_back(f);
  std::vector<std::vector<int>> groups;
  for (auto& [r, g] : byRoot) groups.push_back(std::move(g));
  return groups;
}

// Deletes a group of thin faces when the seam fill closes what they leave
// with faces that are not flat; otherwise puts everything back as it was.
void removeThinGroup(QVMesh& mesh, const std::vector<int>& group, float minArea) {
  const int faces = mesh.getNumFaces(), verts = mesh.getNumVerts();
  const std::int32_t flags = mesh.flags;
  Bits around(mesh.verts.size());
  for (int f : group) {
    QVFace& face = mesh.faces[static_cast<std::size_t>(f)];
    face.flags |= kFaceDeleted;
    for (int k = 0; k < 3; ++k) around.set(static_cast<std::size_t>(face.v[k]));
  }
  closeGlueSeams(mesh);
  around.resize(mesh.verts.size());
  const float flat = std::numeric_limits<float>::epsilon() * minArea;
  bool filledFlat = false;
  for (int f = faces; f < mesh.getNumFaces() && !filledFlat; ++f)
    filledFlat = mesh.getFaceArea(mesh.faces[static_cast<std::size_t>(f)]) <= flat;
  if (!filledFlat && closedAround(mesh, around)) return;
  mesh.addFaces(faces - mesh.getNumFaces(), QVFace());
  mesh.verts.resize(static_cast<std::size_t>(verts));
  mesh.flags = flags;
  for (int f : group) mesh.faces[static_cast<std::size_t>(f)].flags &= ~kFaceDeleted;
}

// What the weld folded goes, and the seams are closed. Thin faces at a
// merged corner go too, but only where the seam fill closes what they
// leave, so that gluing never opens a piece; faces away from the weld are
// never touched, however small.
void removeWeldDebris(QVMesh& mesh, Bits absorbed, float w) {
  deleteFoldedFaces(mesh, absorbed);
  closeGlueSeams(mesh);
  absorbed.resize(mesh.verts.size());  // a fill may add a centre vertex
  for (const std::vector<int>& group : thinGroups(mesh, absorbed, w * w)) removeThinGroup(mesh, group, w * w);
  mesh.buildVertFaces(true);
  mesh.flagIsolatedVerts(kVertDeleted);
  mesh.purgeDeleted();
  mesh.flags &= ~kMeshVertFaces;
}

int facesWithoutArea(const QVMesh& mesh) {
  int n = 0;
  for (const QVFace& f : mesh.faces) n += !f.isDeleted() && !(mesh.getFaceArea(f) > 0.0f) ? 1 : 0;
  return n;
}

// Welds the seams and clears the debris. Survivors are first sent to the
// corners their creases meet at; where that leaves faces without area the
// debris removal cannot clear (faces lying flat along an edge through such a
// corner), the weld is done again with every survivor on one of its members.
void weldSeams(QVMesh& mesh, const std::vector<std::vector<int>>& pieces, int numElements, float w,
               const Meets& meets) {
  QVMesh unwelded = mesh;
  removeWeldDebris(mesh, weldPieces(mesh, pieces, numElements, w, meets, true), w);
  const int flat = facesWithoutArea(mesh);
  if (flat == 0) return;
  removeWeldDebris(unwelded, weldPieces(unwelded, pieces, numElements, w, meets, false), w);
  if (facesWithoutArea(unwelded) < flat) mesh = std::move(unwelded);
}

}  // namespace

bool QVShatter::glueClusters(QVMesh& mesh, TimeValue t, const std::list<Cluster*>& removed,
                             const std::list<Cluster*>& glued) {
  if (removed.empty() && glued.empty()) return true;
  // The channels deleting keeps in step with the faces: texture channels
  // while they are valid, colours and normals.
  const unsigned keep = static_cast<unsigned>(mesh.flags & kMeshUVWMaps) | kMeshVNormalMaps | kMeshColorMaps;
  Meets meets = fragmentsMeetingAt(mesh, glued);
  Bits freed = deleteJoinedFaces(mesh, removed, glued, keep);

  Interval s = FOREVER;
  float g = 1.1754944e-38f;
  if (getParamValue<int>(Id::mesh_max_precision, t, s, 0) == 0) {
    const float a = getParamValue<float>(Id::abs_err, t, s, 0);
    g = a * a;
  }
  collapseSlivers(mesh, g, freed, keep);

  std::vector<std::vector<int>> pieces;
  for (const Cluster* c : glued)
    for (std::vector<int>& p : clusterPieces(*c)) pieces.push_back(std::move(p));
  const int ne = lattice.getNumElements();
  if (lattice.type == LatticeType::Tetrahedral) joinLatticeCorners(mesh, pieces, ne, freed, meets);
  keepUsedVerts(mesh, freed);
  mesh.deleteVerts(freed);
  dropVerts(meets, freed);
  mesh.flags &= ~(kMeshVertIndex | kMeshEdges | kMeshVertFaces);

  if (!glued.empty()) {
    const float w = getParamValue<float>(Id::glue_weld_threshold, t, s, 0);
    weldSeams(mesh, pieces, ne, w, meets);
  }
  return true;
}

}  // namespace Quarvex::Shatter
