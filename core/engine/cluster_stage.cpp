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
#include "base/side_run.h"
#include "cluster/cluster_colors.h"
#include "cluster/cluster_scaling.h"
#include "cluster/debris_removal.h"
#include "engine/cluster_chain.h"
#include "engine/face_mapping.h"
#include "engine/progress.h"
#include "engine/cluster_stage.h"
#include "engine/fragment_stage.h"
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

// A lattice without elements counts as nothing to group, even where the slice interval covers t.
bool ClusterStage::appliesTo(const FragmentState& fragments, TimeValue t) {
  return fragments.sliceValid.InInterval(t) && fragments.lattice.getNumElements() != 0;
}

// Takes the short path while the chain's interval covers t and rebuilds everything otherwise. Both
// paths narrow valid at their end, so a run that throws part-way may have narrowed it only through
// the mapping step.
bool ClusterStage::run(const InputState& input, FragmentState& fragments, const DamageState& damage,
                       const StageParams& params, Cancellation& cancel, const StageContext& ctx, Interval& valid) {
  try {
    if (current(params.t)) {
      ctx.finishing.awaitDamageMesh();
      cachedRun(fragments, damage, params, ctx, valid);
    } else {
      fullRun(input, fragments, damage, params, cancel, ctx, valid);
    }
  } catch (...) {
    // Both paths set intervals to FOREVER and narrow them while work is still under way. Without
    // this reset a throw in between would leave them vouching for a result that was never stored,
    // and the next run could take the cached path.
    resetClusterIntervals();
    throw;
  }
  return true;
}

void ClusterStage::resetClusterIntervals() { clAllValid = clColorValid = clMaterialValid = clSTRValid = Interval(); }

