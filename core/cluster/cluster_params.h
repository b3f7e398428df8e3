// Parameter records of the clustering methods. A method's cluster set keeps the
// record it was built with; the clustering stage builds a fresh record on every
// run, keeps the set when the kind's same-parameters rule holds, and otherwise
// rebuilds the set and stores the fresh values with copyFrom.
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "lattice/texmap_holder.h"
#include "host/geom.h"
#include "math/qvbbox.h"
#include "math/qvmatrix4.h"

namespace Quarvex::Shatter {

class Cluster;
class ShatterElement;

class ClusterParams {
public:
  virtual ~ClusterParams();
  // Copies the kind's fields from other, which must be of the same kind.
  virtual void copyFrom(const ClusterParams& other) = 0;
  // Makes the record fail the same-parameters rule against any fresh record.
  virtual void reset();

  int count = 0;
  float bias = -2.0f;
  int seed = -1;
  Point3 center{0.0f, 0.0f, 0.0f};
  QVMatrix4 gizmo{true};
  bool useDamage = false;

protected:
  ClusterParams() = default;
  ClusterParams(const ClusterParams&) = default;
  ClusterParams& operator=(const ClusterParams&) = default;
};

class ByTxtMapParams : public ClusterParams {
public:
  void copyFrom(const ClusterParams& other) override;
  void reset() override;
  bool sameParams(const ByTxtMapParams& o) const;

  TexmapHolder map;
  float threshold = -1.0f;
  bool tile = false;
  bool blackAsDebris = false;
  QVMatrix4 mapGizmo{true};
  int debrisCount = 0;
};

class ByRadialParams : public ClusterParams {
public:
  void copyFrom(const ClusterParams& other) override;
  bool sameParams(const ByRadialParams& o) const;

  float strength = -1.0f;
  float noiseScale = -1.0f;
  int chaos = -1;
  QVMatrix4 centerGizmo{true};
};

class ByHalfParams : public ClusterParams {
public:
  void copyFrom(const ClusterParams& other) override;
  bool sameParams(const ByHalfParams& o) const;
  // Derives randomPasses and orderedPasses from count, variation and bias.
  void computePasses();

  int chaos = -1;
  int variation = -1;
  float strength = -1.0f;
  float noiseScale = -1.0f;
  int randomPasses = 0;
  int orderedPasses = 0;
};

struct PCloudPoint {
  Point3 local;  // in the gizmo's unit box
  Point3 world;  // local mapped by the gizmo
};

class ByPCloudParams : public ClusterParams {
public:
  void copyFrom(const ClusterParams& other) override;
  bool sameParams(const ByPCloudParams& o) const;
  // Brings points to fresh's count of seeds for fresh's parameters: seeds
  // stay while seed, bias and (with a bias) centre and gizmo are unchanged,
  // and seed j always takes draws 3j to 3j + 2, so a seed never depends on the
  // order in which counts were asked. With store, ends with copyFrom(fresh).
  void updatePoints(const ByPCloudParams& fresh, bool store);
  // The seed nearest to e's centre (lower index on ties), or -1 when the
  // centre lies outside the gizmo or there are no seeds.
  int nearestPoint(const ShatterElement& e) const;

  QVMatrix4 gizmoInverse{true};
  QVBBox unitBox{Point3(-0.5f, -0.5f, -0.5f), Point3(0.5f, 0.5f, 0.5f)};
  std::vector<PCloudPoint> points;
};

class ByDebrisParams : public ClusterParams {
public:
  void copyFrom(const ClusterParams& other) override;
  bool sameParams(const ByDebrisParams& o) const;

  int layerCount = 0;
  int amountPercent = 0;
  int debrisCount = 0;
  std::unordered_map<Cluster*, std::vector<std::vector<ShatterElement*>>> layersByCluster;
};

class ByCrumbParams : public ClusterParams {
public:
  ByCrumbParams() = default;
  ByCrumbParams(int seed, int minSize, int maxSize);
  void copyFrom(const ClusterParams& other) override;
  bool differs(const ByCrumbParams& o) const;
  bool sameParams(const ByCrumbParams& o) const { return !differs(o); }

  int minSize = -1;
  int maxSize = -1;
  int debrisCount = 0;
};

// Copies what a method keeps in its record beside its settings (debris
// counts, seed points, cached layers), for a copy of the whole cluster tree:
// clusterOf names the copy of each cluster; the cached elements stay the
// source's until the owner re-binds them.
void copyMethodState(const ClusterParams& from, ClusterParams& to, const std::function<Cluster*(const Cluster*)>& clusterOf);

// The record of a set's method bit (4, 8, 16, 32, 64, 128); null for any other bit.
std::unique_ptr<ClusterParams> makeClusterParams(unsigned bit);

// Radial and half strengths are never weaker than this.
inline float clampClusterStrength(float s) { return s < 0.02f ? 0.02f : s; }

}  // namespace Quarvex::Shatter
