// Glue: the fragments of each glued cluster become one piece. The faces
// between its fragments go, the slivers and duplicates left behind collapse,
// the corners that sat on one lattice node join, and the borders that met are
// stitched (glue_seams.cpp). Removed clusters lose all their faces.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <numeric>
#include <span>
#include <vector>

#include <boost/dynamic_bitset.hpp>

#include "QVParamIds.h"
#include "base/fresh_array.h"
#include "base/fresh_pages.h"
#include "base/parallel.h"
#include "base/side_run.h"
#include "engine/cluster_pieces.h"
#include "engine/qvshatter.h"
#include "engine/glue_seams.h"
#include "lattice/shatter_element.h"
#include "mesh/shatter_face_data.h"

namespace Quarvex::Shatter {

namespace Id = IQVShatter::ParamId;

namespace {

using Bits = boost::dynamic_bitset<>;

// The bits of [0, n) where is(i) holds, a block of them at a time on all
// workers.
template <class Is>
Bits bitsWhere(std::size_t n, const Is& is) {
  constexpr std::size_t kBits = Bits::bits_per_block;
  std::vector<Bits::block_type> blocks((n + kBits - 1) / kBits);
  patientFor(0, static_cast<int>(blocks.size()), kGrainModerate, [&](const QVRange& r) {
    for (int b = r.begin(); b < r.end(); ++b) {
      const std::size_t first = static_cast<std::size_t>(b) * kBits, last = std::min(n, first + kBits);
      Bits::block_type word = 0;
      for (std::size_t i = first; i < last; ++i)
        if (is(i)) word |= Bits::block_type(1) << (i - first);
      blocks[static_cast<std::size_t>(b)] = word;
    }
  });
  Bits out(blocks.begin(), blocks.end());
  out.resize(n);
  return out;
}

// Vertices still used by a live face never go, whatever the steps above
// collected: deleting them would corrupt the mesh. The used ones are marked
// on all workers.
void keepUsedVerts(const QVMesh& m, Bits& verts) {
  verts.resize(m.verts.size());
  FreshArray<char> used(m.verts.size(), 0);
  patientFor(0, m.getNumFaces(), kGrainCheap, [&](const QVRange& r) {
    for (int f = r.begin(); f < r.end(); ++f) {
      const QVFace& face = m.faces[static_cast<std::size_t>(f)];
      if (!face.isDeleted())
        for (int v : face.v) std::atomic_ref<char>(used[static_cast<std::size_t>(v)]).store(1, std::memory_order_relaxed);
    }
  });
  verts &= bitsWhere(verts.size(), [&](std::size_t v) { return used[v] == 0; });
}

// The vertices that only faces of sel use (faces flagged deleted use none),
// marked on all workers.
Bits onlyUsedBy(const QVMesh& mesh, const Bits& sel) {
  FreshArray<char> byDeleted(mesh.verts.size(), 0), byKept(mesh.verts.size(), 0);
  patientFor(0, mesh.getNumFaces(), kGrainCheap, [&](const QVRange& r) {
    for (int f = r.begin(); f < r.end(); ++f) {
      const QVFace& face = mesh.faces[static_cast<std::size_t>(f)];
      const bool in = static_cast<std::size_t>(f) < sel.size() && sel.test(static_cast<std::size_t>(f));
      if (!in && face.isDeleted()) continue;
      FreshArray<char>& mark = in ? byDeleted : byKept;
      for (int v : face.v) std::atomic_ref<char>(mark[static_cast<std::size_t>(v)]).store(1, std::memory_order_relaxed);
    }
  });
  return bitsWhere(mesh.verts.size(), [&](std::size_t v) { return byDeleted[v] && !byKept[v]; });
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

// Which glued cluster each element belongs to (null for none), and which
// elements the removed clusters hold.
struct Membership {
  std::vector<const Cluster*> glued;
  std::vector<char> removed;
};

Membership membershipOf(int numElements, const std::list<Cluster*>& removed, const std::list<Cluster*>& glued) {
  Membership m;
  m.glued.assign(static_cast<std::size_t>(std::max(numElements, 0)), nullptr);
  m.removed.assign(m.glued.size(), 0);
  for (const Cluster* c : glued)
    for (const ShatterElement* e : c->elements)
      if (e->getId() >= 0 && e->getId() < numElements) m.glued[static_cast<std::size_t>(e->getId())] = c;
  for (const Cluster* c : removed)
    for (const ShatterElement* e : c->elements)
      if (e->getId() >= 0 && e->getId() < numElements) m.removed[static_cast<std::size_t>(e->getId())] = 1;
  return m;
}

// The fragment across face f's side when both lie in one glued cluster,
// else null. Faces carry their element and side, so this holds for any mesh
// made from the fragments, also where its faces are no longer where the
// fragments' face lists say (the final mesh after damage has lost faces).
const ShatterElement* gluedNeighbour(Lattice& lattice, const Membership& m, const QVFace& f) {
  const QVShatterFaceData* d = shatterData(f);
  if (!d || d->side < 0 || d->element < 0 || d->element >= static_cast<int>(m.glued.size())) return nullptr;
  const Cluster* c = m.glued[static_cast<std::size_t>(d->element)];
  if (!c) return nullptr;
  const ShatterElement* e = lattice.getElement(d->element);
  if (d->side >= e->getNumNeighbours()) return nullptr;
  const ShatterElement* nb = e->getNeighbour(d->side);
  return nb && nb->isInCluster(c) ? nb : nullptr;
}

// Deletes the faces of the removed clusters and the faces between the
// fragments of each glued one; selects exactly the vertices of those inner
// faces and notes at each the fragments meeting there. Returns the vertices
// only deleted faces used. With from, mesh becomes from so treated, and only
// the faces that stay are copied.
Bits deleteJoinedFaces(QVMesh& mesh, const QVMesh* from, Lattice& lattice, const std::list<Cluster*>& removed,
                       const std::list<Cluster*>& glued, unsigned keep, Meets& meets) {
  const QVMesh& source = from ? *from : mesh;
  const Membership m = membershipOf(lattice.getNumElements(), removed, glued);
  Bits faces(source.faces.size()), seam(source.verts.size()), freed(source.verts.size());
  // Per face on all workers: kept (-2), deleted (-1), or deleted between
  // two fragments of a glued cluster (the one across). A face without a
  // record (kNoRecord until then) goes when a removed cluster lists it.
  constexpr int kNoRecord = -3;
  const int nf = static_cast<int>(source.faces.size());
  std::vector<int> across(source.faces.size(), -2);
  std::atomic<bool> unrecorded{false};
  patientFor(0, nf, kGrainModerate, [&](const QVRange& r) {
    bool none = false;
    for (int f = r.begin(); f < r.end(); ++f) {
      prefetchFacesAhead(source.faces.data(), std::size_t(f), std::size_t(r.end()));
      const QVFace& face = source.faces[static_cast<std::size_t>(f)];
      const QVShatterFaceData* d = shatterData(face);
      int& to = across[static_cast<std::size_t>(f)];
      if (!d) {
        to = kNoRecord;
        none = true;
      } else if (d->element >= 0 && d->element < static_cast<int>(m.removed.size()) &&
                 m.removed[static_cast<std::size_t>(d->element)]) {
        to = -1;
      } else if (const ShatterElement* nb = gluedNeighbour(lattice, m, face)) {
        to = nb->getId();
      }
    }
    if (none) unrecorded.store(true, std::memory_order_relaxed);
  });
  if (unrecorded.load()) {
    // Faces copied without their record keep their place in the fragments.
    Bits listed(source.faces.size());
    for (const Cluster* c : removed) c->markFaces(listed);
    for (std::size_t f = 0; f < across.size(); ++f)
      if (across[f] == kNoRecord) across[f] = listed.test(f) ? -1 : -2;
  }
  // The fragments meeting at each corner of those faces: counted, filed and
  // sorted on all workers (sorted, the lists do not depend on the filing).
  const std::size_t nv = source.verts.size();
  std::vector<int> count(nv, 0);
  patientFor(0, nf, kGrainCheap, [&](const QVRange& r) {
    for (int f = r.begin(); f < r.end(); ++f)
      if (across[static_cast<std::size_t>(f)] >= 0)
        for (int v : source.faces[static_cast<std::size_t>(f)].v)
          std::atomic_ref<int>(count[static_cast<std::size_t>(v)]).fetch_add(2, std::memory_order_relaxed);
  });
  meets.clear();
  reserveFresh(meets, nv);
  meets.resize(nv);
  patientFor(0, static_cast<int>(nv), kGrainModerate, [&](const QVRange& r) {
    for (int v = r.begin(); v < r.end(); ++v) meets[static_cast<std::size_t>(v)].resize(static_cast<std::size_t>(count[static_cast<std::size_t>(v)]));
  });
  {
    std::vector<int> filled(nv, 0);
    patientFor(0, nf, kGrainCheap, [&](const QVRange& r) {
      for (int f = r.begin(); f < r.end(); ++f) {
        const int nb = across[static_cast<std::size_t>(f)];
        if (nb < 0) continue;
        const QVFace& face = source.faces[static_cast<std::size_t>(f)];
        const int element = shatterData(face)->element;
        for (int v : face.v) {
          const std::size_t at = static_cast<std::size_t>(
              std::atomic_ref<int>(filled[static_cast<std::size_t>(v)]).fetch_add(2, std::memory_order_relaxed));
          std::vector<int>& list = meets[static_cast<std::size_t>(v)];
          list[at] = element;
          list[at + 1] = nb;
        }
      }
    });
  }
  patientFor(0, static_cast<int>(nv), kGrainModerate, [&](const QVRange& r) {
    for (int v = r.begin(); v < r.end(); ++v) {
      std::vector<int>& at = meets[static_cast<std::size_t>(v)];
      std::sort(at.begin(), at.end());
      at.erase(std::unique(at.begin(), at.end()), at.end());
    }
  });
  faces = bitsWhere(source.faces.size(), [&](std::size_t f) { return across[f] != -2; });
  seam = bitsWhere(nv, [&](std::size_t v) { return count[v] > 0; });
  freed = onlyUsedBy(source, faces);
  if (from) {
    patiently([&] { mesh.assignWithoutFaces(*from, faces, keep); });
  } else {
    patiently([&] { mesh.deleteFaces(faces, nullptr, keep); });
  }
  mesh.setVertSel(seam);
  mesh.flags &= ~(kMeshEdges | kMeshVertFaces);
  return freed;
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
//
// Each pass walks the faces in order, and a face's verdict depends only on
// the live faces at its corners. So every face is first judged on all
// workers as the pass starts; the walk in order then re-judges only faces
// with a corner where something already went in this pass, and takes the
// first verdict elsewhere: the walk of one thread, done in less time.
void collapseSlivers(QVMesh& mesh, float g, Bits& freed, unsigned keep) {
  // The live faces at each vertex, ascending, in one flat table built on
  // all workers (a list per vertex would cost an allocation each).
  const std::size_t nv = mesh.verts.size();
  FreshArray<int> first, listed;
  const auto buildFacesAt = [&] {
    const int nf = mesh.getNumFaces();
    first = FreshArray<int>(nv + 1, 0);
    patientFor(0, nf, kGrainCheap, [&](const QVRange& r) {
      for (int f = r.begin(); f < r.end(); ++f) {
        const QVFace& face = mesh.faces[static_cast<std::size_t>(f)];
        if (!face.isDeleted())
          for (int v : face.v) std::atomic_ref<int>(first[static_cast<std::size_t>(v) + 1]).fetch_add(1, std::memory_order_relaxed);
      }
    });
    std::partial_sum(first.begin(), first.end(), first.begin());
    listed = FreshArray<int>(static_cast<std::size_t>(first[nv]));
    {
      FreshArray<int> fill(first.data(), nv);
      patientFor(0, nf, kGrainCheap, [&](const QVRange& r) {
        for (int f = r.begin(); f < r.end(); ++f) {
          const QVFace& face = mesh.faces[static_cast<std::size_t>(f)];
          if (face.isDeleted()) continue;
          for (int v : face.v)
            listed[static_cast<std::size_t>(std::atomic_ref<int>(fill[static_cast<std::size_t>(v)]).fetch_add(1, std::memory_order_relaxed))] = f;
        }
      });
    }
    patientFor(0, static_cast<int>(nv), kGrainModerate, [&](const QVRange& r) {
      for (int v = r.begin(); v < r.end(); ++v)
        std::sort(listed.begin() + first[static_cast<std::size_t>(v)], listed.begin() + first[static_cast<std::size_t>(v) + 1]);
    });
  };
  const auto facesAt = [&](std::size_t v) {
    return std::span<const int>(listed.data() + first[v], static_cast<std::size_t>(first[v + 1] - first[v]));
  };
  buildFacesAt();
  Bits gone(mesh.faces.size()), pass(mesh.faces.size());
  freed.resize(mesh.verts.size());
  // Every corner of face a is a corner of face b.
  const auto within = [&](int a, int b) {
    const QVFace& fa = mesh.faces[static_cast<std::size_t>(a)];
    const QVFace& fb = mesh.faces[static_cast<std::size_t>(b)];
    for (int k = 0; k < 3; ++k)
      if (fa.v[k] != fb.v[0] && fa.v[k] != fb.v[1] && fa.v[k] != fb.v[2]) return false;
    return true;
  };
  // The live faces at each vertex, counted as faces go, so that only the
  // corner chosen lists its faces.
  std::vector<int> live;
  const auto countLive = [&] {
    live.assign(mesh.verts.size(), 0);
    patientFor(0, static_cast<int>(live.size()), kGrainCheap, [&](const QVRange& r) {
      for (int v = r.begin(); v < r.end(); ++v)
        for (int f : facesAt(static_cast<std::size_t>(v)))
          live[static_cast<std::size_t>(v)] += mesh.faces[static_cast<std::size_t>(f)].isDeleted() ? 0 : 1;
    });
  };
  // Vertices at which a face went in this pass.
  std::vector<char> touched(mesh.verts.size(), 0);
  const auto kill = [&](int f) {
    QVFace& face = mesh.faces[static_cast<std::size_t>(f)];
    if (face.isDeleted()) return;
    face.flags |= kFaceDeleted;
    for (int v : face.v) {
      --live[static_cast<std::size_t>(v)];
      touched[static_cast<std::size_t>(v)] = 1;
    }
    pass.set(static_cast<std::size_t>(f));
  };
  // Judges live face r: with act false only whether it would delete
  // anything, with act true it deletes.
  const auto judge = [&](int r, bool act, std::vector<int>& at) {
    const QVFace& fr = mesh.faces[static_cast<std::size_t>(r)];
    // The corner with the fewest live faces; ties keep the earlier corner.
    int corner = 0;
    for (int k = 1; k < 3; ++k)
      if (live[static_cast<std::size_t>(fr.v[k])] < live[static_cast<std::size_t>(fr.v[corner])]) corner = k;
    const std::size_t vtx = static_cast<std::size_t>(fr.v[corner]);
    at.clear();
    for (int f : facesAt(vtx))
      if (!mesh.faces[static_cast<std::size_t>(f)].isDeleted()) at.push_back(f);
    const auto small = [&] { return mesh.getFaceArea(fr) <= g; };
    if (at.size() == 1) {
      if (!small()) return false;
      if (act) {
        kill(r);
        freed.set(vtx);
      }
      return true;
    }
    if (at.size() == 2) {
      if (!within(at[0], at[1])) return false;
      if (act) {
        const bool tiny = small();
        kill(at[0]);
        if (tiny) {
          kill(at[1]);
          freed.set(vtx);
        }
      }
      return true;
    }
    bool onlyDuplicates = true, any = false;
    for (int o : at) {
      if (o == r) continue;
      if (!within(o, r)) {
        onlyDuplicates = false;
        continue;
      }
      any = true;
      if (act) kill(o);
    }
    if (onlyDuplicates && small()) {
      any = true;
      if (act) {
        kill(r);
        freed.set(vtx);
      }
    }
    return any;
  };
  countLive();
  std::vector<char> acts(mesh.faces.size(), 0);
  std::vector<int> at;
  for (;;) {
    const int nf = mesh.getNumFaces();
    patientFor(0, nf, kGrainModerate, [&](const QVRange& r) {
      std::vector<int> scratch;
      for (int f = r.begin(); f < r.end(); ++f)
        acts[static_cast<std::size_t>(f)] =
            !mesh.faces[static_cast<std::size_t>(f)].isDeleted() && judge(f, false, scratch) ? 1 : 0;
    });
    for (int r = 0; r < nf; ++r) {
      const QVFace& fr = mesh.faces[static_cast<std::size_t>(r)];
      if (fr.isDeleted()) continue;
      const bool near = touched[static_cast<std::size_t>(fr.v[0])] || touched[static_cast<std::size_t>(fr.v[1])] ||
                        touched[static_cast<std::size_t>(fr.v[2])];
      if (near || acts[static_cast<std::size_t>(r)]) judge(r, true, at);
    }
    if (pass.none()) break;
    gone |= pass;
    pass.reset();
    std::fill(touched.begin(), touched.end(), 0);
    buildFacesAt();
    countLive();
  }
  if (gone.any()) {
    patiently([&] { mesh.deleteFaces(gone, nullptr, keep); });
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

}  // namespace

bool QVShatter::glueClusters(QVMesh& mesh, TimeValue t, const std::list<Cluster*>& removed,
                             const std::list<Cluster*>& glued) {
  return glue(mesh, nullptr, t, removed, glued);
}

bool QVShatter::glueClustersFrom(const QVMesh& from, QVMesh& mesh, TimeValue t, const std::list<Cluster*>& removed,
                                 const std::list<Cluster*>& glued) {
  if (removed.empty() && glued.empty()) {
    mesh = from;
    return true;
  }
  return glue(mesh, &from, t, removed, glued);
}

bool QVShatter::glue(QVMesh& mesh, const QVMesh* from, TimeValue t, const std::list<Cluster*>& removed,
                     const std::list<Cluster*>& glued) {
  if (removed.empty() && glued.empty()) return true;
  // The channels deleting keeps in step with the faces: texture channels
  // while they are valid, colours and normals.
  const unsigned keep =
      static_cast<unsigned>((from ? from->flags : mesh.flags) & kMeshUVWMaps) | kMeshVNormalMaps | kMeshColorMaps;
  Meets meets;
  Bits freed = deleteJoinedFaces(mesh, from, lattice, removed, glued, keep, meets);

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
  patiently([&] { mesh.deleteVerts(freed); });
  dropVerts(meets, freed);
  mesh.flags &= ~(kMeshVertIndex | kMeshEdges | kMeshVertFaces);

  if (!glued.empty()) {
    const float w = getParamValue<float>(Id::glue_weld_threshold, t, s, 0);
    stitchSeams(mesh, pieces, ne, w, meets);
  }
  return true;
}

}  // namespace Quarvex::Shatter
