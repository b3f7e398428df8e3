/*
 * Describes the trace object to the host. One class descriptor supplies its identity and makes
 * instances, and one parameter block descriptor gives each parameter its type, default, range and
 * dialog control. Both are function-local statics built on first call, and building the block
 * calls Desc(), so the class descriptor exists before the block refers to it. A namespace-scope
 * reference forces that build while the module loads, and the accessors at the end hand out the
 * same two objects. The control ids must match those in the rollout templates.
 */
#include "object/trace_classdesc.h"

#include "object/qvTrace_obj.h"
#include "object/trace_param_ids.h"
#include "object/trace_strings.h"

namespace {

// Parameters with these flags can be keyed, so their value depends on the time at which it is
// read.
constexpr int kA = P_ANIMATABLE | P_RESET_DEFAULT;
constexpr int kR = P_RESET_DEFAULT;
// Upper limit for world-unit parameters. Its negative is the lower limit for shell amounts and
// offsets, which may go either way.
constexpr float kWorldMax = 999999.0f;

// A local static rather than a global, so the address is valid even when another static
// initializer asks for it first.
qvTrace_objClassDesc& Desc() {
  static qvTrace_objClassDesc desc;
  return desc;
}

// Check boxes made here use kR and so cannot be keyed. A switch that must be animatable has to be
// added by hand, as "enabled" is below.
void AddBool(ParamBlockDesc2& d, ParamID id, const MCHAR* name, bool def, MapID map, int ctrl) {
  d.AddParam(id, name, TYPE_BOOL, kR, 0).Default(def).Ui(map, TYPE_SINGLECHEKBOX, {ctrl});
}

// The caller picks only the lower limit: 0 for plain sizes, 0.001 for sizes that must stay above
// zero, -kWorldMax for signed amounts. EDITTYPE_UNIVERSE shows the value in the user's units.
void AddWorld(ParamBlockDesc2& d, ParamID id, const MCHAR* name, float def, float lo, MapID map, int edit, int spin) {
  d.AddParam(id, name, TYPE_WORLD, kA, 0).Default(def).Range(lo, kWorldMax)
      .Spinner(map, EDITTYPE_UNIVERSE, edit, spin);
}

// The flags are an argument here because not every integer may be keyed: the demolition frame
// passes kR, the others kA. The scale is the spinner's step.
void AddInt(ParamBlockDesc2& d, ParamID id, const MCHAR* name, int flags, int def, int lo, int hi, MapID map,
            int edit, int spin, float scale) {
  d.AddParam(id, name, TYPE_INT, flags, 0).Default(def).Range(lo, hi).Spinner(map, EDITTYPE_INT, edit, spin, scale);
}

// For values between 0 and 1, stepped by a hundredth.
void AddFraction(ParamBlockDesc2& d, ParamID id, const MCHAR* name, float def, MapID map, int edit, int spin) {
  d.AddParam(id, name, TYPE_FLOAT, kA, 0).Default(def).Range(0.0f, 1.0f)
      .Spinner(map, EDITTYPE_FLOAT, edit, spin, 0.01f);
}

// The block in its declaration order, which is the order scripts and the
// track view list it in.
ParamBlockDesc2& TraceBlock() {
  // Arguments after the flags depend on them: P_VERSION takes the block version and
  // P_AUTO_CONSTRUCT the final 0, the reference number the block is held under.
  static ParamBlockDesc2 desc(kTraceParams, L"params", 0, &Desc(), P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP | P_VERSION,
                              kTraceBlockVersion, 0);
  // The initializer of a static runs once, so the maps and parameters are added a single time
  // however often TraceBlock() is called. The lambda returns true only to have a value to
  // initialize with.
  static const bool built = [] {
    ParamBlockDesc2& d = desc;
    // One map per rollout. The map id ties a parameter to its rollout, and the dialog id must be
    // one that RegisterTraceDialogs registers. A new rollout needs an entry in both places.
    d.AddMap(kMapParameters, IDD_TRACE_PARAMETERS, IDS_PARAMETERS, 0, 0);
    d.AddMap(kMapSource, IDD_TRACE_SOURCE, IDS_SOURCE, 0, 0);
    d.AddMap(kMapInterior, IDD_TRACE_INTERIOR, IDS_INTERIOR, 0, 0);
    d.AddMap(kMapExterior, IDD_TRACE_EXTERIOR, IDS_EXTERIOR, 0, 0);
    d.AddMap(kMapExtension, IDD_TRACE_EXTENSION, IDS_EXTENSION, 0, 0);
    d.AddMap(kMapSelection, IDD_TRACE_SELECTION, IDS_SELECTION, 0, 0);
    d.AddMap(kMapAdvanced, IDD_TRACE_ADVANCED, IDS_ADVANCED, 0, 0);
    d.AddMap(kMapQuarvex, IDD_TRACE_QUARVEX, IDS_QUARVEX, 0, 0);

    AddWorld(d, kWidth, L"width", 0.0f, 0.0f, kMapParameters, IDC_WIDTH_EDIT, IDC_WIDTH_SPIN);
    AddWorld(d, kLength, L"length", 0.0f, 0.0f, kMapParameters, IDC_LENGTH_EDIT, IDC_LENGTH_SPIN);
    AddBool(d, kAutoUpdate, L"autoUpdate", true, kMapAdvanced, IDC_AUTO_UPDATE);
    // Radio buttons are listed in value order, so 0 is Bitmap and 1 is TextureMap. Swapping the
    // ids would swap the meaning of stored values.
    d.AddParam(kMode, L"mode", TYPE_INT, kR, 0).Default(0).Range(0, 1)
        .Ui(kMapSource, TYPE_RADIO, {IDC_MODE_BITMAP, IDC_MODE_TEXMAP});
    d.AddParam(kBitmap, L"bitmap", TYPE_BITMAP, kR, 0).Ui(kMapSource, TYPE_BITMAPBUTTON, {IDC_BITMAP_BUTTON});
    AddBool(d, kBitmapAutoReload, L"bitmapAutoReload", false, kMapSource, IDC_AUTO_RELOAD);
    d.AddParam(kTextureMap, L"textureMap", TYPE_TEXMAP, kR, 0).Ui(kMapSource, TYPE_TEXMAPBUTTON, {IDC_TEXMAP_BUTTON});
    // The lower limit of 1 keeps either dimension from reaching zero.
    AddInt(d, kTexmapWidth, L"texmapWidth", kA, 50, 1, 8192, kMapSource, IDC_TEXMAP_WIDTH_EDIT, IDC_TEXMAP_WIDTH_SPIN,
           SPIN_AUTOSCALE);
    AddInt(d, kTexmapHeight, L"texmapHeight", kA, 50, 1, 8192, kMapSource, IDC_TEXMAP_HEIGHT_EDIT,
           IDC_TEXMAP_HEIGHT_SPIN, SPIN_AUTOSCALE);
    // Creation sets it from the system unit; 3 is what a loaded block starts from.
    AddWorld(d, kTexmapSize, L"texmapSize", 3.0f, 0.001f, kMapSource, IDC_TEXMAP_SIZE_EDIT, IDC_TEXMAP_SIZE_SPIN);
    d.AddParam(kColor, L"color", TYPE_RGBA, kA, 0).Default(Point3(0.0f, 0.0f, 0.0f))
        .Ui(kMapSource, TYPE_COLORSWATCH, {IDC_COLOR});
    // Hue and saturation each have a switch beside their threshold. The value threshold has none.
    AddBool(d, kUseColorThresholdH, L"useColorThresholdH", false, kMapSource, IDC_USE_THRESH_H);
    AddFraction(d, kColorThresholdH, L"colorThresholdH", 0.2f, kMapSource, IDC_THRESH_H_EDIT, IDC_THRESH_H_SPIN);
    AddBool(d, kUseColorThresholdS, L"useColorThresholdS", false, kMapSource, IDC_USE_THRESH_S);
    AddFraction(d, kColorThresholdS, L"colorThresholdS", 0.2f, kMapSource, IDC_THRESH_S_EDIT, IDC_THRESH_S_SPIN);
    AddFraction(d, kColorThresholdV, L"colorThresholdV", 0.4f, kMapSource, IDC_THRESH_V_EDIT, IDC_THRESH_V_SPIN);

    AddBool(d, kRelax, L"relax", true, kMapInterior, IDC_RELAX);
    AddInt(d, kRelaxIterations, L"relaxIterations", kA, 2, 1, 8, kMapInterior, IDC_RELAX_ITER_EDIT,
           IDC_RELAX_ITER_SPIN, 0.1f);
    AddBool(d, kRemoveInterior, L"removeInterior", false, kMapInterior, IDC_REMOVE_INTERIOR);
    AddBool(d, kFractureInterior, L"fractureInterior", false, kMapInterior, IDC_FRACTURE);
    AddBool(d, kOptimizeInterior, L"optimizeInterior", true, kMapInterior, IDC_OPTIMIZE_INTERIOR);
    // The dialog labels these two Fragment Size and Variation (%), while scripts see fractureCount
    // and fractureCountVar.
    AddInt(d, kFractureCount, L"fractureCount", kA, 30, 1, 999999, kMapInterior, IDC_FRACTURE_COUNT_EDIT,
           IDC_FRACTURE_COUNT_SPIN, 0.1f);
    AddInt(d, kFractureCountVar, L"fractureCountVar", kA, 30, 0, 1000, kMapInterior, IDC_FRACTURE_VAR_EDIT,
           IDC_FRACTURE_VAR_SPIN, 0.1f);
    AddBool(d, kRemoveExterior, L"removeExterior", false, kMapExterior, IDC_REMOVE_EXTERIOR);
    AddBool(d, kOptimizeExterior, L"optimizeExterior", true, kMapExterior, IDC_OPTIMIZE_EXTERIOR);

    AddInt(d, kSeed, L"seed", kA, 12345, 0, 9999999, kMapAdvanced, IDC_SEED_EDIT, IDC_SEED_SPIN, 0.1f);
    d.AddParam(kOptimizeBias, L"optimizeBias", TYPE_FLOAT, kA, 0).Default(0.1f).Range(0.0f, 1.0f)
        .Spinner(kMapAdvanced, EDITTYPE_FLOAT, IDC_BIAS_EDIT, IDC_BIAS_SPIN, 0.01f);
    AddBool(d, kOptimizeAutoEdge, L"optimizeAutoEdge", true, kMapAdvanced, IDC_AUTO_EDGE);
    AddBool(d, kOptimizeRemoveCollinear, L"optimizeRemoveCollinear", true, kMapAdvanced, IDC_REMOVE_COLLINEAR);

    AddBool(d, kExtend, L"extend", false, kMapExtension, IDC_EXTEND);
    // 0 makes the extension a separate element, 1 attaches it to the exterior, following the order
    // of the buttons.
    d.AddParam(kExtendMode, L"extendMode", TYPE_INT, kR, 0).Default(0).Range(0, 1)
        .Ui(kMapExtension, TYPE_RADIO, {IDC_EXTEND_SEPARATE, IDC_EXTEND_ATTACH});
    // Extensions stop at 0 because only a positive amount counts as extending a side in
    // UpdateFeatureSummaries.
    AddWorld(d, kExtendTop, L"extendTop", 0.0f, 0.0f, kMapExtension, IDC_EXTEND_TOP_EDIT, IDC_EXTEND_TOP_SPIN);
    AddWorld(d, kExtendRight, L"extendRight", 0.0f, 0.0f, kMapExtension, IDC_EXTEND_RIGHT_EDIT, IDC_EXTEND_RIGHT_SPIN);
    AddWorld(d, kExtendBottom, L"extendBottom", 0.0f, 0.0f, kMapExtension, IDC_EXTEND_BOTTOM_EDIT,
             IDC_EXTEND_BOTTOM_SPIN);
    AddWorld(d, kExtendLeft, L"extendLeft", 0.0f, 0.0f, kMapExtension, IDC_EXTEND_LEFT_EDIT, IDC_EXTEND_LEFT_SPIN);
    AddBool(d, kShellInterior, L"shellInterior", false, kMapExtension, IDC_SHELL_INTERIOR);
    AddBool(d, kShellExterior, L"shellExterior", false, kMapExtension, IDC_SHELL_EXTERIOR);
    // Shell amounts and variations may be negative. UpdateFeatureSummaries tests them against
    // zero, so -5 makes a shell just as 5 does.
    AddWorld(d, kShellInteriorAmount, L"shellInteriorAmount", 0.0f, -kWorldMax, kMapExtension, IDC_SHELL_INT_EDIT,
             IDC_SHELL_INT_SPIN);
    AddWorld(d, kShellInteriorVar, L"shellInteriorVar", 0.0f, -kWorldMax, kMapExtension, IDC_SHELL_INT_VAR_EDIT,
             IDC_SHELL_INT_VAR_SPIN);
    AddWorld(d, kShellExteriorAmount, L"shellExteriorAmount", 0.0f, -kWorldMax, kMapExtension, IDC_SHELL_EXT_EDIT,
             IDC_SHELL_EXT_SPIN);
    AddWorld(d, kShellExteriorVar, L"shellExteriorVar", 0.0f, -kWorldMax, kMapExtension, IDC_SHELL_EXT_VAR_EDIT,
             IDC_SHELL_EXT_VAR_SPIN);
    // While this is on, UpdateFeatureSummaries takes the exterior amount and variation for the
    // interior too and ignores the interior's own pair.
    AddBool(d, kShellLock, L"shellLock", true, kMapExtension, IDC_SHELL_LOCK);
    AddWorld(d, kShellMapSize, L"shellMapSize", 10.0f, 0.001f, kMapExtension, IDC_MAPSIZE_EDIT, IDC_MAPSIZE_SPIN);
    AddWorld(d, kOffsetExterior, L"offsetExterior", 0.0f, -kWorldMax, kMapExtension, IDC_OFFSET_EXT_EDIT,
             IDC_OFFSET_EXT_SPIN);
    AddWorld(d, kOffsetExteriorVar, L"offsetExteriorVar", 0.0f, -kWorldMax, kMapExtension, IDC_OFFSET_EXT_VAR_EDIT,
             IDC_OFFSET_EXT_VAR_SPIN);
    AddWorld(d, kOffsetInterior, L"offsetInterior", 0.0f, -kWorldMax, kMapExtension, IDC_OFFSET_INT_EDIT,
             IDC_OFFSET_INT_SPIN);
    AddWorld(d, kOffsetInteriorVar, L"offsetInteriorVar", 0.0f, -kWorldMax, kMapExtension, IDC_OFFSET_INT_VAR_EDIT,
             IDC_OFFSET_INT_VAR_SPIN);

    // By default only the side faces are selected. Side and back selections have an effect only
    // once the surface has a shell.
    AddBool(d, kSelectExteriorFront, L"selectExteriorFront", false, kMapSelection, IDC_SEL_EXT_FRONT);
    AddBool(d, kSelectExteriorSide, L"selectExteriorSide", true, kMapSelection, IDC_SEL_EXT_SIDE);
    AddBool(d, kSelectExteriorBack, L"selectExteriorBack", false, kMapSelection, IDC_SEL_EXT_BACK);
    AddBool(d, kSelectInteriorFront, L"selectInteriorFront", false, kMapSelection, IDC_SEL_INT_FRONT);
    AddBool(d, kSelectInteriorSide, L"selectInteriorSide", true, kMapSelection, IDC_SEL_INT_SIDE);
    AddBool(d, kSelectInteriorBack, L"selectInteriorBack", false, kMapSelection, IDC_SEL_INT_BACK);

    // Uses kR, so the frame number is one fixed value and cannot be keyed. Negative frames are
    // allowed.
    AddInt(d, kDemolitionFrame, L"qvDemolitionFrame", kR, 0, -999999, 999999, kMapQuarvex,
           IDC_DEMOLITION_FRAME_EDIT, IDC_DEMOLITION_FRAME_SPIN, 0.1f);
    AddBool(d, kEnableAtDemolition, L"qvEnableAtDemolition", false, kMapQuarvex, IDC_ENABLE_AT_DEMOLITION);
    // Added directly because AddBool would make it non-animatable and give it a check box. This
    // one can be keyed and is shown as a check button.
    d.AddParam(kEnabled, L"enabled", TYPE_BOOL, kA, 0).Default(true).CheckButton(kMapParameters, IDC_ENABLED);
    return true;
  }();
  (void)built;
  return desc;
}

// The block descriptor registers with the class descriptor as the module loads.
[[maybe_unused]] ParamBlockDesc2& g_trace_params = TraceBlock();

}  // namespace

