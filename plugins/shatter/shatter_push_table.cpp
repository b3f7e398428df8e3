/*
 * Static lookup between the parameter block's ids, the engine's ids and the gizmo selectors, in
 * both directions. Going out, a block id is searched in one constant row table that gives the
 * engine id and the conversion; three rows sharing an engine id form a triple, which
 * ShatterTripleOf collects in x, y, z order. Coming back, an engine id is matched against the
 * gizmo array first and then against the same rows. Nothing here changes at run time, so there is
 * no state to set up and the functions can be called in any order.
 */
#include "shatter_push_table.h"

#include <stdexcept>

#include "QVParamIds.h"

namespace {

using B = QVShatterParamID;
namespace E = Quarvex::IQVShatter::ParamId;

// One row per pushed block parameter. FindShatterPush stops at the first match, so a block id
// listed twice would use just its first row. Row order matters where rows share an engine id: the
// x row has to stand before y and z, because ShatterTripleOf copies the rows in this order and
// ShatterSourceOfEngineId answers with the first one. The kind has to fit the block parameter's
// type, since it selects how the value is converted.
constexpr ShatterPushRow kRows[] = {
    {.blockId = B::abs_err, .engineId = E::abs_err, .kind = ShatterPush::Float},
    {.blockId = B::relative_error, .engineId = E::relative_error, .kind = ShatterPush::Float},
    {.blockId = B::mesh_pre_shatter, .engineId = E::mesh_pre_shatter, .kind = ShatterPush::Bool},
    {.blockId = B::mesh_pre_weld, .engineId = E::mesh_pre_weld, .kind = ShatterPush::Bool},
    {.blockId = B::mesh_pre_weld_threshold, .engineId = E::mesh_pre_weld_threshold, .kind = ShatterPush::Float},
    {.blockId = B::mesh_pre_cap, .engineId = E::mesh_pre_cap, .kind = ShatterPush::Bool},
    {.blockId = B::mesh_glue, .engineId = E::mesh_glue, .kind = ShatterPush::Bool},
    {.blockId = B::mesh_relax, .engineId = E::mesh_relax, .kind = ShatterPush::Float},
    {.blockId = B::tesselate, .engineId = E::tesselate, .kind = ShatterPush::Bool},
    {.blockId = B::mesh_map_scale, .engineId = E::mesh_map_scale, .kind = ShatterPush::Float},
    {.blockId = B::preserve_normals, .engineId = E::preserve_normals, .kind = ShatterPush::Bool},
    {.blockId = B::mesh_delete_collinear, .engineId = E::mesh_delete_collinear, .kind = ShatterPush::Bool},
    {.blockId = B::mesh_max_precision, .engineId = E::mesh_max_precision, .kind = ShatterPush::Bool},
    {.blockId = B::mesh_material_id, .engineId = E::mesh_material_id, .kind = ShatterPush::Int},
    {.blockId = B::glue_weld_threshold, .engineId = E::glue_weld_threshold, .kind = ShatterPush::Float},
    {.blockId = B::fragment_go, .engineId = E::fragment_go, .kind = ShatterPush::Bool},
    {.blockId = B::fragment_type, .engineId = E::fragment_type, .kind = ShatterPush::Int},
    {.blockId = B::fragment_seed, .engineId = E::fragment_seed, .kind = ShatterPush::Int},
    {.blockId = B::max_tet_amount, .engineId = E::max_tet_amount, .kind = ShatterPush::Int},
    {.blockId = B::fragment_stretching_x, .engineId = E::fragment_stretching, .kind = ShatterPush::IntTriple},
    {.blockId = B::fragment_stretching_y, .engineId = E::fragment_stretching, .kind = ShatterPush::IntTriple},
    {.blockId = B::fragment_stretching_z, .engineId = E::fragment_stretching, .kind = ShatterPush::IntTriple},
    {.blockId = B::tetra_type, .engineId = E::tetra_type, .kind = ShatterPush::Int},
    {.blockId = B::num_cubes_x, .engineId = E::num_cubes, .kind = ShatterPush::IntTriple},
    {.blockId = B::num_cubes_y, .engineId = E::num_cubes, .kind = ShatterPush::IntTriple},
    {.blockId = B::num_cubes_z, .engineId = E::num_cubes, .kind = ShatterPush::IntTriple},
    {.blockId = B::fragment_density_x, .engineId = E::fragment_density, .kind = ShatterPush::IntTriple},
    {.blockId = B::fragment_density_y, .engineId = E::fragment_density, .kind = ShatterPush::IntTriple},
    {.blockId = B::fragment_density_z, .engineId = E::fragment_density, .kind = ShatterPush::IntTriple},
    {.blockId = B::offset, .engineId = E::offset, .kind = ShatterPush::Int},
    {.blockId = B::noise_scale, .engineId = E::noise_scale, .kind = ShatterPush::Int},
    {.blockId = B::voronoi_type, .engineId = E::voronoi_type, .kind = ShatterPush::Int},
    {.blockId = B::voronoi_uni_num, .engineId = E::voronoi_uni_num, .kind = ShatterPush::Int},
    {.blockId = B::voronoi_uni_noise, .engineId = E::voronoi_uni_noise, .kind = ShatterPush::Int},
    {.blockId = B::voronoi_irr_num, .engineId = E::voronoi_irr_num, .kind = ShatterPush::Int},
    {.blockId = B::voronoi_irr_noise_type, .engineId = E::voronoi_irr_noise_type, .kind = ShatterPush::Int},
    {.blockId = B::voronoi_irr_noise_frequence, .engineId = E::voronoi_irr_noise_frequence, .kind = ShatterPush::Float},
    {.blockId = B::voronoi_irr_noise_low, .engineId = E::voronoi_irr_noise_low, .kind = ShatterPush::Float},
    {.blockId = B::voronoi_irr_noise_high, .engineId = E::voronoi_irr_noise_high, .kind = ShatterPush::Float},
    {.blockId = B::voronoi_irr_noise_roughness, .engineId = E::voronoi_irr_noise_roughness, .kind = ShatterPush::Float},
    {.blockId = B::voronoi_rad_radius, .engineId = E::voronoi_rad_radius, .kind = ShatterPush::Float},
    {.blockId = B::voronoi_rad_divergence, .engineId = E::voronoi_rad_divergence, .kind = ShatterPush::Float},
    {.blockId = B::voronoi_rad_restrict_to_plane, .engineId = E::voronoi_rad_restrict_to_plane,
     .kind = ShatterPush::Bool},
    {.blockId = B::voronoi_rad_rings_count, .engineId = E::voronoi_rad_rings_count, .kind = ShatterPush::Int},
    {.blockId = B::voronoi_rad_rings_focus, .engineId = E::voronoi_rad_rings_focus, .kind = ShatterPush::Float},
    {.blockId = B::voronoi_rad_rings_streght, .engineId = E::voronoi_rad_rings_streght, .kind = ShatterPush::Float},
    {.blockId = B::voronoi_rad_rings_random, .engineId = E::voronoi_rad_rings_random, .kind = ShatterPush::Float},
    {.blockId = B::voronoi_rad_rays_count, .engineId = E::voronoi_rad_rays_count, .kind = ShatterPush::Int},
    {.blockId = B::voronoi_rad_rays_random, .engineId = E::voronoi_rad_rays_random, .kind = ShatterPush::Float},
    {.blockId = B::voronoi_rad_rays_twist, .engineId = E::voronoi_rad_rays_twist, .kind = ShatterPush::Float},
    {.blockId = B::voronoi_custom_points, .engineId = E::voronoi_custom_points, .kind = ShatterPush::Point3List},
    {.blockId = B::voronoi_object_obj_list, .engineId = E::voronoi_object_obj_list, .kind = ShatterPush::NodeList},
    {.blockId = B::voronoi_object_percentage, .engineId = E::voronoi_object_percentage, .kind = ShatterPush::Int},
    {.blockId = B::voronoi_object_spline_step, .engineId = E::voronoi_object_spline_step, .kind = ShatterPush::Float},
    {.blockId = B::voronoi_object_spline_limit, .engineId = E::voronoi_object_spline_limit, .kind = ShatterPush::Int},
    {.blockId = B::voronoi_object_divergence, .engineId = E::voronoi_object_divergence, .kind = ShatterPush::Float},
    {.blockId = B::voronoi_irr_bias, .engineId = E::voronoi_irr_bias, .kind = ShatterPush::Float},
    {.blockId = B::voronoi_custom_bias, .engineId = E::voronoi_custom_bias, .kind = ShatterPush::Float},
    {.blockId = B::damage_go, .engineId = E::damage_go, .kind = ShatterPush::Bool},
    {.blockId = B::damage_all_inner, .engineId = E::damage_all_inner, .kind = ShatterPush::Bool},
    {.blockId = B::damage_random, .engineId = E::damage_random, .kind = ShatterPush::Float},
    {.blockId = B::damage_by_size, .engineId = E::damage_by_size, .kind = ShatterPush::Float},
    {.blockId = B::damage_scr_count, .engineId = E::damage_scr_count, .kind = ShatterPush::Int},
    {.blockId = B::damage_scr_length, .engineId = E::damage_scr_length, .kind = ShatterPush::Float},
    {.blockId = B::damage_scr_width, .engineId = E::damage_scr_width, .kind = ShatterPush::Float},
    {.blockId = B::damage_scr_bend, .engineId = E::damage_scr_bend, .kind = ShatterPush::Float},
    {.blockId = B::damage_scr_var, .engineId = E::damage_scr_var, .kind = ShatterPush::Float},
    {.blockId = B::damage_scr_only_surf, .engineId = E::damage_scr_only_surf, .kind = ShatterPush::Bool},
    {.blockId = B::damage_chnk_count, .engineId = E::damage_chnk_count, .kind = ShatterPush::Int},
    {.blockId = B::damage_chnk_size, .engineId = E::damage_chnk_size, .kind = ShatterPush::Float},
    {.blockId = B::damage_chnk_var, .engineId = E::damage_chnk_var, .kind = ShatterPush::Float},
    {.blockId = B::damage_chnk_only_surf, .engineId = E::damage_chnk_only_surf, .kind = ShatterPush::Bool},
    {.blockId = B::damage_opt_inv, .engineId = E::damage_opt_inv, .kind = ShatterPush::Bool},
    {.blockId = B::damage_opt_seed, .engineId = E::damage_opt_seed, .kind = ShatterPush::Int},
    {.blockId = B::damage_opt_min_tets, .engineId = E::damage_opt_min_tets, .kind = ShatterPush::Int},
    {.blockId = B::damage_opt_invert_gizmo, .engineId = E::damage_opt_invert_gizmo, .kind = ShatterPush::Bool},
    {.blockId = B::damage_noise_frequence, .engineId = E::damage_noise_frequence, .kind = ShatterPush::Float},
    {.blockId = B::damage_noise_low, .engineId = E::damage_noise_low, .kind = ShatterPush::Float},
    {.blockId = B::damage_noise_high, .engineId = E::damage_noise_high, .kind = ShatterPush::Float},
    {.blockId = B::damage_noise_gain, .engineId = E::damage_noise_gain, .kind = ShatterPush::Float},
    {.blockId = B::damage_noise_type_ui, .engineId = E::damage_noise_type_ui, .kind = ShatterPush::Int},
    {.blockId = B::damage_noise_only_surf, .engineId = E::damage_noise_only_surf, .kind = ShatterPush::Bool},
    {.blockId = B::damage_noise_octaves, .engineId = E::damage_noise_octaves, .kind = ShatterPush::Int},
    {.blockId = B::damage_noise_lacunarity, .engineId = E::damage_noise_lacunarity, .kind = ShatterPush::Float},
    {.blockId = B::damage_noise_fractal__type, .engineId = E::damage_noise_fractal__type, .kind = ShatterPush::Int},
    {.blockId = B::damage_noise_interp_type, .engineId = E::damage_noise_interp_type, .kind = ShatterPush::Int},
    {.blockId = B::damage_noise_distance_type, .engineId = E::damage_noise_distance_type, .kind = ShatterPush::Int},
    {.blockId = B::damage_noise_return_type, .engineId = E::damage_noise_return_type, .kind = ShatterPush::Int},
    {.blockId = B::clusters_go, .engineId = E::clusters_go, .kind = ShatterPush::Bool},
    {.blockId = B::clusters_by_texture_map_enable, .engineId = E::clusters_by_texture_map_enable,
     .kind = ShatterPush::Bool},
    {.blockId = B::clusters_by_texture_map, .engineId = E::clusters_by_texture_map, .kind = ShatterPush::Texmap},
    {.blockId = B::clusters_by_texture_map_tile, .engineId = E::clusters_by_texture_map_tile,
     .kind = ShatterPush::Bool},
    {.blockId = B::clusters_by_texture_map_threshold, .engineId = E::clusters_by_texture_map_threshold,
     .kind = ShatterPush::Float},
    {.blockId = B::clusters_by_texture_map_black_as_debris, .engineId = E::clusters_by_texture_map_black_as_debris,
     .kind = ShatterPush::Bool},
    {.blockId = B::clusters_by_radial_count, .engineId = E::clusters_by_radial_count, .kind = ShatterPush::Int},
    {.blockId = B::clusters_by_half_count, .engineId = E::clusters_by_half_count, .kind = ShatterPush::Int},
    {.blockId = B::clusters_var_by_half, .engineId = E::clusters_var_by_half, .kind = ShatterPush::Int},
    {.blockId = B::clusters_by_pcloud_count, .engineId = E::clusters_by_pcloud_count, .kind = ShatterPush::Int},
    {.blockId = B::clusters_chaos, .engineId = E::clusters_chaos, .kind = ShatterPush::Int},
    {.blockId = B::clusters_noise_scale, .engineId = E::clusters_noise_scale, .kind = ShatterPush::Float},
    {.blockId = B::clusters_noise_strength, .engineId = E::clusters_noise_strength, .kind = ShatterPush::Float},
    {.blockId = B::clusters_bias, .engineId = E::clusters_bias, .kind = ShatterPush::Float},
    {.blockId = B::clusters_seed, .engineId = E::clusters_seed, .kind = ShatterPush::Int},
    {.blockId = B::clusters_use_damage, .engineId = E::clusters_use_damage, .kind = ShatterPush::Bool},
    {.blockId = B::clusters_single_amount, .engineId = E::clusters_single_amount, .kind = ShatterPush::Int},
    {.blockId = B::clusters_single_layers_count, .engineId = E::clusters_single_layers_count, .kind = ShatterPush::Int},
    {.blockId = B::clusters_single_tessellate, .engineId = E::clusters_single_tessellate, .kind = ShatterPush::Bool},
    {.blockId = B::clusters_single_scale, .engineId = E::clusters_single_scale, .kind = ShatterPush::Float},
    {.blockId = B::clusters_single_remove, .engineId = E::clusters_single_remove, .kind = ShatterPush::Bool},
    {.blockId = B::clusters_crumb_min, .engineId = E::clusters_crumb_min, .kind = ShatterPush::Int},
    {.blockId = B::clusters_crumb_max, .engineId = E::clusters_crumb_max, .kind = ShatterPush::Int},
    {.blockId = B::clusters_preview_scale, .engineId = E::clusters_preview_scale, .kind = ShatterPush::Int},
    {.blockId = B::clusters_preview_color, .engineId = E::clusters_preview_color, .kind = ShatterPush::Bool},
};

// Indexed directly by selector, so the order of the entries is part of the contract: 1 to 6 are
// the gizmos and 7 is the node transform. Slot 0 holds -1 because selector 0 means no gizmo; it
// keeps the index equal to the selector. The array size follows kSelectorAllControls, and an
// initializer list that is too short would leave zeros at the end without an error.
constexpr int kGizmoEngineIds[kSelectorAllControls + 1] = {
    -1, E::lattice_gizmo_tm, E::mapping_gizmo_tm, E::damage_gizmo_tm,
    E::clusters_gizmo_tm, E::center_gizmo_tm, E::map_gizmo_tm, E::node_tm};

}  // namespace

