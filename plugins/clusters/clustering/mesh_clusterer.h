#pragma once
// The clustering state of one modifier context: the elements of the
// modifier's mesh copy and the clusters grown from them around the seed
// points.
//
// Cluster ids: 0 and up are seed indices (the elements nearest to that seed
// point); -1 holds the elements of no seed (every element when the cloud is
// empty, and the outside elements under "Single Cluster"); -2, -3, ... are
// the clusters a pass makes, handed out from nextClusterId downwards, so a
// new id is lower than every id handed out before it in the same pass.
//
// Canonical order of the element vector: ascending size key (area), or with
// a bias below 1 ascending bias x area + (1 - bias) x randomKey, the random
// keys drawn after srand(seed); equal keys go by their lowest face index, so
// the same mesh, seed and bias give the same order on every pass. Sorts run
// on TBB.
#include <cstddef>
#include <map>
#include <vector>

#include "clustering/cloud_tree.h"
#include "clustering/clustering_options.h"
#include "clustering/element_cluster.h"
#include "clustering/mesh_element.h"
#include "clustering/point_cloud.h"
#include "host/mesh.h"

namespace Kzt::Max {

class MeshClusterer {
 public:
  // The copy of the input mesh that the elements index; the per-context data
  // owns it.
  Mesh* mesh = nullptr;
  // The elements, in canonical order between passes.
  std::vector<MeshElement> elements;
  // The largest element area (0 before the first build).
  float maxArea = 0.0f;
  int nextClusterId = -2;
  // The cluster map, in ascending order of the signed id.
  std::map<int, ElementCluster> clusters;

  // Rebuilds the elements and maxArea from mesh (no mesh: no elements) and
  // leaves them in canonical order. Corners that index no vertex of the mesh
  // are left out of the vertex sets and boxes.
  void BuildElements(int seed, const ClusteringOptions& options);
  // Vertex set, enlarged box, centre and area of every element from its faces.
  void UpdateElementGeometry();
  // Puts the elements into canonical order; draws from rand only when the
  // options' bias is below 1.
  void OrderElements(int seed, const ClusteringOptions& options);

  // The clustering pass: nearest seeds, the outside and selection rules, the
  // connectivity split, then BuildClusters. The tree is rebuilt first when
  // treeStale is set and the cloud holds a point; an empty cloud leaves
  // every element in cluster -1 and outside. No elements: returns at once.
  void AssignClusters(const PointCloud& cloud, CloudTree& tree, bool& treeStale, const ClusteringOptions& options);
  // Every element joins the seed nearest to its centre.
  void AssignNearestSeeds(const PointCloud& cloud, const CloudTree& tree);
  // Appends to component every element reachable from start through
  // neighbours that is not reached yet, and marks them reached. Walks with
  // its own stack, so a chain of any length fits.
  void CollectComponent(DWORD start, std::vector<DWORD>& component, std::vector<char>& reached) const;
  // Rebuilds the cluster map from the elements' ids, applying outside modes
  // 1 and 3 and the percentage rule.
  void BuildClusters(const ClusteringOptions& options);

 private:
  // The elements whose flag is set get one new id, when there are any.
  void GatherUnderNewId(bool MeshElement::*flag);
  void ApplySelectionMode(const ClusteringOptions& options);
  void SplitByConnectivity(int seed, const ClusteringOptions& options);
  // Ascending id; equal ids in their present order.
  void SortByCluster();
  // Finds overlapping pairs of group (indices into elements) and records them as neighbours.
  void LinkOverlaps(const std::vector<DWORD>& group);
  void DetachFarthest(const ClusteringOptions& options);
  void GatherFacesAndVerts();
};

// Boxes overlap unless, on some axis, one's minimum lies more than 1e-6
// beyond the other's maximum (compared in double precision).
bool ElementBoxesOverlap(const MeshElement& a, const MeshElement& b);

}  // namespace Kzt::Max
