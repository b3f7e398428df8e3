// The cutting bodies of the simple slice (the two slice modes of EngineMode): the input
// is cut into separate meshes, one per piece, without elements, face data or
// clusters. Voronoi cells are cut each into its own mesh in a parallel loop;
// bricks cut one shared remainder, plane by plane, serially.
#pragma once

#include <vector>

#include "base/parallel.h"
#include "lattice/pcloud_data.h"
#include "math/qvmatrix4.h"
#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

class ParallelSimpleSlice {
public:
  ParallelSimpleSlice(std::vector<QVMesh>* output, const QVMatrix4* cellTransform, const QVMesh* sliceMesh,
                      float absTol, float relTol, bool deleteCollinear, int material)
      : output(output),
        cellTransform(cellTransform),
        sliceMesh(sliceMesh),
        absTol(absTol),
        relTol(relTol),
        deleteCollinear(deleteCollinear),
        material(material) {}
  virtual ~ParallelSimpleSlice() = default;

  // The whole cut into *output; true when it holds a mesh afterwards.
  virtual bool run() = 0;

  // One mesh per connected part of mesh into out; false (out untouched)
  // when mesh has fewer than two parts. Leaves mesh without edges,
  // polygons and elements.
  static bool splitElements(QVMesh& mesh, std::vector<QVMesh>& out);
  // Drops every mesh of 3 faces or fewer, keeping the order of the others.
  static void removeSmall(std::vector<QVMesh>& out);

  std::vector<QVMesh>* output;
  const QVMatrix4* cellTransform;  // lattice space -> the input mesh's space
  const QVMesh* sliceMesh;         // the input or its squeezed copy
  float absTol;
  float relTol;
  bool deleteCollinear;
  int material;  // of the inner faces
};

class ParallelVoroSimpleSlice : public ParallelSimpleSlice {
public:
  ParallelVoroSimpleSlice(std::vector<QVMesh>* output, const QVMatrix4* cellTransform, const QVMesh* sliceMesh,
                          float absTol, float relTol, bool deleteCollinear, int material, VoroData* data,
                          bool splitParts)
      : ParallelSimpleSlice(output, cellTransform, sliceMesh, absTol, relTol, deleteCollinear, material),
        data(data),
        splitParts(splitParts) {}

  // Cuts every classified cell, cell i into (*output)[i], in parallel.
  bool run() override;

  VoroData* data;
  bool splitParts;

private:
  void sliceCell(int i) const;
};

class ParallelBrickSimpleSlice : public ParallelSimpleSlice {
public:
  ParallelBrickSimpleSlice(std::vector<QVMesh>* output, const QVMatrix4* cellTransform, const QVMesh* sliceMesh,
                           float absTol, float relTol, bool deleteCollinear, int material, BrickData* data);

  bool run() override;
  // Cuts the remainder by the plane of brick i, keeping both sides.
  void cutBrick(int i);

  BrickData* data;
  QVMesh remainder;  // what is still to be cut
};

}  // namespace Quarvex::Shatter
