// Explode: the final mesh split into face groups, one per fragment, per
// connected piece of a cluster or per cluster.
#include <algorithm>
#include <numeric>
#include <vector>

#include "QVExceptions.h"

#include "QVParamIds.h"
#include "base/parallel.h"
#include "engine/cluster_pieces.h"
#include "engine/qvshatter.h"
#include "mesh/shatter_face_data.h"

namespace Quarvex::Shatter {

namespace Id = IQVShatter::ParamId;

namespace {

// Every group's faces in face order, each face in the group of its element
// (a face of no element, or of one in no group, in none). A group's faces
// mostly come in runs, so the runs are found on all workers, laid out one
// after another per group, and copied out on all workers.
void fillGroups(const QVMesh& mesh, const std::vector<int>& groupOf, std::vector<std::vector<int>>& groups) {
  const int nf = mesh.getNumFaces();
  const int ne = static_cast<int>(groupOf.size());
  std::vector<int> groupOfFace(static_cast<std::size_t>(nf));
  parallelFor(0, nf, kGrainCheap, [&](const QVRange& r) {
    for (int f = r.begin(); f < r.end(); ++f) {
      const int e = faceElement(mesh.faces[std::size_t(f)]);
      groupOfFace[std::size_t(f)] = e >= 0 && e < ne ? groupOf[std::size_t(e)] : -1;
    }
  });
  const auto startsRun = [&](int f) {
    const int g = groupOfFace[std::size_t(f)];
    return g >= 0 && (f == 0 || groupOfFace[std::size_t(f) - 1] != g);
  };
  // The runs' first faces in face order: counted per block, then listed
  // from each block's first number.
  constexpr int kBlock = 1 << 14;
  const int blocks = (nf + kBlock - 1) / kBlock;
  std::vector<int> blockFirst(std::size_t(blocks) + 1, 0);
  parallelFor(0, blocks, 1, [&](const QVRange& r) {
    for (int b = r.begin(); b < r.end(); ++b)
      for (int f = b * kBlock; f < std::min(nf, (b + 1) * kBlock); ++f) blockFirst[std::size_t(b) + 1] += startsRun(f);
  });
  std::partial_sum(blockFirst.begin(), blockFirst.end(), blockFirst.begin());
  std::vector<int> runStart(std::size_t(blockFirst.back()));
  parallelFor(0, blocks, 1, [&](const QVRange& r) {
    for (int b = r.begin(); b < r.end(); ++b) {
      int next = blockFirst[std::size_t(b)];
      for (int f = b * kBlock; f < std::min(nf, (b + 1) * kBlock); ++f)
        if (startsRun(f)) runStart[std::size_t(next++)] = f;
    }
  });
  // Each run's place in its group's list, the runs taken in face order.
  const int runs = static_cast<int>(runStart.size());
  std::vector<int> runEnd(runStart.size()), runAt(runStart.size());
  parallelFor(0, runs, kGrainModerate, [&](const QVRange& r) {
    for (int k = r.begin(); k < r.end(); ++k) {
      const int first = runStart[std::size_t(k)], g = groupOfFace[std::size_t(first)];
      int f = first + 1;
      while (f < nf && groupOfFace[std::size_t(f)] == g) ++f;
      runEnd[std::size_t(k)] = f;
    }
  });
  std::vector<int> sizes(groups.size(), 0);
  for (int k = 0; k < runs; ++k) {
    int& size = sizes[std::size_t(groupOfFace[std::size_t(runStart[std::size_t(k)])])];
    runAt[std::size_t(k)] = size;
    size += runEnd[std::size_t(k)] - runStart[std::size_t(k)];
  }
  parallelFor(0, static_cast<int>(groups.size()), kGrainModerate, [&](const QVRange& r) {
    for (int g = r.begin(); g < r.end(); ++g) groups[std::size_t(g)].resize(std::size_t(sizes[std::size_t(g)]));
  });
  parallelFor(0, runs, kGrainModerate, [&](const QVRange& r) {
    for (int k = r.begin(); k < r.end(); ++k) {
      const int first = runStart[std::size_t(k)];
      std::vector<int>& list = groups[std::size_t(groupOfFace[std::size_t(first)])];
      std::iota(list.begin() + runAt[std::size_t(k)], list.begin() + runAt[std::size_t(k)] + (runEnd[std::size_t(k)] - first),
                first);
    }
  });
}

}  // namespace

bool QVShatter::explode(TimeValue t, bool glue, bool byElements) {
  explodeMesh = QVMesh();
  explodeSource = nullptr;
  elementGroups.clear();
  explodeValid = Interval();
  Interval s = FOREVER;
  const auto type = static_cast<LatticeType>(getParamValue<int>(Id::fragment_type, t, s, 0));
  const bool fragOn = getParamValue<int>(Id::fragment_go, t, s, 0) != 0;
  const bool damageOn = getParamValue<int>(Id::damage_go, t, s, 0) != 0;
  const bool clusterOn = getParamValue<int>(Id::clusters_go, t, s, 0) != 0;
  const bool plain = type == LatticeType::Voronoi && fragOn && !damageOn && !clusterOn && !glue;
  const bool meshGlue = getParamValue<int>(Id::mesh_glue, t, s, 0) != 0;
  const bool effectiveGlue = !plain && glue && !(meshGlue && (damageOn || clusterOn));
  if (plain) byElements = false;
  const bool byMeshElements = getParamValue<int>(Id::explode_mesh_elements, t, s, 0) != 0;
  if (!finalMesh || (chainBits & CLUSTER_SET_ROOT) == 0) return false;
  ClusterSet* set = rootClusters.find(static_cast<int>(chainBits), false);
  if (!set) return false;
  // Only the glue and the split by mesh elements change the mesh; else the
  // groups index the final mesh itself.
  if (effectiveGlue || byMeshElements)
    explodeMesh = *finalMesh;
  else
    explodeSource = finalMesh;
  if (effectiveGlue) {
    // Damaged groups of the damage set go; the glue finds the faces by their
    // own records, so the final mesh's faces need not be where the
    // fragments' face lists say.
    // (An engine without clustering parameters uses no damage in clustering.)
    const bool skipRemoved = set->bit == CLUSTER_SET_DAMAGE && (intParams.count(Id::clusters_use_damage) == 0 ||
                                                                getParamValue<int>(Id::clusters_use_damage, t, s, 0) == 0);
    std::list<Cluster*> removed, glued;
    for (Cluster& c : set->clusters) (skipRemoved && c.hasFlags(CLUSTER_DAMAGED) ? removed : glued).push_back(&c);
    glueClusters(explodeMesh, t, removed, glued);
  }
  if (byMeshElements) {
    // One group per connected part of the mesh itself, whatever the lattice made.
    explodeMesh.buildEdges(false, true);
    explodeMesh.buildPolygons(true);
    explodeMesh.buildElements(true);
    for (const QVMeshElement& part : explodeMesh.elements) {
      std::vector<int> faces;
      for (int p : part.polygons) {
        const std::vector<int>& pf = explodeMesh.polygons[static_cast<std::size_t>(p)].faces;
        faces.insert(faces.end(), pf.begin(), pf.end());
      }
      elementGroups.push_back(std::move(faces));
    }
    explodeMesh.clearElements(true);
    explodeMesh.clearPolygons(true);
    explodeMesh.clearEdges(true);
    explodeValid = passValid;
    return true;
  }
  const QVMesh& exploded = explodedMesh();
  const int ne = lattice.getNumElements();
  const bool keepEmpty = type == LatticeType::Voronoi && getParamValue<int>(Id::voronoi_type, t, s, 0) == 1;
  // Every candidate group names its elements; each element belongs to one
  // group, so one pass over the faces fills them all.
  std::vector<int> groupOf(static_cast<std::size_t>(std::max(ne, 0)), -1);
  std::vector<std::vector<int>> groups;
  auto addGroup = [&](const std::vector<int>& members) {
    const int g = static_cast<int>(groups.size());
    groups.emplace_back();
    for (int id : members)
      if (id >= 0 && id < ne) groupOf[static_cast<std::size_t>(id)] = g;
  };
  for (Cluster& c : set->clusters) {
    if (plain) {
      for (int i = 0; i < ne; ++i)
        addGroup(lattice.getElement(i)->isInCluster(&c) ? std::vector<int>{i} : std::vector<int>{});
    } else if (byElements) {
      for (const std::vector<int>& piece : clusterPieces(c)) addGroup(piece);
    } else {
      std::vector<int> all;
      for (ShatterElement* e : c.elements) all.push_back(e->getId());
      addGroup(all);
    }
  }
  fillGroups(exploded, groupOf, groups);
  for (std::vector<int>& g : groups)
    if (!g.empty() || keepEmpty) elementGroups.push_back(std::move(g));
  explodeValid = passValid;
  return true;
}

}  // namespace Quarvex::Shatter
