#include "shatter_push_table.h"

#include <stdexcept>

#include "QVParamIds.h"

namespace {

constexpr ShatterPushRow kRows[] = {
    {1161, 2, ShatterPush::Float},  // abs_err
    {1190, 3, ShatterPush::Float},  // relative_error
    {1155, 5, ShatterPush::Bool},  // mesh_pre_shatter
    {1070, 6, ShatterPush::Bool},  // mesh_pre_weld
    {1072, 7, ShatterPush::Float},  // mesh_pre_weld_threshold
    {1073, 8, ShatterPush::Bool},  // mesh_pre_cap
    {1059, 9, ShatterPush::Bool},  // mesh_glue
    {1062, 10, ShatterPush::Float},  // mesh_relax
    {1191, 11, ShatterPush::Bool},  // tesselate
    {1069, 12, ShatterPush::Float},  // mesh_map_scale
    {1074, 13, ShatterPush::Bool},  // preserve_normals
    {1198, 14, ShatterPush::Bool},  // mesh_delete_collinear
    {1199, 15, ShatterPush::Bool},  // mesh_max_precision
    {1067, 16, ShatterPush::Int},  // mesh_material_id
    {1189, 17, ShatterPush::Float},  // glue_weld_threshold
    {1001, 10001, ShatterPush::Bool},  // fragment_go
    {1188, 10002, ShatterPush::Int},  // fragment_type
    {1018, 10006, ShatterPush::Int},  // fragment_seed
    {1020, 10007, ShatterPush::Int},  // max_tet_amount
    {1183, 10008, ShatterPush::IntTriple},  // fragment_stretching
    {1185, 10008, ShatterPush::IntTriple},  // fragment_stretching
    {1187, 10008, ShatterPush::IntTriple},  // fragment_stretching
    {1244, 10009, ShatterPush::Int},  // tetra_type
    {1009, 10010, ShatterPush::IntTriple},  // num_cubes
    {1010, 10010, ShatterPush::IntTriple},  // num_cubes
    {1011, 10010, ShatterPush::IntTriple},  // num_cubes
    {1171, 10011, ShatterPush::IntTriple},  // fragment_density
    {1172, 10011, ShatterPush::IntTriple},  // fragment_density
    {1173, 10011, ShatterPush::IntTriple},  // fragment_density
    {1014, 10012, ShatterPush::Int},  // offset
    {1016, 10013, ShatterPush::Int},  // noise_scale
    {1207, 10014, ShatterPush::Int},  // voronoi_type
    {1210, 10015, ShatterPush::Int},  // voronoi_uni_num
    {1213, 10016, ShatterPush::Int},  // voronoi_uni_noise
    {1216, 10017, ShatterPush::Int},  // voronoi_irr_num
    {1218, 10018, ShatterPush::Int},  // voronoi_irr_noise_type
    {1221, 10019, ShatterPush::Float},  // voronoi_irr_noise_frequence
    {1224, 10020, ShatterPush::Float},  // voronoi_irr_noise_low
    {1226, 10021, ShatterPush::Float},  // voronoi_irr_noise_high
    {1230, 10022, ShatterPush::Float},  // voronoi_irr_noise_roughness
    {1249, 10023, ShatterPush::Float},  // voronoi_rad_radius
    {1252, 10024, ShatterPush::Float},  // voronoi_rad_divergence
    {1254, 10025, ShatterPush::Bool},  // voronoi_rad_restrict_to_plane
    {1258, 10026, ShatterPush::Int},  // voronoi_rad_rings_count
    {1261, 10027, ShatterPush::Float},  // voronoi_rad_rings_focus
    {1264, 10028, ShatterPush::Float},  // voronoi_rad_rings_streght
    {1267, 10029, ShatterPush::Float},  // voronoi_rad_rings_random
    {1271, 10030, ShatterPush::Int},  // voronoi_rad_rays_count
    {1274, 10031, ShatterPush::Float},  // voronoi_rad_rays_random
    {1277, 10032, ShatterPush::Float},  // voronoi_rad_rays_twist
    {1279, 10033, ShatterPush::Point3List},  // voronoi_custom_points
    {1982, 10034, ShatterPush::NodeList},  // voronoi_object_obj_list
    {1288, 10035, ShatterPush::Int},  // voronoi_object_percentage
    {1292, 10036, ShatterPush::Float},  // voronoi_object_spline_step
    {1295, 10037, ShatterPush::Int},  // voronoi_object_spline_limit
    {1298, 10038, ShatterPush::Float},  // voronoi_object_divergence
    {1300, 10039, ShatterPush::Float},  // voronoi_irr_bias
    {1301, 10040, ShatterPush::Float},  // voronoi_custom_bias
    {1076, 20001, ShatterPush::Bool},  // damage_go
    {1078, 20003, ShatterPush::Bool},  // damage_all_inner
    {1080, 20004, ShatterPush::Float},  // damage_random
    {1082, 20005, ShatterPush::Float},  // damage_by_size
    {1091, 20006, ShatterPush::Int},  // damage_scr_count
    {1093, 20007, ShatterPush::Float},  // damage_scr_length
    {1095, 20008, ShatterPush::Float},  // damage_scr_width
    {1097, 20009, ShatterPush::Float},  // damage_scr_bend
    {1099, 20010, ShatterPush::Float},  // damage_scr_var
    {1100, 20011, ShatterPush::Bool},  // damage_scr_only_surf
    {1084, 20012, ShatterPush::Int},  // damage_chnk_count
    {1086, 20013, ShatterPush::Float},  // damage_chnk_size
    {1088, 20014, ShatterPush::Float},  // damage_chnk_var
    {1089, 20015, ShatterPush::Bool},  // damage_chnk_only_surf
    {1116, 20016, ShatterPush::Bool},  // damage_opt_inv
    {1120, 20017, ShatterPush::Int},  // damage_opt_seed
    {1117, 20018, ShatterPush::Int},  // damage_opt_min_tets
    {1115, 20019, ShatterPush::Bool},  // damage_opt_invert_gizmo
    {1104, 20020, ShatterPush::Float},  // damage_noise_frequence
    {1107, 20021, ShatterPush::Float},  // damage_noise_low
    {1109, 20022, ShatterPush::Float},  // damage_noise_high
    {1113, 20023, ShatterPush::Float},  // damage_noise_gain
    {1101, 20024, ShatterPush::Int},  // damage_noise_type_ui
    {1114, 20025, ShatterPush::Bool},  // damage_noise_only_surf
    {1162, 20026, ShatterPush::Int},  // damage_noise_octaves
    {1163, 20027, ShatterPush::Float},  // damage_noise_lacunarity
    {1164, 20028, ShatterPush::Int},  // damage_noise_fractal__type
    {1165, 20029, ShatterPush::Int},  // damage_noise_interp_type
    {1166, 20030, ShatterPush::Int},  // damage_noise_distance_type
    {1167, 20031, ShatterPush::Int},  // damage_noise_return_type
    {1022, 30001, ShatterPush::Bool},  // clusters_go
    {1176, 30005, ShatterPush::Bool},  // clusters_by_texture_map_enable
    {1181, 30006, ShatterPush::Texmap},  // clusters_by_texture_map
    {1178, 30007, ShatterPush::Bool},  // clusters_by_texture_map_tile
    {1180, 30008, ShatterPush::Float},  // clusters_by_texture_map_threshold
    {1177, 30009, ShatterPush::Bool},  // clusters_by_texture_map_black_as_debris
    {1025, 30010, ShatterPush::Int},  // clusters_by_radial_count
    {1027, 30011, ShatterPush::Int},  // clusters_by_half_count
    {1031, 30012, ShatterPush::Int},  // clusters_var_by_half
    {1037, 30013, ShatterPush::Int},  // clusters_by_pcloud_count
    {1029, 30014, ShatterPush::Int},  // clusters_chaos
    {1035, 30015, ShatterPush::Float},  // clusters_noise_scale
    {1032, 30016, ShatterPush::Float},  // clusters_noise_strength
    {1040, 30017, ShatterPush::Float},  // clusters_bias
    {1042, 30018, ShatterPush::Int},  // clusters_seed
    {1044, 30019, ShatterPush::Bool},  // clusters_use_damage
    {1048, 30020, ShatterPush::Int},  // clusters_single_amount
    {1046, 30021, ShatterPush::Int},  // clusters_single_layers_count
    {1051, 30022, ShatterPush::Bool},  // clusters_single_tessellate
    {1054, 30023, ShatterPush::Float},  // clusters_single_scale
    {1055, 30024, ShatterPush::Bool},  // clusters_single_remove
    {1157, 30025, ShatterPush::Int},  // clusters_crumb_min
    {1159, 30026, ShatterPush::Int},  // clusters_crumb_max
    {1057, 30027, ShatterPush::Int},  // clusters_preview_scale
    {1058, 30028, ShatterPush::Bool},  // clusters_preview_color
};

namespace P = Quarvex::IQVShatter::ParamId;

constexpr int kGizmoEngineIds[kSelectorAllControls + 1] = {
    -1, P::lattice_gizmo_tm, P::mapping_gizmo_tm, P::damage_gizmo_tm,
    P::clusters_gizmo_tm, P::center_gizmo_tm, P::map_gizmo_tm, P::node_tm};

}  // namespace

