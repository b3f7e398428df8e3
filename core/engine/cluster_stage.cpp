// The clustering stage: the chain of clustering methods over the fragments
// (or the damage groups), then the cluster mesh: glue, debris, tessellate and
// relax, new-face mapping, scaling and colours. A pass inside the chain's
// validity redoes only the later steps whose own validity has lapsed.
//
// Each run builds its meshes aside and hands them over only when it
// completes, so a run that throws (Esc, a missing parameter value) leaves the
// last complete result in place and the four cluster intervals stale.
#include "QVExceptions.h"
#include "QVParamIds.h"
#include "cluster/cluster_colors.h"
#include "cluster/cluster_scaling.h"
#include "cluster/debris_removal.h"
#include "engine/cluster_chain.h"
#include "engine/face_mapping.h"
#include "engine/progress.h"
#include "engine/qvshatter.h"

namespace Quarvex::Shatter {

namespace Id = IQVShatter::ParamId;

namespace {

constexpr const wchar_t* kClusteringPrompt = L"Clustering process...";

// The settings of the later steps, as the full run reads them.
struct FinishSettings {
  bool singleTessellate = false, singleRemove = false, glue = false;
  float previewScale = 1.0f, singleScale = 1.0f, tessellate = 0.0f, relax = 0.0f;
};

}  // namespace

bool QVShatter::cluster(TimeValue t, Interval& valid) {
  if (!sliceValid.InInterval(t) || lattice.getNumElements() == 0) return false;
  try {
    if (clAllValid.InInterval(t))
      reuseClusters(t, valid);
    else
      clusterAll(t, valid);
  } catch (...) {
    resetClusterIntervals();
    throw;
  }
  return true;
}

void QVShatter::resetClusterIntervals() { clAllValid = clColorValid = clMaterialValid = clSTRValid = Interval(); }

void QVShatter::clusterAll(TimeValue t, Interval& valid) {
  explodeValid = Interval();
  ScopedPrompt prompt(kClusteringPrompt);
  escapeCheck().reset();
  Interval local = FOREVER;
  const bool damageOn = getParamValue<int>(Id::damage_go, t, local, 0) != 0;
  clMaterialValid = FOREVER;
  getParamValue<int>(Id::mesh_material_id, t, clMaterialValid, 0);
  clSTRValid = FOREVER;
  clAllValid = sliceValid;
  if (damageOn) clAllValid &= dmTotalValid;

  ClusterChainSettings m;
  Interval& all = clAllValid;
  const int seed = m.seed = getParamValue<int>(Id::clusters_seed, t, all, 0);
  m.bias = getParamValue<float>(Id::clusters_bias, t, all, 0);
  if (damageOn) m.useDamage = getParamValue<int>(Id::clusters_use_damage, t, all, 0) != 0;
  m.map = getParamValue<Texmap*>(Id::clusters_by_texture_map, t, all, 0);
  m.threshold = getParamValue<float>(Id::clusters_by_texture_map_threshold, t, all, 0);
  m.tile = getParamValue<int>(Id::clusters_by_texture_map_tile, t, all, 0) != 0;
  const bool mapOn = getParamValue<int>(Id::clusters_by_texture_map_enable, t, all, 0) != 0;
  m.blackAsDebris = getParamValue<int>(Id::clusters_by_texture_map_black_as_debris, t, all, 0) != 0;
  m.radialCount = getParamValue<int>(Id::clusters_by_radial_count, t, all, 0);
  m.halfCount = getParamValue<int>(Id::clusters_by_half_count, t, all, 0);
  m.pcloudCount = getParamValue<int>(Id::clusters_by_pcloud_count, t, all, 0);
  m.layers = getParamValue<int>(Id::clusters_single_layers_count, t, all, 0);
  m.amount = getParamValue<int>(Id::clusters_single_amount, t, all, 0);
  m.crumbMin = getParamValue<int>(Id::clusters_crumb_min, t, all, 0);
  m.crumbMax = getParamValue<int>(Id::clusters_crumb_max, t, all, 0);
  m.strength = getParamValue<float>(Id::clusters_noise_strength, t, all, 0);
  m.noiseScale = getParamValue<float>(Id::clusters_noise_scale, t, all, 0);
  m.chaos = getParamValue<int>(Id::clusters_chaos, t, all, 0);
  m.variation = getParamValue<int>(Id::clusters_var_by_half, t, all, 0);

  FinishSettings s;
  s.singleTessellate = getParamValue<int>(Id::clusters_single_tessellate, t, clSTRValid, 0) != 0;
  s.singleRemove = getParamValue<int>(Id::clusters_single_remove, t, clSTRValid, 0) != 0;
  s.previewScale = static_cast<float>(getParamValue<int>(Id::clusters_preview_scale, t, clSTRValid, 0) / 100.0);
  s.glue = getParamValue<int>(Id::mesh_glue, t, local, 0) != 0;
  s.singleScale = s.singleRemove ? 1.0f : getParamValue<float>(Id::clusters_single_scale, t, clSTRValid, 0);
  s.tessellate = static_cast<float>(getParamValue<int>(Id::tesselate, t, clSTRValid, 0));
  s.relax = getParamValue<float>(Id::mesh_relax, t, clSTRValid, 0);

  clusterBits = static_cast<int>(chainBits);
  replacePrompt(kClusteringPrompt);
  const QVMatrix4 clustersTM = getParamValue<Matrix3>(Id::clusters_gizmo_tm, t, all, 0);
  const QVMatrix4 mapTM = getParamValue<Matrix3>(Id::map_gizmo_tm, t, all, 0);
  const QVMatrix4 centerTM = getParamValue<Matrix3>(Id::center_gizmo_tm, t, all, 0);
  QVMatrix4 inputInverse = getParamValue<Matrix3>(Id::input_tm, t, all, 0);
  inputInverse.invert();  // a singular transform stays as it is
  m.clustersGizmo = clustersTM * inputInverse;
  m.mapGizmo = mapTM * inputInverse;
  m.centerGizmo = centerTM * inputInverse;
  m.center = Point3(m.centerGizmo(3, 0), m.centerGizmo(3, 1), m.centerGizmo(3, 2));
  m.texture = mapOn && m.map.isSet() && m.map.isUsable(t);

  runMethodChain(t, m, prompt);

  ClusterSet* final = rootClusters.find(clusterBits, false);
  std::list<Cluster*> removed;
  if (final->hasBits(CLUSTER_SET_DAMAGE) && !m.useDamage) {
    ClusterSet* damaged = rootClusters.find(CLUSTER_SET_ROOT | CLUSTER_SET_DAMAGE, false);
    for (Cluster& c : damaged->clusters)
      if (c.hasFlags(CLUSTER_DAMAGED)) removed.push_back(&c);
  }
  if (s.glue) replacePrompt(L"Gluing process...");
  QVMesh work = glueFinalSet(t, *final, removed, s.glue);
  if (s.glue) replacePrompt(kClusteringPrompt);
  const bool debris = debrisIn(static_cast<unsigned>(final->mask), m.blackAsDebris);
  if (debris) removeTinyDebris(clusterBits, work);
  QVMesh saved = work;
  if (s.singleRemove && debris) removeDebris(t, clusterBits, work);
  QVMesh base = work;
  vertexNeighbours.valid = Interval();

  if (s.glue) {
    tessellateInnerFaces(t, work, s.tessellate);
    relaxMesh(t, work, clusterBits, s.relax);
    work.flags &= ~kMeshVNormalMaps;
  }
  if (s.singleTessellate && debris) tessellateDebris(t, clusterBits, work, s.glue);
  mapNewFaces(t, work, valid);
  if (s.previewScale < 1.0f || (s.singleScale < 1.0f && debris))
    scaleClusters(clusterBits, work, t, s.singleScale, s.previewScale);

  clColorValid = FOREVER;
  getParamValue<int>(Id::clusters_seed, t, clColorValid, 0);
  if (getParamValue<int>(Id::clusters_preview_color, t, clColorValid, 0) != 0)
    colorClusters(clusterBits, work, seed);
  else
    work.flags &= ~kMeshColorMaps;

  savedClusterMesh = std::move(saved);
  clusterBaseMesh = std::move(base);
  clusterMesh = std::move(work);
  valid &= clAllValid;
  valid &= clMaterialValid;
  valid &= clSTRValid;
  valid &= clColorValid;
  chainBits = static_cast<std::uint32_t>(clusterBits);
}

void QVShatter::reuseClusters(TimeValue t, Interval& valid) {
  chainBits |= static_cast<std::uint32_t>(clusterBits);
  const int bits = static_cast<int>(chainBits);
  Interval local = FOREVER;
  const int seed = getParamValue<int>(Id::clusters_seed, t, local, 0);
  if (!clMaterialValid.InInterval(t)) {
    int material = getParamValue<int>(Id::mesh_material_id, t, local, 0);
    material = material > 0 ? material - 1 : 0;  // as the fragments' cut gives it
    setInnerMaterial(material, clusterBaseMesh);
    clMaterialValid = FOREVER;
    getParamValue<int>(Id::mesh_material_id, t, clMaterialValid, 0);
  }
  if (!clSTRValid.InInterval(t)) {
    QVMesh work = clusterBaseMesh;
    const bool singleRemove = getParamValue<int>(Id::clusters_single_remove, t, local, 0) != 0;
    const float previewScale = static_cast<float>(getParamValue<int>(Id::clusters_preview_scale, t, local, 0) / 100.0);
    const float singleScale = singleRemove ? 1.0f : getParamValue<float>(Id::clusters_single_scale, t, local, 0);
    const bool singleTessellate = getParamValue<int>(Id::clusters_single_tessellate, t, local, 0) != 0;
    const bool blackAsDebris = getParamValue<int>(Id::clusters_by_texture_map_black_as_debris, t, local, 0) != 0;
    const bool debris = debrisIn(chainBits, blackAsDebris);
    const bool glue = getParamValue<int>(Id::mesh_glue, t, local, 0) != 0;
    if (glue) {
      const float amount = static_cast<float>(getParamValue<int>(Id::tesselate, t, local, 0));
      if (tessellateInnerFaces(t, work, amount)) vertexNeighbours.valid = Interval();
      relaxMesh(t, work, bits, getParamValue<float>(Id::mesh_relax, t, local, 0));
    }
    if (singleTessellate && debris) tessellateDebris(t, bits, work, glue);
    mapNewFaces(t, work, valid);
    if (singleScale < 1.0f || previewScale < 1.0f) scaleClusters(bits, work, t, singleScale, previewScale);
    clusterMesh = std::move(work);
    clColorValid = Interval();
  }
  clSTRValid = FOREVER;
  getParamValue<int>(Id::clusters_single_remove, t, clSTRValid, 0);
  getParamValue<int>(Id::clusters_preview_scale, t, clSTRValid, 0);
  getParamValue<float>(Id::clusters_single_scale, t, clSTRValid, 0);
  getParamValue<int>(Id::clusters_single_tessellate, t, clSTRValid, 0);
  getParamValue<int>(Id::tesselate, t, clSTRValid, 0);
  getParamValue<float>(Id::mesh_relax, t, clSTRValid, 0);
  getParamValue<float>(Id::mesh_map_scale, t, clSTRValid, 0);
  if (!clColorValid.InInterval(t)) {
    if (getParamValue<int>(Id::clusters_preview_color, t, local, 0) != 0)
      colorClusters(bits, clusterMesh, seed);
    else
      clusterMesh.flags &= ~kMeshColorMaps;
  }
  clColorValid = FOREVER;
  getParamValue<int>(Id::clusters_preview_color, t, clColorValid, 0);
  getParamValue<int>(Id::clusters_seed, t, clColorValid, 0);

  clAllValid = sliceValid;
  if (getParamValue<int>(Id::damage_go, t, local, 0) != 0) clAllValid &= dmTotalValid;
  Interval& all = clAllValid;
  getParamValue<float>(Id::clusters_by_texture_map_threshold, t, all, 0);
  getParamValue<int>(Id::clusters_by_texture_map_black_as_debris, t, all, 0);
  getParamValue<int>(Id::clusters_by_texture_map_tile, t, all, 0);
  getParamValue<Texmap*>(Id::clusters_by_texture_map, t, all, 0);
  for (int id : {Id::clusters_by_texture_map_enable, Id::clusters_by_radial_count, Id::clusters_by_half_count,
                 Id::clusters_by_pcloud_count})
    getParamValue<int>(id, t, all, 0);
  getParamValue<float>(Id::clusters_noise_strength, t, all, 0);
  getParamValue<float>(Id::clusters_noise_scale, t, all, 0);
  for (int id : {Id::clusters_chaos, Id::clusters_var_by_half, Id::clusters_single_layers_count,
                 Id::clusters_single_amount})
    getParamValue<int>(id, t, all, 0);
  getParamValue<float>(Id::clusters_bias, t, all, 0);
  getParamValue<int>(Id::clusters_seed, t, all, 0);
  getParamValue<int>(Id::clusters_use_damage, t, all, 0);
  for (int id : {Id::center_gizmo_tm, Id::clusters_gizmo_tm, Id::map_gizmo_tm}) getParamValue<Matrix3>(id, t, all, 0);
  valid &= clAllValid;
  valid &= clMaterialValid;
  valid &= clSTRValid;
  valid &= clColorValid;
}

void QVShatter::mapNewFaces(TimeValue t, QVMesh& mesh, Interval& valid) {
  const bool needUVW = !(mesh.flags & kMeshUVWMaps);
  bool needNormals = false;
  if (!(mesh.flags & kMeshVNormalMaps)) {
    Interval local = FOREVER;
    needNormals = getParamValue<int>(Id::preserve_normals, t, local, 0) != 0;
  }
  if (!needUVW && !needNormals) return;
  // Input channels that are not there give nothing to carry over.
  const bool uvw = needUVW && (inputMesh.flags & kMeshUVWMaps);
  const bool normals = needNormals && (inputMesh.flags & kMeshVNormalMaps);
  BaryTable table;
  if (uvw || normals) calcBaryCoords(inputMesh, mesh, table, false);
  if (needUVW) {
    const QVMapGizmo gizmo = mappingGizmo(t, valid);
    if (uvw) applyUVWMapping(inputMesh, mesh, gizmo, table);
  }
  if (normals) transferVNormals(inputMesh, mesh, table, false);
}

void QVShatter::calcBaryCoords(const QVMesh& input, QVMesh& result, BaryTable& out, bool fromFaceRecord) {
  fillBaryTable(result, input, out, fromFaceRecord);
}

void QVShatter::colorClusters(int setMask, QVMesh& mesh, int seed) {
  ClusterSet* set = rootClusters.find(setMask, false);
  Shatter::colorClusters(set->mask == setMask ? set : nullptr, setMask, lattice, mesh, seed);
}

bool QVShatter::removeTinyDebris(int setMask, QVMesh& mesh) {
  Shatter::removeTinyDebris(setMask, lattice, mesh, inputMesh.box);
  return true;
}

bool QVShatter::removeDebris(TimeValue t, int setMask, QVMesh& mesh) {
  if (!(setMask & static_cast<int>(CLUSTER_SET_DEBRIS))) {
    Interval local = FOREVER;
    if (!(setMask & static_cast<int>(CLUSTER_SET_TEXTURE_MAP)) ||
        getParamValue<int>(Id::clusters_by_texture_map_black_as_debris, t, local, 0) == 0)
      return false;
  }
  removeAllDebris(setMask, lattice, mesh);
  return true;
}

void QVShatter::scaleClusters(int setMask, QVMesh& mesh, TimeValue, float singleScale, float previewScale) {
  ClusterSet* set = rootClusters.find(setMask, false);
  if (set->mask != setMask) return;
  Shatter::scaleClusters(*set, setMask, lattice, mesh, singleScale, previewScale);
}

}  // namespace Quarvex::Shatter
