/*
 * Decides what a changed block parameter makes stale by looking its id up in one constant table. A
 * row ties a set of ids to a gate, the stages to invalidate, an effect and the bits that say when
 * the host is told; the lookup hands back the row and acts on nothing itself. Fields a row leaves
 * out take the defaults of the rule struct, so a row with only ids and stages has an open gate and
 * always matters. The first row holding an id wins, so an id belongs in one row.
 */
#include "shatter_change_rules.h"

namespace {

using P = QVShatterParamID;
using G = ShatterGate;
using S = ShatterStage;
using E = ShatterChangeEffect;

// Both bits must hold. With damage off and the gate open, a change of damage_random still
// invalidates its stage, but the host is not told.
constexpr unsigned kDamageResult = kIfInvalidated | kIfDamageOn;
// Clusters count only with fragments on, so both switches are asked for besides an open gate. The
// value is 1 | 2 | 8 = 11; the clusters_use_damage row adds kIfDamageOn and gets 15.
constexpr unsigned kClusterResult = kIfInvalidated | kIfFragmentOn | kIfClustersOn;
// "Damage or clusters" needs a bit of its own, since listing kIfDamageOn and kIfClustersOn
// together would ask for both. kIfInvalidated is left out because mesh_glue, mesh_relax and
// tesselate have no gate that could close; mesh_optimize, which has one, adds the bit itself.
constexpr unsigned kInnerFacesResult = kIfFragmentOn | kIfDamageOrClustersOn;

// Initialisers must follow the order of the struct's members. A row takes at most 27 ids and 5
// stages; mesh_material_id uses all 5, and a sixth would not compile, because the table is a
// constant expression. Stages and host notice are independent: preserve_normals has no stages yet
// always matters. clusters_single_remove shows the two stage lists: its last stage is
// ClRemoveDebris when on and ClRestoreDebris when off.
constexpr ShatterChangeRule kRules[] = {
    // Rollout behaviour and explode options: nothing to evaluate again.
    {.ids = {P::fragment_update, P::lock_spin, P::clusters_update, P::update_damage, P::explode_glue,
             P::explode_suffix, P::explode_delete, P::explode_assign_rnd_color, P::explode_by_elements},
     .matters = kNeverMatters},
    // The buttons act when pressed, not when undo or redo restores them.
    {.ids = {P::damage_opt_snapshot}, .gate = G::Holding, .effect = E::Snapshot, .matters = kNeverMatters},
    {.ids = {P::explode_go}, .gate = G::Holding, .effect = E::Explode, .matters = kNeverMatters},

    // Fragment.
    {.ids = {P::fragment_type, P::voronoi_type, P::tetra_type},
     .stages = {S::FrVertices},
     .effect = E::RefreshSubObjectLevel},
    {.ids = {P::button_reset}, .gate = G::Holding, .stages = {S::FrVertices}, .effect = E::ResetLattice},
    {.ids = {P::num_cubes_x, P::num_cubes_y, P::num_cubes_z, P::fragment_density_x, P::fragment_density_y,
             P::fragment_density_z},
     .gate = G::FragmentLive,
     .stages = {S::FrVertices},
     .effect = E::LockTriple,
     .matters = kIfInvalidated},
    {.ids = {P::offset, P::noise_scale, P::fragment_seed, P::abs_err, P::fragment_stretching_x,
             P::fragment_stretching_y, P::fragment_stretching_z},
     .gate = G::FragmentLive,
     .stages = {S::FrVertices},
     .matters = kIfInvalidated},
    {.ids = {P::max_tet_amount}, .gate = G::BelowFragmentCount, .stages = {S::FrSlice}, .matters = kIfInvalidated},
    {.ids = {P::mesh_delete_collinear, P::mesh_max_precision}, .stages = {S::FrSlice}},
    {.ids = {P::voronoi_irr_noise_low, P::voronoi_irr_noise_high},
     .stages = {S::FrVertices},
     .allVerts = ShatterAllVerts::UnlessDragging,
     .effect = E::VoronoiNoiseLowBelowHigh},
    {.ids = {P::voronoi_uni_num, P::voronoi_uni_noise, P::voronoi_irr_num, P::voronoi_irr_noise_type,
             P::voronoi_irr_noise_frequence, P::voronoi_irr_noise_roughness, P::voronoi_rad_radius,
             P::voronoi_rad_divergence, P::voronoi_rad_restrict_to_plane, P::voronoi_rad_rings_count,
             P::voronoi_rad_rings_focus, P::voronoi_rad_rings_streght, P::voronoi_rad_rings_random,
             P::voronoi_rad_rays_count, P::voronoi_rad_rays_random, P::voronoi_rad_rays_twist,
             P::voronoi_custom_points, P::voronoi_custom_selection, P::voronoi_object_percentage,
             P::voronoi_object_spline_step, P::voronoi_object_spline_limit, P::voronoi_object_divergence,
             P::voronoi_irr_bias, P::voronoi_custom_bias, P::voronoi_object_obj_list},
     .stages = {S::FrVertices},
     .allVerts = ShatterAllVerts::UnlessDragging},

    // Input preparation.
    {.ids = {P::mesh_pre_shatter}, .stages = {S::Input}},
    {.ids = {P::mesh_pre_weld, P::mesh_pre_cap},
     .gate = G::PreShatter,
     .stages = {S::Input},
     .matters = kIfInvalidated},
    {.ids = {P::mesh_pre_weld_threshold},
     .gate = G::PreShatterFragmentLive,
     .stages = {S::Input},
     .matters = kIfInvalidated},

    // Damage.
    {.ids = {P::damage_go}, .stages = {S::ClClustering}, .effect = E::ClustersUseDamageControls},
    {.ids = {P::damage_all_inner}, .stages = {S::DamInner}},
    {.ids = {P::damage_opt_invert_gizmo}, .stages = {S::DamTotal}},
    {.ids = {P::damage_random}, .gate = G::DamageLive, .stages = {S::DamRandom}, .matters = kDamageResult},
    {.ids = {P::damage_by_size}, .gate = G::DamageLive, .stages = {S::DamBySize}, .matters = kDamageResult},
    {.ids = {P::damage_chnk_count}, .gate = G::DamageLive, .stages = {S::DamChunks}, .matters = kDamageResult},
    {.ids = {P::damage_scr_count}, .gate = G::DamageLive, .stages = {S::DamScratches}, .matters = kDamageResult},
    {.ids = {P::damage_scr_length, P::damage_scr_width, P::damage_scr_bend, P::damage_scr_var,
             P::damage_scr_only_surf},
     .gate = G::ScratchesLive,
     .stages = {S::DamScratches},
     .matters = kDamageResult},
    {.ids = {P::damage_chnk_size, P::damage_chnk_var, P::damage_chnk_only_surf},
     .gate = G::ChunksLive,
     .stages = {S::DamChunks},
     .matters = kDamageResult},
    {.ids = {P::damage_noise_low, P::damage_noise_high},
     .gate = G::NoiseLive,
     .stages = {S::DamNoise},
     .effect = E::DamageNoiseLowBelowHigh,
     .matters = kDamageResult},
    {.ids = {P::damage_noise_frequence, P::damage_noise_gain, P::damage_noise_only_surf, P::damage_noise_octaves,
             P::damage_noise_lacunarity, P::damage_noise_fractal__type, P::damage_noise_interp_type,
             P::damage_noise_distance_type, P::damage_noise_return_type},
     .gate = G::NoiseLive,
     .stages = {S::DamNoise},
     .matters = kDamageResult},
    {.ids = {P::damage_noise_type_ui},
     .gate = G::DamageLive,
     .stages = {S::DamNoise},
     .effect = E::DamageNoiseControls,
     .matters = kDamageResult},
    {.ids = {P::damage_opt_seed},
     .gate = G::DamageSeedUsed,
     .stages = {S::DamChunks, S::DamNoise, S::DamRandom, S::DamScratches},
     .matters = kDamageResult},
    {.ids = {P::damage_opt_inv, P::damage_opt_min_tets}, .stages = {S::DamTotal}, .matters = kIfDamageOn},

    // Clusters.
    {.ids = {P::clusters_go}, .effect = E::ClustersPreview, .matters = kIfFragmentOn},
    {.ids = {P::clusters_crumb_min, P::clusters_crumb_max},
     .gate = G::ClustersLive,
     .stages = {S::ClClustering},
     .effect = E::CrumbsFollow,
     .matters = kClusterResult},
    {.ids = {P::clusters_by_radial_count, P::clusters_by_half_count, P::clusters_chaos, P::clusters_var_by_half,
             P::clusters_noise_strength, P::clusters_noise_scale, P::clusters_by_pcloud_count, P::clusters_bias,
             P::clusters_seed, P::clusters_single_layers_count, P::clusters_single_amount,
             P::clusters_by_texture_map_threshold},
     .gate = G::ClustersLive,
     .stages = {S::ClClustering},
     .matters = kClusterResult},
    {.ids = {P::clusters_by_texture_map_enable, P::clusters_by_texture_map_black_as_debris,
             P::clusters_by_texture_map_tile, P::clusters_by_texture_map},
     .stages = {S::ClClustering},
     .matters = kClusterResult},
    {.ids = {P::clusters_use_damage}, .stages = {S::ClClustering}, .matters = kClusterResult | kIfDamageOn},
    {.ids = {P::clusters_single_tessellate, P::clusters_single_scale, P::clusters_preview_scale},
     .gate = G::ClustersLive,
     .stages = {S::ClSTR},
     .matters = kClusterResult},
    {.ids = {P::clusters_single_remove},
     .gate = G::DebrisExists,
     .stages = {S::ClSTR, S::ClMaterial, S::ClRestoreDebris},
     .stagesWhenOn = {S::ClSTR, S::ClMaterial, S::ClRemoveDebris},
     .matters = kIfInvalidated},
    {.ids = {P::clusters_preview_color}, .stages = {S::ClColor}, .effect = E::PreviewColour,
     .matters = kClusterResult},

    // Mesh.
    {.ids = {P::mesh_glue}, .stages = {S::DamTotal, S::ClClustering}, .matters = kInnerFacesResult},
    // Switching the optimisation off rebuilds the glued result; on, it re-runs only the smoothing.
    {.ids = {P::mesh_optimize},
     .gate = G::GlueOn,
     .stages = {S::DamTotal, S::ClClustering},
     .stagesWhenOn = {S::DamSTR, S::ClSTR},
     .matters = kIfInvalidated | kInnerFacesResult},
    {.ids = {P::mesh_relax, P::tesselate}, .stages = {S::DamSTR, S::ClSTR}, .matters = kIfGlueOn | kInnerFacesResult},
    {.ids = {P::mesh_material_id},
     .stages = {S::DamSTR, S::ClSTR, S::DamMaterial, S::FrMaterial, S::ClMaterial},
     .matters = kIfFragmentLive},
    {.ids = {P::mesh_map_scale}, .stages = {S::Mapping}, .matters = kIfFragmentOn},
    {.ids = {P::preserve_normals}, .effect = E::RestoreNormals},
};

}  // namespace

// The result points into the constant table, so it stays valid while the module is loaded and must
// not be freed. The id is a plain int; a number that names no parameter is allowed and finds
// nothing.
const ShatterChangeRule* FindShatterChangeRule(int id) {
  // The row is taken by reference because its address is returned; the address of a copy would be
  // dead on return. The inner loop stops at the list's size, not its capacity: the row of
  // mesh_relax and tesselate compares 2 ids, and its 25 unused slots, filled with zero, cannot
  // match an id of 0.
  for (const ShatterChangeRule& rule : kRules)
    for (QVShatterParamID ruleId : rule.ids)
      if (ruleId == id) return &rule;
  // This is a normal answer, not an error: fragment_go, for one, has no row. Callers must test for
  // null before they read the rule.
  return nullptr;
}
