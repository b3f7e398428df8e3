#pragma once
// The fracture engine: one object holds everything the core knows about one
// fractured object, from its parameters and input mesh through the meshes of
// every stage to the explode result. Plug-ins reach it only through the
// exported IQVShatter functions. Not thread-safe: every operation runs on the
// host's main thread; only the stages' parallel loops use other threads.
#include <list>
#include <map>
#include <vector>

#include "base/cancellation.h"
#include "cluster/cluster.h"
#include "engine/cluster_stage.h"
#include "engine/damage_stage.h"
#include "engine/explode_state.h"
#include "engine/fragment_stage.h"
#include "engine/input_state.h"
#include "engine/param_store.h"
#include "engine/pass_state.h"
#include "engine/vertex_neighbours.h"
#include "host/geom.h"
#include "host/interval.h"
#include "math/qvbbox.h"
#include "math/qvmatrix4.h"
#include "mesh/map_gizmo.h"
#include "mesh/qvmesh.h"

class Mesh;

namespace Quarvex::Shatter {

class BaryTable;
class ScopedPrompt;

// The engine composes the stages: each stage object holds its state and the
// steps of its run, and the pass hands each run its input, the parameters and
// the stop request. The states are private bases so that the engine's own
// steps name their fields directly; outside the engine they are reachable
// only through the read-only views below.
class QVShatter final : public ParamStore,
                  private PassState,
                  private InputState,
                  private FragmentStage,
                  private DamageStage,
                  private ClusterStage,
                  private ExplodeState,
                  private StageFinishing {
 public:
  // Converts the host mesh into the engine's own input copy. Registers no parameter.
  QVShatter(Mesh& mesh, int mode);
  // Copies everything but the explode result; the copy's pointers never point
  // into the source. The callback and its user pointer are shared.
  QVShatter(const QVShatter& o);
  QVShatter& operator=(const QVShatter&) = delete;
  ~QVShatter();

  // Last step of construction: brings the library's scheduler back when it was
  // stopped, then the mode and the counters.
  void init(int mode);

  // Parameter registration, group by group (the table of ids and defaults).
  void registerMeshParams();
  void registerFragmentParams(bool on, int type, int tetraSubtype, int voroSubtype);
  void registerDamageParams(bool on);
  void registerClusterParams(bool on);
  void setDefaultParams(bool fragmentOn, bool damageOn, bool clusterOn);
  void initAllParams(bool fragmentOn, bool damageOn, bool clusterOn);
  // 10004 and 10005 from the input mesh's box; also run when the input is replaced.
  void registerInputBoxParams();

  // The stop request of this engine's long stages. Its poll is the host's Esc
  // test unless one is set in its place (tests); a copy asks the same poll.
  Cancellation& cancellation() { return cancel_; }

  // Whether the copy constructor copies and re-points the lattice and the
  // cluster-set tree.
  static constexpr bool kClonesLatticeAndClusters = true;

  // Builds the lattice for time t from the fragment parameters (the lattice
  // stage). On success narrows valid by vertsValid and returns true; on
  // failure vertsValid becomes NEVER, so no later stage takes the lattice as valid.
  bool buildLattice(TimeValue t, Interval& valid);
  // Empties the element level of the lattice and the cluster-set tree before
  // the elements are rebuilt; no cluster or element keeps a pointer to the other.
  void resetElements();

  // The modify pass and its stages.
  bool modify(TimeValue t, Interval& valid);
  bool setMesh(QVMesh& mesh, bool prepare);
  bool preShatter(TimeValue t, Interval& valid);
  bool prepareInput(TimeValue t);
  bool fragment(TimeValue t, Interval& valid);
  bool damage(TimeValue t, Interval& valid);
  bool cluster(TimeValue t, Interval& valid);
  QVMatrix4 latticeTransform(TimeValue t, Interval& valid, int translationId, int rotationId, int scaleId);
  using FragmentStage::setInnerMaterial;
  bool explode(TimeValue t, bool glue, bool byElements);
  bool glueClusters(QVMesh& mesh, TimeValue t, const std::list<Cluster*>& removed,
                    const std::list<Cluster*>& glued) override;
  bool glueClustersFrom(const QVMesh& from, QVMesh& mesh, TimeValue t, const std::list<Cluster*>& removed,
                        const std::list<Cluster*>& glued) override;
  // Clustering results (cluster_stage.cpp). Deletes the faces of every debris
  // cluster of set setMask; false, with nothing done, when that chain has no
  // method that makes debris.
  bool removeDebris(TimeValue t, int chainBits, QVMesh& mesh);
  // Deletes the faces of one-element debris clusters whose element is tiny
  // beside the input; always true.
  bool removeTinyDebris(int setMask, QVMesh& mesh);
  void colorClusters(int setMask, QVMesh& mesh, int seed);
  void scaleClusters(int setMask, QVMesh& mesh, TimeValue t, float singleScale, float previewScale);
  // The input-face barycentric table of result against input, on this thread.
  void calcBaryCoords(const QVMesh& input, QVMesh& result, BaryTable& out, bool fromFaceRecord);
  // Vertex-normal channel 0 of result from input's: new faces get their face
  // normal, pieces of cut faces interpolated normals through bary (per result
  // vertex: source face -> barycentric weights), whole input faces
  // share the input's normals. The source face comes from the face's shatter
  // data, or from its smoothing-group field when fromFaceRecord.
  void transferVNormals(const QVMesh& input, QVMesh& result, const BaryTable& bary, bool fromFaceRecord);
  void restoreVNormals(const QVMesh& input, QVMesh& target, bool keep);
  // Post-processing of a glued stage mesh's inner faces (post_process.cpp).
  // Flags inner faces 0x8000 and selects them; selects the vertices on no surface face.
  void markInnerFaces(QVMesh& mesh) override;
  // One conforming midpoint subdivision of the selected inner faces away from
  // the surface; false (nothing done) for amount 0 or a mesh without vertices.
  bool tessellateInnerFaces(TimeValue t, QVMesh& mesh, float amount) override;
  // Smooths the selected vertices, weighted by the size of their fragment's
  // cluster in set setMask; nothing for amount 0 or above 1.
  void relaxMesh(TimeValue t, QVMesh& mesh, int setMask, float amount) override;
  void relaxMesh(TimeValue t, QVMesh& mesh, int setMask, float amount, VertexNeighbours& table) override;
  // Subdivides and smooths the inner faces of the debris pieces of set setMask.
  void tessellateDebris(TimeValue t, int setMask, QVMesh& mesh, bool glue) override;
  // Modes 1 and 2: cuts the input into elementMeshes, one mesh per piece;
  // true when at least one piece results (simple_slice.cpp).
  bool simpleSlice(TimeValue t, EngineMode mode);

  // Stage invalidation: what a rebuilt stage makes stale further down the
  // pass, the one place where one stage's results are dropped for another's.
  void invalidateDownstream(PassStage rebuilt);
  // What the exported Invalidate functions make stale.
  void invalidateInput();
  // The lattice's points; withElements also the elements and the cut.
  void invalidateVerts(bool withElements);
  void invalidateElements();
  void invalidateSlice();
  void invalidateFragmentMaterial();
  void invalidateDamage(DamageResult result);
  void invalidateCluster(ClusterResult result);
  // Marks the texture maps of every stage mesh after the input's as not
  // built; nothing to do while the pass hands out the input itself.
  void invalidateUVWMapping();
  // Debris removal on the clustering stage's base mesh, and its undoing.
  bool removeClusterDebris(TimeValue t);
  void restoreClusterDebris();
  // restoreVNormals on the mesh of the stage the pass reached; false before
  // the fragment stage.
  bool restoreStageVNormals(bool keep);

  // The pass's final mesh and the explode result as host meshes; false when
  // there is no final mesh or it cannot be converted.
  bool finalMeshToHost(Mesh& mesh);
  bool explodeMeshToHost(Mesh& mesh);

  // When set, the fragment stage writes each element's cut time to *times
  // (benchmarks).

  // Read-only views of each stage's state.
  const PassState& passState() const { return *this; }
  const InputState& inputState() const { return *this; }
  const FragmentState& fragmentState() const { return *this; }
  const DamageState& damageState() const { return *this; }
  const ClusterState& clusterState() const { return *this; }
  const ExplodeState& explodeState() const { return *this; }

 private:
  // Tests build states that no pass makes through this (tests/support).
  friend struct EngineStateAccess;

  Cancellation cancel_;
  // Shared by relaxing and debris smoothing; rebuilt on demand.
  VertexNeighbours vertexNeighbours;

  // The modify pass of the slice modes: lattice, simple slice, then texture
  // channels and normals of every piece from the input.
  bool simpleSlicePass(TimeValue t);
  void forgetVertexNeighbours() override { vertexNeighbours.valid = Interval(); }
  void awaitDamageMesh() override { joinDamageMesh(true); }

  void copyLatticeAndClusters(const QVShatter& o);
  // Both glue entries (glue.cpp): mesh glued in place, or made from from.
  bool glue(QVMesh& mesh, const QVMesh* from, TimeValue t, const std::list<Cluster*>& removed,
            const std::list<Cluster*>& glued);
  // The glue step of a full run (cluster_glue.cpp): the fragment mesh without
  // the removed clusters' faces and, with glue on, every cluster of final
  // glued into one piece; inner faces marked. Clusters that the last full run glued from the same
  // fragments, unchanged, are taken from its result instead of glued again.
  QVMesh glueFinalSet(TimeValue t, ClusterSet& final, const std::list<Cluster*>& removed, bool glue) override;
  // Texture channels and normals of the faces the stages made, from the input.
  void mapNewFaces(TimeValue t, QVMesh& mesh, Interval& valid) override;
  // The box-mapping gizmo of new faces at t, its reads narrowing valid.
  QVMapGizmo mappingGizmo(TimeValue t, Interval& valid);
  // The stage mesh that stage names in this object.
  QVMesh* stageMesh();
  bool inputHasBox() const;
  const QVBBox& inputBox() const;
  QVMatrix4 gizmoBoxScale() const;
};

}  // namespace Quarvex::Shatter
