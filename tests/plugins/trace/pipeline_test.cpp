// The build pipeline: which stages a change reruns (and that what they give
// equals a full build), autoUpdate and Reload / Update, the shell lock, a
// new source, animated parameters, Esc and the build that resumes after it,
// a source that fails, and closed shells.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "build_fixture.h"
#include "host/control.h"
#include "host/ref.h"
#include "host/interface.h"
#include "host/paramblock.h"
#include "host/win.h"
#include "object/trace_param_ids.h"

namespace {

using ValueSet = std::function<void(IParamBlock2*)>;

const std::vector<std::string> kShape = {"........", "..###...", "..####..", "...##...", "........", "#......."};

// Every stage bit of a whole build.
constexpr int kEveryStage = 0x7FD;

// The common starting point of the tests that compare builds. Extension, both shells and fracture
// are on so that a later change to one of them has something to act on. The interior amount isn't
// set: the shell lock, on by default, copies the exterior's 2.
void Everything(IParamBlock2* pb) {
  pb->SetValue(kExtend, 0, 1);
  pb->SetValue(kExtendMode, 0, 1);
  pb->SetValue(kExtendTop, 0, 1.0f);
  pb->SetValue(kExtendLeft, 0, 0.5f);
  pb->SetValue(kShellExterior, 0, 1);
  pb->SetValue(kShellInterior, 0, 1);
  pb->SetValue(kShellExteriorAmount, 0, 2.0f);
  pb->SetValue(kFractureInterior, 0, 1);
  pb->SetValue(kFractureCount, 0, 3);
}

// Compares exactly and by index, so a rebuild must also reproduce the order of vertices and faces.
// A failed ASSERT leaves only this helper, and the calling test carries on. Channel 1 is checked
// on both meshes before it is read.
void ExpectSameMesh(const Mesh& a, const Mesh& b) {
  ASSERT_EQ(a.getNumVerts(), b.getNumVerts());
  ASSERT_EQ(a.getNumFaces(), b.getNumFaces());
  EXPECT_EQ(a.verts, b.verts);
  EXPECT_EQ(a.faces, b.faces);
  EXPECT_EQ(a.FaceSel(), b.FaceSel());
  ASSERT_TRUE(a.mapSupport(1) && b.mapSupport(1));
  EXPECT_EQ(a.Map(1), b.Map(1));
}

class TracePipeline : public TraceBuild {
 protected:
  // A full build of a new object with the same values.
  static Mesh FullBuild(const ValueSet& values) {
    qvTrace_obj* ob = Traced(kShape, "pipeline", 8, 6);
    values(ob->pblock2);
    Evaluate(ob);
    // Copied out before the object that owns the mesh is deleted.
    Mesh m = ob->mesh;
    ob->DeleteThis();
    return m;
  }
};

TEST_F(TracePipeline, AChangeRerunsOnlyTheStagesAfterItAndGivesWhatAFullBuildGives) {
  // Earlier stages have higher bits, so the masks nest: width gives 0x5, the shell amount adds 0x8
  // for 0xD, a shell switched off adds 0x10 for 0x1D, and so on up to 0x7FD. Bit 0x1 is in every
  // row, and alone where only the placement or the selection changes. A parameter that moves to
  // another stage needs its mask changed here.
  const struct {
    const char* what;
    ValueSet change;
    int ran;
  } cases[] = {
      {"width", [](IParamBlock2* pb) { pb->SetValue(kWidth, 0, 16.0f); }, 0x5},
      {"length", [](IParamBlock2* pb) { pb->SetValue(kLength, 0, 3.0f); }, 0x5},
      {"shell amount", [](IParamBlock2* pb) { pb->SetValue(kShellExteriorAmount, 0, 3.0f); }, 0xD},
      {"interior offset", [](IParamBlock2* pb) { pb->SetValue(kOffsetInterior, 0, 1.0f); }, 0xD},
      // Only the placement, which every build with extension runs, moves.
      {"extension amount", [](IParamBlock2* pb) { pb->SetValue(kExtendTop, 0, 2.5f); }, 0x1},
      {"selection box", [](IParamBlock2* pb) { pb->SetValue(kSelectExteriorFront, 0, 1); }, 0x1},
      {"a shell off", [](IParamBlock2* pb) { pb->SetValue(kShellInterior, 0, 0); }, 0x1D},
      {"extension mode", [](IParamBlock2* pb) { pb->SetValue(kExtendMode, 0, 0); }, 0x3D},
      {"exterior removed", [](IParamBlock2* pb) { pb->SetValue(kRemoveExterior, 0, 1); }, 0x7D},
      {"fragment size", [](IParamBlock2* pb) { pb->SetValue(kFractureCount, 0, 5); }, 0x1FD},
      // The colours are read again with the source.
      {"interior colour", [](IParamBlock2* pb) { pb->SetValue(kColor, 0, Point3(0.1f, 0.1f, 0.1f)); }, kEveryStage},
      {"relax", [](IParamBlock2* pb) { pb->SetValue(kRelax, 0, 0); }, 0x3FD},
      {"mode", [](IParamBlock2* pb) { pb->SetValue(kMode, 0, 0); }, kEveryStage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qvTrace_obj* ob = Traced(kShape, "pipeline", 8, 6);
    Everything(ob->pblock2);
    Evaluate(ob);
    EXPECT_EQ(RanSince(ob, {}), kEveryStage);
    EXPECT_EQ(ob->dirtyMask, 0);
    // Taken after the first build, so that RanSince counts only what the change causes.
    const auto runs = ob->stageRuns;
    c.change(ob->pblock2);
    Evaluate(ob);
    EXPECT_EQ(RanSince(ob, runs), c.ran);
    // The change is applied to a fresh object as well. A mark missing from the partial rebuild
    // would leave a stale cache, and show up here as a different mesh.
    ExpectSameMesh(ob->mesh, FullBuild([&](IParamBlock2* pb) {
      Everything(pb);
      c.change(pb);
    }));
    // Nothing dirty: a new time does no work.
    const auto again = ob->stageRuns;
    Evaluate(ob, 160);
    EXPECT_EQ(RanSince(ob, again), 0);
    ob->DeleteThis();
  }
}

TEST_F(TracePipeline, WithoutAutoUpdateOnlyReloadRebuilds) {
  qvTrace_obj* ob = Traced(kShape, "manual", 8, 6);
  Evaluate(ob);
  const Mesh built = ob->mesh;
  ob->pblock2->SetValue(kAutoUpdate, 0, 0);
  ob->pblock2->SetValue(kColor, 0, Point3(1, 1, 1));  // white: the old exterior is the interior now
  const auto runs = ob->stageRuns;
  Evaluate(ob);
  EXPECT_EQ(RanSince(ob, runs), 0);
  ExpectSameMesh(ob->mesh, built);
  // Marks keep gathering while autoUpdate is off; only the building waits.
  EXPECT_NE(ob->dirtyMask, 0);
  // Builds by itself: no Evaluate stands between this call and the checks.
  ob->ReloadAndUpdate();
  EXPECT_EQ(RanSince(ob, runs), kEveryStage);
  EXPECT_EQ(ob->dirtyMask, 0);
  // The force must last for one build only, since the next change is again expected to build
  // nothing.
  EXPECT_FALSE(ob->forceUpdate);
  EXPECT_NE(CountMaterial(ob->mesh, 0), CountMaterial(built, 0));
  // A new bitmap marks every stage; without autoUpdate nothing is built yet.
  ob->pblock2->SetValue(kBitmap, 0, WriteMaskImage({"#."}, "other").c_str());
  // 0xFFF holds two bits more than kEveryStage, 0x2 and 0x800. Neither appears in what RanSince
  // reports for the build below, so the two masks aren't interchangeable.
  EXPECT_EQ(ob->dirtyMask, 0xFFF);
  const auto before = ob->stageRuns;
  Evaluate(ob);
  EXPECT_EQ(RanSince(ob, before), 0);
  // No value of the source changes here: the marks left from the new bitmap are enough for a whole
  // build once updating is allowed.
  ob->pblock2->SetValue(kAutoUpdate, 0, 1);
  Evaluate(ob);
  EXPECT_EQ(RanSince(ob, before), kEveryStage);
  EXPECT_EQ(ob->grid.width, 2);
  ob->DeleteThis();
}

TEST_F(TracePipeline, TheShellLockCopiesTheExteriorValues) {
  qvTrace_obj* ob = NewTrace();
  IParamBlock2* pb = ob->pblock2;
  ASSERT_EQ(pb->GetInt(kShellLock, 0), 1);
  pb->SetValue(kShellExteriorAmount, 0, 5.0f);
  pb->SetValue(kShellExteriorVar, 0, 2.0f);
  // The copy happens as the value is set, with no Evaluate in between.
  EXPECT_EQ(pb->GetFloat(kShellInteriorAmount, 0), 5.0f);
  EXPECT_EQ(pb->GetFloat(kShellInteriorVar, 0), 2.0f);
  pb->SetValue(kShellLock, 0, 0);
  pb->SetValue(kShellExteriorAmount, 0, 7.0f);
  pb->SetValue(kShellExteriorVar, 0, 3.0f);
  pb->SetValue(kShellInteriorAmount, 0, 1.0f);
  EXPECT_EQ(pb->GetFloat(kShellInteriorAmount, 0), 1.0f);
  // The interior variation keeps the 2 it got while locked; unlocking cuts the link but resets
  // nothing.
  EXPECT_EQ(pb->GetFloat(kShellInteriorVar, 0), 2.0f);
  // Switched on, it copies both.
  pb->SetValue(kShellLock, 0, 1);
  EXPECT_EQ(pb->GetFloat(kShellInteriorAmount, 0), 7.0f);
  EXPECT_EQ(pb->GetFloat(kShellInteriorVar, 0), 3.0f);
  ob->DeleteThis();
}

TEST_F(TracePipeline, EscLeavesThePlaneAndTheNextBuildResumesFromTheCaches) {
  // The stages finished before Esc aren't repeated: a stop at the classify stage saves only 0x400,
  // a stop at relax saves 0x200 as well. Stops further on still resume with 0x1FD, not with a
  // smaller mask.
  const struct {
    int at;
    int resumed;  // the relax and fracture marks stay until a build completes
  } cases[] = {{kDirtyClassify, 0x3FD}, {kDirtyRelax, 0x1FD}, {kDirtyFracture, 0x1FD},
               {kDirtyOptimize, 0x1FD}, {kDirtyShell, 0x1FD}};
  const Mesh full = FullBuild(Everything);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    qvTrace_obj* ob = Traced(kShape, "pipeline", 8, 6);
    Everything(ob->pblock2);
    // The hook runs just before a stage, so the key is down when the stage named in the case is
    // about to start.
    ob->beforeStage = [&](int bit) {
      if (bit == c.at) host::TapKey(VK_ESCAPE);
    };
    Evaluate(ob);
    // The resumed build runs the same stage again, and the hook would press Esc a second time.
    ob->beforeStage = nullptr;
    ASSERT_EQ(ob->mesh.getNumFaces(), 2);
    // The plane left by a cancelled build has two faces and the full 8 x 6 size, centred on the
    // origin: -4..4 by -3..3.
    const Box3 box = ob->mesh.getBoundingBox();
    EXPECT_EQ(box.pmin, Point3(-4, -3, 0));
    EXPECT_EQ(box.pmax, Point3(4, 3, 0));
    // The cancel must be reset along with the build, or the next one would start out cancelled.
    // The mark of the interrupted stage, however, has to stay.
    EXPECT_FALSE(ob->progress.cancelled);
    EXPECT_NE(ob->dirtyMask & c.at, 0);
    const auto runs = ob->stageRuns;
    // The cancelled evaluation may have left the plane valid for this time. Emptying the interval
    // makes the next Evaluate build again.
    ob->ivalid.SetEmpty();
    Evaluate(ob);
    EXPECT_EQ(RanSince(ob, runs), c.resumed);
    ExpectSameMesh(ob->mesh, full);
    ob->DeleteThis();
  }
}

TEST_F(TracePipeline, AnimatedThresholdNarrowsTheValidityAndRebuildsAtEachTime) {
  qvTrace_obj* ob = Traced(kShape, "animated", 8, 6);
  Evaluate(ob);
  EXPECT_TRUE(ob->ObjectValidity(0) == FOREVER);
  EXPECT_EQ(ob->dirtyMask, 0);
  const TimeValue f10 = 10 * GetTicksPerFrame();
  // Keys are set only while animating, here 0.2 at frame 0 and 0.6 at frame 10.
  AnimateOn();
  ob->pblock2->SetValue(kColorThresholdV, 0, 0.2f);
  ob->pblock2->SetValue(kColorThresholdV, f10, 0.6f);
  AnimateOff();
  Evaluate(ob, 5);
  // The threshold differs at each tick between the keys, so the result holds for the single time
  // 5.
  EXPECT_TRUE(ob->ObjectValidity(5) == Interval(5, 5));
  // Unlike after a static build, the marks stay set though the build is complete. That is what
  // makes time 6 run every stage again.
  EXPECT_EQ(ob->dirtyMask, 0x7FF);
  const auto runs = ob->stageRuns;
  Evaluate(ob, 6);
  EXPECT_EQ(RanSince(ob, runs), kEveryStage);
  ob->DeleteThis();
}

TEST_F(TracePipeline, AFailedSourceBuildsTheRectangleUntilItIsMendedAndReloaded) {
  std::wstring wpath = WriteMaskImage(kShape, "trace_missing");
  const std::string path(wpath.begin(), wpath.end());
  // The image is written to get a usable path and then deleted, so the parameter names a file that
  // can't be loaded.
  std::remove(path.c_str());
  qvTrace_obj* ob = NewTrace();
  IParamBlock2* pb = ob->pblock2;
  pb->SetValue(kWidth, 0, 8.0f);
  pb->SetValue(kLength, 0, 6.0f);
  pb->SetValue(kBitmap, 0, wpath.c_str());
  pb->SetValue(kShellExterior, 0, 1);
  pb->SetValue(kShellExteriorAmount, 0, 1.0f);
  auto expectRectangle = [&] {
    const Mesh& m = ob->mesh;
    // Two exterior front faces of 8 x 6 = 48 and no interior: the fallback is one plain rectangle.
    EXPECT_EQ(CountMaterial(m, 3), 2);
    EXPECT_EQ(CountMaterial(m, 0), 0);
    EXPECT_NEAR(FrontArea(m, 3), 48.0, 1e-4);
  };
  Evaluate(ob);
  expectRectangle();
  ASSERT_NE(pb->GetBitmap(kBitmap, 0), nullptr);  // the parameter stays
  EXPECT_EQ(ob->grid.width, 1);
  // A partial rebuild keeps to the rectangle as well.
  pb->SetValue(kRemoveExterior, 0, 1);
  Evaluate(ob);
  expectRectangle();
  pb->SetValue(kRemoveExterior, 0, 0);
  Evaluate(ob);
  // Mended and reloaded: every stage from the file.
  const std::wstring written = WriteMaskImage(kShape, "trace_missing");
  // The same name must give the same path, since the bitmap parameter isn't set again.
  ASSERT_EQ(written, wpath);
  const auto runs = ob->stageRuns;
  // A file that reappears changes no parameter and so marks nothing; the reload has to be asked
  // for.
  ob->ReloadAndUpdate();
  EXPECT_EQ(RanSince(ob, runs), kEveryStage);
  EXPECT_EQ(ob->grid.width, 8);
  EXPECT_GT(CountMaterial(ob->mesh, 0), 0);
  ob->DeleteThis();
  std::remove(path.c_str());
}

TEST_F(TracePipeline, ShellsCloseTheMesh) {
  const struct {
    const char* what;
    ValueSet values;
  } cases[] = {
      {"both shells", [](IParamBlock2*) {}},
      {"attached band", [](IParamBlock2* pb) {
         pb->SetValue(kExtend, 0, 1);
         pb->SetValue(kExtendMode, 0, 1);
         for (ParamID side : {kExtendTop, kExtendLeft, kExtendBottom, kExtendRight}) pb->SetValue(side, 0, 1.0f);
       }},
      {"separate band", [](IParamBlock2* pb) {
         pb->SetValue(kExtend, 0, 1);
         pb->SetValue(kExtendMode, 0, 0);
         pb->SetValue(kExtendTop, 0, 1.0f);
         pb->SetValue(kExtendRight, 0, 2.0f);
       }},
      {"fractured", [](IParamBlock2* pb) {
         pb->SetValue(kFractureInterior, 0, 1);
         pb->SetValue(kFractureCount, 0, 2);
       }},
      {"per pixel, relaxed, negative depth", [](IParamBlock2* pb) {
         pb->SetValue(kOptimizeInterior, 0, 0);
         pb->SetValue(kOptimizeExterior, 0, 0);
         pb->SetValue(kShellExteriorAmount, 0, -2.0f);
       }},
      {"interior removed", [](IParamBlock2* pb) { pb->SetValue(kRemoveInterior, 0, 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qvTrace_obj* ob = Traced(kShape, "closed", 8, 6);
    IParamBlock2* pb = ob->pblock2;
    pb->SetValue(kShellExterior, 0, 1);
    pb->SetValue(kShellInterior, 0, 1);
    pb->SetValue(kShellExteriorAmount, 0, 2.0f);
    // Applied last so that a case can override the common values, as the negative depth replaces
    // the 2 set above.
    c.values(pb);
    Evaluate(ob);
    const std::vector<std::string> bad = OpenOrMiswound(ob->mesh);
    EXPECT_TRUE(bad.empty()) << bad.size() << " edges, first " << (bad.empty() ? "" : bad[0]);
    ob->DeleteThis();
  }
}

// A click without a drag leaves width and length at 0: the band's mapping
// divides by them, and stays finite.
TEST_F(TracePipeline, AZeroSizeObjectKeepsFiniteMapping) {
  qvTrace_obj* ob = Traced(kShape, "zero", 0, 0);
  IParamBlock2* pb = ob->pblock2;
  pb->SetValue(kExtend, 0, 1);
  for (ParamID side : {kExtendTop, kExtendLeft, kExtendBottom, kExtendRight}) pb->SetValue(side, 0, 2.0f);
  pb->SetValue(kShellExterior, 0, 1);
  pb->SetValue(kShellExteriorAmount, 0, 1.0f);
  Evaluate(ob);
  // The band keeps its own 2 units on each side even though the image has shrunk to nothing, so
  // there are faces whose mapping can be checked.
  ASSERT_GT(CountMaterial(ob->mesh, 6), 0);
  ASSERT_TRUE(ob->mesh.mapSupport(1));
  for (const UVVert& uv : ob->mesh.Map(1).tv) EXPECT_TRUE(std::isfinite(uv.x) && std::isfinite(uv.y) && std::isfinite(uv.z));
  for (const Point3& p : ob->mesh.verts) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  ob->DeleteThis();
}

// A clone has none of the caches: its first evaluation builds every stage,
// and gives the same mesh (the fracture follows the seed).
TEST_F(TracePipeline, ACloneBuildsEveryStageToTheSameMesh) {
  qvTrace_obj* ob = Traced(kShape, "clone", 8, 6);
  Everything(ob->pblock2);
  Evaluate(ob);
  auto* copy = dynamic_cast<qvTrace_obj*>(CloneRefHierarchy(ob));
  ASSERT_NE(copy, nullptr);
  // Null before the first evaluation: the clone takes over the parameters but not the stage
  // meshes.
  EXPECT_EQ(copy->StageMesh(TraceStageMesh::Optimize), nullptr);
  Evaluate(copy);
  EXPECT_EQ(RanSince(copy, {}), kEveryStage);
  ExpectSameMesh(copy->mesh, ob->mesh);
  copy->DeleteThis();
  ob->DeleteThis();
}

}  // namespace
