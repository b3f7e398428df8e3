// Between passes: which engine stages a change of the block or of a gizmo
// makes stale, in every object of the modifier, and whether the host needs
// to evaluate again.
#include <cmath>

#include "QVShatter3dsMax.h"
#include "host/hold.h"
#include "host/interface.h"
#include "host/strings.h"
#include "shatter_change_rules.h"
#include "shatter_dialog_ids.h"
#include "shatter_enum_procs.h"
#include "shatter_param_ids.h"
#include "shatter_push_table.h"

using P = QVShatterParamID;

namespace {

// Adds a half and takes the floor, so 2.4 gives 2 and 2.5 gives 3. Negative halves also go up:
// -2.5 gives -2.
int RoundHalfUpTo(float v) { return static_cast<int>(std::floor(v + 0.5f)); }

// The fragment counters of the mod contexts that still exist.
class FragmentSum : public ModContextEnumProc {
 public:
  // Keeps a reference to the modifier, so a FragmentSum must not outlive it; GateOpen uses one as
  // a local for a single enumeration.
  explicit FragmentSum(const QuarvexShatter& m) : mod(m) {}
  BOOL proc(ModContext* mc) override {
    // Walking the contexts rather than the map leaves out counters whose context is gone. A
    // context without data, or without an entry in the map, adds nothing.
    if (QVShatterModData* d = ShatterData(mc)) {
      auto it = mod.fragmentCounts.find(d);
      if (it != mod.fragmentCounts.end()) sum += it->second;
    }
    // TRUE keeps the enumeration going, so the sum covers the remaining contexts as well.
    return TRUE;
  }
  const QuarvexShatter& mod;
  // Wider than the per-object counters it adds up, and starts at zero for each new enumeration.
  long long sum = 0;
};

// The flag has to be set before the enumeration, which takes its current value for FrVertices. It
// stays set afterwards, so a later invalidation that does not set it inherits this value.
void InvalidateVerts(QuarvexShatter* mod, bool all) {
  ShatterAllVertsFlag() = all;
  EnumInvalidate(mod, ShatterStage::FrVertices);
}

// The Damage rollout's noise controls: those of every noise type, and the
// roughness of the fractal types 1 to 3.
constexpr int kDamageNoiseControls[] = {
    kDamageNoiseFrequenceEdit, P::damage_noise_frequence,
    kDamageNoiseLowEdit, P::damage_noise_low,
    kDamageNoiseHighEdit, P::damage_noise_high,
    kDamageNoiseFrequenceLabel, kDamageNoiseLowLabel, kDamageNoiseHighLabel};
constexpr int kDamageRoughnessControls[] = {kDamageNoiseGainEdit, P::damage_noise_gain, kDamageNoiseGainLabel};

// The switches the rules read, at the time of the change.
struct ChangeSwitches {
  // Whether each stage is switched on at all, as opposed to the live flags below, which say
  // whether it may react at this moment.
  bool fragmentOn, damageOn, clustersOn;
  // The stage's interactive switch is on or the value did not come from a drag.
  bool fragmentLive, damageLive, clustersLive;
  // An undo hold is open while the change arrives. The lattice reset and the locked triples act
  // only then.
  bool holding;
  bool glueOn;
  bool mapClusters;  // texture-map clustering on, with a map
};

// Reads everything once, before any effect of the change runs, so the gate and the return value
// are judged on the same switches. A live flag is false in just one case: the value is being
// dragged and the stage's update switch is off.
ChangeSwitches ReadSwitches(IParamBlock2* pb, TimeValue t, bool dragging) {
  ChangeSwitches s{};
  s.fragmentOn = pb->GetInt(P::fragment_go, t) != 0;
  s.damageOn = pb->GetInt(P::damage_go, t) != 0;
  s.clustersOn = pb->GetInt(P::clusters_go, t) != 0;
  s.fragmentLive = pb->GetInt(P::fragment_update, t) != 0 || !dragging;
  s.clustersLive = pb->GetInt(P::clusters_update, t) != 0 || !dragging;
  s.damageLive = pb->GetInt(P::update_damage, t) != 0 || !dragging;
  s.holding = theHold.Holding() != 0;
  s.glueOn = pb->GetInt(P::mesh_glue, t) != 0;
  // Needs both the enable switch and an assigned map; with either one missing, map clustering
  // counts as off.
  s.mapClusters = pb->GetInt(P::clusters_by_texture_map_enable, t) && pb->GetTexmap(P::clusters_by_texture_map, t);
  return s;
}

// Decides whether a change may invalidate stages now. The answer also goes to the change's effect,
// where some actions, such as Snapshot and Explode, run only if the gate is open.
bool GateOpen(ShatterGate gate, const ChangeSwitches& s, QuarvexShatter& mod, TimeValue t) {
  IParamBlock2* pb = mod.pblock;
  switch (gate) {
    case ShatterGate::Always: return true;
    case ShatterGate::Holding: return s.holding;
    case ShatterGate::FragmentLive: return s.fragmentLive;
    case ShatterGate::DamageLive: return s.damageLive;
    case ShatterGate::ClustersLive: return s.clustersLive;
    // Opens only if the limit is below the number of fragments summed over all objects. With
    // counters of 300 and 500, a limit of 600 opens it, while 800 or more leaves it closed. The
    // objects are enumerated even when the stage is not live.
    case ShatterGate::BelowFragmentCount: {
      FragmentSum sum(mod);
      mod.EnumModContexts(&sum);
      return s.fragmentLive && pb->GetInt(P::max_tet_amount, t) < sum.sum;
    }
    case ShatterGate::PreShatter: return pb->GetInt(P::mesh_pre_shatter, t) != 0;
    case ShatterGate::PreShatterFragmentLive: return pb->GetInt(P::mesh_pre_shatter, t) && s.fragmentLive;
    case ShatterGate::ScratchesLive: return pb->GetInt(P::damage_scr_count, t) != 0 && s.damageLive;
    case ShatterGate::ChunksLive: return pb->GetInt(P::damage_chnk_count, t) != 0 && s.damageLive;
    case ShatterGate::NoiseLive: return pb->GetInt(P::damage_noise_type_ui, t) >= 0 && s.damageLive;
    // The seed is relevant only when something random reads it, so one of these settings has to be
    // in use, besides damage being live.
    case ShatterGate::DamageSeedUsed:
      return s.damageLive && (pb->GetFloat(P::damage_random, t) > 0.0f || pb->GetInt(P::damage_scr_count, t) ||
                              pb->GetInt(P::damage_chnk_count, t) || pb->GetInt(P::damage_noise_type_ui, t) >= 0);
    // Does not ask whether the stages are live: both have to be switched on, and one source of
    // single fragments or map clustering has to be set.
    case ShatterGate::DebrisExists:
      return s.fragmentOn && s.clustersOn &&
             (pb->GetInt(P::clusters_single_layers_count, t) > 0 || pb->GetInt(P::clusters_single_amount, t) > 0 ||
              s.mapClusters);
    case ShatterGate::GlueOn: return s.glueOn;
  }
  // Reached only by a value outside the enumeration; the gate then stays closed.
  return false;
}

// Tests needs as a bit mask in which every set condition must hold. A mask of 0 therefore always
// matters, and kNeverMatters overrides the rest. For example, kIfDamageOn with kIfGlueOn gives
// false as soon as either switch is off.
bool Matters(unsigned needs, const ChangeSwitches& s, bool invalidated) {
  const auto unmet = [needs](unsigned need, bool holds) { return (needs & need) && !holds; };
  return !(needs & kNeverMatters) && !unmet(kIfInvalidated, invalidated) && !unmet(kIfFragmentOn, s.fragmentOn) &&
         !unmet(kIfDamageOn, s.damageOn) && !unmet(kIfClustersOn, s.clustersOn) &&
         !unmet(kIfDamageOrClustersOn, s.damageOn || s.clustersOn) && !unmet(kIfGlueOn, s.glueOn) &&
         !unmet(kIfFragmentLive, s.fragmentLive);
}

// Keeps a low value at or below its high one: the changed value yields.
void KeepLowBelowHigh(IParamBlock2* pb, TimeValue t, ParamID changed, ParamID low, ParamID high) {
  // With a high of 0.5, raising low to 0.8 sets low back to 0.5; lowering high to 0.3 under a low
  // of 0.5 sets high back to 0.5. Equal values are allowed.
  const float lo = pb->GetFloat(low, t), hi = pb->GetFloat(high, t);
  if (lo <= hi) return;
  // With notifications on, the correction would come back through NotifyRefChanged as a second
  // change.
  pb->EnableNotifications(FALSE);
  if (changed == low) pb->SetValue(low, t, hi);
  else pb->SetValue(high, t, lo);
  pb->EnableNotifications(TRUE);
}

}  // namespace

