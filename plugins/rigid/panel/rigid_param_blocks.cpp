/*
 * Turns three tables of rows into the parameter blocks of the world object, the Rigid modifier and
 * the connectivity object, and holds the material presets. Build adds a table's rollout maps first
 * and its parameters after them, and AddRow translates one row into builder calls. Each block is a
 * function-local static filled once, on first use, and the references near the end force that use
 * while the module loads. The getters hand out the same objects. The control ids in a row must
 * match controls in the dialog template of the row's map.
 */
#include "panel/rigid_param_blocks.h"

#include <initializer_list>
#include <optional>

#include "panel/rigid_classdesc.h"
#include "panel/rigid_dialog_ids.h"
#include "panel/rigid_param_ids.h"

namespace {

// The flags of a row that names none, through the default in RigidParamRow. Such a parameter
// cannot be keyed, which is why rows that should animate have to name kAnimReset themselves.
constexpr int kReset = P_RESET_DEFAULT;
// For numbers the user may animate. The tables use it on int, float and world-unit rows and on no
// switch; a reader of such a parameter gets a value that depends on the time it passes.
constexpr int kAnimReset = P_ANIMATABLE | P_RESET_DEFAULT;
// Used on TYPE_BOOL rows: the switches of the world block and the two pick buttons of the
// connectivity block. The modifier's switches take plain kReset instead, so a switch copied from
// one table to another needs its flags looked at.
constexpr int kResetX = P_RESET_DEFAULT | kRigidParamFlagX;
// Shared by the three blocks. P_AUTO_CONSTRUCT has the host create the block along with its owner,
// P_AUTO_UI has it build the rollouts from the descriptor, and P_MULTIMAP is needed because each
// block has several rollouts, not one.
constexpr int kBlockFlags = P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP;

// One rollout of a block: its map, dialog template, title string and how it opens.
struct RigidMapRow {
  // The key that ties parameters to this rollout: a RigidParamRow with the same map value puts its
  // control here. It has to be unique within the block.
  MapID map;
  // The id of the dialog template, which holds the controls that the parameter rows of this map
  // refer to by number.
  int dialog;
  // A string resource id, not text, so the wording of a title is changed in the string table.
  StringResID title;
  // Rollup flags handed to AddMap. Zero leaves the rollout with the host's normal opening; the
  // About rollout is the one row that passes APPENDROLL_CLOSED.
  int rollup = 0;
};

// Selects the builder call that AddRow makes and thereby which of the row's UI fields are read.
// None is for values kept in the block without a control, such as node lists and internal state. A
// new kind needs a case in AddRow's switch too, or its rows would get no control.
enum class RigidControl { None, Spinner, CheckButton, Combo, EditBox };

// One parameter of a block, in block order. A row that names no value has no
// default; one that names no low and high has no range. Numbers are stored as
// the parameter's type takes them (ints for TYPE_INT and TYPE_BOOL).
struct RigidParamRow {
  // The key by which code reads the value, as RigidAdvancedValues::Read does with its Ids. It must
  // be unique in its block; the same number may occur in another block.
  ParamID id;
  // The parameter's internal name, given to AddParam as it stands. What the user reads comes from
  // label and tooltip, so the spelling here does not show up as a caption from the string table.
  const MCHAR* name;
  // Decides how value, low and high are converted: TYPE_BOOL and TYPE_INT become whole numbers,
  // other numeric types such as TYPE_FLOAT and TYPE_WORLD become floats. It must also suit the
  // getter used on the parameter, GetInt or GetFloat.
  ParamType2 type;
  // A row that sets flags replaces kReset rather than adding to it. The node lists, for instance,
  // name P_VARIABLE_SIZE alone and so do not carry P_RESET_DEFAULT, while the read-only counters
  // spell out P_READ_ONLY | kReset to keep it.
  int flags = kReset;
  // String resource id of the parameter's readable name. It is passed to AddParam even when it is
  // 0.
  StringResID label = 0;
  // Optional, so that a default of 0 or false differs from no default at all. A double holds each
  // int, bool and float in the tables exactly, which lets one field serve the numeric types: true
  // is stored as 1.0 and 25 as 25.0.
  std::optional<double> value{};
  // When this is set, AddRow uses it and does not look at value. The row does not own the
  // characters, so it should point to a string literal or other storage that lasts as long as the
  // table.
  const MCHAR* text = nullptr;  // a string parameter's default
  // Both ends have to be given: AddRow skips the range, without any message, when one is absent. A
  // bound of 0 counts as given because presence is tested, not the number.
  std::optional<double> low{}, high{};
  // Must name one of the block's RigidMapRow entries when the row has a control. With
  // RigidControl::None it is not read, so the 0 that such rows leave here does not place them in a
  // rollout.
  MapID map = 0;
  // Left at None, the row's edit, controlId, spinnerId, scale and items are all ignored.
  RigidControl control = RigidControl::None;
  // Read for spinners only, and it has to fit type. In the tables TYPE_INT goes with EDITTYPE_INT
  // and TYPE_WORLD with EDITTYPE_UNIVERSE, which shows lengths in the user's units; the default
  // here suits TYPE_FLOAT.
  EditSpinnerType edit = EDITTYPE_FLOAT;
  // For the other kinds of control this is the id of the button, combo box or edit box itself.
  int controlId = 0;  // the edit field of a spinner
  // The arrows next to the edit field. A spinner row needs both ids, since the dialog template
  // holds the field and the arrows as two separate controls; other rows leave this at 0.
  int spinnerId = 0;
  // The step of the spinner. Automatic scaling fits the step to the size of the value; Gravity,
  // ScaleFactor and GlobalSolidity name a fixed 0.1 instead.
  float scale = SPIN_AUTOSCALE;
  // String ids of a combo box's entries, in the order of the values they stand for. The list only
  // refers to its numbers: they live as long as the table row they were written in, so a row
  // should be passed by reference and not copied out of a shorter-lived one. Keep the number of
  // entries equal to high - low + 1: Rigid Type runs from 0 to 3 and has four.
  std::initializer_list<StringResID> items = {};
  // A string resource id; 0 means no tooltip. Many switches reuse their label's id here, but the
  // two are independent, as in the connectivity block's pick button with label 4006 and tooltip
  // 104.
  StringResID tooltip = 0;
};

// Adds one parameter to d by chaining calls on the builder that AddParam returns. Absent fields
// lead to no call, so the host's own behaviour applies to them. It does not check for an id that
// was added before, so it must run once for each row of a block.
void AddRow(ParamBlockDesc2& d, const RigidParamRow& r) {
  // The calls below act through this builder on the parameter just added, so id, name, type, flags
  // and label have to be settled here, ahead of the default, range and control.
  ParamDefBuilder b = d.AddParam(r.id, r.name, r.type, r.flags, r.label);
  // TYPE_WORLD is deliberately outside this test: a world-unit length is a float to the block, so
  // its default and range take the float branches.
  const bool whole = r.type == TYPE_INT || r.type == TYPE_BOOL;
  // Text comes first because it needs the string form of Default; the rows with text, AnimInfo and
  // ExplodeSuffix, give no numeric value. A row with neither, such as NodesList, gets no Default
  // call.
  if (r.text) {
    b.Default(r.text);
  } else if (r.value) {
    // The argument's C++ type tells Default what kind of value it gets, so each branch converts
    // out of the stored double. Infinit Plane holds 1.0, and the comparison makes it true; Simule
    // Speed holds 5.0 and becomes the int 5; Friction holds 0.82f widened to double, and narrowing
    // it again gives the same float.
    if (r.type == TYPE_BOOL) b.Default(*r.value != 0.0);
    else if (whole) b.Default(static_cast<int>(*r.value));
    else b.Default(static_cast<float>(*r.value));
  }
  // Tests that the bounds are present, not that they differ from zero. Seed with 0 to 999999
  // therefore gets its range, and so does Fragmentation Type with 0 to 0. Switches, strings and
  // node lists give no bounds and skip this.
  if (r.low && r.high) {
    // The pair has to have the parameter's own number type, as for the default. The casts lose
    // nothing with the bounds in use: 999999 is a whole number and is below 16777216, up to which
    // a float holds each integer exactly.
    if (whole) b.Range(static_cast<int>(*r.low), static_cast<int>(*r.high));
    else b.Range(static_cast<float>(*r.low), static_cast<float>(*r.high));
  }
  // There is no default label, so a compiler that checks enum switches can point out a
  // RigidControl value that was added without a case here.
  switch (r.control) {
    // The parameter still exists in the block and can be read and written by id; it just has no
    // control in a rollout.
    case RigidControl::None: break;
    // The one case that uses edit, spinnerId and scale. Range was set above, so the spinner's
    // parameter already has its limits by now.
    case RigidControl::Spinner: b.Spinner(r.map, r.edit, r.controlId, r.spinnerId, r.scale); break;
    // The template draws these as custom buttons, and a single id is enough. The parameter is a
    // TYPE_BOOL in each row that uses this case.
    case RigidControl::CheckButton: b.CheckButton(r.map, r.controlId); break;
    // The control id goes in as a list of one, as for the edit box. Items then attaches the
    // entries: the parameter holds a position, so for Rigid Type the default 1 stands for the
    // second entry, string 2198.
    case RigidControl::Combo: b.Ui(r.map, TYPE_COMBOBOX, {r.controlId}).Items(r.items); break;
    // Used for the TYPE_STRING rows, whose text default was set above. The AnimInfo row goes
    // through here as well, although its control id names a status field.
    case RigidControl::EditBox: b.Ui(r.map, TYPE_EDITBOX, {r.controlId}); break;
  }
  // Kept outside the switch because a tooltip does not depend on the kind of control; 0 is the
  // mark for none, so string id 0 cannot serve as a tooltip.
  if (r.tooltip) b.Tooltip(r.tooltip);
}

// Fills an empty block from its two tables. The array references let the compiler take M and N
// from the tables, so a row can be added or removed without a count to update. Both tables need at
// least one row, as an array of size zero is not allowed. Calling it twice on one block would add
// the maps and parameters again, which is why the callers guard it with a static.
template <std::size_t M, std::size_t N>
void Build(ParamBlockDesc2& d, const RigidMapRow (&maps)[M], const RigidParamRow (&rows)[N]) {
  // Maps go in before the parameters, so that each control added by AddRow refers to a rollout the
  // block already has. Their order here is the order of the map table.
  for (const RigidMapRow& m : maps) d.AddMap(m.map, m.dialog, m.title, 0, m.rollup);
  // Adds the parameters in table order. Rows are taken by reference, so the item lists they refer
  // to are not copied here.
  for (const RigidParamRow& r : rows) AddRow(d, r);
}

// World object, block "params".
const RigidMapRow kWorldMaps[] = {
    {.map = kWorldMapNodes, .dialog = kWorldNodesDialog, .title = 4},
    {.map = kWorldMapWorld, .dialog = kWorldDialog, .title = 26},
    {.map = kWorldMapAdvanced, .dialog = kWorldAdvancedDialog, .title = 53},
    {.map = kWorldMapForces, .dialog = kWorldForcesDialog, .title = 55},
    {.map = kWorldMapAbout, .dialog = kWorldAboutDialog, .title = 121, .rollup = APPENDROLL_CLOSED},
};

// Row order is block order and need not follow the layout, since map alone picks the rollout. The
// fields of a row must be written in the order RigidParamRow declares them, as designated
// initializers require. The frame defaults agree with each other: start 0 plus a range of 100
// gives the end 100. The Margin, Hide Corrupted, damping, sleeping and deactivation rows have the
// same types, defaults and ranges as the modifier's rows of those names. DeltaTime names
// P_ANIMATABLE alone, so it does not carry P_RESET_DEFAULT. The three rows at the end have no
// control.
const RigidParamRow kWorldParams[] = {
    {.id = kWorldSize, .name = L"Size", .type = TYPE_FLOAT, .label = 5, .value = 0.0f, .low = 0.0f, .high = 999999.0f,
     .map = kWorldMapWorld, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kWorldSizeEdit, .spinnerId = kWorldSizeSpinner},
    {.id = kWorldTimeScale, .name = L"DeltaTime", .type = TYPE_FLOAT, .flags = P_ANIMATABLE, .label = 2001,
     .value = 1.0f, .low = 0.01f, .high = 999999.0f,
     .map = kWorldMapWorld, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kWorldTimeScaleEdit, .spinnerId = kWorldTimeScaleSpinner},
    {.id = kWorldSubSteps, .name = L"Simule Speed", .type = TYPE_INT, .flags = kAnimReset, .label = 45, .value = 5,
     .low = 1, .high = 100, .map = kWorldMapWorld, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kWorldSubStepsEdit, .spinnerId = kWorldSubStepsSpinner},
    {.id = kWorldGravity, .name = L"Gravity", .type = TYPE_FLOAT, .flags = kAnimReset, .label = 21, .value = 1.0f,
     .low = -999999.0f, .high = 999999.0f,
     .map = kWorldMapWorld, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kWorldGravityEdit, .spinnerId = kWorldGravitySpinner, .scale = 0.1f},
    {.id = kWorldScaleFactor, .name = L"ScaleFactor", .type = TYPE_FLOAT, .flags = kAnimReset, .label = 2185,
     .value = 1.0f, .low = 0.001f, .high = 999999.0f,
     .map = kWorldMapWorld, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kWorldScaleFactorEdit, .spinnerId = kWorldScaleFactorSpinner, .scale = 0.1f},
    {.id = kWorldGround, .name = L"Infinit Plane", .type = TYPE_BOOL, .flags = kResetX, .label = 159, .value = true,
     .map = kWorldMapWorld, .control = RigidControl::CheckButton, .controlId = kWorldGroundButton, .tooltip = 159},
    {.id = kWorldStartFrame, .name = L"StartFrame", .type = TYPE_INT, .flags = kAnimReset, .label = 22, .value = 0,
     .low = 0, .high = 999999, .map = kWorldMapWorld, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kWorldStartFrameEdit, .spinnerId = kWorldStartFrameSpinner},
    {.id = kWorldFramesRange, .name = L"FramesRange", .type = TYPE_INT, .flags = kAnimReset, .label = 133,
     .value = 100, .low = 1, .high = 999999,
     .map = kWorldMapWorld, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kWorldFramesRangeEdit, .spinnerId = kWorldFramesRangeSpinner},
    {.id = kWorldEndFrame, .name = L"EndFrame", .type = TYPE_INT, .flags = kAnimReset, .label = 24, .value = 100,
     .low = 0, .high = 999999, .map = kWorldMapWorld, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kWorldEndFrameEdit, .spinnerId = kWorldEndFrameSpinner},
    {.id = kWorldSimulateRange, .name = L"Simule Range", .type = TYPE_BOOL, .flags = kResetX, .label = 118,
     .value = false, .map = kWorldMapWorld, .control = RigidControl::CheckButton, .controlId = kButtonRange,
     .tooltip = 118},
    {.id = kWorldSimulateExtend, .name = L"Simule Range Next", .type = TYPE_BOOL, .flags = kResetX, .label = 165,
     .value = false, .map = kWorldMapWorld, .control = RigidControl::CheckButton, .controlId = kButtonExtend,
     .tooltip = 165},
    {.id = kWorldSimulateLoop, .name = L"Simule Loop", .type = TYPE_BOOL, .flags = kResetX, .label = 130,
     .value = false, .map = kWorldMapWorld, .control = RigidControl::CheckButton, .controlId = kButtonLoop,
     .tooltip = 130},
    {.id = kWorldRestart, .name = L"Reset", .type = TYPE_BOOL, .flags = kResetX, .label = 2153, .value = false,
     .map = kWorldMapWorld, .control = RigidControl::CheckButton, .controlId = kWorldRestartButton, .tooltip = 2153},
    {.id = kWorldSimulateQuietly, .name = L"Simule Quietly", .type = TYPE_BOOL, .flags = kResetX, .label = 132,
     .value = false, .map = kWorldMapWorld, .control = RigidControl::CheckButton, .controlId = kButtonQuietly,
     .tooltip = 132},
    {.id = kWorldSimulateRelax, .name = L"Simule Relax", .type = TYPE_BOOL, .flags = kResetX, .label = 149,
     .value = false, .map = kWorldMapWorld, .control = RigidControl::CheckButton, .controlId = kButtonRelax,
     .tooltip = 149},
    {.id = kWorldPickNodes, .name = L"PickBtn", .type = TYPE_BOOL, .flags = kResetX, .label = 104, .value = false,
     .map = kWorldMapNodes, .control = RigidControl::CheckButton, .controlId = kNodesPickButton, .tooltip = 104},
    {.id = kWorldGlobalSolidity, .name = L"GlobalSolidity", .type = TYPE_FLOAT, .flags = kAnimReset, .label = 50,
     .value = 1.0f, .low = 0.01f, .high = 999999.0f,
     .map = kWorldMapAdvanced, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kWorldGlobalSolidityEdit, .spinnerId = kWorldGlobalSoliditySpinner, .scale = 0.1f},
    {.id = kWorldSeparateImpulse, .name = L"Separate Impulse", .type = TYPE_FLOAT, .flags = kAnimReset, .label = 122,
     .value = 1.0f, .low = 0.01f, .high = 999999.0f,
     .map = kWorldMapAdvanced, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kWorldSeparateImpulseEdit, .spinnerId = kWorldSeparateImpulseSpinner},
    {.id = kWorldMargin, .name = L"Margin", .type = TYPE_WORLD, .flags = kAnimReset, .label = 123, .value = 0.0f,
     .low = -999999.0f, .high = 999999.0f,
     .map = kWorldMapAdvanced, .control = RigidControl::Spinner, .edit = EDITTYPE_UNIVERSE,
     .controlId = kWorldMarginEdit, .spinnerId = kWorldMarginSpinner},
    {.id = kWorldHideCorrupted, .name = L"Hide Corrupted", .type = TYPE_BOOL, .flags = kResetX, .label = 2189,
     .value = false, .map = kWorldMapAdvanced, .control = RigidControl::CheckButton, .controlId = kWorldBadMeshButton,
     .tooltip = 2189},
    {.id = kWorldDampingLinear, .name = L"Damping Linear", .type = TYPE_FLOAT, .flags = kAnimReset, .label = 124,
     .value = 0.0f, .low = 0.0f, .high = 999999.0f,
     .map = kWorldMapAdvanced, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kWorldDampingLinearEdit, .spinnerId = kWorldDampingLinearSpinner},
    {.id = kWorldDampingAngular, .name = L"Damping Angular", .type = TYPE_FLOAT, .flags = kAnimReset, .label = 125,
     .value = 0.2f, .low = 0.0f, .high = 999999.0f,
     .map = kWorldMapAdvanced, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kWorldDampingAngularEdit, .spinnerId = kWorldDampingAngularSpinner},
    {.id = kWorldSleepingLinear, .name = L"Sleeping Linear", .type = TYPE_FLOAT, .flags = kAnimReset, .label = 126,
     .value = 1.0f, .low = 0.01f, .high = 999999.0f,
     .map = kWorldMapAdvanced, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kWorldSleepingLinearEdit, .spinnerId = kWorldSleepingLinearSpinner},
    {.id = kWorldSleepingAngular, .name = L"Sleeping Angular", .type = TYPE_FLOAT, .flags = kAnimReset, .label = 127,
     .value = 1.0f, .low = 0.01f, .high = 999999.0f,
     .map = kWorldMapAdvanced, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kWorldSleepingAngularEdit, .spinnerId = kWorldSleepingAngularSpinner},
    {.id = kWorldDeactivationTime, .name = L"Deactivation Time", .type = TYPE_INT, .flags = kAnimReset, .label = 128,
     .value = 1000, .low = 1, .high = 2000,
     .map = kWorldMapAdvanced, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kWorldDeactivationTimeEdit, .spinnerId = kWorldDeactivationTimeSpinner},
    {.id = kWorldPickForces, .name = L"PickBtn", .type = TYPE_BOOL, .flags = kResetX, .label = 135, .value = false,
     .map = kWorldMapForces, .control = RigidControl::CheckButton, .controlId = kForcesPickButton, .tooltip = 135},
    {.id = kWorldForcesStrength, .name = L"Forces Strenght", .type = TYPE_FLOAT, .flags = kAnimReset, .label = 136,
     .value = 1.0f, .low = -999999.0f, .high = 999999.0f,
     .map = kWorldMapForces, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kWorldForcesStrengthEdit, .spinnerId = kWorldForcesStrengthSpinner},
    {.id = kWorldNodesList, .name = L"NodesList", .type = TYPE_INODE_TAB, .flags = P_VARIABLE_SIZE, .label = 2033},
    {.id = kWorldSimulateState, .name = L"SimuleState", .type = TYPE_BOOL, .flags = kResetX, .label = 1029,
     .value = false},
    {.id = kWorldForcesList, .name = L"ForcesList", .type = TYPE_INODE_TAB, .flags = P_VARIABLE_SIZE, .label = 1037},
};

// Rigid modifier, block "nodeParameters".
const RigidMapRow kRigidModMaps[] = {
    {.map = kRigidMapProperties, .dialog = kRigidPropertiesDialog, .title = 16},
    {.map = kRigidMapDemolition, .dialog = kRigidDemolitionDialog, .title = 52},
    {.map = kRigidMapActivation, .dialog = kRigidActivationDialog, .title = 108},
    {.map = kRigidMapAdvanced, .dialog = kRigidAdvancedDialog, .title = 117},
    {.map = kRigidMapAnimation, .dialog = kRigidAnimationDialog, .title = 138},
};

const RigidParamRow kRigidModParams[] = {
    {.id = kRigidRigidType, .name = L"Rigid Type", .type = TYPE_INT, .label = 2194, .value = 1, .low = 0, .high = 3,
     .map = kRigidMapProperties, .control = RigidControl::Combo, .controlId = kRigidRigidTypeCombo,
     .items = {2197, 2198, 2199, 2200}},
    {.id = kRigidMeshType, .name = L"Mesh Type", .type = TYPE_INT, .label = 2195, .value = 0, .low = 0, .high = 2,
     .map = kRigidMapProperties, .control = RigidControl::Combo, .controlId = kRigidMeshTypeCombo,
     .items = {2201, 2202, 2203}},
    {.id = kRigidFractionType, .name = L"Fraction Type", .type = TYPE_INT, .label = 2196, .value = 0,
     .low = 0, .high = 2,
     .map = kRigidMapProperties, .control = RigidControl::Combo, .controlId = kRigidFractionTypeCombo,
     .items = {2204, 2205, 2206}},
    {.id = kRigidSolid, .name = L"Solid", .type = TYPE_BOOL, .label = 2164, .value = false,
     .map = kRigidMapProperties, .control = RigidControl::CheckButton, .controlId = kRigidSolidButton,
     .tooltip = 2164},
    {.id = kRigidSeparate, .name = L"Separate", .type = TYPE_BOOL, .label = 2165, .value = true,
     .map = kRigidMapProperties, .control = RigidControl::CheckButton, .controlId = kRigidSeparateButton,
     .tooltip = 2165},
    {.id = kRigidClusters, .name = L"Clusters", .type = TYPE_BOOL, .label = 2166, .value = false,
     .map = kRigidMapProperties, .control = RigidControl::CheckButton, .controlId = kRigidClustersButton,
     .tooltip = 2166},
    {.id = kRigidConvex, .name = L"Convex", .type = TYPE_BOOL, .label = 9, .value = true,
     .map = kRigidMapProperties, .control = RigidControl::CheckButton, .controlId = kRigidConvexButton, .tooltip = 9},
    {.id = kRigidConcaveLow, .name = L"Concave_Low", .type = TYPE_BOOL, .label = 10, .value = false,
     .map = kRigidMapProperties, .control = RigidControl::CheckButton, .controlId = kRigidConcaveLowButton,
     .tooltip = 10},
    {.id = kRigidConcaveHigh, .name = L"Concave_High", .type = TYPE_BOOL, .label = 10, .value = false,
     .map = kRigidMapProperties, .control = RigidControl::CheckButton, .controlId = kRigidConcaveHighButton,
     .tooltip = 10},
    {.id = kRigidBoxShapeMinSize, .name = L"Box Shape Min Size", .type = TYPE_WORLD, .label = 2176, .value = 0.0f,
     .low = 0.0f, .high = 999999.0f,
     .map = kRigidMapProperties, .control = RigidControl::Spinner, .edit = EDITTYPE_UNIVERSE,
     .controlId = kRigidBoxShapeMinSizeEdit, .spinnerId = kRigidBoxShapeMinSizeSpinner},
    {.id = kRigidStatic, .name = L"Static", .type = TYPE_BOOL, .label = 12, .value = false,
     .map = kRigidMapProperties, .control = RigidControl::CheckButton, .controlId = kRigidStaticButton,
     .tooltip = 12},
    {.id = kRigidDynamic, .name = L"Dynamic", .type = TYPE_BOOL, .label = 13, .value = true,
     .map = kRigidMapProperties, .control = RigidControl::CheckButton, .controlId = kRigidDynamicButton,
     .tooltip = 13},
    {.id = kRigidKinematic, .name = L"Kinematic", .type = TYPE_BOOL, .label = 14, .value = false,
     .map = kRigidMapProperties, .control = RigidControl::CheckButton, .controlId = kRigidKinematicButton,
     .tooltip = 14},
    {.id = kRigidDead, .name = L"Dead", .type = TYPE_BOOL, .label = 15, .value = false,
     .map = kRigidMapProperties, .control = RigidControl::CheckButton, .controlId = kRigidDeadButton, .tooltip = 15},
    {.id = kRigidClusterAmount, .name = L"Amount", .type = TYPE_INT, .flags = kAnimReset, .label = 156, .value = 25,
     .low = 2, .high = 9999, .map = kRigidMapProperties, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kRigidClusterAmountEdit, .spinnerId = kRigidClusterAmountSpinner},
    {.id = kRigidClusterSeed, .name = L"Seed", .type = TYPE_INT, .flags = kAnimReset, .label = 157, .value = 0,
     .low = 0, .high = 999999, .map = kRigidMapProperties, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kRigidClusterSeedEdit, .spinnerId = kRigidClusterSeedSpinner},
    {.id = kRigidClusterPercentage, .name = L"Percentage", .type = TYPE_INT, .flags = kAnimReset, .label = 158,
     .value = 10, .low = 0, .high = 100,
     .map = kRigidMapProperties, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kRigidClusterPercentageEdit, .spinnerId = kRigidClusterPercentageSpinner},
    {.id = kRigidMaterialPreset, .name = L"Material Preset", .type = TYPE_INT, .label = 28, .value = 2,
     .low = 0, .high = 9,
     .map = kRigidMapProperties, .control = RigidControl::Combo, .controlId = kRigidMaterialCombo,
     .items = {33, 34, 35, 36, 37, 38, 39, 40, 41, 42}},
    {.id = kRigidDensity, .name = L"Density", .type = TYPE_FLOAT, .flags = kAnimReset, .label = 29, .value = 4.0f,
     .low = 0.001f, .high = 999999.0f,
     .map = kRigidMapProperties, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kRigidDensityEdit, .spinnerId = kRigidDensitySpinner},
    {.id = kRigidFriction, .name = L"Friction", .type = TYPE_FLOAT, .flags = kAnimReset, .label = 30, .value = 0.82f,
     .low = 0.01f, .high = 5.0f, .map = kRigidMapProperties, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kRigidFrictionEdit, .spinnerId = kRigidFrictionSpinner},
    {.id = kRigidVariation, .name = L"Variation", .type = TYPE_INT, .flags = kAnimReset, .label = 31, .value = 25,
     .low = 0, .high = 500, .map = kRigidMapProperties, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kRigidVariationEdit, .spinnerId = kRigidVariationSpinner},
    {.id = kRigidRestitution, .name = L"Restitution", .type = TYPE_FLOAT, .flags = kAnimReset, .label = 32,
     .value = 0.04f, .low = 0.0f, .high = 1.0f,
     .map = kRigidMapProperties, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kRigidRestitutionEdit, .spinnerId = kRigidRestitutionSpinner},
    {.id = kRigidSolidity, .name = L"Separate Impulse", .type = TYPE_FLOAT, .flags = kAnimReset, .label = 106,
     .value = 22.0f, .low = 0.01f, .high = 999999.0f,
     .map = kRigidMapProperties, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kRigidSolidityEdit, .spinnerId = kRigidSoliditySpinner},
    {.id = kRigidReviveByVelocity, .name = L"Revive by Velocity", .type = TYPE_FLOAT, .flags = kAnimReset,
     .label = 46, .value = 10.0f, .low = 0.0f, .high = 999999.0f,
     .map = kRigidMapActivation, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kRigidReviveByVelocityEdit, .spinnerId = kRigidReviveByVelocitySpinner},
    {.id = kRigidReviveByOffset, .name = L"Revive by Offset", .type = TYPE_WORLD, .flags = kAnimReset, .label = 47,
     .value = 10.0f, .low = 0.0f, .high = 999999.0f,
     .map = kRigidMapActivation, .control = RigidControl::Spinner, .edit = EDITTYPE_UNIVERSE,
     .controlId = kRigidReviveByOffsetEdit, .spinnerId = kRigidReviveByOffsetSpinner},
    {.id = kRigidContinuity, .name = L"Continuity", .type = TYPE_BOOL, .label = 49, .value = false,
     .map = kRigidMapActivation, .control = RigidControl::CheckButton, .controlId = kRigidContinuityButton},
    {.id = kRigidEnableDtd, .name = L"Enable DTD", .type = TYPE_BOOL, .label = 2106, .value = false,
     .map = kRigidMapActivation, .control = RigidControl::CheckButton, .controlId = kRigidEnableDtdButton,
     .tooltip = 2106},
    {.id = kRigidEnableDtdByGeometry, .name = L"Enable DTDBG", .type = TYPE_BOOL, .label = 2169, .value = false,
     .map = kRigidMapActivation, .control = RigidControl::CheckButton, .controlId = kRigidEnableDtdByGeometryButton},
    {.id = kRigidKtdFrame, .name = L"KtD Frame", .type = TYPE_INT, .label = 2104, .value = 0,
     .low = -999999, .high = 999999,
     .map = kRigidMapActivation, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kRigidKtdFrameEdit, .spinnerId = kRigidKtdFrameSpinner},
    {.id = kRigidEnableKtd, .name = L"Enable KTD", .type = TYPE_BOOL, .label = 2106, .value = false,
     .map = kRigidMapActivation, .control = RigidControl::CheckButton, .controlId = kRigidEnableKtdButton},
    {.id = kRigidKtdForce, .name = L"KtD Force", .type = TYPE_FLOAT, .label = 2109, .value = 0.0f,
     .low = 0.0f, .high = 999999.0f,
     .map = kRigidMapActivation, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kRigidKtdForceEdit, .spinnerId = kRigidKtdForceSpinner},
    {.id = kRigidKtdByCollide, .name = L"KTD By Collide", .type = TYPE_BOOL, .label = 2112, .value = false,
     .map = kRigidMapActivation, .control = RigidControl::CheckButton, .controlId = kRigidKtdByCollideButton},
    {.id = kRigidKtdDistance, .name = L"KtD Distance", .type = TYPE_WORLD, .label = 2116, .value = 0.0f,
     .low = 0.0f, .high = 999999.0f,
     .map = kRigidMapActivation, .control = RigidControl::Spinner, .edit = EDITTYPE_UNIVERSE,
     .controlId = kRigidKtdDistanceEdit, .spinnerId = kRigidKtdDistanceSpinner},
    {.id = kRigidEnableKtdByGeometry, .name = L"Enable KTDBG", .type = TYPE_BOOL, .label = 2170, .value = false,
     .map = kRigidMapActivation, .control = RigidControl::CheckButton, .controlId = kRigidEnableKtdByGeometryButton},
    {.id = kRigidDtdByBias, .name = L"Dtd By Bias", .type = TYPE_INT, .flags = kAnimReset, .label = 3089, .value = 0,
     .low = 0, .high = 300, .map = kRigidMapActivation, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kRigidDtdByBiasEdit, .spinnerId = kRigidDtdByBiasSpinner},
    {.id = kRigidKtdByBias, .name = L"Ktd By Bias", .type = TYPE_INT, .flags = kAnimReset, .label = 3090, .value = 0,
     .low = 0, .high = 300, .map = kRigidMapActivation, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kRigidKtdByBiasEdit, .spinnerId = kRigidKtdByBiasSpinner},
    {.id = kRigidProbability, .name = L"Probablity", .type = TYPE_INT, .flags = kAnimReset, .label = 161,
     .value = 100, .low = 0, .high = 100,
     .map = kRigidMapDemolition, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kRigidProbabilityEdit, .spinnerId = kRigidProbabilitySpinner},
    {.id = kRigidTimeDelay, .name = L"Timde Delay", .type = TYPE_INT, .flags = kAnimReset, .label = 162, .value = 2,
     .low = 0, .high = 999, .map = kRigidMapDemolition, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kRigidTimeDelayEdit, .spinnerId = kRigidTimeDelaySpinner},
    {.id = kRigidDemolishToClusters, .name = L"DemolisToClust", .type = TYPE_BOOL, .label = 2129, .value = false,
     .map = kRigidMapDemolition, .control = RigidControl::CheckButton, .controlId = kRigidDemolishToClustersButton},
    {.id = kRigidCollisionSeparate, .name = L"Collision Separate", .type = TYPE_BOOL, .label = 105, .value = false,
     .map = kRigidMapDemolition, .control = RigidControl::CheckButton, .controlId = kRigidCollisionSeparateButton},
    {.id = kRigidDemolishToCapture, .name = L"Demolish to Capture", .type = TYPE_BOOL, .label = 115, .value = false,
     .map = kRigidMapDemolition, .control = RigidControl::CheckButton, .controlId = kRigidDemolishToCaptureButton},
    {.id = kRigidCapture, .name = L"", .type = TYPE_BOOL, .label = 110, .value = false,
     .map = kRigidMapDemolition, .control = RigidControl::CheckButton, .controlId = kRigidCaptureButton,
     .tooltip = 110},
    {.id = kRigidClusterizationDepth, .name = L"Clusterization Depth", .type = TYPE_INT, .label = 160, .value = 1,
     .low = 1, .high = 999999, .map = kRigidMapDemolition, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kRigidClusterizationDepthEdit, .spinnerId = kRigidClusterizationDepthSpinner},
    {.id = kRigidDemolishDeeperToClusters, .name = L"Demolish to Clust Sec", .type = TYPE_BOOL, .label = 2130,
     .value = false,
     .map = kRigidMapDemolition, .control = RigidControl::CheckButton,
     .controlId = kRigidDemolishDeeperToClustersButton},
    {.id = kRigidDemolishDeeperToElements, .name = L"Demolish to Sep Sec", .type = TYPE_BOOL, .label = 2131,
     .value = false,
     .map = kRigidMapDemolition, .control = RigidControl::CheckButton,
     .controlId = kRigidDemolishDeeperToElementsButton},
    {.id = kRigidDemolishToFragments, .name = L"Demolish to Sep Sec", .type = TYPE_BOOL, .label = 2138,
     .value = false,
     .map = kRigidMapDemolition, .control = RigidControl::CheckButton, .controlId = kRigidDemolishToFragmentsButton},
    {.id = kRigidDemolishDeeperToFragments, .name = L"Demolish to Sep Sec", .type = TYPE_BOOL, .label = 2139,
     .value = false,
     .map = kRigidMapDemolition, .control = RigidControl::CheckButton,
     .controlId = kRigidDemolishDeeperToFragmentsButton},
    {.id = kRigidFragmentationType, .name = L"Fragmentation Type", .type = TYPE_INT, .label = 2155, .value = 0,
     .low = 0, .high = 0,
     .map = kRigidMapDemolition, .control = RigidControl::Combo, .controlId = kRigidFragmentationTypeCombo,
     .items = {2156}},
    {.id = kRigidNumFragments, .name = L"Num Fragments", .type = TYPE_INT, .label = 2144, .value = 5,
     .low = 2, .high = 999999, .map = kRigidMapDemolition, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kRigidNumFragmentsEdit, .spinnerId = kRigidNumFragmentsSpinner},
    {.id = kRigidFragmentsMaterialId, .name = L"Fragments Material ID", .type = TYPE_INT, .label = 2145, .value = 1,
     .low = 0, .high = 99, .map = kRigidMapDemolition, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kRigidFragmentsMaterialIdEdit, .spinnerId = kRigidFragmentsMaterialIdSpinner},
    {.id = kRigidFragmentsVariation, .name = L"Fragments Variation", .type = TYPE_INT, .label = 2162, .value = 30,
     .low = 0, .high = 200, .map = kRigidMapDemolition, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kRigidFragmentsVariationEdit, .spinnerId = kRigidFragmentsVariationSpinner},
    {.id = kRigidDepthFade, .name = L"Depth Fade", .type = TYPE_FLOAT, .label = 2161, .value = 0.5f,
     .low = 0.01f, .high = 1.0f, .map = kRigidMapDemolition, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kRigidDepthFadeEdit, .spinnerId = kRigidDepthFadeSpinner},
    {.id = kRigidBias, .name = L"Bias", .type = TYPE_FLOAT, .label = 2192, .value = 0.0f, .low = 0.0f, .high = 1.0f,
     .map = kRigidMapDemolition, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kRigidBiasEdit, .spinnerId = kRigidBiasSpinner},
    {.id = kRigidAmountLimit, .name = L"Amount Limit", .type = TYPE_INT, .label = 2150, .value = 4000,
     .low = 0, .high = 999999, .map = kRigidMapDemolition, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kRigidAmountLimitEdit, .spinnerId = kRigidAmountLimitSpinner},
    {.id = kRigidSizeLimit, .name = L"Size Limit", .type = TYPE_WORLD, .label = 2151, .value = 0.0f,
     .low = 0.0f, .high = 99999.0f,
     .map = kRigidMapDemolition, .control = RigidControl::Spinner, .edit = EDITTYPE_UNIVERSE,
     .controlId = kRigidSizeLimitEdit, .spinnerId = kRigidSizeLimitSpinner},
    {.id = kRigidSpeedLimit, .name = L"Speed Limit", .type = TYPE_WORLD, .label = 2173, .value = 0.0f,
     .low = 0.0f, .high = 99999.0f,
     .map = kRigidMapDemolition, .control = RigidControl::Spinner, .edit = EDITTYPE_UNIVERSE,
     .controlId = kRigidSpeedLimitEdit, .spinnerId = kRigidSpeedLimitSpinner},
    {.id = kRigidTestParamFloat, .name = L"TestParamFloat", .type = TYPE_FLOAT, .label = 2181, .value = 0.0f,
     .low = -9999.0f, .high = 9999.0f,
     .map = kRigidMapDemolition, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kRigidTestParamFloatEdit, .spinnerId = kRigidTestParamFloatSpinner},
    {.id = kRigidTestParamInt, .name = L"TestParamInt", .type = TYPE_INT, .label = 2182, .value = 0,
     .low = -9999, .high = 9999, .map = kRigidMapDemolition, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kRigidTestParamIntEdit, .spinnerId = kRigidTestParamIntSpinner},
    {.id = kRigidOverride, .name = L"", .type = TYPE_BOOL, .label = 129, .value = false,
     .map = kRigidMapAdvanced, .control = RigidControl::CheckButton, .controlId = kRigidOverrideButton,
     .tooltip = 129},
    {.id = kRigidStartImpulse, .name = L"Separate Impulse", .type = TYPE_FLOAT, .flags = kAnimReset, .label = 107,
     .value = 1.0f, .low = 0.01f, .high = 999999.0f,
     .map = kRigidMapAdvanced, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kRigidStartImpulseEdit, .spinnerId = kRigidImpulseSpinner},
    {.id = kRigidMargin, .name = L"Margin", .type = TYPE_WORLD, .flags = kAnimReset, .label = 19, .value = 0.0f,
     .low = -999999.0f, .high = 999999.0f,
     .map = kRigidMapAdvanced, .control = RigidControl::Spinner, .edit = EDITTYPE_UNIVERSE,
     .controlId = kRigidMarginEdit, .spinnerId = kRigidMarginSpinner},
    {.id = kRigidHideCorrupted, .name = L"Hide Corrupted", .type = TYPE_BOOL, .label = 2187, .value = false,
     .map = kRigidMapAdvanced, .control = RigidControl::CheckButton, .controlId = kRigidBadMeshButton,
     .tooltip = 2187},
    {.id = kRigidDampingLinear, .name = L"Damping Linear", .type = TYPE_FLOAT, .flags = kAnimReset, .label = 111,
     .value = 0.0f, .low = 0.0f, .high = 999999.0f,
     .map = kRigidMapAdvanced, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kRigidDampingLinearEdit, .spinnerId = kRigidDampingLinearSpinner},
    {.id = kRigidDampingAngular, .name = L"Damping Angular", .type = TYPE_FLOAT, .flags = kAnimReset, .label = 112,
     .value = 0.2f, .low = 0.0f, .high = 999999.0f,
     .map = kRigidMapAdvanced, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kRigidDampingAngularEdit, .spinnerId = kRigidDampingAngularSpinner},
    {.id = kRigidSleepingLinear, .name = L"Sleeping Linear", .type = TYPE_FLOAT, .flags = kAnimReset, .label = 113,
     .value = 1.0f, .low = 0.01f, .high = 999999.0f,
     .map = kRigidMapAdvanced, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kRigidSleepingLinearEdit, .spinnerId = kRigidSleepingLinearSpinner},
    {.id = kRigidSleepingAngular, .name = L"Sleeping Angular", .type = TYPE_FLOAT, .flags = kAnimReset, .label = 114,
     .value = 1.0f, .low = 0.01f, .high = 999999.0f,
     .map = kRigidMapAdvanced, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kRigidSleepingAngularEdit, .spinnerId = kRigidSleepingAngularSpinner},
    {.id = kRigidDeactivationTime, .name = L"Deactivation Time", .type = TYPE_INT, .flags = kAnimReset, .label = 119,
     .value = 1000, .low = 1, .high = 2000,
     .map = kRigidMapAdvanced, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kRigidDeactivationTimeEdit, .spinnerId = kRigidSleepingTimeSpinner},
    {.id = kRigidHiddenCount, .name = L"", .type = TYPE_INT, .flags = kAnimReset, .label = 2096, .value = 1,
     .low = 1, .high = 999999, .map = kRigidMapAdvanced, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kRigidHiddenCountEdit, .spinnerId = kRigidHiddenCountSpinner},
    {.id = kRigidAnimationStart, .name = L"Explode Start", .type = TYPE_INT, .label = 139, .value = 0,
     .low = -999999, .high = 999999,
     .map = kRigidMapAnimation, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kRigidAnimationStartEdit, .spinnerId = kRigidAnimationStartSpinner},
    {.id = kRigidAnimationEnd, .name = L"Explode End", .type = TYPE_INT, .label = 140, .value = 100,
     .low = -999999, .high = 999999,
     .map = kRigidMapAnimation, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kRigidAnimationEndEdit, .spinnerId = kRigidAnimationEndSpinner},
    {.id = kRigidAnimInfo, .name = L"AnimInfo", .type = TYPE_STRING, .label = 148, .text = L"<NONE>",
     .map = kRigidMapAnimation, .control = RigidControl::EditBox, .controlId = kRigidAnimInfoStatus, .tooltip = 148},
    {.id = kRigidExplodeDel, .name = L"ExplodeDel", .type = TYPE_BOOL, .label = 141, .value = false,
     .map = kRigidMapAnimation, .control = RigidControl::CheckButton, .controlId = kRigidDeleteAfterBakeButton},
    {.id = kRigidExplodeRandColors, .name = L"ExplodeRandColors", .type = TYPE_BOOL, .label = 142, .value = false,
     .map = kRigidMapAnimation, .control = RigidControl::CheckButton, .controlId = kRigidRandomColorsButton},
    {.id = kRigidExplodeSuffix, .name = L"ExplodeSuffix", .type = TYPE_STRING, .label = 143, .text = L"_b_",
     .map = kRigidMapAnimation, .control = RigidControl::EditBox, .controlId = kRigidSuffixEdit, .tooltip = 143},
    {.id = kRigidExplodeType, .name = L"Explode Type", .type = TYPE_INT, .label = 144, .value = 0,
     .low = 0, .high = 2,
     .map = kRigidMapAnimation, .control = RigidControl::Combo, .controlId = kRigidExplodeTypeCombo,
     .items = {145, 146, 147}},
    {.id = kRigidTransformNode, .name = L"TransformNode", .type = TYPE_INT, .label = 17, .value = 0},
    {.id = kRigidForceUpdate, .name = L"ForceUpdate", .type = TYPE_BOOL, .label = 103, .value = false},
    {.id = kRigidCopyIdTemp, .name = L"CopyIDTMP", .type = TYPE_INT, .label = 163, .value = 0},
    {.id = kRigidModifyEnable, .name = L"ModifyEnable", .type = TYPE_BOOL, .label = 164, .value = true},
    {.id = kRigidFractionTemp, .name = L"FractionTMP", .type = TYPE_INT, .label = 17, .value = 0},
};

// Connectivity object, block "params".
const RigidMapRow kConnectivityMaps[] = {
    {.map = kConnMapRigids, .dialog = kConnRigidsDialog, .title = 3001},
    {.map = kConnMapConnections, .dialog = kConnConnectionsDialog, .title = 3009},
    {.map = kConnMapUnyielding, .dialog = kConnUnyieldingDialog, .title = 3007},
    {.map = kConnMapActivation, .dialog = kConnActivationDialog, .title = 3055},
};

// NodesList and UnyNodesList are two separate node lists, each of variable size and without a
// default. Connects Total and Connects Remain are read-only values with no control here, so they
// reach the panel by some way other than a bound control. Connectivity Type stands among later
// rows but belongs to the Connections rollout through its map. Its default 1 picks the second
// entry, string 3053. Percentages run from 0 to 100, the two By Bias values from 0 to 300, and By
// Frame may be negative.
const RigidParamRow kConnectivityParams[] = {
    {.id = kConnSize, .name = L"Size", .type = TYPE_FLOAT, .label = 3002, .value = 0.0f,
     .low = 0.0f, .high = 999999.0f, .map = kConnMapRigids, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kConnSizeEdit, .spinnerId = kConnSizeSpinner},
    {.id = kConnPickRigids, .name = L"PickBtn", .type = TYPE_BOOL, .flags = kResetX, .label = 4006, .value = false,
     .map = kConnMapRigids, .control = RigidControl::CheckButton, .controlId = kConnPickRigidsButton, .tooltip = 104},
    {.id = kConnNodesList, .name = L"NodesList", .type = TYPE_INODE_TAB, .flags = P_VARIABLE_SIZE, .label = 4000},
    {.id = kConnUnyNodesList, .name = L"UnyNodesList", .type = TYPE_INODE_TAB, .flags = P_VARIABLE_SIZE,
     .label = 4010},
    {.id = kConnConnectsTotal, .name = L"Connects Total", .type = TYPE_INT, .flags = P_READ_ONLY | kReset,
     .label = 3091, .value = 0},
    {.id = kConnConnectsRemain, .name = L"Connects Remain", .type = TYPE_INT, .flags = P_READ_ONLY | kReset,
     .label = 3092, .value = 0},
    {.id = kConnShowConnections, .name = L"Show Conencts", .type = TYPE_BOOL, .label = 3010, .value = true,
     .map = kConnMapConnections, .control = RigidControl::CheckButton, .controlId = kConnShowConnectionsButton},
    {.id = kConnShowCenters, .name = L"Show Centers", .type = TYPE_BOOL, .label = 3050, .value = true,
     .map = kConnMapConnections, .control = RigidControl::CheckButton, .controlId = kConnShowCentersButton},
    {.id = kConnClusterize, .name = L"Clusterize", .type = TYPE_BOOL, .label = 3036, .value = false,
     .map = kConnMapConnections, .control = RigidControl::CheckButton, .controlId = kConnClusterizeButton},
    {.id = kConnDemolishable, .name = L"Demolishable", .type = TYPE_BOOL, .label = 3037, .value = false,
     .map = kConnMapConnections, .control = RigidControl::CheckButton, .controlId = kConnDemolishableButton},
    {.id = kConnSolidity, .name = L"Solidity", .type = TYPE_FLOAT, .flags = kAnimReset, .label = 3031, .value = 22.0f,
     .low = 0.0f, .high = 999999.0f,
     .map = kConnMapConnections, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kConnSolidityEdit, .spinnerId = kConnSoliditySpinner},
    {.id = kConnExtend, .name = L"Extend", .type = TYPE_FLOAT, .flags = kAnimReset, .label = 4027, .value = 0.0f,
     .low = 0.0f, .high = 999999.0f,
     .map = kConnMapConnections, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kConnExtendEdit, .spinnerId = kConnExtendSpinner},
    {.id = kConnMinArea, .name = L"Min Area", .type = TYPE_FLOAT, .flags = kAnimReset, .label = 3038, .value = 0.0f,
     .low = 0.0f, .high = 999999.0f,
     .map = kConnMapConnections, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kConnMinAreaEdit, .spinnerId = kConnMinAreaSpinner},
    {.id = kConnMinSize, .name = L"Min Size", .type = TYPE_FLOAT, .flags = kAnimReset, .label = 3039, .value = 0.0f,
     .low = 0.0f, .high = 999999.0f,
     .map = kConnMapConnections, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kConnMinSizeEdit, .spinnerId = kConnMinSizeSpinner},
    {.id = kConnFilterPercent, .name = L"Filter prtnc", .type = TYPE_INT, .flags = kAnimReset, .label = 3042,
     .value = 0, .low = 0, .high = 100,
     .map = kConnMapConnections, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kConnFilterPercentEdit, .spinnerId = kConnFilterPercentSpinner},
    {.id = kConnFilterSeed, .name = L"Filter Seed", .type = TYPE_INT, .flags = kAnimReset, .label = 3043, .value = 1,
     .low = 0, .high = 100, .map = kConnMapConnections, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kConnFilterSeedEdit, .spinnerId = kConnFilterSeedSpinner},
    {.id = kConnConnectArea, .name = L"Connect Area", .type = TYPE_FLOAT, .flags = kAnimReset, .label = 3040,
     .value = 0.0f, .low = 0.0f, .high = 999999.0f,
     .map = kConnMapConnections, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kConnConnectAreaEdit, .spinnerId = kConnConnectAreaSpinner},
    {.id = kConnFragmentSize, .name = L"Fragment Size", .type = TYPE_FLOAT, .flags = kAnimReset, .label = 3041,
     .value = 0.0f, .low = 0.0f, .high = 999999.0f,
     .map = kConnMapConnections, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kConnFragmentSizeEdit, .spinnerId = kConnFragmentSizeSpinner},
    {.id = kConnCollapsePercent, .name = L"Random", .type = TYPE_INT, .flags = kAnimReset, .label = 3044, .value = 0,
     .low = 0, .high = 100, .map = kConnMapConnections, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kConnCollapsePercentEdit, .spinnerId = kConnCollapsePercentSpinner},
    {.id = kConnCollapseSeed, .name = L"Collapse Seed", .type = TYPE_INT, .flags = kAnimReset, .label = 4007,
     .value = 1, .low = 0, .high = 100,
     .map = kConnMapConnections, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kConnCollapseSeedEdit, .spinnerId = kConnCollapseSeedSpinner},
    {.id = kConnVariation, .name = L"Variation", .type = TYPE_INT, .flags = kAnimReset, .label = 4016, .value = 0,
     .low = 0, .high = 100, .map = kConnMapConnections, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kConnVariationEdit, .spinnerId = kConnVariationSpinner},
    {.id = kConnPickUnyielding, .name = L"PickBtn", .type = TYPE_BOOL, .flags = kResetX, .label = 4011,
     .value = false,
     .map = kConnMapUnyielding, .control = RigidControl::CheckButton, .controlId = kConnPickUnyieldingButton,
     .tooltip = 104},
    {.id = kConnActivatable, .name = L"Activatable", .type = TYPE_BOOL, .label = 4021, .value = false,
     .map = kConnMapUnyielding, .control = RigidControl::CheckButton, .controlId = kConnActivatableButton},
    {.id = kConnInvert, .name = L"Activatable", .type = TYPE_BOOL, .label = 4022, .value = false,
     .map = kConnMapUnyielding, .control = RigidControl::CheckButton, .controlId = kConnInvertButton},
    {.id = kConnConnectivityType, .name = L"Connectivity Type", .type = TYPE_INT, .label = 3051, .value = 1,
     .low = 0, .high = 1,
     .map = kConnMapConnections, .control = RigidControl::Combo, .controlId = kConnConnectivityTypeCombo,
     .items = {3052, 3053}},
    {.id = kConnActiveOverride, .name = L"Connect Active Override", .type = TYPE_BOOL, .label = 3078, .value = false,
     .map = kConnMapActivation, .control = RigidControl::CheckButton, .controlId = kConnActiveOverrideButton},
    {.id = kConnByVelocity, .name = L"By Velocity", .type = TYPE_FLOAT, .flags = kAnimReset, .label = 3069,
     .value = 0.0f, .low = 0.0f, .high = 999999.0f,
     .map = kConnMapActivation, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kConnByVelocityEdit, .spinnerId = kConnByVelocitySpinner},
    {.id = kConnByOffset, .name = L"By Offset", .type = TYPE_FLOAT, .flags = kAnimReset, .label = 3070, .value = 0.0f,
     .low = 0.0f, .high = 999999.0f,
     .map = kConnMapActivation, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kConnByOffsetEdit, .spinnerId = kConnByOffsetSpinner},
    {.id = kConnInactiveByGeometry, .name = L"By Geometry", .type = TYPE_BOOL, .label = 3074, .value = false,
     .map = kConnMapActivation, .control = RigidControl::CheckButton, .controlId = kConnInactiveByGeometryButton},
    {.id = kConnInactiveByBias, .name = L"By Bias", .type = TYPE_INT, .flags = kAnimReset, .label = 3083, .value = 0,
     .low = 0, .high = 300, .map = kConnMapActivation, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kConnInactiveByBiasEdit, .spinnerId = kConnInactiveByBiasSpinner},
    {.id = kConnByCollision, .name = L"By Collision", .type = TYPE_BOOL, .label = 3075, .value = false,
     .map = kConnMapActivation, .control = RigidControl::CheckButton, .controlId = kConnByCollisionButton},
    {.id = kConnByFrame, .name = L"By Frame", .type = TYPE_INT, .flags = kAnimReset, .label = 3071, .value = 0,
     .low = -999999, .high = 999999,
     .map = kConnMapActivation, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kConnByFrameEdit, .spinnerId = kConnByFrameSpinner},
    {.id = kConnByForce, .name = L"By Force", .type = TYPE_FLOAT, .flags = kAnimReset, .label = 3072, .value = 0.0f,
     .low = 0.0f, .high = 999999.0f,
     .map = kConnMapActivation, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kConnByForceEdit, .spinnerId = kConnByForceSpinner},
    {.id = kConnByDistance, .name = L"By Distance", .type = TYPE_FLOAT, .flags = kAnimReset, .label = 3073,
     .value = 0.0f, .low = 0.0f, .high = 999999.0f,
     .map = kConnMapActivation, .control = RigidControl::Spinner, .edit = EDITTYPE_FLOAT,
     .controlId = kConnByDistanceEdit, .spinnerId = kConnByDistanceSpinner},
    {.id = kConnKinematicByGeometry, .name = L"By Geometry", .type = TYPE_BOOL, .label = 3076, .value = false,
     .map = kConnMapActivation, .control = RigidControl::CheckButton, .controlId = kConnKinematicByGeometryButton},
    {.id = kConnKinematicByBias, .name = L"By Bias", .type = TYPE_INT, .flags = kAnimReset, .label = 3084, .value = 0,
     .low = 0, .high = 300, .map = kConnMapActivation, .control = RigidControl::Spinner, .edit = EDITTYPE_INT,
     .controlId = kConnKinematicByBiasEdit, .spinnerId = kConnKinematicByBiasSpinner},
};

// Builds the block on the first call and returns the same object on later ones. This makes it
// independent of the order in which source files are initialized: a static object elsewhere that
// asks for the block before the references below are set still gets a filled one.
ParamBlockDesc2& WorldBlock() {
  // Block id 0, an internal name, no string id, then the class descriptor the block belongs to.
  // Calling the descriptor's getter here, at first use, means the descriptor is asked for just
  // when the block needs it.
  static ParamBlockDesc2 d(0, L"params", 0, GetQVBulletObjDesc(), kBlockFlags);
  // A static initializer runs once, so this is what keeps Build from adding the rows at each call.
  // The comma expression runs Build, which returns nothing, and then gives true as a value to
  // store. It has to stand after d, which it fills; the flag itself is not read for its value.
  static const bool built = (Build(d, kWorldMaps, kWorldParams), true);
  (void)built;
  // A reference to a static object, so the address taken by GetWorldParamBlockDesc stays the same
  // for as long as the module is loaded.
  return d;
}

// Same pattern as WorldBlock, with the modifier's class descriptor and tables. The block lives as
// long as the module and is shared by its users, so the parameters described here hold for each
// Rigid modifier, while the values belong to the instances.
ParamBlockDesc2& RigidModBlock() {
  // The block id is 0 here as well; that does not clash with the world's block because the ids
  // count within one class descriptor.
  static ParamBlockDesc2 d(0, L"nodeParameters", 0, GetQVRigidModDesc(), kBlockFlags);
  // Runs once, after d has been constructed. If two threads made the first call together, the
  // second would wait here until the block was filled, as the language requires for function-local
  // statics.
  static const bool built = (Build(d, kRigidModMaps, kRigidModParams), true);
  (void)built;
  // Reached only when Build has finished, so no caller outside Build sees a block with part of its
  // rows.
  return d;
}

// Same pattern again for the connectivity object. A further block would need its own function of
// this kind, a reference beside the ones below and a getter at the end of the file.
ParamBlockDesc2& ConnectivityBlock() {
  // Has the same internal name as the world's block. The class descriptor argument is what tells
  // the two apart, so take care to keep the right one when copying these lines.
  static ParamBlockDesc2 d(0, L"params", 0, GetQVConnectivityObjDesc(), kBlockFlags);
  // The tables are read during this call, which may be the first use from another file's static
  // initializer.
  static const bool built = (Build(d, kConnectivityMaps, kConnectivityParams), true);
  (void)built;
  // Returned by reference and not by value: a copy would be a second descriptor, apart from the
  // one that was built for the class.
  return d;
}

// The block descriptors register with their class descriptors as the module loads.
[[maybe_unused]] ParamBlockDesc2& g_world_params = WorldBlock();
// Nothing has to read this variable; its initializer matters, because it calls RigidModBlock as
// the module loads. Without it the block would come into being only when some code first asked for
// it.
[[maybe_unused]] ParamBlockDesc2& g_rigid_params = RigidModBlock();
// Initialized last of the three, since variables in one file are set up in the order they are
// defined. A block that was already asked for from elsewhere is simply bound here, not built
// again.
[[maybe_unused]] ParamBlockDesc2& g_connectivity_params = ConnectivityBlock();

// The defaults of the four parameters are the values of preset 2.
constexpr RigidMaterialPreset kPresets[kRigidMaterialPresetCount] = {
    {33, 11.0f, 0.75f, 0.07f, 100.0f}, {34, 8.0f, 0.71f, 0.08f, 50.0f}, {35, 4.0f, 0.82f, 0.04f, 22.0f},
    {36, 2.5f, 0.79f, 0.1f, 12.0f},    {37, 3.0f, 0.81f, 0.08f, 18.0f}, {38, 2.3f, 0.66f, 0.09f, 10.0f},
    {39, 1.8f, 0.43f, 0.11f, 3.0f},    {40, 1.4f, 0.55f, 0.83f, 100.0f}, {41, 1.0f, 0.11f, 0.06f, 2.0f},
    {42, 0.7f, 0.6f, 0.12f, 4.0f},
};

}  // namespace

