// The fragmenting stage: its state and the steps of a run that cuts the
// prepared input into one closed piece per lattice element.
#pragma once

#include "base/cancellation.h"
#include "cluster/cluster.h"
#include "engine/fragment_state.h"
#include "engine/input_state.h"
#include "engine/parallel_slice.h"
#include "engine/stage.h"
#include "math/qvmatrix4.h"
#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

struct SliceSettings;

class FragmentStage : public FragmentState {
 public:
  FragmentStage() = default;
  FragmentStage(const FragmentStage&) = default;
  FragmentStage& operator=(const FragmentStage&) = delete;

  // Whether the cut of the last run holds at t; a run then only brings the
  // inner faces' material up to date.
  bool current(TimeValue t) const { return sliceValid.InInterval(t); }

  // Cuts input into one piece per element of the lattice that overlaps it,
  // all elements in one parallel loop that cancel stops, and builds the
  // root set of tree from the elements that are not empty. Narrows valid by
  // the cut's and the material's validity; true on success. Throws
  // ElementsRestrictException beyond the element limit, and
  // CancelFragmentException when stopped or when the input transform has no
  // inverse; the elements and tree are then empty and nothing is valid.
  bool run(const InputState& input, const StageParams& params, Cancellation& cancel, ClusterSet& tree,
           Interval& valid);

  // Empties the element level of the lattice and the cluster-set tree before
  // the elements are rebuilt; no cluster or element keeps a pointer to the other.
  void clearElements(ClusterSet& tree);

  // The lattice gizmo's transform at t from the translation of one matrix
  // parameter, the rotation of another and the scale of a third (-1: none).
  static QVMatrix4 latticeTransform(const StageParams& params, Interval& valid, int translationId, int rotationId,
                                    int scaleId);
  // Gives every inner face of mesh material matId.
  static void setInnerMaterial(int matId, QVMesh& mesh);

 private:
  void reapplyInnerMaterial(const StageParams& params);
  void dropElementValidity();
  void checkElementLimit(const StageParams& params);
  void rebuildElements(const InputState& input, const StageParams& params, Cancellation& cancel, ClusterSet& tree,
                       const QVMatrix4& M, const QVMatrix4& inputTM);
  SliceSettings sliceSettings(const StageParams& params);
  const QVMesh* prepareSliceMesh(const QVMesh& input, bool squeezed, const Point3& centre);
  void classifyElements(const QVMesh& sliceMesh, const QVMatrix4& cellTransform, float absTol);
  // False when the loop was stopped or had no elements to cut.
  bool cutElements(const SliceSettings& settings, Cancellation& cancel, FaceOwners& owners);
  // With boxes, every element that is not empty also gets the box of its
  // faces' vertices, as calcBox makes it for a Voronoi cell.
  void fileFacesByElement(const FaceOwners& owners, bool boxes);
  // Without boxes, the elements' boxes are worked out here first.
  void buildRootCluster(ClusterSet& tree, bool boxes);
};

}  // namespace Quarvex::Shatter
