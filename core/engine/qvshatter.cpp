#include "engine/qvshatter.h"

#include "engine/lattice_stage.h"
#include "engine/progress.h"
#include "host/mesh.h"
#include "base/parallel.h"

namespace Quarvex::Shatter {

namespace {

// The parts the input mesh is converted with.
constexpr int kInputBuildFlags = kMeshFaces | kMeshEdges | kMeshBox | kMeshUVWMaps | kMeshVNormalMaps |
                                 kMeshVertFaces | kMeshTriIndex | kMeshColorMaps;

bool escapePressed() { return escapeCheck().pressed(); }

}  // namespace

QVShatter::QVShatter(Mesh& mesh, int m) : InputState(mesh, kInputBuildFlags), cancel_(escapePressed) {
  init(m);
}

QVShatter::QVShatter(const QVShatter& o)
    : ParamStore(o),
      PassState(o),
      InputState(o),
      FragmentStage(o),
      DamageStage(o),
      ClusterStage(o),
      ExplodeState(),  // the explode result is not copied
      cancel_(o.cancel_) {
  passValid = Interval();
  copyLatticeAndClusters(o);
  // Never a pointer into the source: the copy's own mesh of the same stage.
  finalMesh = stageMesh();
}

QVShatter::~QVShatter() = default;

void QVShatter::init(int m) {
  if (!schedulerInit().isActive()) schedulerInit().initialize();
  mode = static_cast<EngineMode>(m);
  finalMesh = nullptr;
  clusterBits = 0;
  volumeMeasure = 0.0f;
  fragmentCount = 0;
  chainBits = 0;
  stage = 0;
}

void QVShatter::copyLatticeAndClusters(const QVShatter& o) {
  // The lattice copy has re-pointed its own records already; the tree still
  // names the source's elements, which are bound to this copy's by id.
  rootClusters.copyFrom(o.rootClusters);
  const int n = lattice.getNumElements();
  rootClusters.forEachSet([&](ClusterSet& set) {
    for (Cluster& c : set.clusters) {
      std::vector<ShatterElement*> mine;
      mine.reserve(c.elements.size());
      for (ShatterElement* e : c.elements) {
        const int id = e == nullptr ? -1 : e->getId();
        if (id < 0 || id >= n) continue;  // nothing of the source stays behind
        mine.push_back(lattice.getElement(id));
      }
      c.elements = std::move(mine);
      for (ShatterElement* e : c.elements) e->setCluster(&c);
    }
    // The debris layers cache the source's elements too.
    if (auto* p = dynamic_cast<ByDebrisParams*>(set.params.get()))
      for (auto& [cluster, layers] : p->layersByCluster)
        for (auto& layer : layers) {
          std::erase_if(layer, [n](const ShatterElement* e) { return e == nullptr || e->getId() < 0 || e->getId() >= n; });
          for (ShatterElement*& e : layer) e = lattice.getElement(e->getId());
        }
  });
}

void QVShatter::resetElements() { clearElements(rootClusters); }

bool QVShatter::buildLattice(TimeValue t, Interval& valid) {
  return LatticeStage::run(*this, *this, StageParams{*this, t}, rootClusters, valid);
}

QVMatrix4 QVShatter::latticeTransform(TimeValue t, Interval& valid, int translationId, int rotationId, int scaleId) {
  return FragmentStage::latticeTransform(StageParams{*this, t}, valid, translationId, rotationId, scaleId);
}

bool QVShatter::finalMeshToHost(Mesh& mesh) {
  return finalMesh && finalMesh->toMesh(mesh, false, false, false);
}

bool QVShatter::explodeMeshToHost(Mesh& mesh) {
  return (explodeSource ? *explodeSource : explodeMesh).toMesh(mesh, false, false, false);
}

QVMesh* QVShatter::stageMesh() {
  switch (stage) {
    case 3: return &clusterMesh;
    case 2: return &damageMesh;
    case 1: return &fragmentMesh;
    default: return &inputMesh;
  }
}

// A mesh without vertices has a built but empty box: no size to derive from.
bool QVShatter::inputHasBox() const { return (inputMesh.flags & kMeshBox) != 0 && !inputMesh.box.isEmpty(); }

const QVBBox& QVShatter::inputBox() const { return inputMesh.box; }

}  // namespace Quarvex::Shatter
