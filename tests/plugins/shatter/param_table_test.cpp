// The Shatter block's parameters against the published table: ids, script
// names, types, flags, defaults, ranges and accessor limits, in block order.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cwchar>
#include <set>
#include <string>

#include "shatter_param_ids.h"
#include "shatter_param_table.h"
#include "shatter_push_table.h"
#include "shatter_strings.h"

namespace {

// One parameter as the published table lists it. Types, flags and accessor kinds are kept as text
// so the rows can be read against that table, and the test turns them into the code's own values.
struct Expected {
  // Position in the block, used directly as an index into the rows under test. Moving a parameter
  // therefore fails even if its own data is unchanged.
  int index;
  int id;
  const char* name;
  const char* type;
  const char* flags;  // "A" animatable, "V" variable size, "N" no reference
  // Numeric defaults only. The string, map and tab parameters carry 0 here, and the text default
  // of explode_suffix is checked in a separate test.
  double def;
  // When this is false, lo and hi are still compared and must both be 0.
  bool hasRange;
  double lo, hi;
  // Only the first three texts are matched by name. Anything else is taken as attached without
  // limits, so a misspelled word here would silently expect ShatterClamp::Attached.
  const char* accessor;  // "", "limits", "refuse" (a validator) or "attached, no limits"
  // Kept apart from lo and hi because the accessor may allow more than the control's range. For
  // clusters_bias the range ends at 0.99 and the accessor at 1; for abs_err the range starts at
  // FLT_EPSILON and the accessor at FLT_MIN.
  double alo, ahi;
};

// The index column runs from 0 without gaps and has to stay that way when a row is inserted, since
// it addresses the tested rows. A BOOL has no range but may still have accessor limits of 0 and 1,
// as damage_all_inner does. The name tesselate appears twice, with ids 1065 and 1191, so names
// cannot serve as keys.
const Expected kExpected[] = {
    {0, 1001, "fragment_go", "BOOL", "", 0, false, 0, 0, "", 0, 0},
    {1, 1002, "fragment_update", "BOOL", "", 0, false, 0, 0, "", 0, 0},
    // The lattice type and its sub-types refuse values outside their choices.
    {2, 1188, "fragment_type", "int", "", 0, true, 0, 2, "refuse", 0, 0},
    {3, 1244, "tetra_type", "int", "", 0, true, 0, 1, "refuse", 0, 0},
    {4, 1009, "num_cubes_x", "int", "", 3, true, 1, INT_MAX, "limits", 1, INT_MAX},
    {5, 1010, "num_cubes_y", "int", "", 3, true, 1, INT_MAX, "limits", 1, INT_MAX},
    {6, 1011, "num_cubes_z", "int", "", 3, true, 1, INT_MAX, "limits", 1, INT_MAX},
    {7, 1016, "noise_scale", "int", "", 100, true, 0, 100, "limits", 0, 100},
    {8, 1171, "fragment_density_x", "int", "", 3, true, 1, INT_MAX, "limits", 1, INT_MAX},
    {9, 1172, "fragment_density_y", "int", "", 3, true, 1, INT_MAX, "limits", 1, INT_MAX},
    {10, 1173, "fragment_density_z", "int", "", 3, true, 1, INT_MAX, "limits", 1, INT_MAX},
    {11, 1207, "voronoi_type", "int", "", 0, true, 0, 4, "refuse", 0, 0},
    {12, 1192, "voronoi_num_x", "int", "", 3, true, 1, INT_MAX, "limits", 1, INT_MAX},
    {13, 1193, "voronoi_num_y", "int", "", 3, true, 1, INT_MAX, "limits", 1, INT_MAX},
    {14, 1194, "voronoi_num_z", "int", "", 3, true, 1, INT_MAX, "limits", 1, INT_MAX},
    {15, 1210, "voronoi_uni_num", "int", "", 200, true, 1, INT_MAX, "limits", 1, INT_MAX},
    {16, 1213, "voronoi_uni_noise", "int", "", 50, true, 0, 100, "limits", 0, 100},
    {17, 1216, "voronoi_irr_num", "int", "", 200, true, 1, INT_MAX, "limits", 1, INT_MAX},
    {18, 1300, "voronoi_irr_bias", "float", "", 0, true, 0, 1, "limits", 0, 1},
    {19, 1218, "voronoi_irr_noise_type", "int", "A", 0, true, 0, 4, "limits", 0, 4},
    {20, 1221, "voronoi_irr_noise_frequence", "float", "A", 5, true, 0, FLT_MAX, "limits", 0, FLT_MAX},
    {21, 1224, "voronoi_irr_noise_low", "float", "A", 0.8, true, 0, 2, "limits", 0, 2},
    {22, 1226, "voronoi_irr_noise_high", "float", "A", 1.2, true, 0, 2, "limits", 0, 2},
    {23, 1230, "voronoi_irr_noise_roughness", "float", "A", 0.15, true, 0, FLT_MAX, "limits", 0, FLT_MAX},
    {24, 1249, "voronoi_rad_radius", "float", "", 50, true, 0, FLT_MAX, "limits", 0, FLT_MAX},
    {25, 1252, "voronoi_rad_divergence", "float", "", 0, true, -FLT_MAX, FLT_MAX, "limits", -FLT_MAX, FLT_MAX},
    {26, 1254, "voronoi_rad_restrict_to_plane", "BOOL", "", 0, false, 0, 0, "limits", 0, 1},
    {27, 1258, "voronoi_rad_rings_count", "int", "", 10, true, 2, INT_MAX, "limits", 2, INT_MAX},
    {28, 1261, "voronoi_rad_rings_focus", "float", "", 0, true, 0, 100, "limits", 0, 100},
    {29, 1264, "voronoi_rad_rings_streght", "float", "", 50, true, 0, 100, "limits", 0, 100},
    {30, 1267, "voronoi_rad_rings_random", "float", "", 0, true, 0, 100, "limits", 0, 100},
    {31, 1271, "voronoi_rad_rays_count", "int", "", 20, true, 2, INT_MAX, "limits", 2, INT_MAX},
    {32, 1274, "voronoi_rad_rays_random", "float", "", 0, true, 0, 100, "limits", 0, 100},
    {33, 1277, "voronoi_rad_rays_twist", "float", "", 0, true, -180, 180, "limits", -180, 180},
    {34, 1982, "voronoi_object_obj_list", "INode tab", "V N", 0, false, 0, 0, "attached, no limits", 0, 0},
    {35, 1288, "voronoi_object_percentage", "int", "", 100, true, 0, 100, "attached, no limits", 0, 0},
    {36, 1292, "voronoi_object_spline_step", "float", "", 1, true, 0, FLT_MAX, "attached, no limits", 0, 0},
    {37, 1295, "voronoi_object_spline_limit", "int", "", 30000, true, 2, INT_MAX, "attached, no limits", 0, 0},
    {38, 1298, "voronoi_object_divergence", "float", "", 0, true, -FLT_MAX, FLT_MAX, "attached, no limits", 0, 0},
    {39, 1279, "voronoi_custom_points", "Point3 tab", "V", 0, false, 0, 0, "", 0, 0},
    {40, 1301, "voronoi_custom_bias", "float", "", 0, true, 0, 1, "limits", 0, 1},
    {41, 1280, "voronoi_custom_selection", "BOOL tab", "V", 0, false, 0, 0, "", 0, 0},
    {42, 1183, "fragment_stretching_x", "int", "", 0, true, 0, 100, "limits", 0, 100},
    {43, 1185, "fragment_stretching_y", "int", "", 0, true, 0, 100, "limits", 0, 100},
    {44, 1187, "fragment_stretching_z", "int", "", 0, true, 0, 100, "limits", 0, 100},
    {45, 1020, "max_tet_amount", "int", "", 200000, true, 1000, 9000000, "limits", 1000, 9000000},
    {46, 1012, "lock_spin", "BOOL", "", 1, false, 0, 0, "", 0, 0},
    {47, 1014, "offset", "int", "", 5, true, 0, 100, "limits", 0, 100},
    {48, 1021, "button_reset", "BOOL", "", 0, false, 0, 0, "", 0, 0},
    {49, 1161, "abs_err", "float", "", 0.001, true, FLT_EPSILON, FLT_MAX, "limits", FLT_MIN, FLT_MAX},
    {50, 1018, "fragment_seed", "int", "", 1, true, 0, INT_MAX, "limits", 0, INT_MAX},
    {51, 1076, "damage_go", "BOOL", "", 0, false, 0, 0, "", 0, 0},
    {52, 1077, "update_damage", "BOOL", "", 1, false, 0, 0, "", 0, 0},
    {53, 1078, "damage_all_inner", "BOOL", "A", 0, false, 0, 0, "limits", 0, 1},
    {54, 1080, "damage_random", "float", "A", 0, true, 0, 100, "limits", 0, 100},
    {55, 1082, "damage_by_size", "float", "A", 0.1, true, 0, 100, "limits", 0, 100},
    {56, 1091, "damage_scr_count", "int", "A", 0, true, 0, INT_MAX, "limits", 0, INT_MAX},
    {57, 1093, "damage_scr_length", "float", "A", 20, true, 0, FLT_MAX, "limits", 0, FLT_MAX},
    {58, 1095, "damage_scr_width", "float", "A", 1, true, 0, FLT_MAX, "limits", 0, FLT_MAX},
    {59, 1097, "damage_scr_bend", "float", "A", 0.9, true, 0, 1, "limits", 0, 1},
    {60, 1099, "damage_scr_var", "float", "A", 0, true, 0, 100, "limits", 0, 100},
    {61, 1100, "damage_scr_only_surf", "BOOL", "A", 0, false, 0, 0, "limits", 0, 1},
    {62, 1084, "damage_chnk_count", "int", "A", 0, true, 0, INT_MAX, "limits", 0, INT_MAX},
    {63, 1086, "damage_chnk_size", "float", "A", 1, true, 0, FLT_MAX, "limits", 0, FLT_MAX},
    {64, 1088, "damage_chnk_var", "float", "A", 0, true, 0, 100, "limits", 0, 100},
    {65, 1089, "damage_chnk_only_surf", "BOOL", "A", 0, false, 0, 0, "limits", 0, 1},
    {66, 1162, "damage_noise_octaves", "int", "", 3, true, 0, 100, "", 0, 0},
    {67, 1163, "damage_noise_lacunarity", "float", "", 5, true, 0, FLT_MAX, "", 0, 0},
    {68, 1164, "damage_noise_fractal__type", "int", "", 0, true, 0, 2, "", 0, 0},
    {69, 1165, "damage_noise_interp_type", "int", "", 0, true, 0, 2, "", 0, 0},
    {70, 1166, "damage_noise_distance_type", "int", "", 2, true, 0, 2, "", 0, 0},
    {71, 1167, "damage_noise_return_type", "int", "", 2, true, 0, 7, "", 0, 0},
    {72, 1101, "damage_noise_type_ui", "int", "A", 0, true, 0, 4, "limits", 0, 4},
    {73, 1104, "damage_noise_frequence", "float", "A", 5, true, 0, FLT_MAX, "limits", 0, FLT_MAX},
    {74, 1107, "damage_noise_low", "float", "A", 0.8, true, 0, 2, "limits", 0, 2},
    {75, 1109, "damage_noise_high", "float", "A", 1.2, true, 0, 2, "limits", 0, 2},
    {76, 1113, "damage_noise_gain", "float", "A", 0.15, true, 0, FLT_MAX, "limits", 0, FLT_MAX},
    {77, 1114, "damage_noise_only_surf", "BOOL", "A", 0, false, 0, 0, "limits", 0, 1},
    {78, 1116, "damage_opt_inv", "BOOL", "A", 0, false, 0, 0, "limits", 0, 1},
    {79, 1115, "damage_opt_invert_gizmo", "BOOL", "A", 0, false, 0, 0, "limits", 0, 1},
    {80, 1120, "damage_opt_seed", "int", "A", 1, true, 0, INT_MAX, "limits", 0, INT_MAX},
    {81, 1117, "damage_opt_min_tets", "int", "A", 10, true, 2, 9999, "limits", 2, 9999},
    {82, 1121, "damage_opt_snapshot", "BOOL", "", 0, false, 0, 0, "", 0, 0},
    {83, 1022, "clusters_go", "BOOL", "", 0, false, 0, 0, "", 0, 0},
    {84, 1023, "clusters_update", "BOOL", "", 1, false, 0, 0, "", 0, 0},
    {85, 1176, "clusters_by_texture_map_enable", "BOOL", "A", 0, false, 0, 0, "limits", 0, 1},
    {86, 1181, "clusters_by_texture_map", "Texmap", "", 0, false, 0, 0, "", 0, 0},
    {87, 1180, "clusters_by_texture_map_threshold", "float", "A", 0.5, true, 0.01, 0.99, "limits", 0.01, 0.99},
    {88, 1177, "clusters_by_texture_map_black_as_debris", "BOOL", "A", 0, false, 0, 0, "limits", 0, 1},
    {89, 1178, "clusters_by_texture_map_tile", "BOOL", "A", 0, false, 0, 0, "limits", 0, 1},
    {90, 1025, "clusters_by_radial_count", "int", "A", 0, true, 0, 9999, "limits", 0, 9999},
    {91, 1027, "clusters_by_half_count", "int", "A", 0, true, 0, 9999, "limits", 0, 9999},
    {92, 1029, "clusters_chaos", "int", "A", 20, true, 0, 45, "limits", 0, 45},
    {93, 1031, "clusters_var_by_half", "int", "A", 30, true, 0, 100, "limits", 0, 100},
    {94, 1035, "clusters_noise_scale", "float", "A", 0.2, true, 0, 1, "limits", 0, 1},
    {95, 1032, "clusters_noise_strength", "float", "A", 0.7, true, 0, 1, "limits", 0, 1},
    {96, 1037, "clusters_by_pcloud_count", "int", "A", 0, true, 0, 9999, "limits", 0, 9999},
    {97, 1040, "clusters_bias", "float", "A", 0, true, 0, 0.99, "limits", 0, 1},
    {98, 1042, "clusters_seed", "int", "A", 1, true, 1, 99, "limits", 1, 99},
    {99, 1044, "clusters_use_damage", "BOOL", "A", 0, false, 0, 0, "limits", 0, 1},
    {100, 1057, "clusters_preview_scale", "int", "A", 100, true, 1, 100, "limits", 1, 100},
    {101, 1058, "clusters_preview_color", "BOOL", "A", 0, false, 0, 0, "limits", 0, 1},
    {102, 1046, "clusters_single_layers_count", "int", "A", 0, true, 0, 999, "limits", 0, 999},
    {103, 1048, "clusters_single_amount", "int", "A", 0, true, 0, 100, "limits", 0, 100},
    {104, 1054, "clusters_single_scale", "float", "A", 0.5, true, 0.1, 1, "limits", 0.1, 1},
    {105, 1051, "clusters_single_tessellate", "BOOL", "A", 0, false, 0, 0, "limits", 0, 1},
    {106, 1055, "clusters_single_remove", "BOOL", "A", 0, false, 0, 0, "limits", 0, 1},
    {107, 1157, "clusters_crumb_min", "int", "A", 1, true, 1, 9999, "limits", 1, 9999},
    {108, 1159, "clusters_crumb_max", "int", "A", 25, true, 1, 9999, "limits", 1, 9999},
    {109, 1059, "mesh_glue", "BOOL", "", 0, false, 0, 0, "", 0, 0},
    {110, 1062, "mesh_relax", "float", "A", 0.3, true, 0, 1, "limits", 0, 1},
    {111, 1065, "tesselate", "float", "A", 0, true, 0, 1, "", 0, 0},
    {112, 1191, "tesselate", "BOOL", "A", 0, false, 0, 0, "limits", 0, 1},
    {113, 1067, "mesh_material_id", "int", "A", 1, true, 1, 32767, "limits", 1, 32767},
    {114, 1069, "mesh_map_scale", "float", "A", 1, true, 0.001, FLT_MAX, "limits", 0.001, FLT_MAX},
    {115, 1155, "mesh_pre_shatter", "BOOL", "", 1, false, 0, 0, "", 0, 0},
    {116, 1070, "mesh_pre_weld", "BOOL", "", 1, false, 0, 0, "", 0, 0},
    {117, 1072, "mesh_pre_weld_threshold", "float", "", 0.1, true, 0, FLT_MAX, "", 0, 0},
    {118, 1073, "mesh_pre_cap", "BOOL", "", 1, false, 0, 0, "", 0, 0},
    {119, 1074, "preserve_normals", "BOOL", "", 0, false, 0, 0, "", 0, 0},
    {120, 1075, "mesh_optimize", "BOOL", "", 0, false, 0, 0, "limits", 0, 1},
    {121, 1189, "glue_weld_threshold", "float", "", 0.1, true, FLT_MIN, FLT_MAX, "", 0, 0},
    {122, 1190, "relative_error", "float", "", 0.001, true, FLT_MIN, 0.1, "", 0, 0},
    {123, 1198, "mesh_delete_collinear", "BOOL", "", 1, false, 0, 0, "", 0, 0},
    {124, 1199, "mesh_max_precision", "BOOL", "", 0, false, 0, 0, "", 0, 0},
    {125, 1122, "explode_go", "BOOL", "", 0, false, 0, 0, "", 0, 0},
    {126, 1123, "explode_suffix", "string", "", 0, false, 0, 0, "", 0, 0},
    {127, 1125, "explode_delete", "BOOL", "", 0, false, 0, 0, "", 0, 0},
    {128, 1126, "explode_assign_rnd_color", "BOOL", "", 1, false, 0, 0, "", 0, 0},
    {129, 1124, "explode_glue", "BOOL", "", 1, false, 0, 0, "", 0, 0},
    {130, 1160, "explode_by_elements", "BOOL", "", 1, false, 0, 0, "", 0, 0},
};

// Turns the table's type text into the SDK constant. The match is exact, so "INode tab" needs its
// single space and its capitals.
ParamType2 TypeOf(const std::string& t) {
  if (t == "BOOL") return TYPE_BOOL;
  if (t == "int") return TYPE_INT;
  if (t == "float") return TYPE_FLOAT;
  if (t == "string") return TYPE_STRING;
  if (t == "Texmap") return TYPE_TEXMAP;
  if (t == "INode tab") return TYPE_INODE_TAB;
  if (t == "Point3 tab") return TYPE_POINT3_TAB;
  if (t == "BOOL tab") return TYPE_BOOL_TAB;
  // ADD_FAILURE records the problem and carries on, which a fatal assertion could not do in a
  // function that returns a value. TYPE_VOID matches no type in the table, so the comparison in
  // the caller fails too and names the parameter.
  ADD_FAILURE() << "unknown type " << t;
  return TYPE_VOID;
}

// Converts character by character, which is right only for plain ASCII such as the script names.
// The pointer must not be null, because wcslen reads through it.
std::string Narrow(const wchar_t* s) { return std::string(s, s + std::wcslen(s)); }

TEST(ShatterParamTable, EveryParameterMatchesThePublishedTable) {
  const auto rows = ShatterParamRows();
  // Fatal because the loop indexes rows by e.index, and a shorter table would be read past its
  // end. It also catches a parameter added to the block but not to the expected table.
  ASSERT_EQ(rows.size(), std::size(kExpected));
  for (const Expected& e : kExpected) {
    // The checks below do not stop at the first failure, so the name is attached to each message
    // to show which parameter differs.
    SCOPED_TRACE(e.name);
    // Taken by position and not looked up by id. If two neighbours were swapped, both would fail
    // on their id and name.
    const ShatterParamRow& r = rows[static_cast<std::size_t>(e.index)];
    EXPECT_EQ(r.id, e.id);
    EXPECT_EQ(Narrow(r.name), e.name);
    EXPECT_EQ(r.type, TypeOf(e.type));
    const std::string f = e.flags;
    // Each flag is compared as true or false, so an unexpected flag fails as surely as a missing
    // one. The text "V N" asks for variable size and no reference, and denies animatable.
    EXPECT_EQ((r.flags & kAnimatable) != 0, f.find('A') != std::string::npos);
    EXPECT_EQ((r.flags & kVariableSize) != 0, f.find('V') != std::string::npos);
    EXPECT_EQ((r.flags & kNoRef) != 0, f.find('N') != std::string::npos);
    // Single values and the two plain tabs start from their defaults; the node list does not.
    EXPECT_EQ((r.flags & kResetDefault) != 0, e.id != 1982);
    // Compared at double precision, so a default such as 0.8 has to be stored as a double. The
    // nearest float to 0.8 differs by about 1e-8, far beyond the few units in the last place
    // allowed here.
    EXPECT_DOUBLE_EQ(r.defaultValue, e.def);
    EXPECT_EQ(r.hasRange, e.hasRange);
    EXPECT_DOUBLE_EQ(r.rangeLow, e.lo);
    // INT_MAX and FLT_MAX both fit a double exactly, so open upper ends compare without rounding.
    EXPECT_DOUBLE_EQ(r.rangeHigh, e.hi);
    const std::string a = e.accessor;
    // The empty text has to map to None by its own test, since the last branch accepts whatever is
    // left. A row marked "refuse" expects Refuse and, in the next checks, clamp limits of 0 and 0.
    EXPECT_EQ(r.clamp, a.empty()           ? ShatterClamp::None
                       : a == "limits" ? ShatterClamp::Limits
                       : a == "refuse" ? ShatterClamp::Refuse
                                       : ShatterClamp::Attached);
    // Checked for each clamp kind, not only for Limits, so a parameter without limits must hold
    // zeros here.
    EXPECT_DOUBLE_EQ(r.clampLow, e.alo);
    EXPECT_DOUBLE_EQ(r.clampHigh, e.ahi);
  }
}

TEST(ShatterParamTable, IdsAreUniqueAndTheEnumNamesThem) {
  std::set<int> ids;
  // insert reports false in second when the id was already present, so the message names the
  // repeated id itself.
  for (const ShatterParamRow& r : ShatterParamRows()) EXPECT_TRUE(ids.insert(r.id).second) << r.id;
  // Pins the enumerators to their numbers. The plain name tesselate belongs to the BOOL 1191,
  // while the float 1065 with the same script name needs a distinct enumerator.
  EXPECT_EQ(QVShatterParamID::voronoi_object_obj_list, 1982);
  EXPECT_EQ(QVShatterParamID::tesselate, 1191);
  EXPECT_EQ(QVShatterParamID::tesselate_float, 1065);
  // Both carry the script name; the float comes first in block order.
  const auto rows = ShatterParamRows();
  // These positions are the same as the index column in kExpected, so both have to change together
  // if a parameter is inserted before them.
  EXPECT_EQ(rows[111].id, 1065);
  EXPECT_EQ(rows[112].id, 1191);
  EXPECT_EQ(Narrow(rows[111].name), Narrow(rows[112].name));
}

// Checks a sample of the data that the published table does not cover: where a parameter appears
// in the dialog, its label, its prompt and its text default.
TEST(ShatterParamTable, BindingsLabelsAndStrings) {
  const ShatterParamRow* cubes = FindShatterParam(1009);
  // Fatal because the pointer is read on the following lines, and FindShatterParam returns null
  // for an id it does not know.
  ASSERT_NE(cubes, nullptr);
  EXPECT_EQ(cubes->map, kMapLattice);
  EXPECT_EQ(cubes->control, ShatterControl::Spinner);
  // The edit field and the spinner are separate controls with separate ids. The spinner's id
  // equals the parameter's id here, and the field's does not, so the two are easily swapped by
  // mistake.
  EXPECT_EQ(cubes->controlId, 1006);
  EXPECT_EQ(cubes->spinnerId, 1009);
  EXPECT_EQ(cubes->edit, ShatterEdit::Int);
  // Wrapping the result in a wstring compares the text and not the pointers. It needs a string
  // that exists, because a wstring cannot be built from null.
  EXPECT_EQ(std::wstring(ShatterString(cubes->label)), L"Fragment: num X");
  const ShatterParamRow* map = FindShatterParam(1181);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->control, ShatterControl::MapButton);
  // The prompt is stored as a string id, and the next line resolves that id to its text.
  EXPECT_EQ(map->prompt, 229);
  EXPECT_EQ(std::wstring(ShatterString(229)), L"Pick TextureMap");
  const ShatterParamRow* suffix = FindShatterParam(1123);
  ASSERT_NE(suffix, nullptr);
  // Kept in a field of its own, since defaultValue is a number and is 0 for this parameter.
  EXPECT_EQ(std::wstring(suffix->defaultText), L"_s_");
  // damage_go names strings the table lacks: no label, no tooltip.
  EXPECT_EQ(ShatterString(80), nullptr);
  EXPECT_EQ(ShatterString(81), nullptr);
  EXPECT_EQ(std::wstring(ShatterString(3)), L"Quarvex Shatter");
  EXPECT_EQ(std::wstring(ShatterString(2)), L"Quarvex");
  const auto maps = ShatterMapRows();
  // Fatal because rows 4 and 5 are indexed below.
  ASSERT_EQ(maps.size(), 6u);
  EXPECT_EQ(maps[4].dialogTemplate, 958);
  EXPECT_EQ(std::wstring(ShatterString(maps[4].title)), L"Explode");
  // The first rollout starts open and the last one closed.
  EXPECT_FALSE(maps[0].startsClosed);
  EXPECT_TRUE(maps[5].startsClosed);
}