// The span views the constant array itself, so it stays valid for the whole run and the rows
// cannot be changed through it.
std::span<const ShatterPushRow> ShatterPushRows() { return kRows; }

// A linear scan that accepts any int, including ids that are no parameter at all; these simply
// match no row. The returned pointer leads into the static table, so callers may keep it and must
// not free it. For num_cubes_y it yields the row with engine id num_cubes and kind IntTriple.
const ShatterPushRow* FindShatterPush(int blockId) {
  for (const ShatterPushRow& r : kRows)
    if (r.blockId == blockId) return &r;
  // Null is an ordinary answer here, not an error, so a caller has to test the result before it
  // reads engineId or kind.
  return nullptr;
}

// Any member of the triple may be passed in. For num_cubes_y the row found names engine id
// num_cubes, and the second pass over the table collects num_cubes_x, num_cubes_y and num_cubes_z,
// so the caller gets the same three ids in the same order whichever spinner changed.
void ShatterTripleOf(int blockId, short (&ids)[3]) {
  const ShatterPushRow* row = FindShatterPush(blockId);
  // Asking for a parameter of another kind is a programming error and throws before ids is
  // touched. The null test has to come first, as the kind is read through the pointer. Past this
  // line at least one row is known to match the search below.
  if (!row || row->kind != ShatterPush::IntTriple) throw std::logic_error("not a triple parameter");
  // n is both the number of ids found and the next free slot. The n < 3 test in the loop keeps a
  // fourth row with the same engine id from writing past the array; with fewer than three such
  // rows the remaining slots would keep the caller's values.
  int n = 0;
  for (const ShatterPushRow& r : kRows)
    if (r.engineId == row->engineId && n < 3) ids[n++] = r.blockId;
}