// Reads the settings, runs the chain, then builds the mesh in local copies. The interval a
// parameter is read into decides what its change costs: one read into clAllValid ends the whole
// chain, one read into clSTRValid only the finishing steps, one read into clColorValid only the
// colours. Reads into local narrow nothing that is kept.
void ClusterStage::fullRun(const InputState& input, FragmentState& fragments, const DamageState& damage,
                           const StageParams& params, Cancellation& cancel, const StageContext& ctx, Interval& valid) {
  const TimeValue t = params.t;
  ScopedPrompt prompt(kClusteringPrompt);
  escapeCheck().reset();
  Interval local = FOREVER;
  const bool damageOn = params.get<int>(Id::damage_go, local) != 0;
  clMaterialValid = FOREVER;
  params.get<int>(Id::mesh_material_id, clMaterialValid);
  clSTRValid = FOREVER;
  // The clusters group fragments, so they cannot outlast the slice, nor the damage result while
  // damage is on.
  clAllValid = fragments.sliceValid;
  if (damageOn) clAllValid &= damage.dmTotalValid;

  ClusterChainSettings m;
  Interval& all = clAllValid;
  const int seed = m.seed = params.get<int>(Id::clusters_seed, all);
  m.bias = params.get<float>(Id::clusters_bias, all);
  // With damage off this stays false and the parameter is not read, so its keys do not shorten the
  // chain's interval.
  if (damageOn) m.useDamage = params.get<int>(Id::clusters_use_damage, all) != 0;
  m.map = params.get<Texmap*>(Id::clusters_by_texture_map, all);
  m.threshold = params.get<float>(Id::clusters_by_texture_map_threshold, all);
  m.tile = params.get<int>(Id::clusters_by_texture_map_tile, all) != 0;
  const bool mapOn = params.get<int>(Id::clusters_by_texture_map_enable, all) != 0;
  m.blackAsDebris = params.get<int>(Id::clusters_by_texture_map_black_as_debris, all) != 0;
  m.radialCount = params.get<int>(Id::clusters_by_radial_count, all);
  m.halfCount = params.get<int>(Id::clusters_by_half_count, all);
  m.pcloudCount = params.get<int>(Id::clusters_by_pcloud_count, all);
  m.layers = params.get<int>(Id::clusters_single_layers_count, all);
  m.amount = params.get<int>(Id::clusters_single_amount, all);
  m.crumbMin = params.get<int>(Id::clusters_crumb_min, all);
  m.crumbMax = params.get<int>(Id::clusters_crumb_max, all);
  m.strength = params.get<float>(Id::clusters_noise_strength, all);
  m.noiseScale = params.get<float>(Id::clusters_noise_scale, all);
  m.chaos = params.get<int>(Id::clusters_chaos, all);
  m.variation = params.get<int>(Id::clusters_var_by_half, all);

  FinishSettings s;
  s.singleTessellate = params.get<int>(Id::clusters_single_tessellate, clSTRValid) != 0;
  s.singleRemove = params.get<int>(Id::clusters_single_remove, clSTRValid) != 0;
  // The percentage becomes a factor: 80 gives 0.8. At 100 the factor is 1.0 and asks for no
  // scaling.
  s.previewScale = static_cast<float>(params.get<int>(Id::clusters_preview_scale, clSTRValid) / 100.0);
  s.glue = params.get<int>(Id::mesh_glue, local) != 0;
  // Debris that is to be removed needs no size, so the factor stays at 1 and the keys of the scale
  // parameter do not narrow clSTRValid.
  s.singleScale = s.singleRemove ? 1.0f : params.get<float>(Id::clusters_single_scale, clSTRValid);
  s.tessellate = static_cast<float>(params.get<int>(Id::tesselate, clSTRValid));
  s.relax = params.get<float>(Id::mesh_relax, clSTRValid);

  // The chain starts from the bits of the context, and each method that runs adds its own. After
  // runMethodChain the value therefore names the final set, which the later steps look up by it.
  clusterBits = ctx.chainBits;
  replacePrompt(kClusteringPrompt);
  const QVMatrix4 clustersTM = params.get<Matrix3>(Id::clusters_gizmo_tm, all);
  const QVMatrix4 mapTM = params.get<Matrix3>(Id::map_gizmo_tm, all);
  const QVMatrix4 centerTM = params.get<Matrix3>(Id::center_gizmo_tm, all);
  QVMatrix4 inputInverse = params.get<Matrix3>(Id::input_tm, all);
  inputInverse.invert();  // a singular transform stays as it is
  // Multiplying by the inverse of the input transform brings each gizmo into the mesh's space.
  // With plain moves, an input at x = 10 and a gizmo at x = 15 give a gizmo at x = 5. Row 3 of the
  // product holds that position, which is where the centre is read from.
  m.clustersGizmo = clustersTM * inputInverse;
  m.mapGizmo = mapTM * inputInverse;
  m.centerGizmo = centerTM * inputInverse;
  m.center = Point3(m.centerGizmo(3, 0), m.centerGizmo(3, 1), m.centerGizmo(3, 2));
  m.texture = mapOn && m.map.isSet() && m.map.isUsable(t);

  runMethodChain(input, fragments.lattice, t, m, cancel, prompt);

  ClusterSet* final = rootClusters.find(clusterBits, false);
  std::list<Cluster*> removed;
  // The damage is in the final set but the methods did not group by it, so the damaged clusters
  // are left out of the mesh. The list points into the damage set's own clusters, so that set must
  // not change until the glue step has returned.
  if (final->hasBits(CLUSTER_SET_DAMAGE) && !m.useDamage) {
    ClusterSet* damaged = rootClusters.find(CLUSTER_SET_ROOT | CLUSTER_SET_DAMAGE, false);
    for (Cluster& c : damaged->clusters)
      if (c.hasFlags(CLUSTER_DAMAGED)) removed.push_back(&c);
  }
  if (s.glue) replacePrompt(L"Gluing process...");
  // The glue step keeps its own result for reuse in the next run and returns a copy, so the steps
  // below may change work freely.
  QVMesh work = ctx.finishing.glueFinalSet(t, *final, removed, s.glue);
  if (s.glue) replacePrompt(kClusteringPrompt);
  // Debris exists when the mask has bit 0x40, or bit 0x04 while black counts as debris. A mask of
  // 0x05 thus has debris only with blackAsDebris set, a mask of 0x41 in either case.
  const bool debris = debrisIn(static_cast<unsigned>(final->mask), m.blackAsDebris);
  // Comes before both copies below, so neither of them can bring the tiny debris back.
  if (debris) Shatter::removeTinyDebris(clusterBits, fragments.lattice, work, input.inputMesh.box);
  // Taken before removeDebris, so this copy still has the debris that the next step may delete.
  QVMesh saved = patiently([&] { return QVMesh(work); });
  if (s.singleRemove && debris) removeDebris(params, clusterBits, fragments.lattice, work);
  // The starting point for cachedRun: glued and with the debris settled, but not yet tessellated,
  // relaxed, mapped or scaled. A change to one of those later settings can then be applied without
  // running the chain again.
  QVMesh base = patiently([&] { return QVMesh(work); });
  ctx.finishing.forgetVertexNeighbours();

  if (s.glue) {
    ctx.finishing.tessellateInnerFaces(t, work, s.tessellate);
    ctx.finishing.relaxMesh(t, work, clusterBits, s.relax);
    // Clearing the flag drops the normals that the mesh had before it was tessellated and relaxed.
    // mapNewFaces fills only channels whose flag is absent, so this is what lets it carry the
    // input's normals over again when they are to be preserved.
    work.flags &= ~kMeshVNormalMaps;
  }
  if (s.singleTessellate && debris) ctx.finishing.tessellateDebris(t, clusterBits, work, s.glue);
  // Mapping relates the faces to the input mesh by barycentric coordinates, so it runs before
  // scaling moves the pieces.
  ctx.finishing.mapNewFaces(t, work, valid);
  // The preview scale counts for any chain, the single scale only where there is debris.
  if (s.previewScale < 1.0f || (s.singleScale < 1.0f && debris))
    scaleClusters(clusterBits, fragments.lattice, work, s.singleScale, s.previewScale);

  clColorValid = FOREVER;
  // The seed is read into the chain's interval as well; it is repeated here because the colours
  // are made from it too.
  params.get<int>(Id::clusters_seed, clColorValid);
  if (params.get<int>(Id::clusters_preview_color, clColorValid) != 0)
    colorClusters(clusterBits, fragments.lattice, work, seed);
  else
    work.flags &= ~kMeshColorMaps;

  savedClusterMesh = std::move(saved);
  clusterBaseMesh = std::move(base);
  clusterMesh = std::move(work);
  // The caller gets the overlap of all four: a chain good for frames 0 to 100 with colours good
  // for 0 to 40 leaves at most 0 to 40.
  valid &= clAllValid;
  valid &= clMaterialValid;
  valid &= clSTRValid;
  valid &= clColorValid;
}

