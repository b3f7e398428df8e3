// Between passes: which engine stages a change of the block or of a gizmo
// makes stale, in every object of the modifier, and whether the host needs
// to evaluate again.
#include <cmath>

#include "QVShatter3dsMax.h"
#include "host/hold.h"
#include "host/interface.h"
#include "shatter_enum_procs.h"
#include "shatter_param_ids.h"
#include "shatter_push_table.h"

using P = QVShatterParamID;

namespace {

int RoundHalfUpTo(float v) { return static_cast<int>(std::floor(v + 0.5f)); }

RefResult Result(bool matters) { return matters ? REF_SUCCEED : REF_DONTCARE; }

// The fragment counters of the mod contexts that still exist.
class FragmentSum : public ModContextEnumProc {
 public:
  explicit FragmentSum(const QuarvexShatter& m) : mod(m) {}
  BOOL proc(ModContext* mc) override {
    if (QVShatterModData* d = ShatterData(mc)) {
      auto it = mod.fragmentCounts.find(d);
      if (it != mod.fragmentCounts.end()) sum += it->second;
    }
    return TRUE;
  }
  const QuarvexShatter& mod;
  long long sum = 0;
};

void InvalidateVerts(QuarvexShatter* mod, bool all) {
  ShatterAllVertsFlag() = all;
  EnumInvalidate(mod, ShatterStage::FrVertices);
}

}  // namespace

RefResult QuarvexShatter::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message,
                                           BOOL) {
  if (loaded || !pblock || !hTarget) return REF_SUCCEED;
  const TimeValue t = GetCOREInterface()->GetTime();
  if (message == REFMSG_TARGET_DELETED) {
    if (hTarget == pblock) pblock = nullptr;
    return REF_SUCCEED;
  }
  if (message == REFMSG_MODIFIER_ENABLE_CHANGED) return REF_SUCCEED;  // the colour preview comes with editing
  if (message != REFMSG_CHANGE) return REF_SUCCEED;
  for (int k = 1; k <= 6; ++k)
    if (hTarget == gizmos_[k]) return GizmoChanged(t, k);
  if (hTarget != pblock) return REF_SUCCEED;
  ParamID id = pblock->LastNotifyParamID();
  if (id < 0) id = static_cast<ParamID>(dialogParamId);
  const bool dragging = dialogParamId < 0;
  const RefResult r = ParamChanged(t, id, dragging);
  PushParam(this, id, t);
  return r;
}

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
          PushGizmo(this, 1, t);
          EnumInvalidate(this, ShatterStage::FrSlice);
          // Rotating a tetrahedral lattice changes its vertices; the rotate
          // mode exists only while the modifier is edited.
        }
      } else if (type == 1) {
        if ((vtype == 0 && irrBias) || (vtype == 1 && customBias)) {
          PushGizmo(this, 1, t);
          InvalidateVerts(this, !transforming);
        } else if (!transforming) {
          PushGizmo(this, 1, t);
          EnumInvalidate(this, ShatterStage::FrElements);
        }
      }
      break;
    case kGizmoMapping:
      PushGizmo(this, 2, t);
      EnumInvalidate(this, ShatterStage::Mapping);
      break;
    case kGizmoDamage:
      if (DU || !transforming) {
        PushGizmo(this, 3, t);
        EnumInvalidate(this, ShatterStage::DamTotal);
      }
      break;
    case kGizmoClusters: {
      const bool any = pb->GetInt(P::clusters_by_radial_count, t) || pb->GetInt(P::clusters_by_half_count, t) ||
                       pb->GetInt(P::clusters_by_pcloud_count, t) || pb->GetInt(P::clusters_single_amount, t) ||
                       pb->GetInt(P::clusters_single_layers_count, t) || mapClusters;
      if ((CU || !transforming) && any) {
        PushGizmo(this, 4, t);
        EnumInvalidate(this, ShatterStage::ClClustering);
      }
      break;
    }
    case kGizmoCenter:
      PushGizmo(this, 5, t);
      if ((CU || !transforming) &&
          (pb->GetFloat(P::clusters_bias, t) != 0.0f || pb->GetInt(P::clusters_by_radial_count, t) != 0))
        EnumInvalidate(this, ShatterStage::ClClustering);
      if (type == 1 && (vtype == 2 || (vtype == 0 && irrBias) || (vtype == 1 && customBias)))
        InvalidateVerts(this, !transforming);
      break;
    case kGizmoMap:
      if ((CU || !transforming) && mapClusters) {
        PushGizmo(this, 6, t);
        EnumInvalidate(this, ShatterStage::ClClustering);
      }
      break;
    default: break;
  }
  return REF_SUCCEED;
}

