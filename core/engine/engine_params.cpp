// The engine's parameter table: every id with its kind and default, registered
// group by group. The order of the calls is the order in which the callback
// sees the registrations, which the plug-ins rely on.
#include "IQVShatter.h"
#include "engine/qvshatter.h"

namespace Quarvex::Shatter {

namespace Id = IQVShatter::ParamId;

namespace {

// Fills the parameter table with defaults that hold for all time, in a fixed sequence of groups.
// initAllParams registers the mesh, fragment, damage and cluster groups and passes its flags on as
// their switches, whereas setDefaultParams registers the three switches first and adds the damage
// and cluster groups on request, switched off. Some defaults come from the input's bounding box,
// so the input has to be in place beforehand for them to fit it. A few ids are registered more
// than once, and the repeats belong to the sequence.
const Interval kForever(TIME_NegInfinity, TIME_PosInfinity);

// Registration helpers for one value (count 1) and an empty list (count 0).
struct Registrar {
  QVShatter& e;
  // The template argument is the type the id is later read as, so moving an id from i to f means
  // changing its readers too. A default valid forever does not narrow a stage's interval.
  void i(int id, int v) { e.registerParam<int>(id, v, kForever, 1); }
  void f(int id, float v) { e.registerParam<float>(id, v, kForever, 1); }
  void p(int id, const Point3& v) { e.registerParam<Point3>(id, v, kForever, 1); }
  void m(int id, const QVMatrix4& v) { e.registerParam<Matrix3>(id, v, kForever, 1); }
  void identity(int id) { m(id, QVMatrix4(true)); }
  void pointList(int id) { e.registerParam<Point3>(id, Point3(0.0f, 0.0f, 0.0f), kForever, 0); }
  void nodeList(int id) { e.registerParam<INode*>(id, NodeHolder(), kForever, 0); }
  void texmap(int id) { e.registerParam<Texmap*>(id, TexmapHolder(), kForever, 1); }
};

}  // namespace

// The margin is the same length on all sides, so even a flat box gets some thickness. The matrix
// only scales; moving the box centre to the origin is left to input_tm.
QVMatrix4 QVShatter::gizmoBoxScale() const {
  // Each side grows by 5 % of the largest side. An input without a box (no
  // vertices) has no size to scale by: the identity then.
  if (!inputHasBox()) return QVMatrix4(true);
  const QVBBox& box = inputBox();
  const Point3 s = box.max() - box.min();
  // For sides 10, 40 and 20, k ends at 1 and d is 2, which gives 12, 42 and 22. On a tie the
  // earlier axis stays, with the same d.
  int k = 0;
  if (s.y > s[k]) k = 1;
  if (s.z > s[k]) k = 2;
  const float d = s[k] * 5.0f / 100.0f;
  QVMatrix4 m(true);
  m.setScale(Point3(s.x + d, s.y + d, s.z + d));
  return m;
}

void QVShatter::registerInputBoxParams() {
  Registrar r{*this};
  Point3 size(0.0f, 0.0f, 0.0f);
  QVMatrix4 tm(true);
  if (inputHasBox()) {
    const QVBBox& box = inputBox();
    size = box.max() - box.min();
    // Moves the centre of the box to the origin: corners (2,0,0) and (6,4,10) add up to (8,4,10),
    // which gives a shift of (-4,-2,-5). Without a box the size stays zero and the matrix the
    // identity.
    tm.translate((box.min() + box.max()) * -0.5f);
  }
  r.p(Id::input_box_size, size);
  r.m(Id::input_tm, tm);
}

void QVShatter::registerMeshParams() {
  Registrar r{*this};
  r.identity(Id::node_tm);
  r.identity(Id::mapping_gizmo_tm);
  r.i(Id::mesh_delete_collinear, 1);
  r.i(Id::mesh_pre_shatter, 1);
  r.i(Id::mesh_pre_weld, 1);
  r.i(Id::mesh_pre_cap, 1);
  // Off by default, and the damage stage then skips tessellating and relaxing, whatever tesselate
  // and mesh_relax hold.
  r.i(Id::mesh_glue, 0);
  r.i(Id::tesselate, 0);
  r.i(Id::preserve_normals, 1);
  r.i(Id::mesh_max_precision, 0);
  // Counted from 1: the damage stage turns this default into material index 0.
  r.i(Id::mesh_material_id, 1);
  r.f(Id::abs_err, 0.001f);
  r.f(Id::relative_error, 0.001f);
  r.f(Id::mesh_pre_weld_threshold, 0.1f);
  r.f(Id::mesh_relax, 0.3f);
  r.f(Id::mesh_map_scale, 1.0f);
  r.f(Id::glue_weld_threshold, 0.1f);
  r.i(Id::unused_19, 0);
  r.i(Id::unused_18, 0);
  r.i(Id::explode_mesh_elements, 0);
  r.i(Id::simple_slice_split_parts, 0);
}

// The type and subtypes are stored as given, without a range check.
void QVShatter::registerFragmentParams(bool on, int type, int tetraSubtype, int voroSubtype) {
  Registrar r{*this};
  r.identity(Id::lattice_gizmo_tm);
  r.identity(Id::center_gizmo_tm);
  registerInputBoxParams();
  r.i(Id::fragment_go, on ? 1 : 0);
  r.i(Id::fragment_type, type);
  r.i(Id::fragment_seed, 1);
  r.i(Id::max_tet_amount, 200000);
  r.p(Id::fragment_stretching, Point3(0.0f, 0.0f, 0.0f));
  r.i(Id::tetra_type, tetraSubtype);
  r.i(Id::offset, 5);
  r.i(Id::noise_scale, 100);
  r.p(Id::num_cubes, Point3(3.0f, 3.0f, 3.0f));
  r.p(Id::fragment_density, Point3(3.0f, 3.0f, 3.0f));
  r.i(Id::voronoi_type, voroSubtype);
  r.i(Id::voronoi_irr_num, 50);
  r.f(Id::voronoi_irr_bias, 0.0f);
  r.f(Id::voronoi_custom_bias, 0.0f);
  r.i(Id::voronoi_irr_noise_type, 0);
  r.f(Id::voronoi_irr_noise_frequence, 5.0f);
  r.f(Id::voronoi_irr_noise_low, 0.8f);
  r.f(Id::voronoi_irr_noise_high, 1.2f);
  r.f(Id::voronoi_irr_noise_roughness, 0.15f);
  // Already registered with the mesh group and once more below, with the identity each time.
  // Dropping a repeat would shift the registrations that the callback sees after it.
  r.identity(Id::node_tm);
  // The point lists start with a count of 0, so there is no element to read until a caller adds
  // one.
  r.pointList(Id::voronoi_custom_points);
  r.pointList(Id::brick_centres);
  r.pointList(Id::brick_sizes);
  r.f(Id::voronoi_rad_radius, 1.0f);
  r.f(Id::voronoi_rad_divergence, 0.0f);
  r.i(Id::voronoi_rad_restrict_to_plane, 0);
  r.i(Id::voronoi_rad_rings_count, 10);
  r.f(Id::voronoi_rad_rings_focus, 0.0f);
  r.f(Id::voronoi_rad_rings_streght, 50.0f);
  r.f(Id::voronoi_rad_rings_random, 0.0f);
  r.i(Id::voronoi_rad_rays_count, 20);
  r.f(Id::voronoi_rad_rays_random, 0.0f);
  r.f(Id::voronoi_rad_rays_twist, 0.0f);
  r.identity(Id::node_tm);
  r.nodeList(Id::voronoi_object_obj_list);
  r.i(Id::voronoi_object_percentage, 100);
  r.f(Id::voronoi_object_spline_step, 1.0f);
  r.i(Id::voronoi_object_spline_limit, 30000);
  r.f(Id::voronoi_object_divergence, 0.0f);
  r.i(Id::voronoi_uni_num, 50);
  r.i(Id::voronoi_uni_noise, 50);
}

void QVShatter::registerDamageParams(bool on) {
  Registrar r{*this};
  r.m(Id::damage_gizmo_tm, gizmoBoxScale());
  r.i(Id::damage_go, on ? 1 : 0);
  r.i(Id::damage_all_inner, 0);
  r.f(Id::damage_random, 0.0f);
  // The one picking method that is active by default, as 0.1 passes the damage stage's threshold;
  // the zero defaults of the others leave them idle.
  r.f(Id::damage_by_size, 0.1f);
  r.i(Id::damage_scr_count, 0);
  r.f(Id::damage_scr_length, 20.0f);
  r.f(Id::damage_scr_width, 1.0f);
  r.f(Id::damage_scr_bend, 0.9f);
  r.f(Id::damage_scr_var, 0.0f);
  r.i(Id::damage_scr_only_surf, 0);
  r.i(Id::damage_chnk_count, 0);
  r.f(Id::damage_chnk_size, 1.0f);
  r.f(Id::damage_chnk_var, 0.0f);
  r.i(Id::damage_chnk_only_surf, 0);
  r.i(Id::damage_opt_inv, 0);
  r.i(Id::damage_opt_seed, 1);
  // Undamaged groups of fewer than 10 elements are removed as well; 0 turns this off.
  r.i(Id::damage_opt_min_tets, 10);
  r.i(Id::damage_opt_invert_gizmo, 0);
  r.i(Id::damage_noise_type_ui, 0);
  r.f(Id::damage_noise_frequence, 5.0f);
  r.f(Id::damage_noise_low, 0.8f);
  r.f(Id::damage_noise_high, 1.2f);
  r.f(Id::damage_noise_gain, 0.15f);
  r.i(Id::damage_noise_only_surf, 0);
  r.i(Id::damage_noise_octaves, 3);
  r.f(Id::damage_noise_lacunarity, 5.0f);
  r.i(Id::damage_noise_fractal__type, 0);
  r.i(Id::damage_noise_interp_type, 0);
  r.i(Id::damage_noise_distance_type, 2);
  r.i(Id::damage_noise_return_type, 2);
}

void QVShatter::registerClusterParams(bool on) {
  Registrar r{*this};
  r.m(Id::clusters_gizmo_tm, gizmoBoxScale());
  r.identity(Id::map_gizmo_tm);
  // The fragment group registers this id too, with the same identity.
  r.identity(Id::center_gizmo_tm);
  r.i(Id::clusters_go, on ? 1 : 0);
  r.i(Id::clusters_by_texture_map_enable, 0);
  r.i(Id::clusters_by_texture_map_tile, 0);
  r.i(Id::clusters_by_texture_map_black_as_debris, 0);
  r.f(Id::clusters_by_texture_map_threshold, 0.5f);
  // A single value with an empty holder, unlike the node list, which starts with no values.
  r.texmap(Id::clusters_by_texture_map);
  r.i(Id::clusters_by_radial_count, 0);
  r.i(Id::clusters_by_half_count, 0);
  r.i(Id::clusters_var_by_half, 30);
  r.i(Id::clusters_by_pcloud_count, 0);
  r.i(Id::clusters_chaos, 20);
  r.f(Id::clusters_noise_scale, 0.2f);
  r.f(Id::clusters_noise_strength, 0.7f);
  r.f(Id::clusters_bias, 0.0f);
  r.i(Id::clusters_seed, 1);
  r.i(Id::clusters_use_damage, 0);
  r.i(Id::clusters_single_amount, 0);
  r.i(Id::clusters_single_layers_count, 0);
  r.i(Id::clusters_single_tessellate, 0);
  r.f(Id::clusters_single_scale, 0.5f);
  r.i(Id::clusters_single_remove, 0);
  r.i(Id::clusters_crumb_min, 1);
  r.i(Id::clusters_crumb_max, 25);
  r.i(Id::clusters_preview_scale, 100);
  r.i(Id::clusters_preview_color, 0);
}

void QVShatter::setDefaultParams(bool fragmentOn, bool damageOn, bool clusterOn) {
  Registrar r{*this};
  // The switches are registered apart from their groups, so they exist even when the damage or
  // cluster group is left out. The damage stage, for one, reads clusters_go to decide how to
  // finish its meshes.
  r.i(Id::fragment_go, fragmentOn ? 1 : 0);
  r.i(Id::damage_go, 0);
  r.i(Id::clusters_go, 0);
  registerMeshParams();
  // Point-cloud lattice with the random subtype: what a fragment-only caller gets.
  registerFragmentParams(fragmentOn, 1, 0, 0);
  // Here damageOn and clusterOn decide whether a group is registered at all; its switch stays 0
  // either way.
  if (damageOn) registerDamageParams(false);
  if (clusterOn) registerClusterParams(false);
}

// All four groups are registered whatever the flags say. The lattice type starts at 0 here, where
// setDefaultParams uses 1.
void QVShatter::initAllParams(bool fragmentOn, bool damageOn, bool clusterOn) {
  registerMeshParams();
  registerFragmentParams(fragmentOn, 0, 0, 0);
  registerDamageParams(damageOn);
  registerClusterParams(clusterOn);
}

}  // namespace Quarvex::Shatter
