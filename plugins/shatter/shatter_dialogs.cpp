// The Shatter rollouts' dialog templates, as data: each control's id, class,
// text and rectangle. The Lattice rollout places its sub-type groups over one
// another inside the Lattice box; the dialog procedure shows one at a time.
#include "shatter_dialogs.h"

#include <set>
#include <vector>

#include "host/controls.h"
#include "host/custcont.h"
#include "host/dialog.h"
#include "host/imagelist.h"
#include "host/listview.h"
#include "shatter_dialog_ids.h"
#include "shatter_param_ids.h"
#include "shatter_param_table.h"
#include "shatter_strings.h"

namespace {

using P = QVShatterParamID;
using Controls = std::vector<host::ControlTemplate>;

// Dialog units of "MS Sans Serif" 8 in pixels: 6 x 13 pixel base units.
RECT Du(int x, int y, int w, int h) { return RECT{x * 6 / 4, y * 13 / 8, (x + w) * 6 / 4, (y + h) * 13 / 8}; }

constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;
// A control without WS_VISIBLE is still created, so the parameter map can bind it.
constexpr DWORD kHidden = WS_CHILD;

// The frame runs from 4 to 104, which leaves 4 units on either side of a rollout 108 wide.
void Group(Controls& c, int id, const wchar_t* text, int y, int h) {
  c.push_back({id, WC_BUTTON, text, Du(4, y, 100, h), kShown | BS_GROUPBOX});
}
// Two units down and 8 high, the text ends level with a field of 10 units on the same row. From x
// = 10 the default width ends at 50, just before the fields at 52.
void Label(Controls& c, int id, const wchar_t* text, int x, int y, int w = 40) {
  c.push_back({id, WC_STATIC, text, Du(x, y + 2, w, 8)});
}
void Button(Controls& c, int id, const wchar_t* text, int x, int y, int w, int h = 12) {
  c.push_back({id, CUSTBUTTONWINDOWCLASS, text, Du(x, y, w, h)});
}
// A label with an edit field and its spinner on one row.
void SpinnerRow(Controls& c, int label, const wchar_t* text, int edit, int spin, int y) {
  // The label ends at 50, the field covers 52 to 88 and the spinner 89 to 99. Rows are 10 high, so
  // callers step by 12. A label id of -1 is for labels that no code looks up.
  Label(c, label, text, 10, y);
  c.push_back({edit, CUSTEDITWINDOWCLASS, L"", Du(52, y, 36, 10)});
  c.push_back({spin, SPINNERWINDOWCLASS, L"", Du(89, y, 10, 10)});
}
// The switch is a button with no caption. Its 36 units come to 54 pixels, the width of one image
// in the ON/OFF strip registered at the end.
void CheckRow(Controls& c, int label, const wchar_t* text, int id, int y) {
  Label(c, label, text, 10, y, 50);
  Button(c, id, L"", 62, y, 36, 10);
}

host::DialogTemplate Dialog(int id, int w, int h) {
  host::DialogTemplate d;
  d.id = id;
  // The rectangle starts at the origin, so its right and bottom are the size in pixels. A dialog
  // of 108 by 337 units gives 162 by 547, the fraction dropped.
  const RECT size = Du(0, 0, w, h);
  d.width = size.right;
  d.height = size.bottom;
  return d;
}

// Every control the block binds in map, placed one under another from y
// unless already placed: the parameter map needs each bound control.
void BoundControls(Controls& c, int map, int y) {
  std::set<int> placed;
  // Collected before anything is added, so controls laid out by hand keep their place and are not
  // made twice.
  for (const auto& t : c) placed.insert(t.id);
  for (const ShatterParamRow& r : ShatterParamRows()) {
    if (r.map != map || r.control == ShatterControl::None) continue;
    // A spinner row has two controls, and the spinner's id is the one that counts as placed; an
    // edit field alone does not.
    const int own = r.control == ShatterControl::Spinner ? r.spinnerId : r.controlId;
    if (placed.count(own)) continue;
    // Rows without a label, and labels whose string is not found, end up with empty text and never
    // a null pointer.
    const wchar_t* text = r.label ? ShatterString(r.label) : L"";
    switch (r.control) {
      case ShatterControl::Spinner: SpinnerRow(c, -1, text ? text : L"", r.controlId, r.spinnerId, y); break;
      case ShatterControl::CheckButton: CheckRow(c, -1, text ? text : L"", r.controlId, y); break;
      case ShatterControl::Combo: c.push_back({r.controlId, WC_COMBOBOX, L"", Du(52, y, 46, 60)}); break;
      case ShatterControl::EditBox: c.push_back({r.controlId, CUSTEDITWINDOWCLASS, L"", Du(52, y, 46, 10)}); break;
      case ShatterControl::MapButton: Button(c, r.controlId, L"None", 10, y, 88); break;
      case ShatterControl::None: break;
    }
    // Moves down only after a control was placed, so skipped rows leave no gap.
    y += 12;
  }
}

// The common controls fill the top down to the Type box. Below it the sub-type groups share the
// same space from about 214 down, so equal positions there are intended. Their labels and frames
// carry ids, not -1, so that they can be shown and hidden with their group.
host::DialogTemplate LatticeDialog() {
  host::DialogTemplate d = Dialog(kDialogLattice, 108, 337);
  Controls& c = d.controls;
  Button(c, P::fragment_go, L"Fragment", 4, 4, 100, 14);
  Group(c, -1, L"Statistics", 20, 40);
  Label(c, -1, L"Lattice  :", 10, 28);
  c.push_back({kStatisticsLattice, CUSTSTATUSWINDOWCLASS, L"0", Du(52, 28, 46, 10)});
  Label(c, -1, L"Mesh :", 10, 38);
  c.push_back({kStatisticsMesh, CUSTSTATUSWINDOWCLASS, L"0", Du(52, 38, 46, 10)});
  Label(c, -1, L"Debris :", 10, 48);
  c.push_back({kStatisticsDebris, CUSTSTATUSWINDOWCLASS, L"0", Du(52, 48, 46, 10)});
  Group(c, 1243, L"Common", 62, 50);
  SpinnerRow(c, 1238, L"Seed :", kFragmentSeedEdit, P::fragment_seed, 72);
  SpinnerRow(c, 1239, L"Limit :", kMaxTetAmountEdit, P::max_tet_amount, 84);
  Button(c, P::button_reset, L"Reset", 10, 96, 88);
  Group(c, 1236, L"Stretching", 114, 46);
  SpinnerRow(c, 1240, L"X (%) :", kFragmentStretchingXEdit, P::fragment_stretching_x, 124);
  SpinnerRow(c, 1241, L"Y (%) :", kFragmentStretchingYEdit, P::fragment_stretching_y, 136);
  SpinnerRow(c, 1242, L"Z (%) :", kFragmentStretchingZEdit, P::fragment_stretching_z, 148);
  Group(c, -1, L"Type", 162, 30);
  // An empty static carries the parameter's id beneath the picture buttons, which have ids of
  // their own. BoundControls goes by id and so counts the parameter as placed.
  c.push_back({P::fragment_type, WC_STATIC, L"", Du(10, 170, 88, 18)});
  Button(c, kTypeTetraButton, L"", 10, 170, 18, 18);
  Button(c, kTypePointCloudButton, L"", 30, 170, 18, 18);
  Group(c, kLatticeGroup, L"Lattice", 194, 139);
  c.push_back({P::voronoi_type, WC_STATIC, L"", Du(10, 202, 88, 10)});
  c.push_back({P::tetra_type, WC_STATIC, L"", Du(10, 202, 88, 10)});
  // The four button ids must be consecutive from kVoronoiRandomButton. The buttons start at 10,
  // 22, 34 and 46; the two tetrahedron buttons reuse the first two places.
  for (int k = 0; k < 4; ++k) Button(c, kVoronoiRandomButton + k, L"", 10 + 12 * k, 202, 10, 10);
  Button(c, kTetraCubesButton, L"", 10, 202, 10, 10);
  Button(c, kTetraShearButton, L"", 22, 202, 10, 10);
  // Tetrahedra: the numbers and the densities share their places.
  SpinnerRow(c, 1231, L"X :", kNumCubesXEdit, P::num_cubes_x, 216);
  SpinnerRow(c, 1232, L"Y :", kNumCubesYEdit, P::num_cubes_y, 228);
  SpinnerRow(c, 1233, L"Z :", kNumCubesZEdit, P::num_cubes_z, 240);
  // The densities are placed without labels because the X, Y and Z labels above serve both sets.
  // The x positions and widths repeat those of SpinnerRow and must change with it.
  c.push_back({kFragmentDensityXEdit, CUSTEDITWINDOWCLASS, L"", Du(52, 216, 36, 10)});
  c.push_back({P::fragment_density_x, SPINNERWINDOWCLASS, L"", Du(89, 216, 10, 10)});
  c.push_back({kFragmentDensityYEdit, CUSTEDITWINDOWCLASS, L"", Du(52, 228, 36, 10)});
  c.push_back({P::fragment_density_y, SPINNERWINDOWCLASS, L"", Du(89, 228, 10, 10)});
  c.push_back({kFragmentDensityZEdit, CUSTEDITWINDOWCLASS, L"", Du(52, 240, 36, 10)});
  c.push_back({P::fragment_density_z, SPINNERWINDOWCLASS, L"", Du(89, 240, 10, 10)});
  // From 216 to 250 the lock button spans the three rows it ties together.
  Button(c, P::lock_spin, L"", 100, 216, 4, 34);
  SpinnerRow(c, 1234, L"Noise  :", kNoiseScaleEdit, P::noise_scale, 254);
  SpinnerRow(c, 1237, L"Offset :", kOffsetEdit, P::offset, 266);
  // Radial.
  c.push_back({1278, WC_BUTTON, L"Options", Du(6, 214, 96, 40), kShown | BS_GROUPBOX});
  SpinnerRow(c, 1247, L"Radius :", kVoronoiRadRadiusEdit, P::voronoi_rad_radius, 222);
  SpinnerRow(c, 1250, L"Divergence :", kVoronoiRadDivergenceEdit, P::voronoi_rad_divergence, 234);
  CheckRow(c, 1253, L"Restrict to pl. :", P::voronoi_rad_restrict_to_plane, 246);
  // Frames inside the Lattice box are added directly, since Group fixes the left edge and the
  // width. These run from 6 to 102 and so sit within the outer frame.
  c.push_back({1255, WC_BUTTON, L"Rings", Du(6, 258, 96, 52), kShown | BS_GROUPBOX});
  SpinnerRow(c, 1256, L"Count :", kVoronoiRadRingsCountEdit, P::voronoi_rad_rings_count, 266);
  SpinnerRow(c, 1259, L"Focus(%) :", kVoronoiRadRingsFocusEdit, P::voronoi_rad_rings_focus, 278);
  SpinnerRow(c, 1262, L"Strenght(%) :", kVoronoiRadRingsStreghtEdit, P::voronoi_rad_rings_streght, 290);
  SpinnerRow(c, 1265, L"Random(%) :", kVoronoiRadRingsRandomEdit, P::voronoi_rad_rings_random, 302);
  c.push_back({1268, WC_BUTTON, L"Rays", Du(6, 312, 96, 40), kShown | BS_GROUPBOX});
  SpinnerRow(c, 1269, L"Count :", kVoronoiRadRaysCountEdit, P::voronoi_rad_rays_count, 320);
  SpinnerRow(c, 1272, L"Random(%) :", kVoronoiRadRaysRandomEdit, P::voronoi_rad_rays_random, 332);
  SpinnerRow(c, 1275, L"Twist :", kVoronoiRadRaysTwistEdit, P::voronoi_rad_rays_twist, 344);
  // Uniform.
  SpinnerRow(c, 1208, L"Points :", kVoronoiUniNumEdit, P::voronoi_uni_num, 216);
  // Random.
  SpinnerRow(c, 1214, L"Points :", kVoronoiIrrNumEdit, P::voronoi_irr_num, 216);
  SpinnerRow(c, 1302, L"Bias :", kVoronoiIrrBiasEdit, P::voronoi_irr_bias, 228);
  Label(c, 1217, L"Noise :", 10, 240);
  // The height of a combo box includes its open list, hence 60 units for a field that looks one
  // row high.
  c.push_back({P::voronoi_irr_noise_type, WC_COMBOBOX, L"", Du(52, 240, 46, 60)});
  SpinnerRow(c, 1219, L"Scale :", kVoronoiIrrNoiseFrequenceEdit, P::voronoi_irr_noise_frequence, 252);
  SpinnerRow(c, 1222, L"Low :", kVoronoiIrrNoiseLowEdit, P::voronoi_irr_noise_low, 264);
  SpinnerRow(c, 1225, L"High :", kVoronoiIrrNoiseHighEdit, P::voronoi_irr_noise_high, 276);
  SpinnerRow(c, 1228, L"Roughness :", kVoronoiIrrNoiseRoughnessEdit, P::voronoi_irr_noise_roughness, 288);
  // Object.
  c.push_back({1281, WC_BUTTON, L"Objects", Du(6, 214, 96, 60), kShown | BS_GROUPBOX});
  // The report style lays the objects out in columns; the column header is switched off to save
  // room.
  c.push_back({kObjectList, WC_LISTVIEW, L"", Du(10, 222, 88, 36), kShown | LVS_REPORT | LVS_NOCOLUMNHEADER});
  Button(c, kObjectPickButton, L"Pick ..", 10, 260, 42);
  Button(c, kObjectRemoveButton, L"Remove", 56, 260, 42);
  c.push_back({1285, WC_BUTTON, L"Geometry / Particles", Du(6, 276, 96, 18), kShown | BS_GROUPBOX});
  SpinnerRow(c, 1286, L"Percentage :", kVoronoiObjectPercentageEdit, P::voronoi_object_percentage, 282);
  c.push_back({1289, WC_BUTTON, L"Shapes", Du(6, 296, 96, 30), kShown | BS_GROUPBOX});
  SpinnerRow(c, 1290, L"Step size :", kVoronoiObjectSplineStepEdit, P::voronoi_object_spline_step, 302);
  SpinnerRow(c, 1293, L"Limit :", kVoronoiObjectSplineLimitEdit, P::voronoi_object_spline_limit, 314);
  c.push_back({1296, WC_BUTTON, L"Divergence", Du(6, 328, 96, 18), kShown | BS_GROUPBOX});
  SpinnerRow(c, 1299, L"Divergence :", kVoronoiObjectDivergenceEdit, P::voronoi_object_divergence, 334);
  // Custom.
  SpinnerRow(c, 1303, L"Bias :", kVoronoiCustomBiasEdit, P::voronoi_custom_bias, 216);
  // Bound parameters without a place of their own (none shown by a group) stay hidden.
  const std::size_t before = c.size();
  BoundControls(c, kMapLattice, 216);
  // Only the controls added since the count was taken are hidden. They overlap the groups at 216,
  // which does not matter while they are not drawn.
  for (std::size_t i = before; i < c.size(); ++i) c[i].style = kHidden;
  return d;
}

host::DialogTemplate DamageDialog() {
  host::DialogTemplate d = Dialog(kDialogDamage, 108, 413);
  Controls& c = d.controls;
  Button(c, P::damage_go, L"Damage", 4, 4, 76, 14);
  Button(c, P::update_damage, L"", 84, 4, 20, 14);
  Group(c, -1, L"Inner Tets", 20, 18);
  CheckRow(c, -1, L"Remove All :", P::damage_all_inner, 26);
  Group(c, -1, L"Surface Tets", 40, 30);
  SpinnerRow(c, -1, L"Random :", kDamageRandomEdit, P::damage_random, 48);
  SpinnerRow(c, -1, L"By Size :", kDamageBySizeEdit, P::damage_by_size, 60);
  Group(c, -1, L"Noise", 240, 80);
  Label(c, -1, L"Type :", 10, 248);
  c.push_back({P::damage_noise_type_ui, WC_COMBOBOX, L"", Du(52, 248, 46, 60)});
  // The noise type decides which of these rows are enabled, so their labels have ids by which they
  // can be reached.
  SpinnerRow(c, kDamageNoiseFrequenceLabel, L"Frequency :", kDamageNoiseFrequenceEdit, P::damage_noise_frequence, 260);
  SpinnerRow(c, kDamageNoiseLowLabel, L"Low :", kDamageNoiseLowEdit, P::damage_noise_low, 272);
  SpinnerRow(c, kDamageNoiseHighLabel, L"High :", kDamageNoiseHighEdit, P::damage_noise_high, 284);
  SpinnerRow(c, kDamageNoiseGainLabel, L"Roughness :", kDamageNoiseGainEdit, P::damage_noise_gain, 296);
  Button(c, P::damage_opt_snapshot, L"Snapshot", 10, 396, 88);
  // Comes after the controls placed by hand, here and in the other rollouts: a bound control added
  // later would not be seen as placed and would appear twice.
  BoundControls(c, kMapDamage, 80);
  return d;
}

// Nearly all of this rollout comes from the parameter table. From 34 down, 33 rows of 10 units fit
// the height of 428: the last starts at 418 and ends at 428. More rows need a taller dialog.
host::DialogTemplate ClustersDialog() {
  host::DialogTemplate d = Dialog(kDialogClusters, 108, 428);
  Controls& c = d.controls;
  Button(c, P::clusters_go, L"Clusters", 4, 4, 76, 14);
  Button(c, P::clusters_update, L"", 84, 4, 20, 14);
  // The label has an id because "Use Damage" is enabled or disabled along with damage_go.
  CheckRow(c, kClustersUseDamageLabel, L"Use Damage :", P::clusters_use_damage, 20);
  BoundControls(c, kMapClusters, 34);
  return d;
}

// The Inner Faces frame ends at 68, so the rows from the table start at 72.
host::DialogTemplate MeshDialog() {
  host::DialogTemplate d = Dialog(kDialogMesh, 108, 186);
  Controls& c = d.controls;
  Group(c, -1, L"Inner Faces", 4, 64);
  CheckRow(c, -1, L"Glue :", P::mesh_glue, 12);
  SpinnerRow(c, kMeshRelaxLabel, L"Relax :", kMeshRelaxEdit, P::mesh_relax, 24);
  CheckRow(c, kMeshTessellateLabel, L"Tessellate :", kTesselateCheck, 36);
  BoundControls(c, kMapMesh, 72);
  return d;
}

host::DialogTemplate ExplodeDialog() {
  host::DialogTemplate d = Dialog(kDialogExplode, 108, 106);
  Controls& c = d.controls;
  Label(c, -1, L"Name Suffix :", 10, 4);
  c.push_back({P::explode_suffix, WC_EDIT, L"", Du(52, 4, 46, 10)});
  CheckRow(c, -1, L"Delete After :", P::explode_delete, 18);
  CheckRow(c, -1, L"Random Colors :", P::explode_assign_rnd_color, 30);
  CheckRow(c, -1, L"Glue Before :", P::explode_glue, 42);
  CheckRow(c, -1, L"By Elements :", P::explode_by_elements, 54);
  Button(c, P::explode_go, L"Explode to Objects", 10, 70, 88, 14);
  // The options are already placed above, so this adds only what the table binds beyond them,
  // starting below the button that ends at 84.
  BoundControls(c, kMapExplode, 88);
  return d;
}

// No parameter is placed here, so there is no call to BoundControls.
host::DialogTemplate AboutDialog() {
  host::DialogTemplate d = Dialog(kDialogAbout, 108, 107);
  Controls& c = d.controls;
  Label(c, -1, L"Quarvex Shatter", 10, 6, 88);
  Label(c, -1, L"Version ", 10, 20, 30);
  // Starts empty and has an id, so the version can be written into it.
  c.push_back({kAboutVersion, CUSTSTATUSWINDOWCLASS, L"", Du(42, 20, 40, 10)});
  Label(c, -1, L"Fracture plug-in for the Quarvex suite", 10, 40, 88);
  Label(c, -1, L"Noise by the FastNoise library", 10, 56, 88);
  return d;
}

}  // namespace

