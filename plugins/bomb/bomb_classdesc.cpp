/*
 * Describes the bomb plug-in to the host: its names, ids and category, how to create an object,
 * and the parameters with their defaults, limits and dialog controls. The class descriptor is one
 * static object, and the parameter block is built once on first use and points back to it. A
 * static reference at file scope forces that build while the module loads, so the block is ready
 * before the host asks for the class.
 */
#include "bomb_classdesc.h"

#include <numbers>

#include "bomb_param_ids.h"
#include "bomb_strings.h"
#include "qvBomb_obj.h"

namespace {

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;

// Must stay above g_bomb_params: statics in one file are initialised in order, and building the
// block passes this object's address on.
QVBombObjClassDesc g_bomb_desc;

// Angles are kept in radians, their defaults and ranges too; the spinners
// show degrees.
ParamBlockDesc2& BombParamBlock() {
  static ParamBlockDesc2 desc(kBombParams, L"params", 0, &g_bomb_desc, P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP);
  // The static initialiser runs the lambda once, so repeated calls return the same block without
  // adding the map and parameters again.
  static const bool built = [] {
    desc.AddMap(0, IDD_BOMB_PARAMS, 6, 0, 0);
    // One value for each of the three radio buttons. Like the other choices and the check boxes,
    // it lacks P_ANIMATABLE, unlike the spinner values.
    desc.AddParam(kBombIconType, L"iconType", TYPE_INT, P_RESET_DEFAULT, 9)
        .Default(0).Range(0, 2)
        .Ui(0, TYPE_RADIO, {IDC_TYPE_SPHERICAL, IDC_TYPE_PLANAR, IDC_TYPE_CYLINDRICAL});
    // The icon mesh is scaled by size / 40, so the default 20 draws it at half its modelled size.
    desc.AddParam(kBombIconSize, L"iconSize", TYPE_WORLD, P_ANIMATABLE | P_RESET_DEFAULT, 7)
        .Default(20.0f).Range(0.0f, 999999.0f)
        .Spinner(0, EDITTYPE_UNIVERSE, IDC_ICON_SIZE_EDIT, IDC_ICON_SIZE_SPIN);
    desc.AddParam(kBombRange, L"range", TYPE_WORLD, P_ANIMATABLE | P_RESET_DEFAULT, 8)
        .Default(20.0f).Range(0.0f, 999999.0f)
        .Spinner(0, EDITTYPE_UNIVERSE, IDC_RANGE_EDIT, IDC_RANGE_SPIN);
    // The default is a full turn, which SphereOrCone draws as a whole sphere; smaller angles give
    // a cone. The limits are 5 degrees, about 0.087 radians, and 360 degrees, equal to the
    // default.
    desc.AddParam(kBombAngle, L"angle", TYPE_ANGLE, P_ANIMATABLE | P_RESET_DEFAULT, 13)
        .Default(2.0f * std::numbers::pi_v<float>).Range(5.0f * kDegToRad, 360.0f * kDegToRad)
        .Spinner(0, EDITTYPE_POS_FLOAT, IDC_ANGLE_EDIT, IDC_ANGLE_SPIN);
    desc.AddParam(kBombShowIcon, L"showIcon", TYPE_BOOL, P_RESET_DEFAULT, 14)
        .Default(true).Ui(0, TYPE_SINGLECHEKBOX, {IDC_SHOW_ICON});
    desc.AddParam(kBombShowRange, L"showRange", TYPE_BOOL, P_RESET_DEFAULT, 15)
        .Default(true).Ui(0, TYPE_SINGLECHEKBOX, {IDC_SHOW_RANGE});
    desc.AddParam(kBombConstantScreenSize, L"constantScreenSize", TYPE_BOOL, P_RESET_DEFAULT, 16)
        .Default(false).Ui(0, TYPE_SINGLECHEKBOX, {IDC_CONSTANT_SCREEN_SIZE});
    desc.AddParam(kBombFrame, L"frame", TYPE_INT, P_ANIMATABLE | P_RESET_DEFAULT, 17)
        .Default(20).Range(-999999, 999999)
        .Spinner(0, EDITTYPE_INT, IDC_FRAME_EDIT, IDC_FRAME_SPIN);
    desc.AddParam(kBombStrength, L"strength", TYPE_FLOAT, P_ANIMATABLE | P_RESET_DEFAULT, 18)
        .Default(1.0f).Range(-100.0f, 100.0f)
        .Spinner(0, EDITTYPE_FLOAT, IDC_STRENGTH_EDIT, IDC_STRENGTH_SPIN);
    desc.AddParam(kBombChaos, L"chaos", TYPE_INT, P_ANIMATABLE | P_RESET_DEFAULT, 19)
        .Default(100).Range(0, 1000)
        .Spinner(0, EDITTYPE_INT, IDC_CHAOS_EDIT, IDC_CHAOS_SPIN);
    // In radians the default is about 0.175, and the upper limit of 720 degrees, two full turns,
    // about 12.57.
    desc.AddParam(kBombSpin, L"spin", TYPE_ANGLE, P_ANIMATABLE | P_RESET_DEFAULT, 20)
        .Default(10.0f * kDegToRad).Range(0.0f, 720.0f * kDegToRad)
        .Spinner(0, EDITTYPE_POS_FLOAT, IDC_SPIN_EDIT, IDC_SPIN_SPIN);
    desc.AddParam(kBombShockwave, L"shockwave", TYPE_FLOAT, P_ANIMATABLE | P_RESET_DEFAULT, 21)
        .Default(0.0f).Range(0.0f, 999999.0f)
        .Spinner(0, EDITTYPE_FLOAT, IDC_SHOCKWAVE_EDIT, IDC_SHOCKWAVE_SPIN);
    // The default 1 matches BombIconParams; with kBombUnlimitedRange the gizmo is sized from
    // iconSize instead of range.
    desc.AddParam(kBombRangeType, L"rangeType", TYPE_INT, P_RESET_DEFAULT, 22)
        .Default(1).Range(0, 2)
        .Ui(0, TYPE_RADIO, {IDC_RANGE_UNLIMITED, IDC_RANGE_LINEAR, IDC_RANGE_EXPONENTIAL});
    return true;
  }();
  (void)built;
  return desc;
}

// The block descriptor registers with the class descriptor as the module loads.
[[maybe_unused]] ParamBlockDesc2& g_bomb_params = BombParamBlock();

}  // namespace

