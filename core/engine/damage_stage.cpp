// The damage stage: picks lattice elements by the damage methods, keeps those
// the gizmo allows, marks them, groups neighbouring elements of one state into
// the damage set's clusters, removes the damaged and the too-small groups
// from the mesh and glues the rest. Each method's picks are kept with their
// own validity, so a pass redoes only the methods whose parameters changed.
#include <algorithm>
#include <cfloat>
#include <initializer_list>
#include <list>
#include <type_traits>
#include <unordered_set>

#include "QVParamIds.h"
#include "damage/damage_gizmo.h"
#include "damage/damage_marks.h"
#include "damage/damage_procedures.h"
#include "damage/damage_seeds.h"
#include "damage/damage_smoothing.h"
#include "damage/random_pick.h"
#include "engine/progress.h"
#include "engine/qvshatter.h"

namespace Quarvex::Shatter {

namespace Id = IQVShatter::ParamId;

namespace {

constexpr float kSmallestNormal = 1.1754944e-38f;
constexpr int kDamageSetFlags = static_cast<int>(CLUSTER_SET_ROOT | CLUSTER_SET_DAMAGE);

struct ParamRead {
  int id;
  bool isFloat;
};

// The parameters each method's interval collects, in reading order.
constexpr std::initializer_list<ParamRead> kInnerReads = {{Id::damage_all_inner, false}};
constexpr std::initializer_list<ParamRead> kRandomReads = {{Id::damage_opt_seed, false}, {Id::damage_random, true}};
constexpr std::initializer_list<ParamRead> kBySizeReads = {{Id::damage_by_size, true}};
constexpr std::initializer_list<ParamRead> kScratchReads = {
    {Id::damage_scr_count, false}, {Id::damage_scr_only_surf, false}, {Id::damage_opt_seed, false},
    {Id::damage_scr_var, true},    {Id::damage_scr_length, true},     {Id::damage_scr_width, true},
    {Id::damage_scr_bend, true}};
constexpr std::initializer_list<ParamRead> kChunkReads = {
    {Id::damage_chnk_count, false}, {Id::damage_chnk_only_surf, false}, {Id::damage_opt_seed, false},
    {Id::damage_chnk_var, true},    {Id::damage_chnk_size, true}};
constexpr std::initializer_list<ParamRead> kNoiseReads = {
    {Id::damage_noise_type_ui, false}, {Id::damage_noise_frequence, true}, {Id::damage_noise_low, true},
    {Id::damage_noise_high, true},     {Id::damage_noise_gain, true},      {Id::damage_noise_only_surf, false},
    {Id::damage_opt_seed, false}};

// The interval starts over and collects the validity of reads.
void reread(QVShatter& e, TimeValue t, Interval& into, std::initializer_list<ParamRead> reads) {
  into = FOREVER;
  for (const ParamRead& r : reads) {
    if (r.isFloat)
      e.getParamValue<float>(r.id, t, into, 0);
    else
      e.getParamValue<int>(r.id, t, into, 0);
  }
}

int readInt(QVShatter& e, int id, TimeValue t) {
  Interval scratch = FOREVER;
  return e.getParamValue<int>(id, t, scratch, 0);
}

float readFloat(QVShatter& e, int id, TimeValue t) {
  Interval scratch = FOREVER;
  return e.getParamValue<float>(id, t, scratch, 0);
}

// The seed count of scratches or chunks, lowered to the element count; a
// lowered count goes back to its parameter without touching its validity.
int seedCount(QVShatter& e, int id, TimeValue t, int numElements) {
  int count = readInt(e, id, t);
  if (count >= 1 && numElements < count) {
    count = numElements;
    e.setParam<int>(id, count, Interval(), 0);
  }
  return count;
}

void append(std::vector<int>& to, const std::vector<int>& from) { to.insert(to.end(), from.begin(), from.end()); }

}  // namespace

bool QVShatter::damage(TimeValue t, Interval& valid) {
  const LatticeType type = lattice.type;
  if ((type != LatticeType::Tetrahedral && type != LatticeType::Voronoi) || lattice.getNumElements() == 0) return false;
  try {
    if (dmTotalValid.InInterval(t)) return damageCachedPass(t, valid);
    return type == LatticeType::Tetrahedral ? damageFullPass(t, valid, lattice.tetrahedra) : damageFullPass(t, valid, lattice.voroData.getCells());
  } catch (...) {
    // Whatever the pass left half done, the next one redoes all of it.
    dmTotalValid = Interval();
    throw;
  }
}

bool QVShatter::damageCachedPass(TimeValue t, Interval& valid) {
  chainBits |= CLUSTER_SET_DAMAGE;
  if (!dmMaterialValid.InInterval(t)) {
    dmMaterialValid = FOREVER;
    const int m = getParamValue<int>(Id::mesh_material_id, t, dmMaterialValid, 0);
    setInnerMaterial(m > 0 ? m - 1 : std::max(m, 0), damageBaseMesh);
    // The stage's mesh is rebuilt from the base mesh, so it shows the material.
    dmSTRValid = Interval();
  }
  if (!dmSTRValid.InInterval(t)) {
    damageMesh = damageBaseMesh;
    if (readInt(*this, Id::mesh_glue, t) != 0) {
      const float amount = static_cast<float>(readInt(*this, Id::tesselate, t));
      if (tessellateInnerFaces(t, damageMesh, amount)) vertexNeighbours.valid = Interval();
      relaxMesh(t, damageMesh, static_cast<int>(chainBits), readFloat(*this, Id::mesh_relax, t));
    }
  }
  reread(*this, t, dmSTRValid, {{Id::tesselate, false}, {Id::mesh_relax, true}, {Id::mesh_map_scale, true}});
  reread(*this, t, dmInnerValid, kInnerReads);
  reread(*this, t, dmRandomValid, kRandomReads);
  reread(*this, t, dmBySizeValid, kBySizeReads);
  reread(*this, t, dmScratchesValid, kScratchReads);
  reread(*this, t, dmChunksValid, kChunkReads);
  reread(*this, t, dmNoiseValid, kNoiseReads);
  Interval total = sliceValid;
  getParamValue<int>(Id::damage_opt_min_tets, t, total, 0);
  getParamValue<int>(Id::damage_opt_invert_gizmo, t, total, 0);
  getParamValue<int>(Id::damage_opt_inv, t, total, 0);
  getParamValue<Matrix3>(Id::damage_gizmo_tm, t, total, 0);
  dmTotalValid = total & dmInnerValid & dmRandomValid & dmBySizeValid & dmScratchesValid & dmChunksValid & dmNoiseValid;
  valid &= dmTotalValid & dmMaterialValid & dmSTRValid;
  return true;
}

template <class T>
bool QVShatter::damageFullPass(TimeValue t, Interval& valid, std::vector<T>& elements) {
  explodeValid = Interval();
  if (!sliceValid.InInterval(t)) return false;
  // The stage cannot be cancelled: its prompt shows no share and no Esc hint.
  ScopedPrompt prompt(L"Damage process...");
  clAllValid = Interval();
  dmSTRValid = FOREVER;
  dmTotalValid = sliceValid;
  dmMaterialValid = FOREVER;
  const bool glue = readInt(*this, Id::mesh_glue, t) != 0;
  const int minGroup = getParamValue<int>(Id::damage_opt_min_tets, t, dmTotalValid, 0);
  damageMesh = fragmentMesh;
  clearDamageMarks(elements);
  vertexNeighbours.valid = Interval();
  const int numElements = static_cast<int>(elements.size());

  std::vector<int> chosen;
  dmInnerValid = FOREVER;
  if (getParamValue<int>(Id::damage_all_inner, t, dmInnerValid, 0) != 0) append(chosen, innerElements);

  if (!dmRandomValid.InInterval(t)) {
    const float percent = readFloat(*this, Id::damage_random, t);
    randomList = randomPick(percent, readInt(*this, Id::damage_opt_seed, t), surfaceElements);
  }
  reread(*this, t, dmRandomValid, kRandomReads);
  append(chosen, randomList);

  if (!dmBySizeValid.InInterval(t)) {
    bySizeList.clear();
    const float percent = readFloat(*this, Id::damage_by_size, t);
    if (percent > FLT_EPSILON) {
      const float tolerance =
          readInt(*this, Id::mesh_max_precision, t) != 0 ? kSmallestNormal : readFloat(*this, Id::abs_err, t);
      bySizeList = damageBySize(elements, surfaceElements, bySizeThreshold(percent, volumeMeasure, tolerance));
    }
  }
  reread(*this, t, dmBySizeValid, kBySizeReads);
  append(chosen, bySizeList);

  if (!dmScratchesValid.InInterval(t)) {
    scratchesList.clear();
    const int count = seedCount(*this, Id::damage_scr_count, t, numElements);
    if (count >= 1) {
      ScratchShape shape;
      const int seed = readInt(*this, Id::damage_opt_seed, t);
      shape.length = readFloat(*this, Id::damage_scr_length, t);
      shape.width = readFloat(*this, Id::damage_scr_width, t);
      shape.variation = readFloat(*this, Id::damage_scr_var, t);
      shape.bend = readFloat(*this, Id::damage_scr_bend, t);
      const bool onlySurface = readInt(*this, Id::damage_scr_only_surf, t) != 0;
      std::vector<DamageScratch> scratches;
      scratchesList = pickDamageSeeds(count, seed, surfaceElements,
                                      [&](RandomGen& pick) { scratches.push_back(drawScratch(pick, shape)); });
      if (!scratchesList.empty()) append(scratchesList, damageScratches(elements, scratchesList, scratches, onlySurface));
    }
  }
  reread(*this, t, dmScratchesValid, kScratchReads);
  append(chosen, scratchesList);

  if (!dmChunksValid.InInterval(t)) {
    chunksList.clear();
    const int count = seedCount(*this, Id::damage_chnk_count, t, numElements);
    if (count >= 1) {
      const int seed = readInt(*this, Id::damage_opt_seed, t);
      const float size = readFloat(*this, Id::damage_chnk_size, t);
      const float variation = readFloat(*this, Id::damage_chnk_var, t);
      const bool onlySurface = readInt(*this, Id::damage_chnk_only_surf, t) != 0;
      std::vector<float> radii;
      chunksList = pickDamageSeeds(count, seed, surfaceElements,
                                   [&](RandomGen& pick) { radii.push_back(drawChunkRadius(pick, size, variation)); });
      if (!chunksList.empty()) append(chunksList, damageChunks(elements, chunksList, radii, onlySurface));
    }
  }
  reread(*this, t, dmChunksValid, kChunkReads);
  append(chosen, chunksList);

  if (!dmNoiseValid.InInterval(t)) {
    noiseList.clear();
    DamageNoiseSettings s;
    s.noiseType = readInt(*this, Id::damage_noise_type_ui, t);
    if (s.noiseType > 0) {
      std::vector<int> candidates = surfaceElements;
      if (readInt(*this, Id::damage_noise_only_surf, t) == 0) append(candidates, innerElements);
      s.seed = readInt(*this, Id::damage_opt_seed, t);
      s.frequency = readFloat(*this, Id::damage_noise_frequence, t);
      s.gain = readFloat(*this, Id::damage_noise_gain, t);
      s.lacunarity = readFloat(*this, Id::damage_noise_lacunarity, t);
      s.octaves = readInt(*this, Id::damage_noise_octaves, t);
      s.low = readFloat(*this, Id::damage_noise_low, t) - 1.0f;
      s.high = readFloat(*this, Id::damage_noise_high, t) - 1.0f;
      s.fractalType = readInt(*this, Id::damage_noise_fractal__type, t);
      s.interpolation = readInt(*this, Id::damage_noise_interp_type, t);
      s.distanceFunction = readInt(*this, Id::damage_noise_distance_type, t);
      s.returnType = readInt(*this, Id::damage_noise_return_type, t);
      noiseList = damageNoise(elements, candidates, s);
    }
  }
  reread(*this, t, dmNoiseValid, kNoiseReads);
  append(chosen, noiseList);

  dmTotalValid &= dmInnerValid & dmRandomValid & dmBySizeValid & dmScratchesValid & dmChunksValid & dmNoiseValid;

  // The methods' picks unite; the gizmo keeps those whose centre it holds
  // (those it does not hold when inverted).
  std::unordered_set<int> united(chosen.begin(), chosen.end());
  const bool invertGizmo = getParamValue<int>(Id::damage_opt_invert_gizmo, t, dmTotalValid, 0) != 0;
  const QVMatrix4 gizmoTM = getParamValue<Matrix3>(Id::damage_gizmo_tm, t, dmTotalValid, 0);
  const QVMatrix4 inputTM = getParamValue<Matrix3>(Id::input_tm, t, dmTotalValid, 0);
  const DamageGizmo gizmo(inputTM, gizmoTM);
  std::erase_if(united, [&](int k) {
    return gizmo.contains(elements[static_cast<std::size_t>(k)].getCenter()) == invertGizmo;
  });

  chosen.clear();
  if (getParamValue<int>(Id::damage_opt_inv, t, dmTotalValid, 0) != 0) {
    const std::unordered_set<int> empty(emptyElements.begin(), emptyElements.end());
    for (int i = 0; i < numElements; ++i)
      if (!united.count(i) && !empty.count(i)) chosen.push_back(i);
  } else {
    chosen.assign(united.begin(), united.end());
  }
  markListedElements(elements, chosen);
  if constexpr (std::is_same_v<T, Tetrahedron>) smoothTetrahedralDamage(elements, gizmo, invertGizmo);

  // One group per connected region of one state, grown breadth first from
  // the root cluster's elements in their order.
  ClusterSet* groups = rootClusters.find(kDamageSetFlags, true);
  groups->clear();
  const int mask = groups->mask;
  const int damagedFlag = static_cast<int>(kElementDamaged);
  std::list<Cluster*> removed, glued;
  for (Cluster& root : rootClusters.clusters) {
    for (ShatterElement* start : root.elements) {
      if (start->hasCluster(mask)) continue;
      Cluster* g = groups->addCluster(nullptr);
      const bool damaged = start->hasFlags(damagedFlag);
      if (damaged) {
        g->flags |= CLUSTER_DAMAGED;
        removed.push_back(g);
      } else if (glue) {
        glued.push_back(g);
      }
      g->addElement(start);
      for (std::size_t i = 0; i < g->elements.size(); ++i) {
        ShatterElement* e = g->elements[i];
        for (int s = 0; s < e->getNumNeighbours(); ++s) {
          ShatterElement* n = e->getNeighbour(s);
          if (n && !n->isEmpty() && n->hasFlags(damagedFlag) == damaged && !n->hasCluster(mask)) g->addElement(n);
        }
      }
    }
  }
  if (minGroup > 0) {
    for (Cluster& g : groups->clusters) {
      if (g.hasFlags(CLUSTER_DAMAGED) || g.size() >= minGroup) continue;
      for (ShatterElement* e : g.elements) e->addFlags(damagedFlag);
      g.flags |= CLUSTER_DAMAGED;
      removed.push_back(&g);
      glued.remove(&g);
    }
  }

  glueClusters(damageMesh, t, removed, glued);
  markInnerFaces(damageMesh);
  damageBaseMesh = damageMesh;
  getParamValue<int>(Id::mesh_material_id, t, dmMaterialValid, 0);
  const int tessellate = getParamValue<int>(Id::tesselate, t, dmSTRValid, 0);
  const float relax = getParamValue<float>(Id::mesh_relax, t, dmSTRValid, 0);
  if (glue) {
    tessellateInnerFaces(t, damageMesh, static_cast<float>(tessellate));
    relaxMesh(t, damageMesh, mask, relax);
    damageMesh.flags &= ~kMeshVNormalMaps;
  }
  valid &= dmTotalValid & dmMaterialValid & dmSTRValid;
  chainBits |= CLUSTER_SET_DAMAGE;
  return true;
}

}  // namespace Quarvex::Shatter
