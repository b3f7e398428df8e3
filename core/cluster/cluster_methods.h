// The six clustering methods, in chain order. Each turns the clusters of the
// set's parent set into the clusters of the set, and is called by the
// clustering stage only when the fresh record fails the set's
// same-parameters rule (the stage keeps the set otherwise). Each stores its
// record in the set when it completes.
//
// The methods that the user can stop (texture map, radial, halves, point
// cloud) answer false on Esc: the stage then resets and clears the set and
// reports the abort. Debris layers and crumbs never poll.
#pragma once

#include <functional>
#include <string>

#include "cluster/cluster.h"
#include "cluster/cluster_params.h"
#include "host/interval.h"
#include "math/qvbbox.h"
#include "math/qvmatrix4.h"

namespace Quarvex::Shatter {

class RandomGen;

// What the methods need of the stage around them.
struct MethodContext {
  int elementCount = 0;      // every element id lies below it
  bool tetrahedral = false;  // tetrahedral lattices get their cluster borders smoothed
  bool useDamage = false;    // cluster the damaged groups, pass the intact ones through
  // Replaces the stage's prompt; the Esc poll. Either may be empty.
  std::function<void(const std::wstring&)> prompt;
  std::function<bool()> escape;

  bool pressed() const { return escape && escape(); }
  // "Clustering process...N%", with the Esc hint when the method can be stopped.
  void progress(int percent, bool stoppable) const;
};

// Where the texture map is read: the map gizmo's inverse and the input box.
struct TextureSampling {
  TimeValue t = 0;
  QVMatrix4 mapInverse{true};
  QVBBox inputBox;
};

bool clusterByTextureMap(ClusterSet& set, const ByTxtMapParams& fresh, const TextureSampling& sampling,
                         const MethodContext& ctx);
bool clusterRadial(ClusterSet& set, const ByRadialParams& fresh, const MethodContext& ctx);
bool clusterByHalves(ClusterSet& set, const ByHalfParams& fresh, const MethodContext& ctx);
bool clusterByPointCloud(ClusterSet& set, const ByPCloudParams& fresh, const MethodContext& ctx);
void clusterDebrisLayers(ClusterSet& set, const ByDebrisParams& fresh, const MethodContext& ctx);
void clusterCrumbs(ClusterSet& set, const ByCrumbParams& fresh, const MethodContext& ctx);

// The extra turn of one radial surface in whole degrees: 0 without chaos
// (and no draw), else a draw in [-45, 44] clamped to [-chaos, chaos].
int radialChaosDegrees(RandomGen& rng, int chaos);

// Pieces of the method frame the methods share.

// When the chain holds the damage set and parent's damage flag differs from
// useDamage, the parent passes through unchanged (useDamage on) or is left
// out (off); answers whether it did either.
bool damageRuleTakes(ClusterSet& set, const Cluster& parent, const MethodContext& ctx);
// Appends to set a cluster with parent's elements, box and flags.
Cluster& copyUnchanged(ClusterSet& set, const Cluster& parent);
// Copies or splits each parent cluster by the clusters gizmo: clusters
// wholly inside pass through, the others split into connected groups inside
// and outside (flagged CLUSTER_OUTSIDE_GIZMO), groups under 8 elements
// joining a neighbour.
void presplitByGizmo(ClusterSet& set, const QVMatrix4& gizmoInverse, const MethodContext& ctx);

}  // namespace Quarvex::Shatter
