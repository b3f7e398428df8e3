// Owner interface of a mesh's kd-tree over its triangles.
//
// The tree refers to the mesh that owns it, so copying a mesh clones the tree
// and points the clone at the new owner; moving a mesh moves the tree and
// points it at the mesh it moved to.
#pragma once

#include <memory>

namespace Quarvex {

class QVMesh;

class QVTriangleIndex {
public:
  virtual ~QVTriangleIndex() = default;
  // A copy of this tree that refers to owner.
  virtual std::unique_ptr<QVTriangleIndex> cloneFor(const QVMesh& owner) const = 0;
  // Points this tree at owner after the mesh it refers to was moved there.
  virtual void rebind(const QVMesh& owner) noexcept = 0;

protected:
  QVTriangleIndex() = default;
  QVTriangleIndex(const QVTriangleIndex&) = default;
  QVTriangleIndex& operator=(const QVTriangleIndex&) = default;
};

}  // namespace Quarvex