// Has to run before a rollout is opened, since the templates and pictures are looked up by id
// under this module.
void RegisterShatterDialogs(HINSTANCE module) {
  // The rollouts' picture strips (image and mask), by the size of their images.
  struct Strip {
    // The order of the fields tells image from mask, not the numbers: image 901 has mask 900, but
    // image 902 has mask 903.
    int image, mask, width, height;
  };
  // The width is that of the whole strip, one image times their number: 44 * 6 = 264 pixels for
  // the fragment types.
  const Strip strips[] = {
      {901, 900, 44 * 6, 44},  // fragment types, out and in per button
      {140, 139, 22 * 10, 22}, // point-cloud types
      {143, 142, 22 * 4, 22},  // tetrahedron types
      {902, 903, 22 * 4, 22},  // lock and interactive buttons
      {137, 136, 54 * 3, 16},  // small ON/OFF switches
      {145, 144, 16 * 3, 16},  // object list icons: geometry, shape, particles
  };
  for (const Strip& b : strips) {
    // Image and mask are registered at the same size, because a mask applies pixel by pixel.
    host::RegisterBitmap(module, b.image, b.width, b.height);
    host::RegisterBitmap(module, b.mask, b.width, b.height);
  }
  // The elements of an initializer list are const, so each is copied into d, and that copy can be
  // moved into the registration.
  for (host::DialogTemplate d : {LatticeDialog(), DamageDialog(), ClustersDialog(), MeshDialog(), ExplodeDialog(),
                                 AboutDialog()})
    host::RegisterDialogTemplate(module, std::move(d));
}