// Keeps the clusters and redoes only the steps whose interval no longer covers t, in the order
// material, finishing, colours, since finishing starts from the base mesh and colouring from the
// finished one. Afterwards the intervals are worked out anew at t by reading parameters again.
void ClusterStage::cachedRun(FragmentState& fragments, const DamageState& damage, const StageParams& params,
                             const StageContext& ctx, Interval& valid) {
  const TimeValue t = params.t;
  const int bits = ctx.chainBits;
  Interval local = FOREVER;
  const int seed = params.get<int>(Id::clusters_seed, local);
  if (!clMaterialValid.InInterval(t)) {
    int material = params.get<int>(Id::mesh_material_id, local);
    // The parameter counts from 1 and the mesh from 0: 3 becomes 2, while 1, 0 and negative values
    // all give 0.
    material = material > 0 ? material - 1 : 0;  // as the fragments' cut gives it
    FragmentStage::setInnerMaterial(material, clusterBaseMesh);
    clMaterialValid = FOREVER;
    params.get<int>(Id::mesh_material_id, clMaterialValid);
  }
  if (!clSTRValid.InInterval(t)) {
    // Starting from the base each time keeps passes from piling up: going from a scale of 80
    // percent to 50 gives half the full size, not 0.8 times 0.5, which is 0.4.
    QVMesh work = clusterBaseMesh;
    const bool singleRemove = params.get<int>(Id::clusters_single_remove, local) != 0;
    const float previewScale = static_cast<float>(params.get<int>(Id::clusters_preview_scale, local) / 100.0);
    const float singleScale = singleRemove ? 1.0f : params.get<float>(Id::clusters_single_scale, local);
    const bool singleTessellate = params.get<int>(Id::clusters_single_tessellate, local) != 0;
    const bool blackAsDebris = params.get<int>(Id::clusters_by_texture_map_black_as_debris, local) != 0;
    const bool debris = debrisIn(static_cast<unsigned>(bits), blackAsDebris);
    const bool glue = params.get<int>(Id::mesh_glue, local) != 0;
    if (glue) {
      const float amount = static_cast<float>(params.get<int>(Id::tesselate, local));
      // The base is the same from pass to pass, so vertex neighbours kept earlier are used again
      // unless this call answers true; then they must go before relaxMesh runs.
      if (ctx.finishing.tessellateInnerFaces(t, work, amount)) ctx.finishing.forgetVertexNeighbours();
      ctx.finishing.relaxMesh(t, work, bits, params.get<float>(Id::mesh_relax, local));
    }
    if (singleTessellate && debris) ctx.finishing.tessellateDebris(t, bits, work, glue);
    ctx.finishing.mapNewFaces(t, work, valid);
    if (singleScale < 1.0f || previewScale < 1.0f) scaleClusters(bits, fragments.lattice, work, singleScale, previewScale);
    clusterMesh = std::move(work);
    // The mesh just built from the base has not been coloured, so the interval is emptied to force
    // the colour step below.
    clColorValid = Interval();
  }
  // These reads are made for their validity alone and their values are dropped. Starting from
  // FOREVER lets the interval grow again when the keys around t allow it.
  clSTRValid = FOREVER;
  params.get<int>(Id::clusters_single_remove, clSTRValid);
  params.get<int>(Id::clusters_preview_scale, clSTRValid);
  params.get<float>(Id::clusters_single_scale, clSTRValid);
  params.get<int>(Id::clusters_single_tessellate, clSTRValid);
  params.get<int>(Id::tesselate, clSTRValid);
  params.get<float>(Id::mesh_relax, clSTRValid);
  params.get<float>(Id::mesh_map_scale, clSTRValid);
  // Colours are written straight into clusterMesh, so switching the preview neither touches the
  // base nor repeats the finishing steps.
  if (!clColorValid.InInterval(t)) {
    if (params.get<int>(Id::clusters_preview_color, local) != 0)
      colorClusters(bits, fragments.lattice, clusterMesh, seed);
    else
      clusterMesh.flags &= ~kMeshColorMaps;
  }
  clColorValid = FOREVER;
  params.get<int>(Id::clusters_preview_color, clColorValid);
  params.get<int>(Id::clusters_seed, clColorValid);

  // Each read can only narrow the interval, so the order of the reads below does not matter.
  clAllValid = fragments.sliceValid;
  if (params.get<int>(Id::damage_go, local) != 0) clAllValid &= damage.dmTotalValid;
  Interval& all = clAllValid;
  params.get<float>(Id::clusters_by_texture_map_threshold, all);
  params.get<int>(Id::clusters_by_texture_map_black_as_debris, all);
  params.get<int>(Id::clusters_by_texture_map_tile, all);
  params.get<Texmap*>(Id::clusters_by_texture_map, all);
  for (int id : {Id::clusters_by_texture_map_enable, Id::clusters_by_radial_count, Id::clusters_by_half_count,
                 Id::clusters_by_pcloud_count})
    params.get<int>(id, all);
  params.get<float>(Id::clusters_noise_strength, all);
  params.get<float>(Id::clusters_noise_scale, all);
  for (int id : {Id::clusters_chaos, Id::clusters_var_by_half, Id::clusters_single_layers_count,
                 Id::clusters_single_amount})
    params.get<int>(id, all);
  params.get<float>(Id::clusters_bias, all);
  params.get<int>(Id::clusters_seed, all);
  params.get<int>(Id::clusters_use_damage, all);
  for (int id : {Id::center_gizmo_tm, Id::clusters_gizmo_tm, Id::map_gizmo_tm}) params.get<Matrix3>(id, all);
  valid &= clAllValid;
  valid &= clMaterialValid;
  valid &= clSTRValid;
  valid &= clColorValid;
}