// Sorts the host's messages: a deleted block, a disabled modifier, a moved gizmo or a changed
// parameter. For a parameter, the stages are invalidated first and the value is pushed to the
// engines last, after any correction ParamChanged has made to it.
RefResult QuarvexShatter::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message,
                                           BOOL) {
  if (loaded || !pblock || !hTarget) return REF_SUCCEED;
  const TimeValue t = GetCOREInterface()->GetTime();
  if (message == REFMSG_TARGET_DELETED) {
    // Clearing the pointer makes the check at the top turn away later messages instead of reading
    // a deleted block.
    if (hTarget == pblock) pblock = nullptr;
    return REF_SUCCEED;
  }
  if (message == REFMSG_MODIFIER_ENABLE_CHANGED) {
    // Preview colours are switched off when the modifier is disabled, either altogether or in the
    // views; enabling it again does nothing here.
    if (!IsEnabled() || !IsEnabledInViews()) UpdatePreviewColors(t, false);
    return REF_SUCCEED;
  }
  if (message != REFMSG_CHANGE) return REF_SUCCEED;
  // Gizmo slots are numbered from 1, the same numbers PushGizmo takes as selectors, so the index
  // can be passed on unchanged.
  for (int k = 1; k <= kGizmoMap; ++k)
    if (hTarget == gizmos_[k]) return GizmoChanged(t, k);
  if (hTarget != pblock) return REF_SUCCEED;
  ParamID id = pblock->LastNotifyParamID();
  // The block may name no parameter; the one the dialog has noted is used in its place.
  if (id < 0) id = static_cast<ParamID>(dialogParamId);
  // A change counts as a drag exactly when the dialog has noted no parameter, that is, when
  // dialogParamId is negative.
  const bool dragging = dialogParamId < 0;
  RefResult r = REF_SUCCEED;
  // An engine that refuses a change says why where a pass would; the
  // parameter keeps its new value and still reaches every engine.
  try {
    r = ParamChanged(t, id, dragging);
  } catch (const Quarvex::QuarvexException& e) {
    GetCOREInterface()->ReplacePrompt(e.wideMessage.c_str());
  } catch (const std::exception& e) {
    GetCOREInterface()->ReplacePrompt(host::utf8_to_wide(e.what()).c_str());
  }
  PushParam(this, id, t);
  return r;
}

