// What each parameter change makes stale: the validity intervals of the stage
// results that depend on it. The next pass rebuilds what is stale.
#include <initializer_list>

#include "engine/qvshatter.h"

namespace Quarvex::Shatter {

namespace {

void setNever(std::initializer_list<Interval*> list) {
  for (Interval* i : list) *i = Interval();
}

}  // namespace

void QVShatter::invalidateDownstream(PassStage rebuilt) {
  switch (rebuilt) {
    case PassStage::Input:
      // New input: the lattice fitted to it and everything cut from it.
      setNever({&vertsValid, &elementsValid, &sliceValid, &fragMaterialValid});
      return;
    case PassStage::Fragment:
      // New fragments: every damage pick, every cluster and the explode result.
      setNever({&dmTotalValid, &dmInnerValid, &dmRandomValid, &dmBySizeValid, &dmScratchesValid, &dmChunksValid,
                &dmNoiseValid, &dmMaterialValid, &dmSTRValid, &clAllValid, &clColorValid, &clMaterialValid,
                &clSTRValid, &explodeValid});
      return;
    case PassStage::Damage:
      // New damage groups: the clusters built over them and the explode result.
      setNever({&clAllValid, &explodeValid});
      return;
    case PassStage::Clustering: explodeValid = Interval(); return;
  }
}

void QVShatter::invalidateInput() { inputValid = Interval(); }

void QVShatter::invalidateVerts(bool withElements) {
  vertsValid = Interval();
  if (withElements) invalidateElements();
}

void QVShatter::invalidateElements() { setNever({&elementsValid, &sliceValid, &fragMaterialValid}); }

void QVShatter::invalidateSlice() { setNever({&sliceValid, &fragMaterialValid}); }

void QVShatter::invalidateFragmentMaterial() { fragMaterialValid = Interval(); }

void QVShatter::invalidateDamage(DamageResult result) {
  // Every damage kind feeds the total, and the total the material and STR passes.
  Interval* kind = nullptr;
  switch (result) {
    case DamageResult::All:
      setNever({&dmTotalValid, &dmInnerValid, &dmRandomValid, &dmBySizeValid, &dmScratchesValid, &dmChunksValid,
                &dmNoiseValid, &dmMaterialValid, &dmSTRValid});
      return;
    case DamageResult::Material: dmMaterialValid = Interval(); return;
    case DamageResult::STR: dmSTRValid = Interval(); return;
    case DamageResult::Total: break;
    case DamageResult::Inner: kind = &dmInnerValid; break;
    case DamageResult::Random: kind = &dmRandomValid; break;
    case DamageResult::BySize: kind = &dmBySizeValid; break;
    case DamageResult::Scratches: kind = &dmScratchesValid; break;
    case DamageResult::Chunks: kind = &dmChunksValid; break;
    case DamageResult::Noise: kind = &dmNoiseValid; break;
  }
  setNever({&dmTotalValid, &dmMaterialValid, &dmSTRValid});
  if (kind) *kind = Interval();
}

void QVShatter::invalidateCluster(ClusterResult result) {
  switch (result) {
    case ClusterResult::All: setNever({&clAllValid, &clColorValid, &clMaterialValid, &clSTRValid}); break;
    case ClusterResult::Color: clColorValid = Interval(); break;
    case ClusterResult::Material: clMaterialValid = Interval(); break;
    case ClusterResult::STR: clSTRValid = Interval(); break;
  }
}

void QVShatter::invalidateUVWMapping() {
  if (finalMesh == &inputMesh) return;
  for (QVMesh* m : {&fragmentMesh, &damageMesh, &damageBaseMesh, &clusterMesh, &savedClusterMesh, &clusterBaseMesh})
    m->flags &= ~kMeshUVWMaps;
  ++fragmentRevision;
  clSTRValid = Interval();
}

bool QVShatter::removeClusterDebris(TimeValue t) {
  removeDebris(t, static_cast<int>(chainBits), clusterBaseMesh);
  return true;
}

void QVShatter::restoreClusterDebris() { clusterBaseMesh = savedClusterMesh; }

bool QVShatter::restoreStageVNormals(bool keep) {
  QVMesh* target = nullptr;
  switch (stage) {
    case 1:
      target = &fragmentMesh;
      ++fragmentRevision;
      break;
    case 2: dmSTRValid = Interval(); target = &damageBaseMesh; break;
    case 3: clSTRValid = Interval(); target = &clusterBaseMesh; break;
    default: return false;
  }
  restoreVNormals(inputMesh, *target, keep);
  return true;
}

}  // namespace Quarvex::Shatter