// The accessors stand outside the unnamed namespace so that other files can link to them, while
// the tables and builders stay private. The pointer is never null, and the caller must not delete
// it, as it refers to a static object.
ParamBlockDesc2* GetWorldParamBlockDesc() { return &WorldBlock(); }
// Safe to keep for later use in the sense of lifetime: repeated calls give the same address.
ParamBlockDesc2* GetRigidModParamBlockDesc() { return &RigidModBlock(); }
// Like the two above, it builds the block if this happens to be the first request for it.
ParamBlockDesc2* GetConnectivityParamBlockDesc() { return &ConnectivityBlock(); }

// Looks up a preset by its position, which is the value the Material Preset parameter holds, not
// by the string id stored in the entry. Passing 35 does not find the entry that begins with 35;
// passing 2 does.
const RigidMaterialPreset* FindRigidMaterialPreset(int index) {
  // Callers have to handle null, which is the answer for a negative index and for one at or past
  // the count. The check comes before the table is touched, so a bad index never forms an address
  // outside it.
  if (index < 0 || index >= kRigidMaterialPresetCount) return nullptr;
  // Index 2 gives the entry with string 35, density 4.0, friction 0.82, restitution 0.04 and
  // solidity 22.0. The pointer leads into the constant table, so it stays valid, cannot be written
  // through and is not the caller's to free.
  return &kPresets[index];
}