int QVBombObjClassDesc::IsPublic() { return 1; }
// The cast to Animatable comes before the type is lost in void*, so the result must be cast back
// to Animatable* and nothing else.
void* QVBombObjClassDesc::Create(BOOL) { return static_cast<Animatable*>(new qvBomb_obj); }
const MCHAR* QVBombObjClassDesc::ClassName() { return GetString(3); }
const MCHAR* QVBombObjClassDesc::NonLocalizedClassName() { return L"QV_Bmb"; }
const MCHAR* QVBombObjClassDesc::InternalName() { return GetString(5); }
SClass_ID QVBombObjClassDesc::SuperClassID() { return GEOMOBJECT_CLASS_ID; }
Class_ID QVBombObjClassDesc::ClassID() { return QVBOMB_CLASS_ID; }
const MCHAR* QVBombObjClassDesc::Category() { return GetString(2); }
// DllMain passes the handle to SetBombModule after this file's statics are built, so building the
// block must not rely on it.
HINSTANCE QVBombObjClassDesc::HInstance() { return BombModule(); }

QVBombObjClassDesc* GetQVBombObjDesc() { return &g_bomb_desc; }
// Going through the function rather than g_bomb_params gives a complete block even to a caller
// that runs during static initialisation.
ParamBlockDesc2* GetQVBombParamBlockDesc() { return &BombParamBlock(); }
