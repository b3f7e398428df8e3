#pragma once
// What a change of a block parameter makes stale: for each parameter, the
// engine stages to invalidate, the condition under which they are, what the
// host is told, and the one piece of modifier code (if any) the change runs.
#include <array>
#include <initializer_list>

#include "shatter_enum_procs.h"
#include "shatter_param_ids.h"

// A short ordered list, usable in constant tables.
template <typename T, int Capacity>
class ShatterList {
 public:
  constexpr ShatterList() = default;
  constexpr ShatterList(std::initializer_list<T> items) {
    for (const T& item : items) items_[static_cast<std::size_t>(size_++)] = item;
  }
  constexpr const T* begin() const { return items_.data(); }
  constexpr const T* end() const { return items_.data() + size_; }
  constexpr bool empty() const { return size_ == 0; }

 private:
  std::array<T, Capacity> items_{};
  int size_ = 0;
};

using ShatterParamIds = ShatterList<QVShatterParamID, 27>;
using ShatterStages = ShatterList<ShatterStage, 5>;

// When the stages are invalidated. "Live" means the stage's interactive
// switch is on or the value did not come from a spinner drag.
enum class ShatterGate {
  Always,
  Holding,                   // only a user's press: undo and redo restore the value alone
  FragmentLive,
  DamageLive,
  ClustersLive,
  BelowFragmentCount,        // fragment live and the new limit below the fragments made
  PreShatter,                // mesh_pre_shatter on
  PreShatterFragmentLive,
  ScratchesLive,             // damage live with scratches to make
  ChunksLive,                // damage live with dents to make
  NoiseLive,                 // damage live with a noise type chosen
  DamageSeedUsed,            // damage live with any seeded damage
  DebrisExists,              // fragments and clusters on, with debris layers, amount or map clusters
  GlueOn,                    // mesh_glue on
};

// The change matters to the host (REF_SUCCEED) when every listed condition holds.
enum ShatterMatters : unsigned {
  kMattersAlways = 0,
  kIfInvalidated = 1u << 0,  // the gate was open
  kIfFragmentOn = 1u << 1,
  kIfDamageOn = 1u << 2,
  kIfClustersOn = 1u << 3,
  kIfDamageOrClustersOn = 1u << 4,
  kIfGlueOn = 1u << 5,
  kIfFragmentLive = 1u << 6,
  kNeverMatters = 1u << 7,
};

// How the lattice vertices are invalidated: over the "all" flag as last set,
// or all of them unless a spinner is being dragged.
enum class ShatterAllVerts { LastSet, UnlessDragging };

// Modifier code a change runs before its stages are invalidated.
enum class ShatterChangeEffect {
  None,
  RefreshSubObjectLevel,     // the gizmos shown depend on the lattice type
  ResetLattice,              // while holding: fit the lattice and gizmos, push everything
  LockTriple,                // while holding with lock_spin: the partners follow the changed value
  ClustersUseDamageControls, // enable "Use Damage" by damage_go
  DamageNoiseControls,       // when invalidated: enable the noise controls of the type
  DamageNoiseLowBelowHigh,   // a low above high (or high below low) takes the other's value
  VoronoiNoiseLowBelowHigh,
  CrumbsFollow,              // min above max raises max, max below min lowers min
  RestoreNormals,            // the engine keeps or drops the input normals by the new value
  Snapshot,                  // when the gate is open: copy every result into a new object
  Explode,                   // when the gate is open: one new object per fragment group
  ClustersPreview,           // the colour preview follows clusters_go
  PreviewColour,             // with fragments and clusters on, the preview follows clusters_preview_color
};

struct ShatterChangeRule {
  ShatterParamIds ids;
  ShatterGate gate = ShatterGate::Always;
  ShatterStages stages = {};
  ShatterStages stagesWhenOn = {};  // instead of stages while the parameter is on; empty: the same
  ShatterAllVerts allVerts = ShatterAllVerts::LastSet;
  ShatterChangeEffect effect = ShatterChangeEffect::None;
  unsigned matters = kMattersAlways;
};

// The rule of a parameter, or null: then nothing is invalidated and the change matters.
const ShatterChangeRule* FindShatterChangeRule(int id);