// Block ids have to be unique here, while engine ids may repeat because several block values can
// travel to the engine as one.
TEST(ShatterPushTable, CoversEveryPushedParameterOnce) {
  std::set<int> blocks, engines;
  for (const ShatterPushRow& r : ShatterPushRows()) {
    // A second row for the same block id would make the lookup by that id ambiguous.
    EXPECT_TRUE(blocks.insert(r.blockId).second) << r.blockId;
    engines.insert(r.engineId);
    // Each pushed id must also exist in the block, or there would be no value to read for it.
    EXPECT_NE(FindShatterParam(r.blockId), nullptr) << r.blockId;
  }
  EXPECT_EQ(blocks.size(), 113u);
  // Six fewer than the block ids. That is the difference made by three x, y and z triples that
  // each send three values under one engine id, as the cube counts do.
  EXPECT_EQ(engines.size(), 107u);
  // Not pushed: rollout behaviour, explode options and the kept-only parameters.
  for (int id : {1002, 1012, 1021, 1077, 1023, 1121, 1122, 1123, 1125, 1126, 1124, 1160, 1192, 1193, 1194,
                 1065, 1075, 1280})
    EXPECT_EQ(FindShatterPush(id), nullptr) << id;
  // The 113 pushed ids and the 18 listed above add up to the 131 parameters of the block. A new
  // parameter therefore has to be given a push row or be added to that list, and the two totals
  // must be updated to match.
  EXPECT_EQ(blocks.size() + 18, ShatterParamRows().size());
}

