/*
 * Describes the modifier to the host: its parameter block, the older layouts of that block, and
 * the class descriptor that names and creates it. The block descriptor is a function static filled
 * on first use, and a namespace-level reference forces that use while the module loads. Building
 * it asks for the class descriptor first, so the two come up in the right order whichever is
 * requested. The class descriptor's methods then answer the host from the string table, constants
 * and newly made modifier instances.
 */
#include "modifier/cracks_classdesc.h"

#include "modifier/cracks_param_ids.h"
#include "modifier/cracks_strings.h"
#include "modifier/qvCracks_mod.h"

namespace QVCracks {

namespace {

using P = CracksParam;

// For parameters that can be keyed; those given P_RESET_DEFAULT alone hold one value for the whole
// animation.
constexpr int kAR = P_ANIMATABLE | P_RESET_DEFAULT;
constexpr float kWorldMax = 999999.0f;

// The 2 is the block's current version, one above the newest entry in g_versions, and the final 0
// is the reference slot in which P_AUTO_CONSTRUCT places the block. A change to the parameter
// layout needs a higher version here and the old layout kept below.
ParamBlockDesc2& CracksBlock() {
  static ParamBlockDesc2 desc(kCracksParams, L"params", 0, GetCracksModDesc(),
                              P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP | P_VERSION, 2, 0);
  // A second static makes the maps and parameters go in exactly once, however often CracksBlock is
  // called; its value carries no meaning.
  static const bool built = [] {
    // The maps are added before the parameters, whose controls refer to kMapParameters.
    desc.AddMap(kMapParameters, IDD_CRACKS_PARAMS, IDS_PARAMETERS, 0, 0);
    desc.AddMap(kMapAbout, IDD_CRACKS_ABOUT, IDS_ABOUT, 0, APPENDROLL_CLOSED);
    desc.AddParam(P::radius, L"radius", TYPE_WORLD, kAR, 5)
        .Default(0.0f).Range(0.0f, kWorldMax)
        .Spinner(kMapParameters, EDITTYPE_UNIVERSE, IDC_RADIUS_EDIT, IDC_RADIUS_SPIN);
    // The default is the top of the range, so a new modifier starts at the full 100.
    desc.AddParam(P::probability, L"probability", TYPE_FLOAT, kAR, 6)
        .Default(100.0f).Range(0.0f, 100.0f)
        .Spinner(kMapParameters, EDITTYPE_FLOAT, IDC_PROBABILITY_EDIT, IDC_PROBABILITY_SPIN);
    desc.AddParam(P::threshold, L"threshold", TYPE_WORLD, kAR, 7)
        .Default(0.01f).Range(0.0f, kWorldMax)
        .Spinner(kMapParameters, EDITTYPE_UNIVERSE, IDC_THRESHOLD_EDIT, IDC_THRESHOLD_SPIN);
    desc.AddParam(P::useThreshold, L"useThreshold", TYPE_BOOL, P_RESET_DEFAULT, 22)
        .Default(true).Ui(kMapParameters, TYPE_SINGLECHEKBOX, {IDC_THRESHOLD_CHECK});
    desc.AddParam(P::opposite, L"opposite", TYPE_BOOL, P_RESET_DEFAULT, 18)
        .Default(true).Ui(kMapParameters, TYPE_SINGLECHEKBOX, {IDC_OPPOSITE_CHECK});
    desc.AddParam(P::seed, L"seed", TYPE_INT, kAR, 8)
        .Default(0).Range(0, 999999).Spinner(kMapParameters, EDITTYPE_INT, IDC_SEED_EDIT, IDC_SEED_SPIN, 0.5f);
    desc.AddParam(P::demolitionRadius, L"demolitionRadius", TYPE_WORLD, kAR, 10)
        .Default(0.0f).Range(0.0f, kWorldMax)
        .Spinner(kMapParameters, EDITTYPE_UNIVERSE, IDC_DEMOLITION_EDIT, IDC_DEMOLITION_SPIN);
    // The stored value is the zero-based position in the button list, so the default 3 selects
    // IDC_SEL_POLYGON. Reordering the buttons would change what saved values mean.
    desc.AddParam(P::stackSelection, L"stackSelection", TYPE_INT, P_RESET_DEFAULT, 12)
        .Default(3).Ui(kMapParameters, TYPE_RADIO, {IDC_SEL_OBJECT, IDC_SEL_VERTEX, IDC_SEL_EDGE, IDC_SEL_POLYGON});
    // Angles are stored in radians: 1.5707964 is 90 degrees, which is both the default and the
    // upper limit.
    desc.AddParam(P::filterAngle, L"filterAngle", TYPE_ANGLE, kAR, 19)
        .Default(1.5707964f).Range(0.0f, 1.5707964f)
        .Spinner(kMapParameters, EDITTYPE_POS_FLOAT, IDC_ANGLE_EDIT, IDC_ANGLE_SPIN);
    desc.AddParam(P::weld, L"weld", TYPE_BOOL, kAR, 20)
        .Default(false).Ui(kMapParameters, TYPE_SINGLECHEKBOX, {IDC_WELD_CHECK});
    desc.AddParam(P::weldThreshold, L"weldThreshold", TYPE_WORLD, kAR, 21)
        .Default(0.001f).Range(0.0f, kWorldMax)
        .Spinner(kMapParameters, EDITTYPE_UNIVERSE, IDC_WELD_EDIT, IDC_WELD_SPIN);
    // Listed before faceArea, as the block always was.
    desc.AddParam(P::useFaceArea, L"useFaceArea", TYPE_BOOL, kAR, 23)
        .Default(false).Ui(kMapParameters, TYPE_SINGLECHEKBOX, {IDC_AREA_CHECK});
    desc.AddParam(P::faceArea, L"faceArea", TYPE_WORLD, kAR, 24)
        .Default(0.001f).Range(0.0f, kWorldMax)
        .Spinner(kMapParameters, EDITTYPE_UNIVERSE, IDC_AREA_EDIT, IDC_AREA_SPIN);
    // The range runs below zero, so frames before the start of the timeline can be entered.
    desc.AddParam(P::frame, L"frame", TYPE_INT, P_RESET_DEFAULT, 25)
        .Default(0).Range(-999999, 999999).Spinner(kMapParameters, EDITTYPE_INT, IDC_FRAME_EDIT, IDC_FRAME_SPIN, 0.5f);
    desc.AddParam(P::detachByElement, L"detachByElement", TYPE_BOOL, P_RESET_DEFAULT, 26)
        .Default(false).Ui(kMapParameters, TYPE_SINGLECHEKBOX, {IDC_DETACH_CHECK});
    desc.AddParam(P::hideEdges, L"hideEdges", TYPE_BOOL, P_RESET_DEFAULT, 27)
        .Default(false).Ui(kMapParameters, TYPE_SINGLECHEKBOX, {IDC_HIDE_EDGES_CHECK});
    return true;
  }();
  (void)built;
  return desc;
}

// In both old layouts id 7 (later the int stackSelection) was a bool.
ParamBlockDescID g_oldLayout[16] = {
    {TYPE_FLOAT, nullptr, TRUE, 0},  {TYPE_FLOAT, nullptr, TRUE, 1},   {TYPE_FLOAT, nullptr, TRUE, 2},
    {TYPE_BOOL, nullptr, FALSE, 3},  {TYPE_BOOL, nullptr, FALSE, 4},   {TYPE_INT, nullptr, FALSE, 5},
    {TYPE_FLOAT, nullptr, TRUE, 6},  {TYPE_BOOL, nullptr, FALSE, 7},   {TYPE_FLOAT, nullptr, TRUE, 8},
    {TYPE_BOOL, nullptr, FALSE, 9},  {TYPE_FLOAT, nullptr, TRUE, 10},  {TYPE_FLOAT, nullptr, TRUE, 11},
    {TYPE_BOOL, nullptr, FALSE, 12}, {TYPE_INT, nullptr, FALSE, 13},   {TYPE_BOOL, nullptr, FALSE, 14},
    {TYPE_BOOL, nullptr, FALSE, 15},
};

// Both versions read the same table, and the count decides how much of it applies: version 0 takes
// the first 15 rows, ids 0 to 14, and version 1 takes 16, adding the bool with id 15. Changing a
// row therefore alters how both are read.
ParamVersionDesc g_versions[kOldVersions] = {
    ParamVersionDesc(g_oldLayout, 15, 0),
    ParamVersionDesc(g_oldLayout, 16, 1),
};

// The block descriptor registers with the class descriptor as the module loads.
[[maybe_unused]] ParamBlockDesc2& g_block = CracksBlock();

}  // namespace

// Made on the first call and never deleted, so the pointer stays valid for the block descriptor
// and the host until the process ends. Being a local static, it can be requested during static
// initialisation, as g_block does.
qvCracks_modClassDesc* GetCracksModDesc() {
  static qvCracks_modClassDesc* desc = new qvCracks_modClassDesc;
  return desc;
}
ParamBlockDesc2* GetCracksParamBlockDesc() { return &CracksBlock(); }
// Points at the first of kOldVersions entries; the array carries no end marker, so a caller needs
// that count.
ParamVersionDesc* OldCracksVersions() { return g_versions; }

}  // namespace QVCracks

using namespace QVCracks;

int qvCracks_modClassDesc::IsPublic() { return TRUE; }
// The cast to Animatable happens before the pointer becomes void, because the host turns it back
// into an Animatable; with several base classes the two addresses could differ. Any nonzero
// loading value reaches the constructor as true.
void* qvCracks_modClassDesc::Create(BOOL loading) { return static_cast<Animatable*>(new qvCracks_mod(loading != FALSE)); }
const MCHAR* qvCracks_modClassDesc::ClassName() { return GetString(IDS_CLASS_NAME); }
const MCHAR* qvCracks_modClassDesc::NonLocalizedClassName() { return GetString(IDS_CLASS_NAME); }
// A literal instead of a table string, so it stays the same when the displayed texts are
// translated.
const MCHAR* qvCracks_modClassDesc::InternalName() { return L"qvCracksMod"; }
SClass_ID qvCracks_modClassDesc::SuperClassID() { return OSM_CLASS_ID; }
Class_ID qvCracks_modClassDesc::ClassID() { return kCracksClassID; }
const MCHAR* qvCracks_modClassDesc::Category() { return GetString(IDS_CATEGORY); }
HINSTANCE qvCracks_modClassDesc::HInstance() { return CracksModule(); }