// Fills in UVWs and normals only where the mesh's flags say they are absent, so a caller asks for
// a channel again by clearing its flag. Normals also need preserve_normals to be on. A mesh that
// needs neither is left as it is, and valid with it.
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
  // One table serves both transfers, and it is built only when the input has at least one of the
  // wanted channels.
  if (uvw || normals) calcBaryCoords(inputMesh, mesh, table, false);
  if (needUVW) {
    // Asked for even when the input has no UVWs to copy, because the call also receives valid and
    // may narrow it.
    const QVMapGizmo gizmo = mappingGizmo(t, valid);
    if (uvw) applyUVWMapping(inputMesh, mesh, gizmo, table);
  }
  if (normals) transferVNormals(inputMesh, mesh, table, false);
}

void QVShatter::calcBaryCoords(const QVMesh& input, QVMesh& result, BaryTable& out, bool fromFaceRecord) {
  // The meshes change places here: fillBaryTable takes the result first and the input second.
  fillBaryTable(result, input, out, fromFaceRecord);
}

void ClusterStage::colorClusters(int setMask, Lattice& lattice, QVMesh& mesh, int seed) {
  ClusterSet* set = rootClusters.find(setMask, false);
  // The lookup may answer with a set of other bits than those asked for. Its clusters would not
  // match this mesh, so a null set is passed on in its place.
  Shatter::colorClusters(set->mask == setMask ? set : nullptr, setMask, lattice, mesh, seed);
}

