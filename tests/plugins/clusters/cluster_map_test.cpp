// The cluster map: outside modes 1 and 3 after the split, the percentage
// rule, faces and owned vertices.
#include <gtest/gtest.h>

#include "clusters_fixture.h"

namespace {

using clusterstest::Clustering;
using clusterstest::MapCoversOnce;
using clusterstest::PieceMesh;
using clusterstest::SetBoxGizmo;
using Kzt::Max::ClusteringOptions;
using Kzt::Max::ElementCluster;

ClusteringOptions Options(float percentage, int outside = 0, bool connectivity = false) {
  ClusteringOptions o;
  o.percentage = percentage;
  o.outsideMode = outside;
  o.connectivity = connectivity;
  return o;
}

// Five pieces of one seed whose distances from the cluster's box centre
// (x = 5) are 4.5, 1.5, 0.3, 1.3 and 4.
PieceMesh FivePieces() {
  PieceMesh p;
  p.AddBox({0, 0, 0}, {1, 1, 1});
  p.AddBox({3, 0, 0}, {4, 1, 1});
  p.AddBox({4.2f, 0.0f, 0.0f}, {5.2f, 1.0f, 1.0f});
  p.AddBox({5.8f, 0.0f, 0.0f}, {6.8f, 1.0f, 1.0f});
  // Two wide, so that its centre at 9 is 4 from x = 5. A box from 9 to 10 would be 4.5 away, a tie
  // with the first piece, and the order of detaching would be open.
  p.AddBox({8, 0, 0}, {10, 1, 1});
  return p;
}

TEST(ClusterMap, HalfOfFiveDetachesTheThreeFarthest) {
  PieceMesh p = FivePieces();
  Clustering c(p);
  SetBoxGizmo(c.cloud, {-100, -100, -100}, {100, 100, 100});
  // One seed puts all five pieces in cluster 0 and the wide gizmo leaves none outside. Half of
  // five is 2.5 to detach, which has to come out as three. The new ids start at -2 because -1 is
  // the cluster of outside elements.
  c.Run({{5.0f, 0.5f, 0.5f}}, Options(0.5f));
  const std::vector<int> ids = c.ClusterOfPiece();
  EXPECT_EQ(ids[2], 0);
  EXPECT_EQ(ids[3], 0);
  // Farthest first: pieces 0, 4, 1 become -2, -3, -4.
  EXPECT_EQ(ids[0], -2);
  EXPECT_EQ(ids[4], -3);
  EXPECT_EQ(ids[1], -4);
  ASSERT_EQ(c.clusterer.clusters.size(), 4u);
  const ElementCluster& kept = c.clusterer.clusters.at(0);
  ASSERT_EQ(kept.elements.size(), 2u);
  EXPECT_EQ(kept.elements[0], &c.ElementOf(3)) << "the representative is the farthest that stayed";
  // The trimmed cluster's box is that of the elements it kept.
  EXPECT_EQ(kept.boxMin, c.ElementOf(2).boxMin);
  // Pieces 2 and 3 have the same extent in y and z, so one gives the low corner of the box and the
  // other the high one.
  EXPECT_EQ(kept.boxMax, c.ElementOf(3).boxMax);
  for (int id : {-2, -3, -4}) {
    const ElementCluster& single = c.clusterer.clusters.at(id);
    ASSERT_EQ(single.elements.size(), 1u);
    EXPECT_EQ(single.boxMin, single.elements[0]->boxMin);
    EXPECT_EQ(single.boxMax, single.elements[0]->boxMax);
  }
  EXPECT_TRUE(MapCoversOnce(c.clusterer));
}

TEST(ClusterMap, PercentageTable) {
  struct Case {
    const char* name;
    float percentage;
    int outside;
    // Gizmo up to this x; the pieces beyond are outside.
    float gizmoX;
    std::size_t clusters;
    std::size_t largest;
  };
  // Five pieces of seed 0 plus a lone piece of seed 1 far away.
  for (const Case k : {Case{"100 % keeps every cluster", 1.0f, 0, 100, 2, 5},
                       Case{"0 % makes single clusters; a lone one stays", 0.0f, 0, 100, 6, 1},
                       Case{"a share below a half element detaches nothing", 0.95f, 0, 100, 2, 5},
                       Case{"cluster -1 keeps its elements under mode 1", 0.0f, 1, 2, 2, 5},
                       Case{"outside elements are detached too under mode 0", 0.0f, 0, 2, 6, 1},
                       Case{"mode 3 makes outside elements single", 1.0f, 3, 2, 6, 1}}) {
    SCOPED_TRACE(k.name);
    PieceMesh p = FivePieces();
    p.AddBox({50, 0, 0}, {51, 1, 1});
    Clustering c(p);
    // A gizmo to x = 2 holds piece 0 alone. Under mode 1 the other four and the lone piece make
    // cluster -1 with five elements, beside piece 0: two clusters. Under mode 3 the same five
    // become single: six clusters. At 95 % the share to detach is 0.05 * 5 = 0.25 of an element,
    // which comes out as none.
    SetBoxGizmo(c.cloud, {-1.0f, -1.0f, -1.0f}, {k.gizmoX, 2.0f, 2.0f});
    c.Run({{5.0f, 0.5f, 0.5f}, {50.0f, 0.5f, 0.5f}}, Options(k.percentage, k.outside));
    EXPECT_EQ(c.clusterer.clusters.size(), k.clusters);
    std::size_t largest = 0;
    for (const auto& [id, cluster] : c.clusterer.clusters) largest = std::max(largest, cluster.elements.size());
    EXPECT_EQ(largest, k.largest);
    if (k.outside == 1) {
      ASSERT_TRUE(c.clusterer.clusters.count(-1));
      EXPECT_EQ(c.clusterer.clusters.at(-1).elements.size(), 5u);
    }
    EXPECT_TRUE(MapCoversOnce(c.clusterer));
  }
}

TEST(ClusterMap, OutsideSingleClusterGathersWhatTheSplitDivided) {
  PieceMesh p;
  p.AddBox({0, 0, 0}, {1, 1, 1});
  p.AddBox({20, 0, 0}, {21, 1, 1});
  p.AddBox({40, 0, 0}, {41, 1, 1});
  Clustering c(p);
  SetBoxGizmo(c.cloud, {-1, -1, -1}, {2, 2, 2});
  // Connectivity divides the two far pieces, which do not touch, so mode 1 has to act after that
  // split for both to end in -1. At 100 % nothing is detached.
  c.Run({{0, 0, 0}}, Options(1.0f, 1, true));
  const std::vector<int> ids = c.ClusterOfPiece();
  EXPECT_EQ(ids[1], -1);
  EXPECT_EQ(ids[2], -1);
  EXPECT_NE(ids[0], -1);
}

TEST(ClusterMap, ACornerSharedByTwoClustersIsOwnedByTheFirst) {
  // Two triangles that share only vertex 0, each nearest to its own seed.
  PieceMesh p;
  p.mesh = clusterstest::MakeCornerTouchingTriangles();
  // The mesh is set directly, so the face ranges that adding a piece would have noted are filled
  // in by hand, one face for each triangle.
  p.firstFace = {0, 1};
  p.faceCount = {1, 1};
  Clustering c(p);
  SetBoxGizmo(c.cloud, {-10, -10, -10}, {10, 10, 10});
  c.Run({{4, 0, 0}, {-4, 0, 0}}, Options(1.0f));
  ASSERT_EQ(c.clusterer.clusters.size(), 2u);
  // Vertex 0 is a corner of both triangles but is listed once, under cluster 0; cluster 1 lists
  // only 3 and 4, though its face still uses vertex 0.
  EXPECT_EQ(c.clusterer.clusters.at(0).verts, (std::vector<DWORD>{0, 1, 2}));
  EXPECT_EQ(c.clusterer.clusters.at(1).verts, (std::vector<DWORD>{3, 4}));
  EXPECT_EQ(c.clusterer.clusters.at(1).faces, (std::vector<DWORD>{1}));
  EXPECT_TRUE(MapCoversOnce(c.clusterer));
}

}  // namespace
