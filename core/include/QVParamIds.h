#pragma once
// Engine parameter ids. The names are the MAXScript names under which the
// Shatter modifier exposes the same settings; the few ids it does not expose
// are named here after what reads them.
namespace Quarvex::IQVShatter::ParamId {

// General group.
inline constexpr int node_tm = 1;                   // Matrix3
inline constexpr int abs_err = 2;                   // float, written by the pre-shatter step
inline constexpr int relative_error = 3;            // float
inline constexpr int mapping_gizmo_tm = 4;          // Matrix3
inline constexpr int mesh_pre_shatter = 5;          // int
inline constexpr int mesh_pre_weld = 6;             // int
inline constexpr int mesh_pre_weld_threshold = 7;   // float
inline constexpr int mesh_pre_cap = 8;              // int
inline constexpr int mesh_glue = 9;                 // int
inline constexpr int mesh_relax = 10;               // float
inline constexpr int tesselate = 11;                // int
inline constexpr int mesh_map_scale = 12;           // float
inline constexpr int preserve_normals = 13;         // int
inline constexpr int mesh_delete_collinear = 14;    // int
inline constexpr int mesh_max_precision = 15;       // int
inline constexpr int mesh_material_id = 16;         // int
inline constexpr int glue_weld_threshold = 17;      // float
inline constexpr int unused_18 = 18;                // int, read by nothing
inline constexpr int unused_19 = 19;                // int, read by nothing
inline constexpr int explode_mesh_elements = 20;    // int: explode by mesh elements
inline constexpr int simple_slice_split_parts = 21; // int: split simple-slice pieces into parts

// Fragmenting and lattice group.
inline constexpr int fragment_go = 10001;                    // int
inline constexpr int fragment_type = 10002;                  // int
inline constexpr int lattice_gizmo_tm = 10003;               // Matrix3
inline constexpr int input_box_size = 10004;                 // Point3
inline constexpr int input_tm = 10005;                       // Matrix3
inline constexpr int fragment_seed = 10006;                  // int
inline constexpr int max_tet_amount = 10007;                 // int
inline constexpr int fragment_stretching = 10008;            // Point3
inline constexpr int tetra_type = 10009;                     // int
inline constexpr int num_cubes = 10010;                      // Point3
inline constexpr int fragment_density = 10011;               // Point3
inline constexpr int offset = 10012;                         // int
inline constexpr int noise_scale = 10013;                    // int
inline constexpr int voronoi_type = 10014;                   // int
inline constexpr int voronoi_uni_num = 10015;                // int
inline constexpr int voronoi_uni_noise = 10016;              // int, read by nothing
inline constexpr int voronoi_irr_num = 10017;                // int
inline constexpr int voronoi_irr_noise_type = 10018;         // int
inline constexpr int voronoi_irr_noise_frequence = 10019;    // float
inline constexpr int voronoi_irr_noise_low = 10020;          // float
inline constexpr int voronoi_irr_noise_high = 10021;         // float
inline constexpr int voronoi_irr_noise_roughness = 10022;    // float
inline constexpr int voronoi_rad_radius = 10023;             // float
inline constexpr int voronoi_rad_divergence = 10024;         // float
inline constexpr int voronoi_rad_restrict_to_plane = 10025;  // int
inline constexpr int voronoi_rad_rings_count = 10026;        // int
inline constexpr int voronoi_rad_rings_focus = 10027;        // float
inline constexpr int voronoi_rad_rings_streght = 10028;      // float
inline constexpr int voronoi_rad_rings_random = 10029;       // float
inline constexpr int voronoi_rad_rays_count = 10030;         // int
inline constexpr int voronoi_rad_rays_random = 10031;        // float
inline constexpr int voronoi_rad_rays_twist = 10032;         // float
inline constexpr int voronoi_custom_points = 10033;          // Point3 list
inline constexpr int voronoi_object_obj_list = 10034;        // INode* list
inline constexpr int voronoi_object_percentage = 10035;      // int
inline constexpr int voronoi_object_spline_step = 10036;     // float
inline constexpr int voronoi_object_spline_limit = 10037;    // int
inline constexpr int voronoi_object_divergence = 10038;      // float
inline constexpr int voronoi_irr_bias = 10039;               // float
inline constexpr int voronoi_custom_bias = 10040;            // float
inline constexpr int brick_centres = 10041;                  // Point3 list
inline constexpr int brick_sizes = 10042;                    // Point3 list

// Damage group.
inline constexpr int damage_go = 20001;                  // int
inline constexpr int damage_gizmo_tm = 20002;            // Matrix3
inline constexpr int damage_all_inner = 20003;           // int
inline constexpr int damage_random = 20004;              // float
inline constexpr int damage_by_size = 20005;             // float
inline constexpr int damage_scr_count = 20006;           // int, written back clamped
inline constexpr int damage_scr_length = 20007;          // float
inline constexpr int damage_scr_width = 20008;           // float
inline constexpr int damage_scr_bend = 20009;            // float
inline constexpr int damage_scr_var = 20010;             // float
inline constexpr int damage_scr_only_surf = 20011;       // int
inline constexpr int damage_chnk_count = 20012;          // int, written back clamped
inline constexpr int damage_chnk_size = 20013;           // float
inline constexpr int damage_chnk_var = 20014;            // float
inline constexpr int damage_chnk_only_surf = 20015;      // int
inline constexpr int damage_opt_inv = 20016;             // int
inline constexpr int damage_opt_seed = 20017;            // int
inline constexpr int damage_opt_min_tets = 20018;        // int
inline constexpr int damage_opt_invert_gizmo = 20019;    // int
inline constexpr int damage_noise_frequence = 20020;     // float
inline constexpr int damage_noise_low = 20021;           // float
inline constexpr int damage_noise_high = 20022;          // float
inline constexpr int damage_noise_gain = 20023;          // float
inline constexpr int damage_noise_type_ui = 20024;       // int
inline constexpr int damage_noise_only_surf = 20025;     // int
inline constexpr int damage_noise_octaves = 20026;       // int
inline constexpr int damage_noise_lacunarity = 20027;    // float
inline constexpr int damage_noise_fractal__type = 20028; // int
inline constexpr int damage_noise_interp_type = 20029;   // int
inline constexpr int damage_noise_distance_type = 20030; // int
inline constexpr int damage_noise_return_type = 20031;   // int

// Cluster group.
inline constexpr int clusters_go = 30001;                              // int
inline constexpr int clusters_gizmo_tm = 30002;                        // Matrix3
inline constexpr int center_gizmo_tm = 30003;                          // Matrix3
inline constexpr int map_gizmo_tm = 30004;                             // Matrix3
inline constexpr int clusters_by_texture_map_enable = 30005;           // int
inline constexpr int clusters_by_texture_map = 30006;                  // Texmap*
inline constexpr int clusters_by_texture_map_tile = 30007;             // int
inline constexpr int clusters_by_texture_map_threshold = 30008;        // float
inline constexpr int clusters_by_texture_map_black_as_debris = 30009;  // int
inline constexpr int clusters_by_radial_count = 30010;                 // int
inline constexpr int clusters_by_half_count = 30011;                   // int
inline constexpr int clusters_var_by_half = 30012;                     // int
inline constexpr int clusters_by_pcloud_count = 30013;                 // int
inline constexpr int clusters_chaos = 30014;                           // int
inline constexpr int clusters_noise_scale = 30015;                     // float
inline constexpr int clusters_noise_strength = 30016;                  // float
inline constexpr int clusters_bias = 30017;                            // float
inline constexpr int clusters_seed = 30018;                            // int
inline constexpr int clusters_use_damage = 30019;                      // int
inline constexpr int clusters_single_amount = 30020;                   // int
inline constexpr int clusters_single_layers_count = 30021;             // int
inline constexpr int clusters_single_tessellate = 30022;               // int
inline constexpr int clusters_single_scale = 30023;                    // float
inline constexpr int clusters_single_remove = 30024;                   // int
inline constexpr int clusters_crumb_min = 30025;                       // int
inline constexpr int clusters_crumb_max = 30026;                       // int
inline constexpr int clusters_preview_scale = 30027;                   // int
inline constexpr int clusters_preview_color = 30028;                   // int

}  // namespace Quarvex::IQVShatter::ParamId
