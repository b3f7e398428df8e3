/*
 * Describes the modifier to the host: its class, and the block of parameters with their types,
 * defaults, ranges and rollout controls. ClustersBlock builds the block descriptor on its first
 * call and ties it to g_desc; a reference at namespace scope makes that call while the module's
 * statics are initialized, and the getters at the end hand out the same two objects. The ranges
 * given here are also the limits that RangedInt and RangedFloat clamp to when the modify pass
 * reads the block.
 */
#include "modifier/clusters_classdesc.h"

#include "host/modifier.h"
#include "modifier/QVClusterMod.h"
#include "modifier/clusters_param_ids.h"
#include "modifier/clusters_strings.h"

namespace Kzt::Max {

namespace {

using P = ClustersParam;

// Sizes, counts, percentages, bias and seed can be animated. The list choices and check boxes lack
// P_ANIMATABLE and so take no keys.
constexpr int kAR = P_ANIMATABLE | P_RESET_DEFAULT;
// Above zero, because a zero radius or side would flatten the sized matrix of gizmoTM and leave it
// without an inverse.
constexpr float kSizeMin = 0.0005f;
constexpr float kSizeMax = 10000000.0f;

// Defined ahead of the reference that triggers ClustersBlock: statics of one source file are
// initialized in order, and the block descriptor is given this object's address.
QVClustersModClassDesc g_desc;

// Two function-local statics do the work in order: first the descriptor, then the maps and
// parameters added to it. Later calls skip both and return the same object.
ParamBlockDesc2& ClustersBlock() {
  static ParamBlockDesc2 desc(kClustersParams, L"clustersModifier", 0, &g_desc,
                              P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP | P_CALLSETS_ON_LOAD);
  // The bool only gives the static something to hold. Its initializer runs once, which keeps the
  // same ids from being added twice.
  static const bool built = [] {
    desc.AddMap(kMapParameters, IDD_CLUSTERS_PARAMS, IDS_PARAMETERS, 0, 0);
    desc.AddMap(kMapAbout, IDD_CLUSTERS_ABOUT, IDS_ABOUT, 0, APPENDROLL_CLOSED);
    desc.AddParam(P::seed, L"seed", TYPE_INT, kAR, 207)
        .Default(0).Range(0, 10000000).Spinner(kMapParameters, EDITTYPE_INT, IDC_SEED_EDIT, IDC_SEED_SPIN)
        .Tooltip(504);
    // World units: the spinner shows the length in the user's display units while the block keeps
    // system units.
    desc.AddParam(P::pc_radius, L"pc_radius", TYPE_WORLD, kAR, 200)
        .Default(10.0f).Range(kSizeMin, kSizeMax)
        .Spinner(kMapParameters, EDITTYPE_UNIVERSE, IDC_RADIUS_EDIT, IDC_RADIUS_SPIN).Tooltip(500);
    desc.AddParam(P::pc_numpoints, L"pc_numpoints", TYPE_INT, kAR, 201)
        .Default(30).Range(1, 10000000)
        .Spinner(kMapParameters, EDITTYPE_INT, IDC_NUMPOINTS_EDIT, IDC_NUMPOINTS_SPIN).Tooltip(501);
    // A table that starts empty and has no rollout control. FillCloud reads it only when pc_type
    // is kPointsCustom.
    desc.AddParam(P::pc_custom_points, L"pc_custom_points", TYPE_POINT3_TAB, P_VARIABLE_SIZE, 225).TabSize(0);
    desc.AddParam(P::pc_bias, L"pc_bias", TYPE_FLOAT, kAR, 233)
        .Default(0.5f).Range(0.0f, 1.0f)
        .Spinner(kMapParameters, EDITTYPE_POS_FLOAT, IDC_BIAS_EDIT, IDC_BIAS_SPIN).Tooltip(522);
    desc.AddParam(P::cluster_percentage, L"cluster_percentage", TYPE_FLOAT, kAR, 202)
        .Default(100.0f).Range(0.0f, 100.0f)
        .Spinner(kMapParameters, EDITTYPE_POS_FLOAT, IDC_PERCENTAGE_EDIT, IDC_PERCENTAGE_SPIN).Tooltip(502);
    // Four items for the values 0 to 3. A further item needs a higher upper limit as well, or
    // RangedInt would clamp the new choice back to 3.
    desc.AddParam(P::cluster_outside, L"cluster_outside", TYPE_INT, P_RESET_DEFAULT, 203)
        .Default(2).Range(0, 3).Ui(kMapParameters, TYPE_INTLISTBOX, {IDC_OUTSIDE_COMBO})
        .Items({204, 205, 234, 206}).Tooltip(503);
    desc.AddParam(P::selection_mode, L"selection_mode", TYPE_INT, P_RESET_DEFAULT, 219)
        .Default(0).Range(0, 4).Ui(kMapParameters, TYPE_INTLISTBOX, {IDC_SELECTION_COMBO})
        .Items({220, 221, 222, 223, 224}).Tooltip(514);
    // 100 percent means no scaling, and the upper limit of 100 means that clusters can only
    // shrink.
    desc.AddParam(P::cluster_scale, L"cluster_scale", TYPE_FLOAT, kAR, 208)
        .Default(100.0f).Range(0.0f, 100.0f)
        .Spinner(kMapParameters, EDITTYPE_POS_FLOAT, IDC_SCALE_EDIT, IDC_SCALE_SPIN).Tooltip(505);
    desc.AddParam(P::cluster_color, L"cluster_color", TYPE_BOOL, P_RESET_DEFAULT, 209)
        .Default(false).Ui(kMapParameters, TYPE_SINGLECHEKBOX, {IDC_COLOR_CHECK}).Tooltip(506);
    desc.AddParam(P::cluster_scale_outside, L"cluster_scale_outside", TYPE_BOOL, P_RESET_DEFAULT, 210)
        .Default(false).Ui(kMapParameters, TYPE_SINGLECHEKBOX, {IDC_SCALE_OUTSIDE_CHECK}).Tooltip(507);
    // Decides which sizes count: the box uses width, length and height, the other mode the radius.
    desc.AddParam(P::pc_mode, L"pc_mode", TYPE_INT, P_RESET_DEFAULT, 211)
        .Default(kGizmoBox).Range(0, 1).Ui(kMapParameters, TYPE_INTLISTBOX, {IDC_MODE_COMBO})
        .Items({212, 213}).Tooltip(508);
    desc.AddParam(P::pc_type, L"pc_type", TYPE_INT, P_RESET_DEFAULT, 229)
        .Default(kPointsUniform).Range(0, 2).Ui(kMapParameters, TYPE_INTLISTBOX, {IDC_TYPE_COMBO})
        .Items({230, 231, 232}).Tooltip(521);
    desc.AddParam(P::cluster_connectivity, L"cluster_connectivity", TYPE_BOOL, P_RESET_DEFAULT, 217)
        .Default(true).Ui(kMapParameters, TYPE_SINGLECHEKBOX, {IDC_CONNECTIVITY_CHECK}).Tooltip(512);
    // The defaults of the radius and of the three sides last only until fitGizmo writes the fitted
    // object's size, on the first pass with a pending fit.
    desc.AddParam(P::pc_width, L"pc_width", TYPE_WORLD, kAR, 214)
        .Default(10.0f).Range(kSizeMin, kSizeMax)
        .Spinner(kMapParameters, EDITTYPE_UNIVERSE, IDC_WIDTH_EDIT, IDC_WIDTH_SPIN).Tooltip(509);
    desc.AddParam(P::pc_length, L"pc_length", TYPE_WORLD, kAR, 215)
        .Default(10.0f).Range(kSizeMin, kSizeMax)
        .Spinner(kMapParameters, EDITTYPE_UNIVERSE, IDC_LENGTH_EDIT, IDC_LENGTH_SPIN).Tooltip(510);
    desc.AddParam(P::pc_height, L"pc_height", TYPE_WORLD, kAR, 216)
        .Default(10.0f).Range(kSizeMin, kSizeMax)
        .Spinner(kMapParameters, EDITTYPE_UNIVERSE, IDC_HEIGHT_EDIT, IDC_HEIGHT_SPIN).Tooltip(511);
    // A plain edit field that the dialog procedure keeps.
    desc.AddParam(P::export_basename, L"export_basename", TYPE_STRING, P_RESET_DEFAULT, 218)
        .Default(L"Cluster_").Ui(kMapParameters, TYPE_EDITBOX, {IDC_BASENAME_EDIT}).Tooltip(513);
    desc.AddParam(P::export_delete, L"export_delete", TYPE_BOOL, P_RESET_DEFAULT, 227)
        .Default(true).Ui(kMapParameters, TYPE_SINGLECHEKBOX, {IDC_DELETE_CHECK}).Tooltip(519);
    desc.AddParam(P::export_randomcolor, L"export_randomcolor", TYPE_BOOL, P_RESET_DEFAULT, 228)
        .Default(true).Ui(kMapParameters, TYPE_SINGLECHEKBOX, {IDC_RANDOMCOLOR_CHECK}).Tooltip(520);
    return true;
  }();
  (void)built;
  return desc;
}

// The block descriptor registers with the class descriptor as the module loads.
[[maybe_unused]] ParamBlockDesc2& g_block = ClustersBlock();

}  // namespace

int QVClustersModClassDesc::IsPublic() { return TRUE; }
// The cast to Animatable comes before the conversion to void, since the host turns the bare
// address back into an Animatable pointer. With several base classes the address of the full
// object may be a different one.
void* QVClustersModClassDesc::Create(BOOL loading) {
  return static_cast<Animatable*>(new QVClusterMod(loading != FALSE));
}
const MCHAR* QVClustersModClassDesc::ClassName() { return GetString(IDS_CLASS_NAME); }
const MCHAR* QVClustersModClassDesc::NonLocalizedClassName() { return GetString(IDS_CLASS_NAME); }
const MCHAR* QVClustersModClassDesc::InternalName() { return GetString(IDS_CLASS_NAME); }
SClass_ID QVClustersModClassDesc::SuperClassID() { return OSM_CLASS_ID; }
// Scene files store this id to find the class again, so changing it would cut existing scenes off
// from the modifier.
Class_ID QVClustersModClassDesc::ClassID() { return kClustersModClassID; }
const MCHAR* QVClustersModClassDesc::Category() { return GetString(IDS_CATEGORY); }
HINSTANCE QVClustersModClassDesc::HInstance() { return ClustersModule(); }

QVClustersModClassDesc* GetQVClustersModDesc() { return &g_desc; }
// Calls the function instead of using g_block, so the result does not depend on that reference
// having been initialized.
ParamBlockDesc2* GetClustersParamBlockDesc() { return &ClustersBlock(); }

}  // namespace Kzt::Max
