// The clustering stage: its state and the steps of a run that groups the
// fragments (or the damage groups) by the chain of clustering methods and
// builds the cluster mesh from the groups.
#pragma once

#include "base/cancellation.h"
#include "cluster/cluster.h"
#include "engine/cluster_state.h"
#include "engine/damage_state.h"
#include "engine/fragment_state.h"
#include "engine/input_state.h"
#include "engine/stage.h"
#include "lattice/lattice.h"
#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

struct ClusterChainSettings;
class ScopedPrompt;

class ClusterStage : public ClusterState {
 public:
  ClusterStage() = default;
  ClusterStage(const ClusterStage&) = default;
  ClusterStage& operator=(const ClusterStage&) = delete;

  // Whether the chain's clusters of the last run hold at t; a run then only
  // redoes the material, finishing and colours whose validity lapsed.
  bool current(TimeValue t) const { return clAllValid.InInterval(t); }
  // Whether there are fragments to group at t.
  static bool appliesTo(const FragmentState& fragments, TimeValue t);

  // Runs the clustering methods in chain order over the elements of
  // fragments (their damage groups when the chain uses them), each set
  // rebuilt only when its settings changed, then builds clusterMesh: the
  // final set glued, debris removed, the inner faces tessellated and relaxed,
  // new faces mapped, pieces scaled and coloured. Each step keeps its own
  // validity. Narrows valid. Throws CancelClusteringException when cancel
  // stops a method; a run that throws leaves the last complete meshes and
  // every cluster interval stale.
  bool run(const InputState& input, FragmentState& fragments, const DamageState& damage, const StageParams& params,
           Cancellation& cancel, const StageContext& ctx, Interval& valid);
  void resetClusterIntervals();

 protected:
  // The clustering results on a mesh of the engine (the set of setMask).
  void colorClusters(int setMask, Lattice& lattice, QVMesh& mesh, int seed);
  // False, with nothing done, when that chain has no method that makes debris.
  bool removeDebris(const StageParams& params, int setMask, Lattice& lattice, QVMesh& mesh);
  void scaleClusters(int setMask, Lattice& lattice, QVMesh& mesh, float singleScale, float previewScale);

 private:
  void fullRun(const InputState& input, FragmentState& fragments, const DamageState& damage,
               const StageParams& params, Cancellation& cancel, const StageContext& ctx, Interval& valid);
  void cachedRun(FragmentState& fragments, const DamageState& damage, const StageParams& params,
                 const StageContext& ctx, Interval& valid);
  // The clustering methods in chain order (cluster_chain.cpp); throws
  // CancelClusteringException on Esc.
  void runMethodChain(const InputState& input, Lattice& lattice, TimeValue t, const ClusterChainSettings& m,
                      Cancellation& cancel, ScopedPrompt& prompt);
};

}  // namespace Quarvex::Shatter