void QuarvexShatter::LockTriple(TimeValue t, ParamID id) {
  const ParamID groups[2][3] = {{P::num_cubes_x, P::num_cubes_y, P::num_cubes_z},
                                {P::fragment_density_x, P::fragment_density_y, P::fragment_density_z}};
  for (int g = 0; g < 2; ++g)
    for (int k = 0; k < 3; ++k) {
      if (groups[g][k] != id) continue;
      const int value = pblock->GetInt(id, t);
      pblock->EnableNotifications(FALSE);
      for (int o = 0; o < 3; ++o) {
        if (o == k) continue;
        const int v = RoundHalfUpTo(static_cast<float>(value) * lockRatios[g * 3 + o]);
        pblock->SetValue(groups[g][o], t, v < 1 ? 1 : v);
      }
      pblock->EnableNotifications(TRUE);
      return;
    }
}

RefResult QuarvexShatter::ParamChanged(TimeValue t, ParamID id, bool dragging) {
  IParamBlock2* pb = pblock;
  const bool FG = pb->GetInt(P::fragment_go, t) != 0;
  const bool DG = pb->GetInt(P::damage_go, t) != 0;
  const bool CG = pb->GetInt(P::clusters_go, t) != 0;
  const bool FU = pb->GetInt(P::fragment_update, t) != 0;
  const bool CU = pb->GetInt(P::clusters_update, t) != 0;
  const bool DU = pb->GetInt(P::update_damage, t) != 0;
  const bool holding = theHold.Holding() != 0;
  const bool fragNow = FU || !dragging;
  const bool damNow = DU || !dragging;
  const bool clNow = CU || !dragging;
  auto inv = [this](ShatterStage s) { EnumInvalidate(this, s); };
  auto damResult = [&](bool done) { return Result(done && DG); };
  auto swapLowHigh = [&](ParamID low, ParamID high) {
    const float lo = pb->GetFloat(low, t), hi = pb->GetFloat(high, t);
    if (lo <= hi) return;
    pb->EnableNotifications(FALSE);
    if (id == low) pb->SetValue(low, t, hi);
    else pb->SetValue(high, t, lo);
    pb->EnableNotifications(TRUE);
  };
  const bool mapClusters = pb->GetInt(P::clusters_by_texture_map_enable, t) && pb->GetTexmap(P::clusters_by_texture_map, t);
  const bool glue = pb->GetInt(P::mesh_glue, t) != 0;

  switch (id) {
    case P::fragment_update: case P::lock_spin: case P::clusters_update: case P::update_damage:
    case P::explode_glue: case P::explode_suffix: case P::explode_delete: case P::explode_assign_rnd_color:
    case P::explode_by_elements:
      return REF_DONTCARE;
    case P::fragment_type: case P::voronoi_type: case P::tetra_type:
      if (ip && TestAFlag(A_MOD_BEING_EDITED)) ip->SetSubObjectLevel(ip->GetSubObjectLevel(), TRUE);
      inv(ShatterStage::FrVertices);
      return REF_SUCCEED;
    case P::button_reset:
      if (holding) {
        ResetLatticeAndGizmos(t);
        PushParam(this, kPushAllParams, t);
        PushGizmo(this, kSelectorAllControls, t);
        inv(ShatterStage::FrVertices);
      }
      return REF_SUCCEED;
    case P::num_cubes_x: case P::num_cubes_y: case P::num_cubes_z:
    case P::fragment_density_x: case P::fragment_density_y: case P::fragment_density_z:
      if (holding && pb->GetInt(P::lock_spin, t)) {
        // The partners reach the engine with the push below: it sends the whole triple.
        LockTriple(t, id);
      }
      if (fragNow) inv(ShatterStage::FrVertices);
      return Result(fragNow);
    case P::offset: case P::noise_scale: case P::fragment_seed: case P::abs_err:
    case P::fragment_stretching_x: case P::fragment_stretching_y: case P::fragment_stretching_z:
      if (fragNow) inv(ShatterStage::FrVertices);
      return Result(fragNow);
    case P::max_tet_amount: {
      FragmentSum sum(*this);
      EnumModContexts(&sum);
      const bool go = fragNow && pb->GetInt(P::max_tet_amount, t) < sum.sum;
      if (go) inv(ShatterStage::FrSlice);
      return Result(go);
    }
    case P::mesh_delete_collinear: case P::mesh_max_precision:
      inv(ShatterStage::FrSlice);
      return REF_SUCCEED;
    case P::mesh_pre_shatter:
      inv(ShatterStage::Input);
      return REF_SUCCEED;
    case P::mesh_pre_weld: case P::mesh_pre_weld_threshold: case P::mesh_pre_cap: {
      const bool go = pb->GetInt(P::mesh_pre_shatter, t) && (id != P::mesh_pre_weld_threshold || fragNow);
      if (go) inv(ShatterStage::Input);
      return Result(go);
    }
    case P::damage_go:
      if (rolloutClusters) {
        EnableWindow(GetDlgItem(rolloutClusters, 1043), DG);
        EnableWindow(GetDlgItem(rolloutClusters, 1044), DG);
      }
      inv(ShatterStage::ClClustering);
      return REF_SUCCEED;
    case P::damage_all_inner:
      inv(ShatterStage::DamInner);
      return REF_SUCCEED;
    case P::damage_opt_invert_gizmo:
      inv(ShatterStage::DamTotal);
      return REF_SUCCEED;
    case P::damage_random: case P::damage_by_size: case P::damage_chnk_count: case P::damage_scr_count:
      if (damNow)
        inv(id == P::damage_random ? ShatterStage::DamRandom
            : id == P::damage_by_size ? ShatterStage::DamBySize
            : id == P::damage_chnk_count ? ShatterStage::DamChunks : ShatterStage::DamScratches);
      return damResult(damNow);
    case P::damage_scr_length: case P::damage_scr_width: case P::damage_scr_bend: case P::damage_scr_var:
    case P::damage_scr_only_surf: {
      const bool go = pb->GetInt(P::damage_scr_count, t) != 0 && damNow;
      if (go) inv(ShatterStage::DamScratches);
      return damResult(go);
    }
    case P::damage_chnk_size: case P::damage_chnk_var: case P::damage_chnk_only_surf: {
      const bool go = pb->GetInt(P::damage_chnk_count, t) != 0 && damNow;
      if (go) inv(ShatterStage::DamChunks);
      return damResult(go);
    }
    case P::damage_noise_frequence: case P::damage_noise_low: case P::damage_noise_high: case P::damage_noise_gain:
    case P::damage_noise_only_surf: case P::damage_noise_octaves: case P::damage_noise_lacunarity:
    case P::damage_noise_fractal__type: case P::damage_noise_interp_type: case P::damage_noise_distance_type:
    case P::damage_noise_return_type: {
      if (id == P::damage_noise_low || id == P::damage_noise_high) swapLowHigh(P::damage_noise_low, P::damage_noise_high);
      const bool go = pb->GetInt(P::damage_noise_type_ui, t) >= 0 && damNow;
      if (go) inv(ShatterStage::DamNoise);
      return damResult(go);
    }
    case P::damage_noise_type_ui:
      if (damNow) {
        if (rolloutDamage) {
          const int v = pb->GetInt(P::damage_noise_type_ui, t);
          for (int c : {1103, 1104, 1106, 1107, 1110, 1109, 1102, 1105, 1108}) EnableWindow(GetDlgItem(rolloutDamage, c), v > 0);
          for (int c : {1112, 1113, 1111}) EnableWindow(GetDlgItem(rolloutDamage, c), v >= 1 && v <= 3);
        }
        inv(ShatterStage::DamNoise);
      }
      return damResult(damNow);
    case P::damage_opt_seed: {
      const bool go = damNow && (pb->GetFloat(P::damage_random, t) > 0.0f || pb->GetInt(P::damage_scr_count, t) ||
                                 pb->GetInt(P::damage_chnk_count, t) || pb->GetInt(P::damage_noise_type_ui, t) >= 0);
      if (go)
        for (ShatterStage s : {ShatterStage::DamChunks, ShatterStage::DamNoise, ShatterStage::DamRandom,
                               ShatterStage::DamScratches})
          inv(s);
      return damResult(go);
    }
    case P::damage_opt_inv: case P::damage_opt_min_tets:
      inv(ShatterStage::DamTotal);
      return Result(DG);
    case P::damage_opt_snapshot:
      return REF_DONTCARE;  // the snapshot comes with the explode operations
    case P::clusters_go:
      return Result(FG);
    case P::clusters_crumb_min: case P::clusters_crumb_max: {
      const int lo = pb->GetInt(P::clusters_crumb_min, t), hi = pb->GetInt(P::clusters_crumb_max, t);
      if (hi < lo) {
        pb->EnableNotifications(FALSE);
        if (id == P::clusters_crumb_min) pb->SetValue(P::clusters_crumb_max, t, lo);
        else pb->SetValue(P::clusters_crumb_min, t, hi);
        pb->EnableNotifications(TRUE);
      }
      [[fallthrough]];
    }
    case P::clusters_by_radial_count: case P::clusters_by_half_count: case P::clusters_chaos:
    case P::clusters_var_by_half: case P::clusters_noise_strength: case P::clusters_noise_scale:
    case P::clusters_by_pcloud_count: case P::clusters_bias: case P::clusters_seed:
    case P::clusters_single_layers_count: case P::clusters_single_amount: case P::clusters_by_texture_map_threshold:
      if (!clNow) return REF_DONTCARE;
      [[fallthrough]];
    case P::clusters_by_texture_map_enable: case P::clusters_by_texture_map_black_as_debris:
    case P::clusters_by_texture_map_tile: case P::clusters_by_texture_map:
      inv(ShatterStage::ClClustering);
      return Result(FG && CG);
    case P::clusters_use_damage:
      inv(ShatterStage::ClClustering);
      return Result(DG && FG && CG);
    case P::clusters_single_tessellate: case P::clusters_single_scale: case P::clusters_preview_scale:
      if (clNow) inv(ShatterStage::ClSTR);
      return Result(clNow && FG && CG);
    case P::clusters_single_remove: {
      const bool go = FG && CG &&
                      (pb->GetInt(P::clusters_single_layers_count, t) > 0 || pb->GetInt(P::clusters_single_amount, t) > 0 ||
                       mapClusters);
      if (go) {
        inv(ShatterStage::ClSTR);
        inv(ShatterStage::ClMaterial);
        ShatterInvalidate debris(pb->GetInt(P::clusters_single_remove, t) ? ShatterStage::ClRemoveDebris
                                                                          : ShatterStage::ClRestoreDebris);
        debris.time = t;
        EnumModContexts(&debris);
      }
      return Result(go);
    }
    case P::clusters_preview_color:
      inv(ShatterStage::ClColor);
      return Result(FG && CG);
    case P::mesh_glue:
      inv(ShatterStage::DamTotal);
      inv(ShatterStage::ClClustering);
      return Result(FG && (DG || CG));
    case P::mesh_optimize:
      if (!glue) return REF_DONTCARE;
      if (!pb->GetInt(P::mesh_optimize, t)) {
        inv(ShatterStage::DamTotal);
        inv(ShatterStage::ClClustering);
      } else {
        inv(ShatterStage::DamSTR);
        inv(ShatterStage::ClSTR);
      }
      return Result(FG && (DG || CG));
    case P::mesh_relax: case P::tesselate:
      inv(ShatterStage::DamSTR);
      inv(ShatterStage::ClSTR);
      return Result(glue && FG && (DG || CG));
    case P::mesh_material_id:
      for (ShatterStage s : {ShatterStage::DamSTR, ShatterStage::ClSTR, ShatterStage::DamMaterial,
                             ShatterStage::FrMaterial, ShatterStage::ClMaterial})
        inv(s);
      return Result(fragNow);
    case P::mesh_map_scale:
      inv(ShatterStage::Mapping);
      return Result(FG);
    case P::preserve_normals: {
      ShatterInvalidate normals(ShatterStage::EnableNormals);
      normals.flag = pb->GetInt(P::preserve_normals, t) != 0;
      EnumModContexts(&normals);
      return REF_SUCCEED;
    }
    case P::explode_go:
      return REF_DONTCARE;  // explode to objects comes with the explode operations
    case P::voronoi_uni_num: case P::voronoi_uni_noise: case P::voronoi_irr_num: case P::voronoi_irr_noise_type:
    case P::voronoi_irr_noise_frequence: case P::voronoi_irr_noise_low: case P::voronoi_irr_noise_high:
    case P::voronoi_irr_noise_roughness: case P::voronoi_rad_radius: case P::voronoi_rad_divergence:
    case P::voronoi_rad_restrict_to_plane: case P::voronoi_rad_rings_count: case P::voronoi_rad_rings_focus:
    case P::voronoi_rad_rings_streght: case P::voronoi_rad_rings_random: case P::voronoi_rad_rays_count:
    case P::voronoi_rad_rays_random: case P::voronoi_rad_rays_twist: case P::voronoi_custom_points:
    case P::voronoi_custom_selection: case P::voronoi_object_percentage: case P::voronoi_object_spline_step:
    case P::voronoi_object_spline_limit: case P::voronoi_object_divergence: case P::voronoi_irr_bias:
    case P::voronoi_custom_bias: case P::voronoi_object_obj_list:
      if (id == P::voronoi_irr_noise_low || id == P::voronoi_irr_noise_high)
        swapLowHigh(P::voronoi_irr_noise_low, P::voronoi_irr_noise_high);
      InvalidateVerts(this, !dragging);
      return REF_SUCCEED;
    default:
      return REF_SUCCEED;
  }
}