// Pushes the moved gizmo and invalidates the stages that depend on it. While transforming is set,
// a stage whose update switch is off is mostly left alone, and the change at the end of the move
// catches up.
RefResult QuarvexShatter::GizmoChanged(TimeValue t, int gizmo) {
  IParamBlock2* pb = pblock;
  const bool FU = pb->GetInt(P::fragment_update, t) != 0;
  const bool DU = pb->GetInt(P::update_damage, t) != 0;
  const bool CU = pb->GetInt(P::clusters_update, t) != 0;
  const int type = pb->GetInt(P::fragment_type, 0);
  const int vtype = pb->GetInt(P::voronoi_type, t);
  const bool irrBias = pb->GetFloat(P::voronoi_irr_bias, t) != 0.0f;
  const bool customBias = pb->GetFloat(P::voronoi_custom_bias, t) != 0.0f;
  const bool mapClusters = pb->GetInt(P::clusters_by_texture_map_enable, t) && pb->GetTexmap(P::clusters_by_texture_map, t);
  switch (gizmo) {
    case kGizmoLattice:
      if (type == 0) {
        if (FU || !transforming) {
          PushGizmo(this, kGizmoLattice, t);
          EnumInvalidate(this, ShatterStage::FrSlice);
          // Turning a tetrahedral lattice moves its vertices; moving it only re-slices.
          if (Rotating()) EnumInvalidate(this, ShatterStage::FrVertices);
        }
      } else if (type == 1) {
        // Here the vertices themselves depend on the lattice, so it is pushed even during a move,
        // with "all" false until the move ends. Without a bias, the branch below waits for the end
        // and invalidates only the elements.
        if ((vtype == 0 && irrBias) || (vtype == 1 && customBias)) {
          PushGizmo(this, kGizmoLattice, t);
          InvalidateVerts(this, !transforming);
        } else if (!transforming) {
          PushGizmo(this, kGizmoLattice, t);
          EnumInvalidate(this, ShatterStage::FrElements);
        }
      }
      break;
    case kGizmoMapping:
      PushGizmo(this, kGizmoMapping, t);
      EnumInvalidate(this, ShatterStage::Mapping);
      break;
    case kGizmoDamage:
      if (DU || !transforming) {
        PushGizmo(this, kGizmoDamage, t);
        EnumInvalidate(this, ShatterStage::DamTotal);
      }
      break;
    case kGizmoClusters: {
      // With no cluster source in use the gizmo has no influence, so neither the push nor the
      // clustering is needed.
      const bool any = pb->GetInt(P::clusters_by_radial_count, t) || pb->GetInt(P::clusters_by_half_count, t) ||
                       pb->GetInt(P::clusters_by_pcloud_count, t) || pb->GetInt(P::clusters_single_amount, t) ||
                       pb->GetInt(P::clusters_single_layers_count, t) || mapClusters;
      if ((CU || !transforming) && any) {
        PushGizmo(this, kGizmoClusters, t);
        EnumInvalidate(this, ShatterStage::ClClustering);
      }
      break;
    }
    case kGizmoCenter:
      // Pushed without conditions because two separate stages may read it. The two tests below are
      // independent, and one move can invalidate clustering, vertices, both or neither.
      PushGizmo(this, kGizmoCenter, t);
      if ((CU || !transforming) &&
          (pb->GetFloat(P::clusters_bias, t) != 0.0f || pb->GetInt(P::clusters_by_radial_count, t) != 0))
        EnumInvalidate(this, ShatterStage::ClClustering);
      if (type == 1 && (vtype == 2 || (vtype == 0 && irrBias) || (vtype == 1 && customBias)))
        InvalidateVerts(this, !transforming);
      break;
    case kGizmoMap:
      if ((CU || !transforming) && mapClusters) {
        PushGizmo(this, kGizmoMap, t);
        EnumInvalidate(this, ShatterStage::ClClustering);
      }
      break;
    default: break;
  }
  return REF_SUCCEED;
}

