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
#include <utility>

#include "QVParamIds.h"
#include "base/parallel.h"
#include "damage/damage_gizmo.h"
#include "damage/damage_marks.h"
#include "damage/damage_procedures.h"
#include "damage/damage_seeds.h"
#include "damage/damage_smoothing.h"
#include "damage/random_pick.h"
#include "engine/progress.h"
#include "engine/damage_stage.h"
#include "engine/fragment_stage.h"

namespace Quarvex::Shatter {

namespace Id = IQVShatter::ParamId;

namespace {

// A run either refreshes or rebuilds. While dmTotalValid holds at the pass time, cachedRun keeps
// the marks and groups and redoes just the material and the inner-face finishing. Otherwise
// fullRun goes from picks to marks, from marks to groups and from groups to meshes, and each step
// reads what the one before left on the elements or in the cluster tree. The validity intervals
// steer this: dmTotalValid is cut down by those of the methods, and an exception empties it. The
// meshes may be finished on a second thread, so joinDamageMesh has to come before they are used.
constexpr float kSmallestNormal = 1.1754944e-38f;
constexpr int kDamageSetFlags = static_cast<int>(CLUSTER_SET_ROOT | CLUSTER_SET_DAMAGE);

// isFloat selects the typed get that is called, so it has to agree with the kind the id is
// registered with: damage_random is a float, damage_opt_seed an int.
struct ParamRead {
  int id;
  bool isFloat;
};

// The parameters each method's interval collects, in reading order.
constexpr std::initializer_list<ParamRead> kInnerReads = {{Id::damage_all_inner, false}};
// The seed is in the lists of random, scratches, chunks and noise, so a lapsed seed redoes those
// four, while the inner and by-size picks stay.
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
void reread(const StageParams& params, Interval& into, std::initializer_list<ParamRead> reads) {
  // Starting at FOREVER makes the result the overlap of the reads alone: values holding over
  // [0,100] and [50,200] leave [50,100]. The values themselves are dropped here.
  into = FOREVER;
  for (const ParamRead& r : reads) {
    if (r.isFloat)
      params.get<float>(r.id, into);
    else
      params.get<int>(r.id, into);
  }
}

// This read and its float twin collect no validity. A method that uses them therefore ends with
// reread, or its interval would not follow its parameters.
int readInt(const StageParams& params, int id) { return params.read<int>(id); }

float readFloat(const StageParams& params, int id) { return params.read<float>(id); }

// The seed count of scratches or chunks, lowered to the element count; a
// lowered count goes back to its parameter without touching its validity.
int seedCount(const StageParams& params, int id, int numElements) {
  // With 500 asked for and 120 elements, 120 is stored and returned. Zero or a negative count
  // comes back unchanged, and the callers take anything below 1 as switched off.
  int count = readInt(params, id);
  if (count >= 1 && numElements < count) {
    count = numElements;
    params.store.setParam<int>(id, count, Interval(), 0);
  }
  return count;
}

// The two vectors must differ, since inserting a vector's own range into itself is undefined.
// Duplicates are kept here and fall away in markChosen.
void append(std::vector<int>& to, const std::vector<int>& from) { to.insert(to.end(), from.begin(), from.end()); }

}  // namespace

// Callers need this answer before run, which takes any lattice that is not tetrahedral to be made
// of Voronoi cells.
bool DamageStage::appliesTo(const Lattice& lattice) {
  const LatticeType type = lattice.type;
  return (type == LatticeType::Tetrahedral || type == LatticeType::Voronoi) && lattice.getNumElements() != 0;
}

bool DamageStage::run(FragmentState& fragments, const StageParams& params, const StageContext& ctx, Interval& valid) {
  Lattice& lattice = fragments.lattice;
  try {
    if (current(params.t)) return cachedRun(fragments, params, ctx, valid);
    return lattice.type == LatticeType::Tetrahedral
               ? fullRun(fragments, lattice.tetrahedra, params, ctx, valid)
               : fullRun(fragments, lattice.voroData.getCells(), params, ctx, valid);
  } catch (...) {
    // Whatever the run left half done, the next one redoes all of it.
    dmTotalValid = Interval();
    // Only dmTotalValid is emptied. Picks that were completed before the throw can be reused,
    // because a method renews its interval after its list is filled.
    throw;
  }
}

// Expects dmTotalValid to hold at the pass time. That interval was intersected with those of the
// methods, so no list needs picking again and the marks on the elements still stand.
bool DamageStage::cachedRun(const FragmentState& fragments, const StageParams& params, const StageContext& ctx,
                            Interval& valid) {
  const TimeValue t = params.t;
  if (!dmMaterialValid.InInterval(t)) {
    dmMaterialValid = FOREVER;
    const int m = params.get<int>(Id::mesh_material_id, dmMaterialValid);
    // The parameter counts from 1 and the mesh from 0: 3 becomes 2 and 1 becomes 0, while zero and
    // negative values also give 0. The base mesh is changed so that later rebuilds keep the
    // material.
    FragmentStage::setInnerMaterial(m > 0 ? m - 1 : std::max(m, 0), damageBaseMesh);
    // The stage's mesh is rebuilt from the base mesh, so it shows the material.
    dmSTRValid = Interval();
  }
  if (!dmSTRValid.InInterval(t)) {
    // Tessellating and relaxing alter the mesh in place, so a redo starts from the untouched base;
    // working on the finished mesh would apply both a second time. With gluing off the plain copy
    // is the result.
    damageMesh = damageBaseMesh;
    if (readInt(params, Id::mesh_glue) != 0) {
      const float amount = static_cast<float>(readInt(params, Id::tesselate));
      // When the tessellation reports true, the vertex-neighbour table is dropped before relaxMesh
      // can use it, as it describes the mesh before the split.
      if (ctx.finishing.tessellateInnerFaces(t, damageMesh, amount)) ctx.finishing.forgetVertexNeighbours();
      ctx.finishing.relaxMesh(t, damageMesh, ctx.chainBits, readFloat(params, Id::mesh_relax));
    }
  }
  reread(params, dmSTRValid, {{Id::tesselate, false}, {Id::mesh_relax, true}, {Id::mesh_map_scale, true}});
  reread(params, dmInnerValid, kInnerReads);
  reread(params, dmRandomValid, kRandomReads);
  reread(params, dmBySizeValid, kBySizeReads);
  reread(params, dmScratchesValid, kScratchReads);
  reread(params, dmChunksValid, kChunkReads);
  reread(params, dmNoiseValid, kNoiseReads);
  // The gizmo, the inversions and the least group size belong to no single method. When one of
  // them lapses, a full run follows, but the methods' lists are reused and only marking, grouping
  // and meshes are redone.
  Interval total = fragments.sliceValid;
  params.get<int>(Id::damage_opt_min_tets, total);
  params.get<int>(Id::damage_opt_invert_gizmo, total);
  params.get<int>(Id::damage_opt_inv, total);
  params.get<Matrix3>(Id::damage_gizmo_tm, total);
  dmTotalValid = total & dmInnerValid & dmRandomValid & dmBySizeValid & dmScratchesValid & dmChunksValid & dmNoiseValid;
  // Material and finishing validity narrow the caller's interval but stay out of dmTotalValid;
  // inside it, a new material would force a full run.
  valid &= dmTotalValid & dmMaterialValid & dmSTRValid;
  return true;
}

template <class T>
bool DamageStage::fullRun(FragmentState& fragments, std::vector<T>& elements, const StageParams& params,
                          const StageContext& ctx, Interval& valid) {
  // Leaves before anything is changed: marks, groups, meshes and intervals stay as the last run
  // left them.
  if (!fragments.sliceValid.InInterval(params.t)) return false;
  // The stage cannot be cancelled: its prompt shows no share and no Esc hint.
  ScopedPrompt prompt(L"Damage process...");
  dmSTRValid = FOREVER;
  dmTotalValid = fragments.sliceValid;
  dmMaterialValid = FOREVER;
  const bool glue = readInt(params, Id::mesh_glue) != 0;
  const int minGroup = params.get<int>(Id::damage_opt_min_tets, dmTotalValid);
  // groupByState goes by the damaged flag on the elements, so marks of an earlier run must be gone
  // before new ones are set.
  clearDamageMarks(elements);
  ctx.finishing.forgetVertexNeighbours();

  const std::vector<int> picked = pickByMethods(fragments, elements, params);
  markChosen(fragments, elements, picked, params);
  std::list<Cluster*> removed, glued;
  const int mask = groupByState(ctx.tree, glue, minGroup, removed, glued);
  finishMesh(fragments, params, ctx, mask, glue, removed, glued);
  // Complete even when the meshes are still being built on the other thread, because finishMesh
  // reads its parameters before it starts that thread.
  valid &= dmTotalValid & dmMaterialValid & dmSTRValid;
  return true;
}

template <class T>
std::vector<int> DamageStage::pickByMethods(const FragmentState& fragments, std::vector<T>& elements,
                                            const StageParams& params) {
  std::vector<int> chosen;
  dmInnerValid = FOREVER;
  // Inner elements need no list of their own, being copied straight from the fragments. An element
  // picked by several methods appears several times in the result.
  if (params.get<int>(Id::damage_all_inner, dmInnerValid) != 0) append(chosen, fragments.innerElements);
  pickRandom(fragments, params);
  append(chosen, randomList);
  pickBySize(fragments, elements, params);
  append(chosen, bySizeList);
  pickScratches(fragments, elements, params);
  append(chosen, scratchesList);
  pickChunks(fragments, elements, params);
  append(chosen, chunksList);
  pickNoise(fragments, elements, params);
  append(chosen, noiseList);
  dmTotalValid &= dmInnerValid & dmRandomValid & dmBySizeValid & dmScratchesValid & dmChunksValid & dmNoiseValid;
  return chosen;
}

void DamageStage::pickRandom(const FragmentState& fragments, const StageParams& params) {
  // The interval covers the parameters only. The kept picks are element indices, so reusing them
  // presupposes the same lattice; the other methods' lists depend on this too.
  if (!dmRandomValid.InInterval(params.t)) {
    const float percent = readFloat(params, Id::damage_random);
    randomList = randomPick(percent, readInt(params, Id::damage_opt_seed), fragments.surfaceElements);
  }
  reread(params, dmRandomValid, kRandomReads);
}

template <class T>
void DamageStage::pickBySize(const FragmentState& fragments, std::vector<T>& elements, const StageParams& params) {
  if (!dmBySizeValid.InInterval(params.t)) {
    bySizeList.clear();
    const float percent = readFloat(params, Id::damage_by_size);
    // Zero, negative and vanishingly small percentages leave the list empty.
    if (percent > FLT_EPSILON) {
      // With maximum precision on, the tolerance is the smallest normal float, practically zero
      // yet still positive; otherwise the user's absolute error applies.
      const float tolerance =
          readInt(params, Id::mesh_max_precision) != 0 ? kSmallestNormal : readFloat(params, Id::abs_err);
      bySizeList = damageBySize(elements, fragments.surfaceElements,
                                bySizeThreshold(percent, fragments.volumeMeasure, tolerance));
    }
  }
  reread(params, dmBySizeValid, kBySizeReads);
}

template <class T>
void DamageStage::pickScratches(const FragmentState& fragments, std::vector<T>& elements, const StageParams& params) {
  if (!dmScratchesValid.InInterval(params.t)) {
    scratchesList.clear();
    const int count = seedCount(params, Id::damage_scr_count, static_cast<int>(elements.size()));
    if (count >= 1) {
      ScratchShape shape;
      const int seed = readInt(params, Id::damage_opt_seed);
      shape.length = readFloat(params, Id::damage_scr_length);
      shape.width = readFloat(params, Id::damage_scr_width);
      shape.variation = readFloat(params, Id::damage_scr_var);
      shape.bend = readFloat(params, Id::damage_scr_bend);
      const bool onlySurface = readInt(params, Id::damage_scr_only_surf) != 0;
      std::vector<DamageScratch> scratches;
      // Shapes are drawn from the generator handed over by the seed picking, so for a given seed
      // the order of the draws is part of the result. Adding or moving a draw changes the
      // scratches users get.
      scratchesList = pickDamageSeeds(count, seed, fragments.surfaceElements,
                                      [&](RandomGen& pick) { scratches.push_back(drawScratch(pick, shape)); });
      // damageScratches returns before append touches the list, so it sees the seeds alone. Its
      // finds are then added behind them and the seed elements stay picked.
      if (!scratchesList.empty()) append(scratchesList, damageScratches(elements, scratchesList, scratches, onlySurface));
    }
  }
  reread(params, dmScratchesValid, kScratchReads);
}

template <class T>
void DamageStage::pickChunks(const FragmentState& fragments, std::vector<T>& elements, const StageParams& params) {
  if (!dmChunksValid.InInterval(params.t)) {
    chunksList.clear();
    const int count = seedCount(params, Id::damage_chnk_count, static_cast<int>(elements.size()));
    if (count >= 1) {
      const int seed = readInt(params, Id::damage_opt_seed);
      const float size = readFloat(params, Id::damage_chnk_size);
      const float variation = readFloat(params, Id::damage_chnk_var);
      const bool onlySurface = readInt(params, Id::damage_chnk_only_surf) != 0;
      std::vector<float> radii;
      // The radii are collected in the order of the callbacks and handed over beside the seeds, so
      // one radius has to be pushed per call.
      chunksList = pickDamageSeeds(count, seed, fragments.surfaceElements,
                                   [&](RandomGen& pick) { radii.push_back(drawChunkRadius(pick, size, variation)); });
      if (!chunksList.empty()) append(chunksList, damageChunks(elements, chunksList, radii, onlySurface));
    }
  }
  reread(params, dmChunksValid, kChunkReads);
}

template <class T>
void DamageStage::pickNoise(const FragmentState& fragments, std::vector<T>& elements, const StageParams& params) {
  if (!dmNoiseValid.InInterval(params.t)) {
    noiseList.clear();
    DamageNoiseSettings s;
    s.noiseType = readInt(params, Id::damage_noise_type_ui);
    if (s.noiseType > 0) {
      // Surface elements are candidates in either case; the inner ones join them unless the method
      // is limited to the surface.
      std::vector<int> candidates = fragments.surfaceElements;
      if (readInt(params, Id::damage_noise_only_surf) == 0) append(candidates, fragments.innerElements);
      s.seed = readInt(params, Id::damage_opt_seed);
      s.frequency = readFloat(params, Id::damage_noise_frequence);
      s.gain = readFloat(params, Id::damage_noise_gain);
      s.lacunarity = readFloat(params, Id::damage_noise_lacunarity);
      s.octaves = readInt(params, Id::damage_noise_octaves);
      // The limits are entered around 1 and used around 0: the defaults 0.8 and 1.2 become -0.2
      // and 0.2.
      s.low = readFloat(params, Id::damage_noise_low) - 1.0f;
      s.high = readFloat(params, Id::damage_noise_high) - 1.0f;
      s.fractalType = readInt(params, Id::damage_noise_fractal__type);
      s.interpolation = readInt(params, Id::damage_noise_interp_type);
      s.distanceFunction = readInt(params, Id::damage_noise_distance_type);
      s.returnType = readInt(params, Id::damage_noise_return_type);
      noiseList = damageNoise(elements, candidates, s);
    }
  }
  reread(params, dmNoiseValid, kNoiseReads);
}

template <class T>
void DamageStage::markChosen(const FragmentState& fragments, std::vector<T>& elements, const std::vector<int>& picked,
                             const StageParams& params) {
  // The methods' picks unite; the gizmo keeps those whose centre it holds
  // (those it does not hold when inverted).
  std::unordered_set<int> united(picked.begin(), picked.end());
  const bool invertGizmo = params.get<int>(Id::damage_opt_invert_gizmo, dmTotalValid) != 0;
  const QVMatrix4 gizmoTM = params.get<Matrix3>(Id::damage_gizmo_tm, dmTotalValid);
  const QVMatrix4 inputTM = params.get<Matrix3>(Id::input_tm, dmTotalValid);
  const DamageGizmo gizmo(inputTM, gizmoTM);
  // Without inversion an element goes when contains is false, with inversion when it is true,
  // which the single comparison covers.
  std::erase_if(united, [&](int k) {
    return gizmo.contains(elements[static_cast<std::size_t>(k)].getCenter()) == invertGizmo;
  });

  std::vector<int> chosen;
  // Inversion comes after the gizmo, so a pick the gizmo dropped becomes chosen. Of elements 0 to
  // 9 with picks 2, 5 and 7, the gizmo dropping 7 and element 9 empty, the result is 0, 1, 3, 4,
  // 6, 7 and 8.
  if (params.get<int>(Id::damage_opt_inv, dmTotalValid) != 0) {
    const std::unordered_set<int> empty(fragments.emptyElements.begin(), fragments.emptyElements.end());
    const int numElements = static_cast<int>(elements.size());
    for (int i = 0; i < numElements; ++i)
      if (!united.count(i) && !empty.count(i)) chosen.push_back(i);
  } else {
    chosen.assign(united.begin(), united.end());
  }
  markListedElements(elements, chosen);
  // Smoothing is given no list and works from the elements, so it has to follow the marking.
  // Voronoi cells keep their marks as set.
  if constexpr (std::is_same_v<T, Tetrahedron>) smoothTetrahedralDamage(elements, gizmo, invertGizmo);
}

int DamageStage::groupByState(ClusterSet& tree, bool glue, int minGroup, std::list<Cluster*>& removed,
                              std::list<Cluster*>& glued) {
  // One group per connected region of one state, grown breadth first from
  // the root cluster's elements in their order.
  ClusterSet* groups = tree.find(kDamageSetFlags, true);
  // Belonging to this set is the visited test below, so the search has to begin with the set
  // empty.
  groups->clear();
  const int mask = groups->mask;
  const int damagedFlag = static_cast<int>(kElementDamaged);
  for (Cluster& root : tree.clusters) {
    for (ShatterElement* start : root.elements) {
      if (start->hasCluster(mask)) continue;
      Cluster* g = groups->addCluster(nullptr);
      const bool damaged = start->hasFlags(damagedFlag);
      if (damaged) {
        g->flags |= CLUSTER_DAMAGED;
        removed.push_back(g);
      } else if (glue) {
        // With gluing off, an undamaged group still enters the set but neither list.
        glued.push_back(g);
      }
      g->addElement(start);
      // The element list doubles as the queue: addElement lengthens it during the loop, so the
      // size is read anew each time and an index is used where an iterator could be invalidated.
      for (std::size_t i = 0; i < g->elements.size(); ++i) {
        ShatterElement* e = g->elements[i];
        for (int s = 0; s < e->getNumNeighbours(); ++s) {
          ShatterElement* n = e->getNeighbour(s);
          // The root cluster of a neighbour is not compared, so a group can reach across root
          // clusters. Empty elements and missing neighbours end the region.
          if (n && !n->isEmpty() && n->hasFlags(damagedFlag) == damaged && !n->hasCluster(mask)) g->addElement(n);
        }
      }
    }
  }
  // Groups smaller than the least size count as damaged.
  if (minGroup > 0) {
    // With a least size of 10, a group of 9 is removed and one of 10 stays. The elements are
    // flagged too, so they agree with their group, but the group is not merged with damaged
    // neighbours.
    for (Cluster& g : groups->clusters) {
      if (g.hasFlags(CLUSTER_DAMAGED) || g.size() >= minGroup) continue;
      for (ShatterElement* e : g.elements) e->addFlags(damagedFlag);
      g.flags |= CLUSTER_DAMAGED;
      removed.push_back(&g);
      glued.remove(&g);
    }
  }
  return mask;
}

void DamageStage::finishMesh(const FragmentState& fragments, const StageParams& params, const StageContext& ctx,
                             int setMask, bool glue, const std::list<Cluster*>& removed,
                             const std::list<Cluster*>& glued) {
  const TimeValue t = params.t;
  StageFinishing& finishing = ctx.finishing;
  // Runs on either thread. It holds references to the fragments and the finishing, so both must
  // outlive a run beside the clustering.
  const auto glueBase = [this, &fragments, &finishing, t](const std::list<Cluster*>& gone,
                                                          const std::list<Cluster*>& joined) {
    finishing.glueClustersFrom(fragments.fragmentMesh, damageMesh, t, gone, joined);
    finishing.markInnerFaces(damageMesh);
    // Copied after the inner faces are marked and before they are tessellated, which is the state
    // cachedRun starts from.
    damageBaseMesh = damageMesh;
  };
  // Beside the clustering stage the relaxing builds a vertex-neighbour table
  // of its own: the engine's is that stage's.
  const auto tessellateAndRelax = [this, &finishing, t, setMask, glue](int tessellate, float relax,
                                                                        VertexNeighbours* own) {
    if (!glue) return;
    finishing.tessellateInnerFaces(t, damageMesh, static_cast<float>(tessellate));
    if (own)
      finishing.relaxMesh(t, damageMesh, setMask, relax, *own);
    else
      finishing.relaxMesh(t, damageMesh, setMask, relax);
    damageMesh.flags &= ~kMeshVNormalMaps;
  };
  if (!finishBeside(params)) {
    glueBase(removed, glued);
    // The value is dropped; the call serves to narrow dmMaterialValid.
    params.get<int>(Id::mesh_material_id, dmMaterialValid);
    const int tessellate = params.get<int>(Id::tesselate, dmSTRValid);
    const float relax = params.get<float>(Id::mesh_relax, dmSTRValid);
    tessellateAndRelax(tessellate, relax, nullptr);
    return;
  }
  // The clustering stage that follows reads neither mesh: both are built on
  // a thread of their own while that stage runs, and it waits for them as it
  // ends. The parameters are read here.
  params.get<int>(Id::mesh_material_id, dmMaterialValid);
  const int tessellate = params.get<int>(Id::tesselate, dmSTRValid);
  const float relax = params.get<float>(Id::mesh_relax, dmSTRValid);
  // The lists are copied because the caller's go out of scope when fullRun returns. The clusters
  // they point to are not copied, so the damage set must stay unchanged until the join.
  beside_.start([glueBase, tessellateAndRelax, removed, glued, tessellate, relax] {
    glueBase(removed, glued);
    VertexNeighbours own;
    tessellateAndRelax(tessellate, relax, &own);
  });
}

bool DamageStage::finishBeside(const StageParams& params) const {
  if (!schedulerInit().isActive() || parallelSectionActive.load(std::memory_order_acquire)) return false;
  // Without a clustering stage to overlap with, a second thread would gain nothing.
  if (readInt(params, Id::clusters_go) == 0) return false;
  // The glue reads these itself: a value that lapsed would call the handler
  // from the finishing's thread.
  const auto holds = [&params](const auto& table, int id) {
    // An id missing from the table counts as lapsed, which sends the finishing back to the calling
    // thread.
    const auto it = table.find(id);
    return it != table.end() && holdsTime(it->second.valid, params.t);
  };
  const auto& ints = params.store.table<int>();
  const auto& floats = params.store.table<float>();
  return holds(ints, Id::mesh_max_precision) && holds(floats, Id::abs_err) && holds(floats, Id::glue_weld_threshold);
}

template <class F>
void DamageStage::Beside::start(F&& f) {
  // An earlier run must have been joined, since assigning to a joinable std::thread ends the
  // program.
  error_ = nullptr;
  side_.emplace();
  try {
    thread_ = std::thread([this, work = std::forward<F>(f)]() mutable {
      try {
        work();
      } catch (...) {
        // An exception leaving a thread function would end the program, so it is stored for join
        // to hand over.
        error_ = std::current_exception();
      }
    });
  } catch (...) {
    // If the thread cannot be created, the side run is withdrawn and pending stays false.
    side_.reset();
    throw;
  }
}

std::exception_ptr DamageStage::Beside::join() {
  // Joining first makes error_ readable without a race. The exchange then hands the error out once
  // and clears it.
  if (thread_.joinable()) thread_.join();
  side_.reset();
  return std::exchange(error_, nullptr);
}

// Destroying a joinable std::thread would end the program. As a member of the derived class this
// goes before the meshes in DamageState, so the thread is done before they are freed; a stored
// error is dropped.
DamageStage::Beside::~Beside() {
  if (thread_.joinable()) thread_.join();
  side_.reset();
}

void DamageStage::joinDamageMesh(bool rethrow) {
  // Without a running finishing this does nothing, so calling it repeatedly is harmless.
  if (!beside_.pending()) return;
  if (const std::exception_ptr error = beside_.join()) {
    // Whatever the finishing left half done, the next run redoes all of it.
    dmTotalValid = Interval();
    if (rethrow) std::rethrow_exception(error);
  }
}

}  // namespace Quarvex::Shatter
