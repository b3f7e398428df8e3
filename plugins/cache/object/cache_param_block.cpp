// Block 0 "params" of the cache object, as data: eight rollouts and 52
// parameters, declared in the order the saved scenes know them.
#include "object/cache_classdesc.h"
#include "object/cache_object.h"
#include "object/cache_params.h"

namespace QuarvexTools {

namespace {

// Builds the one descriptor of the cache object's parameter block on first use and hands out the
// same one afterwards. Inside CacheParamBlock, AddMaps ties each rollout to its dialog template,
// then AddParams gives the parameters their types, defaults and limits and binds many of them to
// control ids that the templates place. MakeCacheParamBlock and GetQVCacheParamBlockDesc are the
// two ways in, and both end in that function. The entries of elementFrames get their names at run
// time from the groups of the object's playback.
constexpr int kReset = P_RESET_DEFAULT;
constexpr int kAnimated = P_ANIMATABLE | P_RESET_DEFAULT;
// Used by elementFrames alone. P_COMPUTED_NAME makes the host ask the parameter's accessor for a
// name, so this set and g_frameNames belong together.
constexpr int kFrameTable = P_ANIMATABLE | P_COMPUTED_NAME | P_TV_SHOW_ALL | P_VARIABLE_SIZE | P_READ_ONLY;
// Below 2^24 (16777216), so a whole frame number in this range converts to float exactly, as
// record() does with recStart and recEnd.
constexpr int kIntMax = 9999999;
constexpr float kFloatMax = 999999.0f;

// Names the entries of elementFrames after their groups.
class qvCache_obj_PBAccessor : public PBAccessor {
 public:
  // Gives an empty name when the owner is not a cache object, has no playback, or has no group at
  // that index. A group whose identifier is Wall names its entry Wall_Frame.
  MSTR GetLocalName(ReferenceMaker* owner, ParamID, int tabIndex) override {
    const auto* obj = dynamic_cast<qvCache_obj*>(owner);
    if (!obj || !obj->playback) return MSTR();
    const qvCacheGroupList& groups = obj->playback->groups;
    if (tabIndex < 0 || tabIndex >= groups.count()) return MSTR();
    MSTR name = groups.at(tabIndex).getIdentifier();
    name += L"_Frame";
    return name;
  }
};

// The descriptor is given this object's address, so it has to live as long as the descriptor and
// cannot be a local of AddParams.
qvCache_obj_PBAccessor g_frameNames;

// Goes before AddParams, whose controls refer to these map ids. The file, file info, per-element
// and about maps get no control there.
void AddMaps(ParamBlockDesc2& d) {
  d.AddMap(kMapCacheFile, IDD_CACHE_FILE, 5, 0, 0);
  d.AddMap(kMapFileInfo, IDD_FILE_INFO, 94, 0, APPENDROLL_CLOSED);
  d.AddMap(kMapRecord, IDD_RECORD, 16, 0, 0);
  d.AddMap(kMapPlayback, IDD_PLAYBACK, 17, 0, 0);
  d.AddMap(kMapViewportRender, IDD_VIEWPORT_RENDER, 35, 0, 0);
  d.AddMap(kMapPerElement, IDD_PER_ELEMENT, 85, 0, 0);
  d.AddMap(kMapExplode, IDD_EXPLODE, 109, 0, APPENDROLL_CLOSED);
  d.AddMap(kMapAbout, IDD_ABOUT, 160, 0, APPENDROLL_CLOSED);
}

// The order of the calls is not the order of the ids: scaleUnits has id 1 but comes thirteenth,
// and recWriteTransform (49) comes before recWriteDeform (48). Sorting them by id would change the
// declared order.
void AddParams(ParamBlockDesc2& d) {
  const auto check = [&d](ParamID id, const MCHAR* name, MapID map, int ctrl, bool on) {
    d.AddParam(id, name, TYPE_BOOL, kReset, 0).Default(on).Ui(map, TYPE_SINGLECHEKBOX, {ctrl});
  };
  const auto intSpinner = [&d](ParamID id, const MCHAR* name, int flags, int label, int def, int lo, int hi, MapID map,
                               int edit, int spin) {
    d.AddParam(id, name, TYPE_INT, flags, label).Default(def).Range(lo, hi).Spinner(map, EDITTYPE_INT, edit, spin);
  };
  const auto floatSpinner = [&d](ParamID id, const MCHAR* name, int flags, int label, float def, float lo, float hi,
                                 MapID map, int edit, int spin) {
    d.AddParam(id, name, TYPE_FLOAT, flags, label).Default(def).Range(lo, hi).Spinner(map, EDITTYPE_FLOAT, edit, spin);
  };
  // The value is a zero-based index into items, so hi must be the number of items less one: seven
  // units go with 6, four steps with 3.
  const auto combo = [&d](ParamID id, const MCHAR* name, int def, int hi, MapID map, int ctrl,
                          std::initializer_list<StringResID> items) {
    d.AddParam(id, name, TYPE_INT, kReset, 0).Default(def).Range(0, hi).Ui(map, TYPE_INTLISTBOX, {ctrl}).Items(items);
  };
  // Indexes 0 to 6 are also looked up in the table of unitInches in cache_rollouts.cpp, so a new
  // unit needs an entry in both places.
  const std::initializer_list<StringResID> units = {2019, 2020, 2021, 2022, 2023, 2024, 2025};
  const std::initializer_list<StringResID> steps = {66, 67, 68, 69};
  const std::initializer_list<StringResID> outOfRange = {29, 30, 31, 32};

  d.AddParam(kIconSize, L"iconSize", TYPE_WORLD, kReset, 0)
      .Default(0.0f).Range(0.0f, kFloatMax).Spinner(kMapViewportRender, EDITTYPE_UNIVERSE, 1000, 1001);
  // Has no control of its own; the Record rollout's list box is worked by code in
  // cache_rollouts.cpp, and record() skips null entries.
  d.AddParam(kNodes, L"nodes", TYPE_INODE_TAB, P_VARIABLE_SIZE, 0);
  d.AddParam(kFileName, L"fileName", TYPE_FILENAME, kReset, 0);
  intSpinner(kPlayStart, L"playStart", kReset, 10, 0, -kIntMax, kIntMax, kMapPlayback, 1013, 1014);
  floatSpinner(kPlaySpeed, L"playSpeed", kAnimated, 11, 1.0f, -kFloatMax, kFloatMax, kMapPlayback, 1015, 1016);
  intSpinner(kPlayFPS, L"playFPS", kAnimated, 0, 30, 1, 999999, kMapPlayback, 1017, 1018);
  combo(kPlaySpeedSteps, L"playSpeedSteps", 0, 3, kMapPlayback, 1054, steps);
  combo(kScaleUnitsFrom, L"scaleUnitsFrom", 0, 6, kMapPlayback, 2014, units);
  combo(kScaleUnitsTo, L"scaleUnitsFrom", 0, 6, kMapPlayback, 2015, units);
  check(kPlayReverse, L"playReverse", kMapPlayback, 1109, false);
  check(kPlayUseGraph, L"playUseGraph", kMapPlayback, 1037, false);
  floatSpinner(kPlayFrame, L"playFrame", kAnimated, 26, 0.0f, -9999999.0f, 9999999.0f, kMapPlayback, 1038, 1039);
  // The lower limit keeps the factor positive and lies below the smallest ratio the unit combos
  // can produce, 0.0393701 / 63360 or about 6.2e-7.
  floatSpinner(kScaleUnits, L"scaleUnits", kAnimated, 0, 1.0f, 1e-7f, kFloatMax, kMapPlayback, 2016, 2017);
  combo(kPlayInORT, L"playInORT", 1, 3, kMapPlayback, 1040, outOfRange);
  combo(kPlayOutORT, L"playOutORT", 1, 3, kMapPlayback, 1041, outOfRange);
  check(kVpWireframe, L"vpWireframe", kMapViewportRender, 1019, false);
  check(kVpBoxMode, L"vpBoxMode", kMapViewportRender, 1020, false);
  check(kVpInterpolate, L"vpInterpolate", kMapViewportRender, 1029, true);
  check(kVpHideObjects, L"vpHideObjects", kMapViewportRender, 1030, true);
  check(kVpShowMarkers, L"vpShowMarkers", kMapViewportRender, 1031, true);
  check(kVpDisplayIcon, L"vpDisplayIcon", kMapViewportRender, 1042, true);
  check(kVpDisplayCache, L"vpDisplayCache", kMapViewportRender, 1043, true);
  check(kRendBoxMode, L"rendBoxMode", kMapViewportRender, 1032, false);
  check(kRendInterpolate, L"rendInterpolate", kMapViewportRender, 1033, true);
  check(kRendApplyMatID, L"rendApplyMatID", kMapViewportRender, 1034, false);
  // Written out because intSpinner has no argument for the spinner scale passed last here.
  d.AddParam(kRendMatID, L"rendMatID", TYPE_INT, kReset, 0)
      .Default(99).Range(1, 99).Spinner(kMapViewportRender, EDITTYPE_INT, 1035, 1036, 1.0f);
  check(kRendDontDelete, L"rendDontDelete", kMapViewportRender, 1050, false);
  intSpinner(kRecStart, L"recStart", kReset, 0, 0, -kIntMax, kIntMax, kMapRecord, 1044, 1045);
  intSpinner(kRecEnd, L"recEnd", kReset, 0, 0, -kIntMax, kIntMax, kMapRecord, 1046, 1047);
  floatSpinner(kRecStep, L"recStep", kReset, 0, 1.0f, 0.001f, kFloatMax, kMapRecord, 1048, 1049);
  check(kRecSaveMaterial, L"recSaveMaterial", kMapRecord, 1055, true);
  // Looks the definition up by id, so it must follow the call that adds the parameter.
  d.GetParamDef(kRecSaveMaterial).tooltip = 154;
  // The same strings sit at different indexes in these two combos: string 43 is value 1 here but
  // value 0 in loadTypeSlave, so the two values cannot be compared directly.
  combo(kLoadTypeLocal, L"loadTypeLocal", 0, 2, kMapPlayback, 1051, {42, 43, 44});
  combo(kLoadTypeSlave, L"loadTypeSlave", 0, 1, kMapPlayback, 1052, {43, 44});
  d.AddParam(kElementFrames, L"elementFrames", TYPE_FLOAT_TAB, kFrameTable, 86).Accessor(&g_frameNames);
  // The position of the button is the value: 1089 stores 0, 1090 stores 1 and 1091 stores 2,
  // matching kTriggerNone, kTriggerGizmo and kTriggerOmniLight.
  d.AddParam(kTriggerMode, L"triggerMode", TYPE_BOOL, kReset, 0)
      .Default(0).Range(0, 2).Ui(kMapPlayback, TYPE_RADIO, {1089, 1090, 1091});
  d.AddParam(kTriggerOmni, L"triggerOmni", TYPE_INODE, kReset, 0).Ui(kMapPlayback, TYPE_PICKNODEBUTTON, {1092}).Prompt(107);
  check(kTriggerInteractive, L"triggerInteractive", kMapPlayback, 1099, true);
  intSpinner(kExplodeStart, L"explodeStart", kReset, 0, 0, -kIntMax, kIntMax, kMapExplode, 1119, 1120);
  intSpinner(kExplodeEnd, L"explodeEnd", kReset, 0, 0, -kIntMax, kIntMax, kMapExplode, 1121, 1122);
  floatSpinner(kExplodeStep, L"explodeStep", kReset, 0, 1.0f, 0.001f, kFloatMax, kMapExplode, 1124, 1125);
  check(kExplodeReduce, L"explodeReduce", kMapExplode, 1128, true);
  floatSpinner(kExplodeReduceStep, L"explodeReduceStep", kReset, 0, 1.0f, 0.001f, kFloatMax, kMapExplode, 1129, 1130);
  floatSpinner(kExplodeReduceThresh, L"explodeReduceThresh", kReset, 0, 0.02f, 0.001f, kFloatMax, kMapExplode, 1131, 1132);
  check(kExplodeSelectedOnly, L"explodeSelectedOnly", kMapExplode, 1127, false);
  combo(kTriggerSteps, L"triggerSteps", 0, 3, kMapPlayback, 1135, steps);
  // Buttons 1137 to 1140 store 0 to 3, which the dialog labels Mesh, Poly, Original and Custom.
  d.AddParam(kExplodeTo, L"explodeTo", TYPE_BOOL, kReset, 0)
      .Default(0).Range(0, 3).Ui(kMapExplode, TYPE_RADIO, {1137, 1138, 1139, 1140});
  d.AddParam(kExplodeToNode, L"explodeToNode", TYPE_INODE, kReset, 0).Ui(kMapExplode, TYPE_PICKNODEBUTTON, {1141}).Prompt(127);
  check(kRecClearNodeList, L"recClearNodeList", kMapRecord, 1157, true);
  d.GetParamDef(kRecClearNodeList).tooltip = 153;
  d.AddParam(kRecWriteTransform, L"pb_recWriteTransform", TYPE_BOOL, kReset, 0).Default(true).CheckButton(kMapRecord, 2000);
  d.AddParam(kRecWriteDeform, L"pb_recWriteDeform", TYPE_BOOL, kReset, 0).Default(false).CheckButton(kMapRecord, 2001);
  d.AddParam(kRecWriteTopology, L"pb_recWriteTopology", TYPE_BOOL, kReset, 0).Default(false).CheckButton(kMapRecord, 2002);
  check(kVpDeleteObjects, L"vpDeleteObjects", kMapViewportRender, 1159, true);
  d.GetParamDef(kVpDeleteObjects).tooltip = 159;
}

ParamBlockDesc2& CacheParamBlock() {
  static ParamBlockDesc2 desc(kCacheParams, L"params", 0, GetQVCacheDesc(),
                              P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP | P_VERSION, 0, 0);
  // A second static, initialized after desc, so the maps and parameters are added exactly once
  // however often the function is called.
  static const bool built = [] {
    AddMaps(desc);
    AddParams(desc);
    return true;
  }();
  (void)built;
  return desc;
}

}  // namespace

// Called for its effect only: the first call builds the block, later ones change nothing.
void MakeCacheParamBlock() { CacheParamBlock(); }

// The class descriptor makes the block when it is made itself.
ParamBlockDesc2* GetQVCacheParamBlockDesc() {
  // Must come before CacheParamBlock. The class descriptor's first use makes the block, and the
  // initializer of desc asks for the class descriptor; starting from the block would lead back
  // into a static still being initialized, which C++ leaves undefined.
  GetQVCacheDesc();
  return &CacheParamBlock();
}

}  // namespace QuarvexTools