// Scales the other two members of the triple that contains id; an id in neither triple changes
// nothing. The first triple uses lockRatios 0 to 2, the second 3 to 5.
void QuarvexShatter::LockTriple(TimeValue t, ParamID id) {
  const ParamID groups[2][3] = {{P::num_cubes_x, P::num_cubes_y, P::num_cubes_z},
                                {P::fragment_density_x, P::fragment_density_y, P::fragment_density_z}};
  for (int g = 0; g < 2; ++g)
    for (int k = 0; k < 3; ++k) {
      if (groups[g][k] != id) continue;
      const int value = pblock->GetInt(id, t);
      // Off while the partners are written, or each of them would arrive as a change of its own
      // and scale the triple again.
      pblock->EnableNotifications(FALSE);
      for (int o = 0; o < 3; ++o) {
        if (o == k) continue;
        const int v = RoundHalfUpTo(static_cast<float>(value) * lockRatios[g * 3 + o]);
        // A partner never drops below 1. With a value of 10, a ratio of 0.25 gives 2.5 and so 3,
        // while 0.01 gives 0.1, which rounds to 0 and is raised to 1.
        pblock->SetValue(groups[g][o], t, v < 1 ? 1 : v);
      }
      pblock->EnableNotifications(TRUE);
      return;
    }
}