int qvTrace_objClassDesc::IsPublic() { return 1; }
// The host gets a void pointer and turns it back into an Animatable pointer, so the cast to that
// base must come first: with several bases the object's own address could differ. The comparison
// turns the host's BOOL into a plain bool.
void* qvTrace_objClassDesc::Create(BOOL loading) {
  return static_cast<Animatable*>(new qvTrace_obj(loading != FALSE));
}
BOOL qvTrace_objClassDesc::OkToCreate(Interface*) { return TRUE; }
const MCHAR* qvTrace_objClassDesc::ClassName() { return GetString(IDS_CLASS_NAME); }
// The same string as ClassName(), so both names change together.
const MCHAR* qvTrace_objClassDesc::NonLocalizedClassName() { return GetString(IDS_CLASS_NAME); }
const MCHAR* qvTrace_objClassDesc::InternalName() { return GetString(IDS_INTERNAL_NAME); }
SClass_ID qvTrace_objClassDesc::SuperClassID() { return GEOMOBJECT_CLASS_ID; }
// Scene files find the plug-in by this id together with the superclass id. Changing either would
// leave saved objects without their class.
Class_ID qvTrace_objClassDesc::ClassID() { return QVTRACE_CLASS_ID; }
const MCHAR* qvTrace_objClassDesc::Category() { return GetString(IDS_CATEGORY); }
HINSTANCE qvTrace_objClassDesc::HInstance() { return TraceModule(); }

qvTrace_objClassDesc* GetQVTraceObjDesc() { return &Desc(); }
// Goes through TraceBlock(), so a caller gets a fully built descriptor even during static
// initialization.
ParamBlockDesc2* GetQVTraceParamBlockDesc() { return &TraceBlock(); }