std::span<const ShatterPushRow> ShatterPushRows() { return kRows; }

const ShatterPushRow* FindShatterPush(int blockId) {
  for (const ShatterPushRow& r : kRows)
    if (r.blockId == blockId) return &r;
  return nullptr;
}

void ShatterTripleOf(int blockId, short (&ids)[3]) {
  const ShatterPushRow* row = FindShatterPush(blockId);
  if (!row || row->kind != ShatterPush::IntTriple) throw std::logic_error("not a triple parameter");
  int n = 0;
  for (const ShatterPushRow& r : kRows)
    if (r.engineId == row->engineId && n < 3) ids[n++] = r.blockId;
}

int ShatterGizmoEngineId(int selector) {
  return selector >= 1 && selector <= kSelectorAllControls ? kGizmoEngineIds[selector] : -1;
}

ShatterPushSource ShatterSourceOfEngineId(int engineId) {
  ShatterPushSource s;
  for (int sel = 1; sel <= kSelectorAllControls; ++sel)
    if (kGizmoEngineIds[sel] == engineId) {
      s.selector = sel;
      return s;
    }
  // The first row of an engine id is the x parameter of a triple; engine id 11
  // has only the switch 1191 among its rows.
  for (const ShatterPushRow& r : kRows)
    if (r.engineId == engineId) {
      s.blockId = r.blockId;
      return s;
    }
  return s;
}
