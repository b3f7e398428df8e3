// Kd-tree over the vertex positions of a mesh (FLANN single kd-tree).
//
// The index keeps its own copy of the positions, so it never points into the
// mesh's vertex array; a copy of the index is a copy of the tree over the
// copy's own positions, not a rebuild.
#pragma once

#include <memory>
#include <vector>

#include "host/geom.h"
#include "mesh/qvrecords.h"

namespace Quarvex {

class QVVertexIndex {
public:
  QVVertexIndex();
  QVVertexIndex(const QVVertexIndex& o);
  QVVertexIndex(QVVertexIndex&& o) noexcept;
  QVVertexIndex& operator=(const QVVertexIndex& o);
  QVVertexIndex& operator=(QVVertexIndex&& o) noexcept;
  ~QVVertexIndex();

  // Builds the tree over every vertex position (deleted vertices included, so
  // result indices are vertex indices).
  void build(const std::vector<QVVertex>& verts, int leafMaxSize = 10);
  void clear();
  bool empty() const { return tree_ == nullptr; }
  int size() const;

  // Vertices within sqrt(radiusSquared) of p, nearest first; returns the count.
  int radiusSearch(const Point3& p, float radiusSquared, std::vector<int>& indices,
                   std::vector<float>& distsSquared) const;
  // The k nearest vertices, nearest first; returns the count.
  int knnSearch(const Point3& p, int k, std::vector<int>& indices, std::vector<float>& distsSquared) const;

  class Tree;

private:
  std::vector<float> points_;
  std::unique_ptr<Tree> tree_;
};

}  // namespace Quarvex
