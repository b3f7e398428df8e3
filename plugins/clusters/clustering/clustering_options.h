#pragma once
// The options of one clustering pass, filled from the modifier's block.
namespace Kzt::Max {

// Values of cluster_outside: what becomes of elements whose centre lies
// outside the gizmo.
enum OutsideMode : int {
  kOutsideUsePointCloud = 0,      // they keep their nearest seed
  kOutsideSingleCluster = 1,      // one cluster, id -1, after the connectivity split
  kOutsideSingleConnected = 2,    // one new cluster, which the connectivity split may divide
  kOutsideKeepAsElements = 3,     // a cluster of their own each
};

// Values of selection_mode: what becomes of elements with a selected face.
enum SelectionMode : int {
  kSelectionIgnore = 0,
  kSelectionMultipleClusters = 1,  // the unselected rest of each mixed seed cluster moves to a new id
  kSelectionSingleCluster = 2,     // one cluster, never split
  kSelectionSingleConnected = 3,   // one cluster, which the split may divide
  kSelectionKeepAsElements = 4,    // a cluster of their own each
};

struct ClusteringOptions {
  // Share of each cluster's elements that stays in it, 0 to 1.
  float percentage = 1.0f;
  int outsideMode = kOutsideSingleConnected;
  bool connectivity = true;
  int selectionMode = kSelectionIgnore;
  // Weight of the size key in the element order: pc_bias for "Point Per
  // Element" points, otherwise 1 (pure size order, no random draws).
  float bias = 1.0f;
};

}  // namespace Kzt::Max
