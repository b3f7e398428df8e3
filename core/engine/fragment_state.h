// State of the fragmenting stage: the lattice and its validity, the cut mesh
// with the element lists and counts, and the working data of one pass.
#pragma once

#include <cstdint>
#include <vector>

#include "host/geom.h"
#include "host/interval.h"
#include "lattice/lattice.h"
#include "math/qvbbox.h"
#include "engine/parallel_slice.h"
#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

struct FragmentState {
  FragmentState() = default;
  // Copies the results; the working data of the last pass stays behind.
  FragmentState(const FragmentState& o)
      : vertBox(o.vertBox),
        cellWidth(o.cellWidth),
        lattice(o.lattice),
        latticeSize(o.latticeSize),
        sliceValid(o.sliceValid),
        vertsValid(o.vertsValid),
        elementsValid(o.elementsValid),
        fragMaterialValid(o.fragMaterialValid),
        fragmentMesh(o.fragmentMesh),
        fragmentRevision(o.fragmentRevision),
        elementMeshes(o.elementMeshes),
        volumeMeasure(o.volumeMeasure),
        fragmentCount(o.fragmentCount),
        emptyElements(o.emptyElements),
        surfaceElements(o.surfaceElements),
        innerElements(o.innerElements) {}
  FragmentState& operator=(const FragmentState&) = delete;

  QVBBox vertBox;
  Point3 cellWidth{0.0f, 0.0f, 0.0f};
  Lattice lattice;
  Point3 latticeSize{0.0f, 0.0f, 0.0f};  // the lattice's full size per axis
  Interval sliceValid;
  Interval vertsValid;
  Interval elementsValid;
  Interval fragMaterialValid;
  QVMesh fragmentMesh;
  // Counts the changes of fragmentMesh, so that results built from it can
  // tell whether it is still the mesh they were built from.
  std::uint64_t fragmentRevision = 0;
  std::vector<QVMesh> elementMeshes;
  float volumeMeasure = 0.0f;
  int fragmentCount = 0;
  std::vector<int> emptyElements, surfaceElements, innerElements;

  // Working data of the last pass, not copied.
  // The copy of the cut mesh squeezed for a stretched point-cloud lattice.
  QVMesh squeezedMesh;
  // The records of the cut pieces as they were appended to fragmentMesh,
  // marked with its revision then; the input faces are kept until the
  // pass has mapped the channels.
  FaceOwners cutFaceRecords;
};

}  // namespace Quarvex::Shatter
