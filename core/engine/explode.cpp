// Explode: the final mesh split into face groups, one per fragment, per
// connected piece of a cluster or per cluster.
#include <algorithm>

#include "QVExceptions.h"

#include "QVParamIds.h"
#include "base/parallel.h"
#include "engine/cluster_pieces.h"
#include "engine/qvshatter.h"
#include "mesh/shatter_face_data.h"

namespace Quarvex::Shatter {

namespace Id = IQVShatter::ParamId;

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
  const std::size_t nf = exploded.faces.size();
  const int ne = lattice.getNumElements();
  std::vector<int> elementOf(nf, -1);
  parallelFor(0, static_cast<int>(nf), kGrainCheap, [&](const QVRange& r) {
    for (int f = r.begin(); f < r.end(); ++f) elementOf[std::size_t(f)] = faceElement(exploded.faces[std::size_t(f)]);
  });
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
  for (std::size_t f = 0; f < nf; ++f) {
    const int e = elementOf[f];
    if (e >= 0 && e < ne && groupOf[static_cast<std::size_t>(e)] >= 0)
      groups[static_cast<std::size_t>(groupOf[static_cast<std::size_t>(e)])].push_back(static_cast<int>(f));
  }
  for (std::vector<int>& g : groups)
    if (!g.empty() || keepEmpty) elementGroups.push_back(std::move(g));
  explodeValid = passValid;
  return true;
}

}  // namespace Quarvex::Shatter
