// The clustering pass: nearest seeds, the outside and selection rules and
// the connectivity split.
#include <algorithm>
#include <map>
#include <utility>

#include <tbb/parallel_sort.h>

#include "clustering/mesh_clusterer.h"

namespace Kzt::Max {

namespace {

// The sums are made in double because this tolerance would be lost in float: near 100 neighbouring
// floats lie about 0.0000076 apart, so adding 0.000001 would change nothing.
constexpr double kOverlapTolerance = 1e-6;

// Selected elements in these two modes keep the id the selection step gave them, even when they do
// not touch one another.
bool SplitExcludes(const MeshElement& e, int selectionMode) {
  return e.selected && (selectionMode == kSelectionSingleCluster || selectionMode == kSelectionKeepAsElements);
}

}  // namespace

bool ElementBoxesOverlap(const MeshElement& a, const MeshElement& b) {
  for (int axis = 0; axis < 3; ++axis) {
    if (static_cast<double>(a.boxMin[axis]) > static_cast<double>(b.boxMax[axis]) + kOverlapTolerance) return false;
    if (static_cast<double>(b.boxMin[axis]) > static_cast<double>(a.boxMax[axis]) + kOverlapTolerance) return false;
  }
  return true;
}

void MeshClusterer::AssignClusters(const PointCloud& cloud, CloudTree& tree, bool& treeStale,
                                   const ClusteringOptions& options) {
  // Seed clusters use ids from 0 up and -1 means no seed, so new ids count down from -2 and meet
  // neither.
  nextClusterId = -2;
  if (elements.empty()) return;
  for (MeshElement& e : elements) {
    e.neighbours.clear();
    e.seedIndex = -1;
    e.cluster = -1;
    // Without seeds this default stands: each element stays outside and in cluster -1.
    e.outside = true;
  }
  if (cloud.Size() > 0) {
    if (treeStale) {
      tree.Build();
      treeStale = false;
    }
    AssignNearestSeeds(cloud, tree);
  }
  // The order decides who wins. Selection runs after the outside gathering and may move an element
  // again, and the split comes after both so that it works on their ids. The other outside modes
  // are applied in BuildClusters.
  if (options.outsideMode == kOutsideSingleConnected) GatherUnderNewId(&MeshElement::outside);
  ApplySelectionMode(options);
  if (options.connectivity) SplitByConnectivity(cloud.seed, options);
  BuildClusters(options);
}

void MeshClusterer::AssignNearestSeeds(const PointCloud& cloud, const CloudTree& tree) {
  for (MeshElement& e : elements) {
    const CloudTree::Nearest nearest = tree.FindNearest(e.centre);
    e.seedIndex = nearest.index;
    e.cluster = nearest.index;
    e.seedDistanceSq = nearest.distanceSq;
    e.outside = !cloud.Contains(e.centre);
  }
}

void MeshClusterer::GatherUnderNewId(bool MeshElement::*flag) {
  bool any = false;
  for (MeshElement& e : elements) {
    if (!(e.*flag)) continue;
    e.cluster = nextClusterId;
    any = true;
  }
  // An id is used up only when some element took it, so an empty match leaves no gap in the
  // numbering.
  if (any) --nextClusterId;
}

void MeshClusterer::ApplySelectionMode(const ClusteringOptions& options) {
  switch (options.selectionMode) {
    case kSelectionMultipleClusters: {
      // The unselected elements of each id, gathered once: the ids handed out
      // here are new, so no selected element meets a moved one again.
      std::map<int, std::vector<MeshElement*>> unselected;
      for (MeshElement& e : elements)
        if (!e.selected) unselected[e.cluster].push_back(&e);
      // If cluster 5 holds one selected and two unselected elements, the two move to the next new
      // id and the selected one stays in 5. Erasing the entry makes a second selected element of
      // cluster 5 find nothing, so a cluster is divided once.
      for (const MeshElement& s : elements) {
        if (!s.selected) continue;
        auto it = unselected.find(s.cluster);
        if (it == unselected.end()) continue;
        for (MeshElement* e : it->second) e->cluster = nextClusterId;
        unselected.erase(it);
        --nextClusterId;
      }
      break;
    }
    // Both modes gather the selection under one id here; they part in SplitByConnectivity, which
    // leaves the first whole and may split the second.
    case kSelectionSingleCluster:
    case kSelectionSingleConnected:
      GatherUnderNewId(&MeshElement::selected);
      break;
    case kSelectionKeepAsElements:
      for (MeshElement& e : elements)
        if (e.selected) e.cluster = nextClusterId--;
      break;
    default: break;
  }
}

// Sorting puts equal ids side by side, so each cluster is one run of positions. Links are made
// within a run only, and its connected components then become separate clusters.
void MeshClusterer::SplitByConnectivity(int seed, const ClusteringOptions& options) {
  SortByCluster();
  const std::size_t n = elements.size();
  std::vector<char> reached(n, 0);
  std::vector<DWORD> group;
  std::vector<DWORD> component;
  std::size_t i = 0;
  while (i < n) {
    if (SplitExcludes(elements[i], options.selectionMode)) {
      ++i;
      continue;
    }
    const int id = elements[i].cluster;
    group.clear();
    std::size_t j = i;
    for (; j < n && elements[j].cluster == id; ++j)
      if (!SplitExcludes(elements[j], options.selectionMode)) group.push_back(static_cast<DWORD>(j));
    // The walk moves past the run before any id in it changes, so the new ids handed out below are
    // never taken for another group.
    i = j;
    if (group.size() < 2) continue;
    LinkOverlaps(group);
    // In a group of 5 with components of 2 and then 3, the count reaches 2, which is below 5, so
    // the first gets a new id; it then reaches 5 and the second keeps the old one.
    std::size_t reachedInGroup = 0;
    for (DWORD start : group) {
      if (reached[start]) continue;
      component.clear();
      CollectComponent(start, component, reached);
      reachedInGroup += component.size();
      // The component that reaches the last of the group keeps the group's id.
      if (reachedInGroup < group.size()) {
        for (DWORD c : component) elements[c].cluster = nextClusterId;
        --nextClusterId;
      }
    }
  }
  OrderElements(seed, options);
}

void MeshClusterer::SortByCluster() {
  // Equal ids keep their canonical order, so which component of a group
  // keeps the group's id is the same on every pass.
  std::vector<std::pair<int, DWORD>> order(elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) order[i] = {elements[i].cluster, static_cast<DWORD>(i)};
  // The parallel sort is not stable; the position as second key makes each pair distinct and so
  // fixes the order of equal ids.
  tbb::parallel_sort(order.begin(), order.end());
  std::vector<MeshElement> sorted;
  sorted.reserve(elements.size());
  for (const auto& [id, i] : order) sorted.push_back(std::move(elements[i]));
  // This replaces the storage, so element pointers held by clusters from an earlier pass no longer
  // apply until BuildClusters refills them.
  elements.swap(sorted);
}

void MeshClusterer::LinkOverlaps(const std::vector<DWORD>& group) {
  // A sweep along x finds the same pairs as testing every pair: a pair whose
  // later minimum lies beyond the earlier maximum cannot overlap.
  std::vector<DWORD> byMinX(group);
  std::sort(byMinX.begin(), byMinX.end(), [this](DWORD a, DWORD b) {
    return elements[a].boxMin.x < elements[b].boxMin.x || (elements[a].boxMin.x == elements[b].boxMin.x && a < b);
  });
  for (std::size_t k = 0; k < byMinX.size(); ++k) {
    MeshElement& a = elements[byMinX[k]];
    const double reach = static_cast<double>(a.boxMax.x) + kOverlapTolerance;
    for (std::size_t m = k + 1; m < byMinX.size(); ++m) {
      MeshElement& b = elements[byMinX[m]];
      // Later boxes start at least as far along x, so none of them can reach a either.
      if (static_cast<double>(b.boxMin.x) > reach) break;
      if (!ElementBoxesOverlap(a, b)) continue;
      // Each pair is met once and linked both ways. The links are positions in elements, which
      // must keep its order until the components are collected.
      a.neighbours.push_back(byMinX[m]);
      b.neighbours.push_back(byMinX[k]);
    }
  }
}

void MeshClusterer::CollectComponent(DWORD start, std::vector<DWORD>& component, std::vector<char>& reached) const {
  std::vector<DWORD> stack{start};
  reached[start] = 1;
  while (!stack.empty()) {
    const DWORD i = stack.back();
    stack.pop_back();
    component.push_back(i);
    for (DWORD n : elements[i].neighbours) {
      if (reached[n]) continue;
      // Marking on push, not on pop, keeps an element with several reached neighbours from
      // entering the stack twice and being counted twice in the group's total.
      reached[n] = 1;
      stack.push_back(n);
    }
  }
}

}  // namespace Kzt::Max
