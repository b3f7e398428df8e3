// A kd-tree over the triangles of one QVMesh, used by the ray queries.
//
// The tree stores no per-node boxes: a walk starts from the mesh box and
// narrows it at every split (divlow bounds the lower child along divfeat,
// divhigh the upper child). A triangle lies in exactly one leaf; a region may
// reach past the split value to hold the triangles that straddle it.
//
// The build samples at most 101 triangles per split and picks the split axis
// with a generator of its own per node, seeded by the face count and the
// node's run of the triangle list, so one mesh always gives one tree, the
// nodes of a level (and the long runs of the first levels) split in
// parallel and no other user of rand() is disturbed.
//
// The index refers to its mesh by pointer; the mesh that owns the index points
// copies at itself. It indexes every face, deleted ones included, as they were
// at the last build; the mesh clears its built bit whenever that goes stale.
//
// Beside the tree it keeps each face's plane, so a ray query reads its
// candidates' planes instead of computing every candidate's normal again.
// They too are as at the last build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/fresh_array.h"
#include "host/geom.h"
#include "mesh/triangle_index.h"

namespace Quarvex {

// Build parameters of the triangle index. algorithm is the index type the
// index reports (8); leaf_max_size the most triangles a leaf holds when a
// split can still separate them.
struct KDTreeTrianglesIndexParams {
  static constexpr int kAlgorithm = 8;
  int leaf_max_size = 10;

  KDTreeTrianglesIndexParams() = default;
  explicit KDTreeTrianglesIndexParams(int leafMaxSize) : leaf_max_size(leafMaxSize) {}
};

class KDTreeTrianglesIndex final : public QVTriangleIndex {
public:
  struct Node {
    int left = 0;  // a leaf's range [left, right) of the triangle list
    int right = 0;
    int divfeat = 0;  // split axis
    float divlow = 0.0f;  // upper bound of the lower child's region along divfeat
    float divhigh = 0.0f;  // lower bound of the upper child's region
    Node* child1 = nullptr;  // lower child; null for a leaf
    Node* child2 = nullptr;  // upper child
    bool isLeaf() const { return child1 == nullptr; }
  };

  // The ray queries' normal tolerance: QVMesh::getFaceNormal(f, kPlaneEps, n).
  static constexpr float kPlaneEps = 1.1920929e-7f;  // 2^-23
  // One face's unit normal n as getFaceNormal gives it and d = n % its first
  // corner; all NaN for a face without a normal (or with a corner outside
  // the vertex array), so no ray hits its plane.
  struct FacePlane {
    Point3 n;
    float d;
  };

  explicit KDTreeTrianglesIndex(const KDTreeTrianglesIndexParams& params = KDTreeTrianglesIndexParams());
  // A copy has the same tree and no mesh; its owner points it at itself.
  KDTreeTrianglesIndex(const KDTreeTrianglesIndex& other);
  KDTreeTrianglesIndex& operator=(const KDTreeTrianglesIndex& other);
  KDTreeTrianglesIndex(KDTreeTrianglesIndex&& other) noexcept;
  KDTreeTrianglesIndex& operator=(KDTreeTrianglesIndex&& other) noexcept;
  ~KDTreeTrianglesIndex() override;

  int getType() const { return KDTreeTrianglesIndexParams::kAlgorithm; }
  int leafMaxSize() const { return leafMaxSize_; }
  // Element count: the face count at the last build.
  std::size_t size() const { return triangles_.size(); }
  std::size_t veclen() const { return 3; }
  // Pool memory used and wasted plus four bytes per triangle.
  std::size_t usedMemory() const;

  void setMesh(const QVMesh* mesh) { mesh_ = mesh; }
  const QVMesh* mesh() const { return mesh_; }

  // Frees the tree and builds it again over the mesh's current faces. Needs a
  // mesh; the mesh builds its box before (QVMesh::buildTriangleIndex).
  void buildIndex();
  void freeIndex();

  std::unique_ptr<QVTriangleIndex> cloneFor(const QVMesh& owner) const override;
  void rebind(const QVMesh& owner) noexcept override { mesh_ = &owner; }

  // Null before the first build.
  const Node* root() const { return root_; }
  // Face indices in leaf order; a leaf owns [left, right) of it.
  const std::vector<int>& triangles() const { return triangles_; }
  // The planes by face index, as many as size().
  const FacePlane* planes() const { return planes_.data(); }
  int numNodes() const { return static_cast<int>(nodeCount_); }

private:
  class NodePool;

  Node* newNode();
  Node* copyTree(const Node* src);
  void buildIndexImpl();
  void buildPlanes();

  const QVMesh* mesh_ = nullptr;
  int leafMaxSize_ = 10;
  std::vector<int> triangles_;
  FreshArray<FacePlane> planes_;
  Node* root_ = nullptr;
  std::unique_ptr<NodePool> pool_;
  std::size_t nodeCount_ = 0;
};

}  // namespace Quarvex
