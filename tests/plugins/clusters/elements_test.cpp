// Mesh elements: faces by element, enlarged boxes, size keys and the
// canonical order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "clusters_fixture.h"
#include "host/crt.h"
#include "host/mesh_adjacency.h"
#include "support/host_fixtures.h"

namespace {

using clusterstest::PieceMesh;
using Kzt::Max::ClusteringOptions;
using Kzt::Max::MeshClusterer;
using Kzt::Max::MeshElement;

// Surface of a box with edges d: for (3, 1, 2) it is 4 + 6 + 12 = 22.
float BoxArea(const Point3& d) { return (2.0f * d.y) * d.z + (2.0f * d.x) * d.y + (2.0f * d.x) * d.z; }

TEST(MeshElements, SeparatePiecesGiveOneElementEachWithEnlargedBoxes) {
  PieceMesh p;
  const Point3 mins[] = {{0, 0, 0}, {5, 0, 0}, {0, 7, 1}};
  const Point3 maxs[] = {{3, 1, 2}, {6, 1, 1}, {2, 9, 2}};
  for (int i = 0; i < 3; ++i) p.AddBox(mins[i], maxs[i]);
  MeshClusterer c;
  c.mesh = &p.mesh;
  c.BuildElements(0, ClusteringOptions{});
  ASSERT_EQ(c.elements.size(), 3u);
  float largest = 0.0f;
  for (const MeshElement& e : c.elements) {
    // The elements are sorted by area, not by piece, so each is led back to its box by one of its
    // faces.
    const int piece = p.PieceOfFace(*e.faces.begin());
    EXPECT_EQ(e.faces.size(), 12u);
    EXPECT_EQ(e.verts.size(), 8u);
    for (DWORD f : e.faces) EXPECT_EQ(p.PieceOfFace(f), piece);
    EXPECT_EQ(e.boxMin, mins[piece] - 0.01f);
    EXPECT_EQ(e.boxMax, maxs[piece] + 0.01f);
    EXPECT_EQ(e.centre, (e.boxMin + e.boxMax) * 0.5f);
    EXPECT_FLOAT_EQ(e.area, BoxArea(e.boxMax - e.boxMin));
    // Building only prepares the elements; cluster and seed stay at -1 until clusters are
    // assigned.
    EXPECT_EQ(e.cluster, -1);
    EXPECT_EQ(e.seedIndex, -1);
    largest = std::max(largest, e.area);
  }
  EXPECT_EQ(c.maxArea, largest);
  for (std::size_t i = 1; i < c.elements.size(); ++i) EXPECT_LE(c.elements[i - 1].area, c.elements[i].area);
}

TEST(MeshElements, ConnectedSurfaceIsOneElementAndCornerContactIsTwo) {
  MeshClusterer c;
  Mesh sphere = qvtest::MakeHostSphere(6, 8);
  c.mesh = &sphere;
  c.BuildElements(0, ClusteringOptions{});
  ASSERT_EQ(c.elements.size(), 1u);
  EXPECT_EQ(c.elements[0].faces.size(), static_cast<std::size_t>(sphere.getNumFaces()));

  Mesh bow = clusterstest::MakeCornerTouchingTriangles();
  c.mesh = &bow;
  c.BuildElements(0, ClusteringOptions{});
  ASSERT_EQ(c.elements.size(), 2u);
  // Sharing a single vertex does not join faces into one element, so vertex 0 is listed by both.
  for (const MeshElement& e : c.elements) EXPECT_TRUE(e.verts.count(0));
}

TEST(MeshElements, CoincidentCornersGiveABoxOfTheMarginAlone) {
  PieceMesh p;
  p.AddTriangle({1, 2, 3}, {1, 2, 3}, {1, 2, 3});
  MeshClusterer c;
  c.mesh = &p.mesh;
  c.BuildElements(0, ClusteringOptions{});
  ASSERT_EQ(c.elements.size(), 1u);
  const MeshElement& e = c.elements[0];
  const Point3 d = e.boxMax - e.boxMin;
  // A box of no size grows by 0.01 on each side to edges of 0.02, and its area is 6 * 0.02 * 0.02
  // = 0.0024. The tolerance covers the rounding in differences such as 1.01 - 0.99.
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(d[a], 0.02f, 1e-6f);
  EXPECT_NEAR(e.area, 0.0024f, 1e-7f);
  EXPECT_EQ(e.centre, Point3(1, 2, 3));
}

TEST(MeshElements, AnElementIsSelectedWhenOneOfItsFacesIs) {
  PieceMesh p;
  p.AddBox({0, 0, 0}, {1, 1, 1});
  p.AddBox({3, 0, 0}, {4, 1, 1});
  // This is the last of the second box's twelve faces, so looking at an element's first face alone
  // would miss it.
  p.mesh.FaceSel().Set(p.firstFace[1] + 11);
  MeshClusterer c;
  c.mesh = &p.mesh;
  c.BuildElements(0, ClusteringOptions{});
  for (const MeshElement& e : c.elements) EXPECT_EQ(e.selected, p.PieceOfFace(*e.faces.begin()) == 1);
}

TEST(MeshElements, BadInputGivesADefinedResult) {
  MeshClusterer c;
  c.BuildElements(0, ClusteringOptions{});  // no mesh
  EXPECT_TRUE(c.elements.empty());
  Mesh empty;
  c.mesh = &empty;
  c.BuildElements(0, ClusteringOptions{});
  EXPECT_TRUE(c.elements.empty());
  EXPECT_EQ(c.maxArea, 0.0f);

  // A corner past the vertex array is left out of the vertices and the box.
  Mesh bad = clusterstest::MakeMesh({{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}}, {{0, 1, 99}});
  c.mesh = &bad;
  c.BuildElements(0, ClusteringOptions{});
  ASSERT_EQ(c.elements.size(), 1u);
  EXPECT_EQ(c.elements[0].verts, (std::set<DWORD>{0, 1}));
  // Only vertices 0 and 1 count: x runs to 1 while y and z stay at 0, each plus the margin of
  // 0.01. Vertex 2 is in no face, so its y = 1 does not widen the box.
  EXPECT_EQ(c.elements[0].boxMax, Point3(1.01f, 0.01f, 0.01f));
}

// n triangles of distinct sizes, in a scrambled order of the mesh.
PieceMesh DistinctTriangles(int n) {
  PieceMesh p;
  std::vector<int> sizes(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) sizes[static_cast<std::size_t>(i)] = i + 1;
  std::shuffle(sizes.begin(), sizes.end(), std::mt19937(5));
  for (int i = 0; i < n; ++i) {
    const float s = 0.01f * static_cast<float>(sizes[static_cast<std::size_t>(i)]);
    // Each triangle has vertices of its own, so the elements stay separate even where their boxes
    // overlap: with n = 2000 the sizes run to 20, past the step of 10.
    const Point3 o(static_cast<float>(i) * 10.0f, 0.0f, 0.0f);
    p.AddTriangle(o, o + Point3(s, 0.0f, 0.0f), o + Point3(0.0f, s, s));
  }
  return p;
}

TEST(MeshElements, BiasOneDrawsNoRandomNumber) {
  PieceMesh p = DistinctTriangles(50);
  MeshClusterer c;
  c.mesh = &p.mesh;
  host::crt_srand(777);
  const int first = host::crt_rand();
  // Seeds the generator again so that the next draw should repeat the one just read. A draw or a
  // new seed inside BuildElements would change it.
  host::crt_srand(777);
  c.BuildElements(12, ClusteringOptions{});
  EXPECT_EQ(host::crt_rand(), first);
}

TEST(MeshElements, OrdersFollowTheirKeysAndTheSeed) {
  // 2000 elements: enough for the parallel sort to split its work.
  PieceMesh p = DistinctTriangles(2000);
  MeshClusterer c;
  c.mesh = &p.mesh;
  struct Case {
    float bias;
    int seed;
  };
  for (const Case k : {Case{1.0f, 0}, Case{0.0f, 3}, Case{0.5f, 3}, Case{0.9f, 41}}) {
    SCOPED_TRACE(::testing::Message() << "bias " << k.bias << " seed " << k.seed);
    ClusteringOptions o;
    o.bias = k.bias;
    c.BuildElements(k.seed, o);
    // The sort key as the test works it out: bias 1 leaves the area alone, bias 0 the random key
    // alone. At bias 0.5 an area of 4 and a random key of 10 give 7.
    auto key = [&](const MeshElement& e) { return k.bias * e.area + (1.0f - k.bias) * e.randomKey; };
    // The order up to ties: each element's key, and its first face unless another has that key.
    auto untied = [&] {
      std::vector<std::pair<float, DWORD>> out;
      for (std::size_t i = 0; i < c.elements.size(); ++i) {
        const float ki = key(c.elements[i]);
        // The elements are sorted by this key, so equal keys are neighbours and a look one place
        // to each side finds a tie. A tied entry gets UNDEFINED for its face, since its place
        // among its equals is not fixed.
        const bool tied = (i > 0 && key(c.elements[i - 1]) == ki) ||
                          (i + 1 < c.elements.size() && key(c.elements[i + 1]) == ki);
        out.emplace_back(ki, tied ? UNDEFINED : *c.elements[i].faces.begin());
      }
      return out;
    };
    const auto order = untied();
    // What a serial sort on the same keys gives.
    std::vector<const MeshElement*> serial;
    // These pointers lead into c.elements and must not be used after the next BuildElements. The
    // saved order holds only keys and face numbers, so it can still be compared then.
    for (const MeshElement& e : c.elements) serial.push_back(&e);
    std::sort(serial.begin(), serial.end(), [&](const MeshElement* a, const MeshElement* b) { return key(*a) < key(*b); });
    // Equal keys (random keys take 32768 values) have no fixed order; the rest agree.
    for (std::size_t i = 0; i < serial.size(); ++i) {
      const float ki = key(c.elements[i]);
      EXPECT_EQ(key(*serial[i]), ki) << "at " << i;
      const bool tied = (i > 0 && key(c.elements[i - 1]) == ki) ||
                        (i + 1 < serial.size() && key(c.elements[i + 1]) == ki);
      if (!tied) {
        EXPECT_EQ(serial[i], &c.elements[i]) << "at " << i;
      }
    }
    for (const MeshElement& e : c.elements) {
      EXPECT_GE(e.randomKey, 0.0f);
      EXPECT_LE(e.randomKey, 2.0f * c.maxArea);
    }
    c.BuildElements(k.seed, o);
    EXPECT_EQ(untied(), order) << "the same seed gives the same order";
    // At bias 1 the key is the area alone and the seed changes nothing, so another order is
    // expected only below that.
    if (k.bias < 1.0f) {
      c.BuildElements(k.seed + 1, o);
      EXPECT_NE(untied(), order) << "another seed gives another order";
    }
  }
}

}  // namespace
