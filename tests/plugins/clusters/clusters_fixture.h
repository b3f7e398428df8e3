#pragma once
// Meshes of separate pieces and a clusterer over them, for the clustering
// tests. A piece is an axis-aligned box (12 faces) or one triangle; piece i
// owns the faces [first[i], first[i] + count) of the mesh.
#include <array>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "clustering/cloud_tree.h"
#include "clustering/mesh_clusterer.h"
#include "clustering/point_cloud.h"
#include "host/mesh.h"

namespace clusterstest {

// A mesh of the given vertices and faces (vertex index triples).
Mesh MakeMesh(std::initializer_list<Point3> verts, std::initializer_list<std::array<DWORD, 3>> faces);
// Two triangles that share only vertex 0: (0, 0, 0), (4, 0, 0), (4, 1, 0)
// and (0, 0, 0), (-4, 0, 0), (-4, -1, 0).
Mesh MakeCornerTouchingTriangles();

struct PieceMesh {
  Mesh mesh;
  std::vector<int> firstFace;
  std::vector<int> faceCount;

  // Adds a box piece; selected selects its first face.
  int AddBox(const Point3& min, const Point3& max, bool selected = false);
  int AddTriangle(const Point3& a, const Point3& b, const Point3& c);
  int Pieces() const { return static_cast<int>(firstFace.size()); }
  // The piece that owns face f.
  int PieceOfFace(DWORD f) const;
};

// A box gizmo from min to max, untransformed.
void SetBoxGizmo(Kzt::Max::PointCloud& cloud, const Point3& min, const Point3& max);

// The clusterer, its cloud and tree over a piece mesh.
struct Clustering {
  explicit Clustering(PieceMesh& pieces);
  PieceMesh& pieces;
  Kzt::Max::MeshClusterer clusterer;
  Kzt::Max::PointCloud cloud;
  Kzt::Max::CloudTree tree{cloud};
  bool treeStale = true;

  // Builds the elements and runs the clustering pass with seed points.
  void Run(const std::vector<Point3>& seeds, const Kzt::Max::ClusteringOptions& options);
  // The cluster id of every piece, from the elements.
  std::vector<int> ClusterOfPiece() const;
  // The element of piece i.
  const Kzt::Max::MeshElement& ElementOf(int piece) const;
};

// Every element lies in exactly one cluster of the map, under its own id;
// every cluster has an element; the clusters' faces cover the mesh's faces
// exactly once and their vertex sets each used vertex exactly once.
::testing::AssertionResult MapCoversOnce(const Kzt::Max::MeshClusterer& c);

}  // namespace clusterstest