// The forward direction for gizmos: selector 3 gives damage_gizmo_tm and selector 7 gives node_tm.
int ShatterGizmoEngineId(int selector) {
  // The range test guards the array index, so 0, negative selectors and anything above 7 give -1
  // instead of reading outside the array.
  return selector >= 1 && selector <= kSelectorAllControls ? kGizmoEngineIds[selector] : -1;
}

// The reverse of the two tables. At most one field of the result is set: a gizmo match fills
// selector and leaves blockId at -1, a row match fills blockId and leaves selector at 0. An engine
// id known to neither table returns the defaults untouched, which is how a caller recognises that
// there is nothing to push.
ShatterPushSource ShatterSourceOfEngineId(int engineId) {
  ShatterPushSource s;
  // Starts at 1 to pass over the -1 in slot 0; otherwise a request for engine id -1 would match
  // there and end the search with selector 0. The gizmos are searched before the rows, so an id
  // present in both tables would be answered as a gizmo.
  for (int sel = 1; sel <= kSelectorAllControls; ++sel)
    if (kGizmoEngineIds[sel] == engineId) {
      // The selector is the array index itself, so the result can be handed back to
      // ShatterGizmoEngineId and gives the same engine id.
      s.selector = sel;
      return s;
    }
  // The first row of an engine id is the x parameter of a triple; engine id 11
  // has only the switch 1191 among its rows.
  for (const ShatterPushRow& r : kRows)
    if (r.engineId == engineId) {
      // For the engine id num_cubes this is num_cubes_x. One id is enough for the whole triple,
      // because ShatterTripleOf finds the other two from it.
      s.blockId = r.blockId;
      return s;
    }
  // Reached with both fields at their defaults, blockId -1 and selector 0.
  return s;
}
