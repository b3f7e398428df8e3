// Reduction body that bounds the vertices of a mesh, for parallelReduce.
#pragma once

#include "base/parallel.h"
#include "math/qvbbox.h"
#include "mesh/qvmesh.h"

namespace Quarvex {

// Extends its box by every vertex of its range, deleted vertices included.
struct QVCalcBBox {
  const QVMesh* mesh;
  QVBBox box;

  explicit QVCalcBBox(const QVMesh& m) : mesh(&m) {}
  QVCalcBBox(QVCalcBBox& o, tbb::split) : mesh(o.mesh) {}

  void operator()(const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) box.extend(mesh->verts[i].pos);
  }
  void join(const QVCalcBBox& o) { box.merge(o.box); }
};

}  // namespace Quarvex
