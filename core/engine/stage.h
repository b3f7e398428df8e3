// What a stage's run is given besides the state it reads: the parameters at
// the pass time, and for the damage and clustering stages the cluster-set
// tree they add their sets to and the engine's finishing of glued pieces.
#pragma once

#include <list>

#include "cluster/cluster.h"
#include "engine/vertex_neighbours.h"
#include "engine/param_store.h"
#include "host/interval.h"
#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

// The engine's parameters, read at the pass time.
struct StageParams {
  ParamStore& store;
  TimeValue t;

  // Reads the first value, narrowing valid.
  template <class Kind> ParamElementT<Kind> get(int id, Interval& valid) const {
    return store.getParamValue<Kind>(id, t, valid, 0);
  }
  // Reads the first value where its validity serves no one.
  template <class Kind> ParamElementT<Kind> read(int id) const {
    Interval scratch = FOREVER;
    return store.getParamValue<Kind>(id, t, scratch, 0);
  }
};

// Gluing picked groups into pieces and finishing their inner faces: the
// engine's own steps, shared by the stages that group elements.
class StageFinishing {
 public:
  virtual bool glueClusters(QVMesh& mesh, TimeValue t, const std::list<Cluster*>& removed,
                            const std::list<Cluster*>& glued) = 0;
  // mesh becomes from glued as glueClusters glues it, copying only the faces
  // that stay.
  virtual bool glueClustersFrom(const QVMesh& from, QVMesh& mesh, TimeValue t, const std::list<Cluster*>& removed,
                                const std::list<Cluster*>& glued) = 0;
  virtual void markInnerFaces(QVMesh& mesh) = 0;
  virtual bool tessellateInnerFaces(TimeValue t, QVMesh& mesh, float amount) = 0;
  virtual void relaxMesh(TimeValue t, QVMesh& mesh, int setMask, float amount) = 0;
  // The same on a vertex-neighbour table of the caller's, leaving the kept
  // one as it is.
  virtual void relaxMesh(TimeValue t, QVMesh& mesh, int setMask, float amount, VertexNeighbours& table) = 0;
  // The vertex neighbours that relaxing keeps are stale after a mesh change.
  virtual void forgetVertexNeighbours() = 0;
  // The fragment mesh without the removed clusters' faces and, with glue on,
  // every cluster of final glued into one piece; inner faces marked.
  virtual QVMesh glueFinalSet(TimeValue t, ClusterSet& final, const std::list<Cluster*>& removed, bool glue) = 0;
  // Subdivides and smooths the inner faces of the debris pieces of set setMask.
  virtual void tessellateDebris(TimeValue t, int setMask, QVMesh& mesh, bool glue) = 0;
  // Texture channels and normals of the faces the stages made, from the input.
  virtual void mapNewFaces(TimeValue t, QVMesh& mesh, Interval& valid) = 0;
  // Waits for a damage mesh still being finished beside the clustering stage
  // (and throws what its finishing threw).
  virtual void awaitDamageMesh() = 0;

 protected:
  ~StageFinishing() = default;
};

// The engine's side of a grouping stage's run.
struct StageContext {
  ClusterSet& tree;
  StageFinishing& finishing;
  int chainBits;  // the cluster-set bits of the stages that ran before
};

}  // namespace Quarvex::Shatter
