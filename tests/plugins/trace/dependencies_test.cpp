// Which stages a parameter change reruns, the validity of what the build
// reads, and which rollout controls are enabled.
#include <functional>
#include <string>
#include <vector>

#include "host/control.h"
#include "host/custcont.h"
#include "host/interface.h"
#include "host/paramblock.h"
#include "host/texmap.h"
#include "object/trace_param_ids.h"
#include "trace_fixture.h"

namespace {

using ValueSet = std::function<void(IParamBlock2*)>;

// One row of the dirty table: a starting state, one parameter change made on top of it, and the
// stages that must be marked. The starting state matters because the same change can cost nothing
// or much depending on which features are on.
struct Change {
  const char* what;
  ValueSet before;   // the values the stages last ran with
  ParamID id;
  ValueSet change;   // the user's change of parameter id
  int dirty;      // the bits the change sets on a clean mask
};

// Makes a setter that writes the pairs in the order given, which matters where one parameter
// copies itself into another, as the shell lock does. Each value is held as a float and converted
// by the parameter's own type: 0.5 for a threshold stays 0.5, while 7 for the seed is written as
// the integer 7.
ValueSet Sets(std::vector<std::pair<ParamID, float>> values) {
  // The list is captured by value because the returned function outlives the argument.
  return [values](IParamBlock2* pb) {
    for (auto [id, v] : values) {
      if (pb->GetParameterType(id) == TYPE_WORLD || pb->GetParameterType(id) == TYPE_FLOAT)
        pb->SetValue(id, 0, v);
      else
        pb->SetValue(id, 0, static_cast<int>(v));
    }
  };
}

// Leaves the parameters alone, so that a case starts from the defaults.
const ValueSet kNothing = [](IParamBlock2*) {};

// Replays a parameter change without building a mesh. DirtyAfter sets the starting values, records
// their feature masks as those of the last run, applies the change and asks the object which
// stages it would mark. The other tests call the same object methods directly.
class TraceDependencies : public TraceScene {
 protected:
  // The bits that change sets after the stages ran with before.
  static int DirtyAfter(const Change& c) {
    qvTrace_obj* ob = NewTrace();
    c.before(ob->pblock2);
    ob->UpdateFeatureSummaries(0);
    // These are the masks before the change; the second UpdateFeatureSummaries brings the
    // summaries to the new values. Both sides are needed: extendTop 0 to 5 and 5 to 6 change the
    // same parameter and differ only in whether a side was already extended.
    ob->previous = {true, ob->summaries.extendMask, ob->summaries.shellMask, ob->summaries.offsetMask,
                    ob->summaries.selectMask};
    c.change(ob->pblock2);
    ob->UpdateFeatureSummaries(0);
    // Starts clean, so the result holds the bits of this one change and nothing else.
    int dirty = 0;
    ob->InvalidateForParameter(c.id, dirty, 0);
    // The object was never put in a node, so it has to be deleted here.
    ob->DeleteThis();
    return dirty;
  }
};

// Bit n stands for stage n, and each mask in the table is either 0 or an unbroken run from bit 0:
// 0x7 marks stages 0 to 2, 0x1FF stages 0 to 8 and 0xFFF all twelve. The higher the top bit, the
// earlier in the build the change takes hold.
TEST_F(TraceDependencies, AChangeDirtiesExactlyTheStagesItAffects) {
  // Many rows come in pairs that make the same change from different states. Switching a feature
  // on costs more than adjusting it: the exterior shell amount from 0 to 2 gives 0x1F, from 1 to 2
  // only 0xF. A parameter of a feature that is off, or of a part that is removed, gives 0, as the
  // fracture count does once the interior is gone.
  const Change cases[] = {
      {"fracture count, interior removed", Sets({{kRemoveInterior, 1}, {kFractureInterior, 1}}), kFractureCount,
       Sets({{kFractureCount, 5}}), 0},
      {"fracture count, fracturing", Sets({{kFractureInterior, 1}}), kFractureCount, Sets({{kFractureCount, 5}}), 0x1FF},
      {"fracture off with interior", kNothing, kFractureInterior, Sets({{kFractureInterior, 1}}), 0x1FF},
      {"fracture on, interior removed", Sets({{kRemoveInterior, 1}}), kFractureInterior,
       Sets({{kFractureInterior, 1}}), 0},
      {"seed, no fracture no shell", kNothing, kSeed, Sets({{kSeed, 7}}), 0},
      {"seed with a shell", Sets({{kShellExterior, 1}, {kShellExteriorAmount, 1}}), kSeed, Sets({{kSeed, 7}}), 0xF},
      {"seed with fracture", Sets({{kFractureInterior, 1}}), kSeed, Sets({{kSeed, 7}}), 0x1FF},
      {"extendTop 0 to 5", Sets({{kExtend, 1}}), kExtendTop, Sets({{kExtendTop, 5}}), 0x3F},
      {"extendTop 5 to 6", Sets({{kExtend, 1}, {kExtendTop, 5}}), kExtendTop, Sets({{kExtendTop, 6}}), 0x3},
      {"extendTop, extend off", kNothing, kExtendTop, Sets({{kExtendTop, 5}}), 0},
      {"extend on with a side", Sets({{kExtendLeft, 2}}), kExtend, Sets({{kExtend, 1}}), 0x3F},
      {"extend on without sides", kNothing, kExtend, Sets({{kExtend, 1}}), 0},
      {"extend mode, nothing extended", Sets({{kExtend, 1}}), kExtendMode, Sets({{kExtendMode, 1}}), 0},
      {"extend mode, a side extended", Sets({{kExtend, 1}, {kExtendRight, 1}}), kExtendMode,
       Sets({{kExtendMode, 1}}), 0x3F},
      {"shell exterior 1 to 2", Sets({{kShellExterior, 1}, {kShellExteriorAmount, 1}}), kShellExteriorAmount,
       Sets({{kShellExteriorAmount, 2}}), 0xF},
      {"shell exterior 0 to 2", Sets({{kShellExterior, 1}}), kShellExteriorAmount, Sets({{kShellExteriorAmount, 2}}),
       0x1F},
      {"shell exterior amount, shell off", kNothing, kShellExteriorAmount, Sets({{kShellExteriorAmount, 2}}), 0},
      {"shell interior follows the locked exterior", Sets({{kShellInterior, 1}, {kShellExteriorAmount, 1}}),
       kShellInteriorAmount, Sets({{kShellInteriorAmount, 3}}), 0xF},
      {"shell lock, shell unchanged", Sets({{kShellExterior, 1}, {kShellExteriorAmount, 1}}), kShellLock,
       Sets({{kShellLock, 0}}), 0xF},
      // The lock copied the exterior amount; the interior's own is set back to 0 after it.
      {"shell lock switches the interior shell", Sets({{kShellInterior, 1}, {kShellExterior, 1},
                                                        {kShellExteriorAmount, 1}, {kShellInteriorAmount, 0}}),
       kShellLock, Sets({{kShellLock, 0}}), 0x1F},
      {"shell exterior switch, exterior removed", Sets({{kRemoveExterior, 1}}), kShellExterior,
       Sets({{kShellExterior, 1}}), 0},
      {"shell exterior switch, exterior removed but extended", Sets({{kRemoveExterior, 1}, {kExtend, 1},
                                                                     {kExtendTop, 1}}),
       kShellExterior, Sets({{kShellExterior, 1}}), 0x1F},
      {"offset interior, no interior shell", kNothing, kOffsetInterior, Sets({{kOffsetInterior, 1}}), 0},
      {"offset exterior with a shell", Sets({{kShellExterior, 1}, {kShellExteriorVar, 1}}), kOffsetExterior,
       Sets({{kOffsetExterior, 1}}), 0xF},
      {"exterior side selection with a shell", Sets({{kShellExterior, 1}, {kShellExteriorAmount, 1}}),
       kSelectExteriorSide, Sets({{kSelectExteriorSide, 0}}), 0x1},
      {"exterior side selection without a shell", kNothing, kSelectExteriorSide, Sets({{kSelectExteriorSide, 0}}), 0},
      {"interior front selection", kNothing, kSelectInteriorFront, Sets({{kSelectInteriorFront, 1}}), 0x1},
      {"interior front selection, interior removed", Sets({{kRemoveInterior, 1}}), kSelectInteriorFront,
       Sets({{kSelectInteriorFront, 1}}), 0},
      {"width", kNothing, kWidth, Sets({{kWidth, 5}}), 0x7},
      {"length", kNothing, kLength, Sets({{kLength, 5}}), 0x7},
      {"colour threshold", kNothing, kColorThresholdV, Sets({{kColorThresholdV, 0.5f}}), 0x7FF},
      {"relax", kNothing, kRelax, Sets({{kRelax, 0}}), 0x3FF},
      {"relax iterations, relax on", kNothing, kRelaxIterations, Sets({{kRelaxIterations, 4}}), 0x3FF},
      {"relax iterations, relax off", Sets({{kRelax, 0}}), kRelaxIterations, Sets({{kRelaxIterations, 4}}), 0},
      {"remove interior", kNothing, kRemoveInterior, Sets({{kRemoveInterior, 1}}), 0x1FF},
      {"remove exterior", kNothing, kRemoveExterior, Sets({{kRemoveExterior, 1}}), 0x7F},
      {"optimize interior, interior removed", Sets({{kRemoveInterior, 1}}), kOptimizeInterior,
       Sets({{kOptimizeInterior, 0}}), 0},
      {"optimize bias, optimising", kNothing, kOptimizeBias, Sets({{kOptimizeBias, 0.5f}}), 0x7F},
      {"optimize bias, nothing optimised", Sets({{kOptimizeInterior, 0}, {kOptimizeExterior, 0}}), kOptimizeBias,
       Sets({{kOptimizeBias, 0.5f}}), 0},
      {"texmap width", kNothing, kTexmapWidth, Sets({{kTexmapWidth, 8}}), 0xFFF},
      {"demolition frame", kNothing, kDemolitionFrame, Sets({{kDemolitionFrame, 8}}), 0},
  };
  // Each case gets a fresh object, so no parameter value carries over to the next row; the text
  // names the row that failed.
  for (const Change& c : cases) EXPECT_EQ(DirtyAfter(c), c.dirty) << c.what;
}

TEST_F(TraceDependencies, SourceParametersReplaceTheMaskOthersAddToIt) {
  qvTrace_obj* ob = NewTrace();
  ob->UpdateFeatureSummaries(0);
  for (ParamID id : {kAutoUpdate, kBitmap, kBitmapAutoReload, kEnabled, kMode, kTextureMap, kTexmapSize}) {
    // Reset for each id, since the full mask left by one would hide a later id that marks too
    // little.
    int dirty = 0x1;
    ob->InvalidateForParameter(id, dirty, 0);
    EXPECT_EQ(dirty, 0xFFF) << id;
  }
  // Bit 10 stands for work still pending from an earlier change. Width adds its own 0x7 and must
  // keep that bit: 0x400 | 0x7 = 0x407.
  int dirty = 0x400;
  ob->InvalidateForParameter(kWidth, dirty, 0);
  EXPECT_EQ(dirty, 0x407);
  ob->DeleteThis();
}

// Checks the masks first on the defaults and then with both shells on. In the two-bit masks bit 0
// is the interior and bit 1 the exterior, so 3 means both.
TEST_F(TraceDependencies, SummariesOfTheDefaults) {
  qvTrace_obj* ob = NewTrace();
  ob->UpdateFeatureSummaries(0);
  const FeatureSummaries& s = ob->summaries;
  EXPECT_EQ(s.keptMask, 3);
  EXPECT_EQ(s.optimizeMask, 3);
  EXPECT_EQ(s.extendMask, 0);
  EXPECT_EQ(s.shellKeptMask, 3);
  EXPECT_EQ(s.shellMask, 0);
  EXPECT_EQ(s.offsetMask, 0);
  EXPECT_EQ(s.selectKeptMask, 3);
  EXPECT_EQ(s.selectMask, 0);
  EXPECT_TRUE(s.interiorKept);
  EXPECT_FALSE(s.fractureActive);
  // Both shells on with the lock: the interior takes the exterior's amount.
  for (auto [id, v] : {std::pair{kShellInterior, 1}, {kShellExterior, 1}, {kSelectInteriorBack, 1}})
    ob->pblock2->SetValue(id, 0, v);
  // Only the exterior amount is written, yet both shell bits are expected below because the lock
  // passes it on to the interior.
  ob->pblock2->SetValue(kShellExteriorAmount, 0, 2.0f);
  // The variation alone is enough to raise the interior offset bit; the offset itself keeps its
  // default.
  ob->pblock2->SetValue(kOffsetInteriorVar, 0, 1.0f);
  ob->UpdateFeatureSummaries(0);
  EXPECT_EQ(s.shellMask, 3);
  EXPECT_EQ(s.offsetMask, 1);
  // One selection switch was set but three bits are expected. The other two come with the shells,
  // since the mask is 0 for the defaults, which have none.
  EXPECT_EQ(s.selectMask, 0x2 | 0x4 | 0x10);
  ob->DeleteThis();
}

// A map that holds for one tick only.
class FlickeringMap : public Texmap {
 public:
  // The narrowest interval that still contains t, so any use of it shows in the result.
  Interval Validity(TimeValue t) override { return Interval(t, t); }
};

TEST_F(TraceDependencies, ValidityNarrowsOnlyForAnimatedValues) {
  qvTrace_obj* ob = NewTrace();
  const TimeValue f10 = 10 * GetTicksPerFrame();
  // With animation on, the two writes become keys at tick 0 and at frame 10. The threshold then
  // changes throughout the stretch that holds tick 5, the time asked about below.
  AnimateOn();
  ob->pblock2->SetValue(kColorThresholdV, 0, 0.2f);
  ob->pblock2->SetValue(kColorThresholdV, f10, 0.6f);
  AnimateOff();
  // Starts as wide as possible. Three calls for parameters without animation must return false and
  // leave it so; the same variable then goes to the animated threshold, which cuts it down to tick
  // 5 alone.
  Interval valid = FOREVER;
  EXPECT_FALSE(ob->AccumulateParamValidity(kRelaxIterations, 5, ParamKind::Int, valid));
  EXPECT_FALSE(ob->AccumulateParamValidity(kColor, 5, ParamKind::Colour, valid));
  EXPECT_FALSE(ob->AccumulateParamValidity(kBitmap, 5, ParamKind::Bitmap, valid));
  EXPECT_TRUE(valid == FOREVER);
  EXPECT_TRUE(ob->AccumulateParamValidity(kColorThresholdV, 5, ParamKind::Float, valid));
  EXPECT_TRUE(valid == Interval(5, 5));
  // A map's own validity counts as well.
  auto* map = new FlickeringMap;
  ob->pblock2->SetValue(kTextureMap, 0, map);
  // A finite start shows that the map's interval is intersected with what is there: 0 to 100 cut
  // with 40 to 40 leaves 40 to 40.
  Interval mapValid(0, 100);
  EXPECT_TRUE(ob->AccumulateParamValidity(kTextureMap, 40, ParamKind::TextureMap, mapValid));
  EXPECT_TRUE(mapValid == Interval(40, 40));
  ob->DeleteThis();
}

// Tells whether a control is enabled, whatever its kind. Custom buttons and spinners are asked
// through their own interfaces, and other windows, such as labels and group boxes, through the
// window itself. An id that the rollout does not have counts as disabled.
bool Enabled(HWND rollout, int id) {
  HWND c = GetDlgItem(rollout, id);
  if (!c) return false;
  if (ICustButton* b = GetICustButton(c)) {
    // Read before the release, after which the interface must not be used; each successful get
    // needs its own release.
    const bool on = b->IsEnabled() != FALSE;
    ReleaseICustButton(b);
    return on;
  }
  if (ISpinnerControl* s = GetISpinner(c)) {
    const bool on = s->IsEnabled() != FALSE;
    ReleaseISpinner(s);
    return on;
  }
  return IsWindowEnabled(c) != FALSE;
}

// Opens the rollouts once and then runs each parameter set through them, comparing the listed
// controls. A case checks only the controls it names, so a new dependency needs an entry of its
// own.
TEST_F(TraceDependencies, RolloutEnablingFollowsTheParameters) {
  qvTrace_obj* ob = NewTrace();
  // Closed rollouts: nothing to do, nothing touched.
  ob->UpdateRolloutEnabling(true);
  // Opens the rollouts and fills the window handles that the cases look their controls up in.
  host::SetEditedObject(ob);
  for (HWND w : ob->rollouts) ASSERT_NE(w, nullptr);
  // set is applied on top of the defaults, map picks the rollout, and controls pairs each control
  // id with the state it must have.
  struct Case {
    const char* what;
    ValueSet set;
    MapID map;
    std::vector<std::pair<int, bool>> controls;
  };
  // Some cases differ in one setting to show what it governs. With the exterior removed its
  // selection label is off, but extending the bottom by 3 turns it on again. With the interior
  // shell on, the lock enables the exterior variation label and disables the interior one;
  // unlocking swaps the two.
  const Case cases[] = {
      {"defaults: bitmap mode", kNothing, kMapSource,
       {{IDC_BITMAP_BUTTON, true}, {IDC_AUTO_RELOAD, true}, {IDC_TEXMAP_BUTTON, false}, {IDC_TEXMAP_WIDTH_SPIN, false},
        {IDC_LABEL_TEXMAP_SIZE, false}, {IDC_LABEL_HUE, false}, {IDC_LABEL_SAT, false}}},
      {"texture map mode", Sets({{kMode, 1}, {kUseColorThresholdH, 1}}), kMapSource,
       {{IDC_BITMAP_BUTTON, false}, {IDC_GROUP_BITMAP, false}, {IDC_TEXMAP_BUTTON, true},
        {IDC_TEXMAP_HEIGHT_SPIN, true}, {IDC_GROUP_TEXMAP, true}, {IDC_LABEL_HUE, true}, {IDC_LABEL_SAT, false}}},
      {"defaults: interior", kNothing, kMapInterior,
       {{IDC_LABEL_ITERATIONS, true}, {IDC_FRACTURE, true}, {IDC_GROUP_FRACTURE, false}, {IDC_CREATE_SHAPE, true}}},
      {"fracturing", Sets({{kFractureInterior, 1}, {kRelax, 0}}), kMapInterior,
       {{IDC_LABEL_ITERATIONS, false}, {IDC_GROUP_FRACTURE, true}, {IDC_LABEL_VARIATION, true}}},
      {"interior removed", Sets({{kRemoveInterior, 1}, {kFractureInterior, 1}}), kMapInterior,
       {{IDC_OPTIMIZE_INTERIOR, false}, {IDC_FRACTURE, false}, {IDC_GROUP_FRACTURE, false},
        {IDC_CREATE_SHAPE, false}}},
      {"disabled object", Sets({{kEnabled, 0}}), kMapInterior, {{IDC_CREATE_SHAPE, false}}},
      {"exterior removed", Sets({{kRemoveExterior, 1}}), kMapExterior, {{IDC_OPTIMIZE_EXTERIOR, false}}},
      {"exterior removed, selection", Sets({{kRemoveExterior, 1}}), kMapSelection,
       {{IDC_LABEL_SEL_EXTERIOR, false}, {IDC_LABEL_SEL_INTERIOR, true}}},
      {"exterior removed but extended", Sets({{kRemoveExterior, 1}, {kExtend, 1}, {kExtendBottom, 3}}),
       kMapSelection, {{IDC_LABEL_SEL_EXTERIOR, true}}},
      {"defaults: extension", kNothing, kMapExtension,
       {{IDC_LABEL_TOP, false}, {IDC_LABEL_CREATE, false}, {IDC_LABEL_MAPSIZE, false}, {IDC_SHELL_INT_SPIN, false},
        {IDC_SHELL_INT_VAR_SPIN, false}, {IDC_LABEL_SHELL_EXT_VAR, false}}},
      {"interior shell locked", Sets({{kExtend, 1}, {kShellInterior, 1}}), kMapExtension,
       {{IDC_LABEL_LEFT, true}, {IDC_LABEL_OFFSET_INT, true}, {IDC_LABEL_OFFSET_EXT, false},
        {IDC_LABEL_SHELL_INT_VAR, false}, {IDC_LABEL_SHELL_EXT_VAR, true}, {IDC_LABEL_MAPSIZE, true}}},
      {"interior shell unlocked", Sets({{kShellInterior, 1}, {kShellLock, 0}}), kMapExtension,
       {{IDC_LABEL_SHELL_INT_VAR, true}, {IDC_LABEL_SHELL_EXT_VAR, false}, {IDC_SHELL_INT_SPIN, true},
        {IDC_SHELL_INT_VAR_SPIN, true}}},
  };
  for (const Case& c : cases) {
    // The same object and windows serve all cases, so everything goes back to its default first;
    // otherwise settings such as a removed interior would leak into later cases.
    ob->pblock2->ResetAll();
    c.set(ob->pblock2);
    ob->UpdateRolloutEnabling(false);
    for (auto [id, on] : c.controls) EXPECT_EQ(Enabled(ob->rollouts[c.map], id), on) << c.what << " control " << id;
  }
  // The text has to mention SHIFT, as nothing else on the button shows that the key changes the
  // result.
  ICustButton* shape = GetICustButton(GetDlgItem(ob->rollouts[kMapInterior], IDC_CREATE_SHAPE));
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(std::wstring(shape->GetTooltip().data()),
            L"Creates a shape from the interior boundaries.\nHold SHIFT to create a curved shape.");
  ReleaseICustButton(shape);
  // Ends the edit while the object still exists. Closing must clear the stored window handles and
  // leave the creating flag off, and only then is the object deleted.
  host::SetEditedObject(nullptr);
  for (HWND w : ob->rollouts) EXPECT_EQ(w, nullptr);
  EXPECT_FALSE(ob->TestAFlag(A_OBJ_CREATING));
  ob->DeleteThis();
}

}  // namespace
