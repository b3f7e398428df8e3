#pragma once
// Builds a nanoflann single-index kd-tree on all workers: the tree that the
// index's own buildIndex makes, node for node and with its points in the
// same order, so its searches give the same results in the same order.
// Each node is split by the index's own split routine; the two halves of a
// node of many points are then built side by side, each over its own range
// of the index's point order. The nodes live in the returned arena, which
// must outlive the index's use (the index's own node pool stays empty).
#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_invoke.h>

namespace QVCracks {

template <class Tree>
class ParallelTreeNodes {
 public:
  using Node = typename Tree::Node;
  Node* New() { return &nodes_.local().emplace_back(); }

 private:
  tbb::enumerable_thread_specific<std::deque<Node>> nodes_;
};

namespace detail {

// Below this many points a node's subtree is built by one worker.
inline constexpr std::size_t kSerialTreePoints = 4096;

template <class Tree>
typename Tree::Node* DivideInParallel(Tree& tree, ParallelTreeNodes<Tree>& nodes, typename Tree::Offset left,
                                      typename Tree::Offset right, typename Tree::BoundingBox& bbox) {
  using Offset = typename Tree::Offset;
  using Dimension = typename Tree::Dimension;
  typename Tree::Node* node = nodes.New();
  constexpr Dimension dims = 3;
  if (right - left <= static_cast<Offset>(tree.m_leaf_max_size)) {
    node->child1 = node->child2 = nullptr;
    node->node_type.lr.left = left;
    node->node_type.lr.right = right;
    for (Dimension i = 0; i < dims; ++i)
      bbox[i].low = bbox[i].high = tree.dataset_get(tree, tree.vAcc[left], i);
    for (Offset k = left + 1; k < right; ++k)
      for (Dimension i = 0; i < dims; ++i) {
        const auto v = tree.dataset_get(tree, tree.vAcc[k], i);
        if (bbox[i].low > v) bbox[i].low = v;
        if (bbox[i].high < v) bbox[i].high = v;
      }
    return node;
  }
  Offset idx;
  Dimension cutfeat;
  typename Tree::DistanceType cutval;
  tree.middleSplit_(tree, left, right - left, idx, cutfeat, cutval, bbox);
  node->node_type.sub.divfeat = cutfeat;
  typename Tree::BoundingBox leftBox(bbox), rightBox(bbox);
  leftBox[cutfeat].high = cutval;
  rightBox[cutfeat].low = cutval;
  auto lower = [&] { node->child1 = DivideInParallel(tree, nodes, left, left + idx, leftBox); };
  auto upper = [&] { node->child2 = DivideInParallel(tree, nodes, left + idx, right, rightBox); };
  if (right - left > kSerialTreePoints) {
    tbb::parallel_invoke(lower, upper);
  } else {
    lower();
    upper();
  }
  node->node_type.sub.divlow = leftBox[cutfeat].high;
  node->node_type.sub.divhigh = rightBox[cutfeat].low;
  for (Dimension i = 0; i < dims; ++i) {
    bbox[i].low = std::min(leftBox[i].low, rightBox[i].low);
    bbox[i].high = std::max(leftBox[i].high, rightBox[i].high);
  }
  return node;
}

}  // namespace detail

// Tree: a nanoflann::KDTreeSingleIndexAdaptor of dimension 3 made with
// SkipInitialBuildIndex. Rebuilding drops any earlier index.
template <class Tree>
std::unique_ptr<ParallelTreeNodes<Tree>> BuildTreeInParallel(Tree& tree) {
  auto nodes = std::make_unique<ParallelTreeNodes<Tree>>();
  tree.freeIndex(tree);
  tree.init_vind();
  tree.m_size_at_index_build = tree.m_size;
  if (tree.m_size == 0) return nodes;
  tree.computeBoundingBox(tree.root_bbox);
  tree.root_node = detail::DivideInParallel(tree, *nodes, 0, tree.m_size, tree.root_bbox);
  return nodes;
}

}  // namespace QVCracks
