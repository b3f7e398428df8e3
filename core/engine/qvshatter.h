#pragma once
// The fracture engine: one object holds everything the core knows about one
// fractured object, from its parameters and input mesh through the meshes of
// every stage to the explode result. Plug-ins reach it only through the
// exported IQVShatter functions. Not thread-safe: every operation runs on the
// host's main thread; only the stages' parallel loops use other threads.
#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include <boost/dynamic_bitset.hpp>

#include "cluster/cluster.h"
#include "lattice/lattice.h"
#include "engine/param_store.h"
#include "engine/vertex_neighbours.h"
#include "host/geom.h"
#include "host/interval.h"
#include "math/qvbbox.h"
#include "mesh/qvmesh.h"

class Mesh;

namespace Quarvex::Shatter {

class QVShatter : public ParamStore {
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

  // Whether the copy constructor copies and re-points the lattice and the
  // cluster-set tree.
  static constexpr bool kClonesLatticeAndClusters = true;

  // Builds the lattice's point data for time t from the fragment parameters.
  // On success narrows valid by vertsValid and returns true; on failure
  // vertsValid becomes NEVER, so no later stage takes the lattice as valid.
  bool buildLattice(TimeValue t, Interval& valid);
  // Empties the element level of the lattice and the cluster-set tree before
  // the elements are rebuilt; no cluster or element keeps a pointer to the other.
  void resetElements();

  Interval passValid;
  int mode = 0;
  int stage = 0;  // 0 input, 1 fragment, 2 damage, 3 clustering
  uint32_t chainBits = 0;
  QVBBox vertBox;
  Point3 cellWidth;
  QVMesh* finalMesh = nullptr;
  Lattice lattice;
  Point3 latticeSize{0.0f, 0.0f, 0.0f};  // the lattice's full size per axis
  Interval inputValid;
  QVMesh inputMesh;
  Interval sliceValid;
  Interval vertsValid;
  Interval elementsValid;
  Interval fragMaterialValid;
  QVMesh fragmentMesh;
  std::vector<QVMesh> elementMeshes;
  float volumeMeasure = 0.0f;
  int fragmentCount = 0;

  // The modify pass and its stages.
  bool modify(TimeValue t, Interval& valid);
  bool setMesh(QVMesh& mesh, bool prepare);
  bool preShatter(TimeValue t, Interval& valid);
  bool prepareInput(TimeValue t);
  bool fragment(TimeValue t, Interval& valid);
  bool damage(TimeValue t, Interval& valid);
  bool cluster(TimeValue t, Interval& valid);
  QVMatrix4 latticeTransform(TimeValue t, Interval& valid, int translationId, int rotationId, int scaleId);
  void setInnerMaterial(int matId, QVMesh& mesh);
  bool explode(TimeValue t, bool glue, bool byElements);
  bool glueClusters(QVMesh& mesh, TimeValue t, const std::list<Cluster*>& removed, const std::list<Cluster*>& glued);
  bool removeDebris(TimeValue t, int chainBits, QVMesh& mesh);
  // Vertex-normal channel 0 of result from input's: new faces get their face
  // normal, pieces of cut faces interpolated normals through bary (one map
  // per result vertex: source face -> barycentric weights), whole input faces
  // share the input's normals. The source face comes from the face's shatter
  // data, or from its smoothing-group field when fromFaceRecord.
  void transferVNormals(const QVMesh& input, QVMesh& result, const std::vector<std::map<int, Point3>>& bary,
                        bool fromFaceRecord);
  void restoreVNormals(const QVMesh& input, QVMesh& target, bool keep);
  // Post-processing of a glued stage mesh's inner faces (post_process.cpp).
  // Flags inner faces 0x8000 and selects them; selects the vertices on no surface face.
  void markInnerFaces(QVMesh& mesh);
  // One conforming midpoint subdivision of the selected inner faces away from
  // the surface; false (nothing done) for amount 0 or a mesh without vertices.
  bool tessellateInnerFaces(TimeValue t, QVMesh& mesh, float amount);
  // Smooths the selected vertices, weighted by the size of their fragment's
  // cluster in set setMask; nothing for amount 0 or above 1.
  void relaxMesh(TimeValue t, QVMesh& mesh, int setMask, float amount);
  // Subdivides and smooths the inner faces of the debris pieces of set setMask.
  void tessellateDebris(TimeValue t, int setMask, QVMesh& mesh, bool glue);
  VertexNeighbours vertexNeighbours;
  // Modes 1 and 2: cuts the input into elementMeshes, one mesh per piece;
  // true when at least one piece results (simple_slice.cpp).
  bool simpleSlice(TimeValue t, int mode);
  // The modify pass of modes 1 and 2: lattice, simple slice, then texture
  // channels and normals of every piece from the input.
  bool simpleSlicePass(TimeValue t);
  // The copy of the cut mesh squeezed for a stretched point-cloud lattice.
  QVMesh squeezedMesh;
  // Element times of the last fragment pass, when a benchmark asks for them.
  std::vector<double>* elementTimes = nullptr;
  std::vector<int> chunkEnds;  // end element of every chunk of the last pass
  QVMesh damageMesh;
  QVMesh damageBaseMesh;
  Interval dmTotalValid, dmInnerValid, dmRandomValid, dmBySizeValid, dmScratchesValid, dmChunksValid, dmNoiseValid,
      dmMaterialValid, dmSTRValid;
  std::vector<int> randomList, bySizeList, scratchesList, chunksList, noiseList;
  QVMesh clusterMesh;
  QVMesh clusterBaseMesh;
  QVMesh savedClusterMesh;
  int clusterBits = 0;
  ClusterSet rootClusters;
  Interval clAllValid, clColorValid, clMaterialValid, clSTRValid;
  std::vector<int> emptyElements, surfaceElements, innerElements;
  Interval explodeValid;
  std::vector<boost::dynamic_bitset<>> elementGroups;
  QVMesh explodeMesh;

 private:
  void copyLatticeAndClusters(const QVShatter& o);
  void buildTetraLattice(TimeValue t);
  bool buildPointCloudLattice(TimeValue t);
  bool buildRandomPoints(TimeValue t, int subtype);
  bool buildUserPoints(TimeValue t);
  bool buildNodePoints(TimeValue t);
  bool buildBrickLattice(TimeValue t);
  // The stage mesh that stage names in this object.
  QVMesh* stageMesh();
  bool inputHasBox() const;
  const QVBBox& inputBox() const;
  QVMatrix4 gizmoBoxScale() const;
};

}  // namespace Quarvex::Shatter