// Runs whether or not the gate is open, and before any stage is invalidated, so values corrected
// here are in place by then. The cases that depend on the gate test invalidated themselves.
void QuarvexShatter::RunChangeEffect(ShatterChangeEffect effect, TimeValue t, ParamID id, bool invalidated) {
  IParamBlock2* pb = pblock;
  switch (effect) {
    case ShatterChangeEffect::None: break;
    case ShatterChangeEffect::RefreshSubObjectLevel:
      if (ip && TestAFlag(A_MOD_BEING_EDITED)) ip->SetSubObjectLevel(ip->GetSubObjectLevel(), TRUE);
      break;
    case ShatterChangeEffect::ResetLattice:
      if (theHold.Holding()) {
        ResetLatticeAndGizmos(t);
        // The push at the end of the notification sends only the changed id, so the whole block
        // and all controls are sent here.
        PushParam(this, kPushAllParams, t);
        PushGizmo(this, kSelectorAllControls, t);
      }
      break;
    case ShatterChangeEffect::LockTriple:
      // The partners reach the engine with the push that follows: it sends the whole triple.
      if (theHold.Holding() && pb->GetInt(P::lock_spin, t)) LockTriple(t, id);
      break;
    case ShatterChangeEffect::ClustersUseDamageControls:
      // The window exists only while the rollout is open; otherwise there is nothing to enable.
      if (rolloutClusters) {
        const BOOL on = pb->GetInt(P::damage_go, t) != 0;
        EnableWindow(GetDlgItem(rolloutClusters, kClustersUseDamageLabel), on);
        EnableWindow(GetDlgItem(rolloutClusters, P::clusters_use_damage), on);
      }
      break;
    case ShatterChangeEffect::Snapshot:
      if (invalidated) MakeSnapshot(t);
      break;
    case ShatterChangeEffect::Explode:
      if (invalidated) ExplodeToObjects(t);
      break;
    case ShatterChangeEffect::ClustersPreview:
      UpdatePreviewColors(t, pb->GetInt(P::clusters_preview_color, t) != 0);
      break;
    case ShatterChangeEffect::PreviewColour:
      if (pb->GetInt(P::fragment_go, t) && pb->GetInt(P::clusters_go, t))
        UpdatePreviewColors(t, pb->GetInt(P::clusters_preview_color, t) != 0);
      break;
    case ShatterChangeEffect::DamageNoiseControls:
      if (invalidated && rolloutDamage) {
        const int v = pb->GetInt(P::damage_noise_type_ui, t);
        for (int c : kDamageNoiseControls) EnableWindow(GetDlgItem(rolloutDamage, c), v > 0);
        // Type 0 disables both groups, types 1 to 3 enable both, and a type of 4 enables the
        // general controls but not the roughness.
        for (int c : kDamageRoughnessControls) EnableWindow(GetDlgItem(rolloutDamage, c), v >= 1 && v <= 3);
      }
      break;
    case ShatterChangeEffect::DamageNoiseLowBelowHigh:
      KeepLowBelowHigh(pb, t, id, P::damage_noise_low, P::damage_noise_high);
      break;
    case ShatterChangeEffect::VoronoiNoiseLowBelowHigh:
      KeepLowBelowHigh(pb, t, id, P::voronoi_irr_noise_low, P::voronoi_irr_noise_high);
      break;
    case ShatterChangeEffect::CrumbsFollow: {
      const int lo = pb->GetInt(P::clusters_crumb_min, t), hi = pb->GetInt(P::clusters_crumb_max, t);
      // Unlike the noise limits, the value just changed wins and the other one follows: with a
      // maximum of 4, setting the minimum to 7 raises the maximum to 7.
      if (hi >= lo) break;
      pb->EnableNotifications(FALSE);
      if (id == P::clusters_crumb_min) pb->SetValue(P::clusters_crumb_max, t, lo);
      else pb->SetValue(P::clusters_crumb_min, t, hi);
      pb->EnableNotifications(TRUE);
      break;
    }
    case ShatterChangeEffect::RestoreNormals: {
      // Built by hand because EnumInvalidate has no argument for the flag this stage needs.
      ShatterInvalidate normals(ShatterStage::EnableNormals);
      normals.flag = pb->GetInt(P::preserve_normals, t) != 0;
      EnumModContexts(&normals);
      break;
    }
  }
}

// Looks up the rule of the parameter and applies it in order: gate, effect, stages. A parameter
// without a rule invalidates nothing, yet NotifyRefChanged still pushes it.
RefResult QuarvexShatter::ParamChanged(TimeValue t, ParamID id, bool dragging) {
  const ShatterChangeRule* rule = FindShatterChangeRule(id);
  if (!rule) return REF_SUCCEED;
  const ChangeSwitches switches = ReadSwitches(pblock, t, dragging);
  const bool open = GateOpen(rule->gate, switches, *this, t);
  RunChangeEffect(rule->effect, t, id, open);
  if (open) {
    // Set ahead of the loop, whose vertex invalidation reads it. Other rules leave the flag as it
    // was last set.
    if (rule->allVerts == ShatterAllVerts::UnlessDragging) ShatterAllVertsFlag() = !dragging;
    // A rule may list separate stages for a switch being turned on; turning it off, or having no
    // such list, uses the ordinary stages.
    const bool on = !rule->stagesWhenOn.empty() && pblock->GetInt(id, t) != 0;
    for (ShatterStage stage : on ? rule->stagesWhenOn : rule->stages) EnumInvalidate(this, stage, t);
  }
  // REF_DONTCARE reports a change that cannot alter the result under the current switches.
  return Matters(rule->matters, switches, open) ? REF_SUCCEED : REF_DONTCARE;
}