TEST(ShatterPushTable, EngineRequestsMapBackToTheirSource) {
  // The expected source of an engine request. A block id with selector 0 means a parameter, -1
  // with a selector above 0 means a gizmo, and -1 with 0 means there is nothing to answer from,
  // which is also the result for an unknown id such as 12345.
  struct Case {
    int engineId, blockId, selector;
  } cases[] = {
      {1, -1, 7},      {4, -1, 2},      {10003, -1, 1},  {20002, -1, 3},  {30002, -1, 4},
      {30003, -1, 5},  {30004, -1, 6},  {10008, 1183, 0}, {10010, 1009, 0}, {10011, 1171, 0},
      {11, 1191, 0},   {2, 1161, 0},    {10034, 1982, 0}, {30006, 1181, 0}, {18, -1, 0},
      {10004, -1, 0},  {10005, -1, 0},  {10041, -1, 0},  {10042, -1, 0},  {12345, -1, 0},
  };
  // An engine id that stands for a triple maps back to its first member: 10010 gives 1009, and the
  // other two are found through ShatterTripleOf.
  for (const Case& c : cases) {
    const ShatterPushSource s = ShatterSourceOfEngineId(c.engineId);
    EXPECT_EQ(s.blockId, c.blockId) << c.engineId;
    EXPECT_EQ(s.selector, c.selector) << c.engineId;
  }
  // Starts at zero, so a call that writes nothing fails the checks below.
  short ids[3] = {};
  // Asks with the middle member on purpose. The whole triple has to come back in x, y, z order,
  // not starting from the id that was given.
  ShatterTripleOf(1010, ids);
  EXPECT_EQ(ids[0], 1009);
  EXPECT_EQ(ids[1], 1010);
  EXPECT_EQ(ids[2], 1011);
  // The reverse of the selectors in the cases above: engine id 20002 gave selector 3, and selector
  // 3 gives 20002 again.
  EXPECT_EQ(ShatterGizmoEngineId(3), 20002);
  EXPECT_EQ(ShatterGizmoEngineId(7), 1);
  // One past the highest selector used above, so it has to be rejected with -1.
  EXPECT_EQ(ShatterGizmoEngineId(8), -1);
}

}  // namespace
