// Explode: the final mesh split into face groups, one per fragment, per
// connected piece of a cluster or per cluster.
#include <algorithm>

#include "QVExceptions.h"

#include "QVParamIds.h"
#include "engine/cluster_pieces.h"
#include "engine/qvshatter.h"
#include "mesh/shatter_face_data.h"

namespace Quarvex::Shatter {

namespace Id = IQVShatter::ParamId;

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
  if (!finalMesh || (chainBits & CLUSTER_SET_ROOT) == 0) return false;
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