bool ClusterStage::removeDebris(const StageParams& params, int setMask, Lattice& lattice, QVMesh& mesh) {
  // fullRun has already asked debrisIn, but QVShatter::removeDebris arrives with whatever mask its
  // caller chose. A chain with the debris method passes at once; one with only the map method
  // passes when black counts as debris, and the parameter is read only in that case.
  if (!(setMask & static_cast<int>(CLUSTER_SET_DEBRIS))) {
    Interval local = FOREVER;
    if (!(setMask & static_cast<int>(CLUSTER_SET_TEXTURE_MAP)) ||
        params.get<int>(Id::clusters_by_texture_map_black_as_debris, local) == 0)
      return false;
  }
  removeAllDebris(setMask, lattice, mesh);
  return true;
}

void ClusterStage::scaleClusters(int setMask, Lattice& lattice, QVMesh& mesh, float singleScale, float previewScale) {
  ClusterSet* set = rootClusters.find(setMask, false);
  // Scaling has no use for a set of other bits, so the mesh keeps its size.
  if (set->mask != setMask) return;
  Shatter::scaleClusters(*set, setMask, lattice, mesh, singleScale, previewScale);
}

void QVShatter::colorClusters(int setMask, QVMesh& mesh, int seed) {
  // The class name is needed in this and the like calls below: the engine's own method of the same
  // name hides the one of the stage, which takes the lattice as well.
  ClusterStage::colorClusters(setMask, lattice, mesh, seed);
}

bool QVShatter::removeTinyDebris(int setMask, QVMesh& mesh) {
  Shatter::removeTinyDebris(setMask, lattice, mesh, inputMesh.box);
  // True says that the step ran, not that any face was removed.
  return true;
}

bool QVShatter::removeDebris(TimeValue t, int setMask, QVMesh& mesh) {
  // Pairs the engine with t so that the stage can read the debris parameter at that time.
  return ClusterStage::removeDebris(StageParams{*this, t}, setMask, lattice, mesh);
}

// The time goes unread because both scales arrive as finished factors.
void QVShatter::scaleClusters(int setMask, QVMesh& mesh, TimeValue, float singleScale, float previewScale) {
  ClusterStage::scaleClusters(setMask, lattice, mesh, singleScale, previewScale);
}

}  // namespace Quarvex::Shatter
