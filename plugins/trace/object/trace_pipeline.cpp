// The build: a chain of stages, each starting from a cached copy of the
// previous stage's mesh, rerun only where the dirty mask says.
#include <bit>

#include "host/bitmap.h"
#include "host/crt.h"
#include "host/interface.h"
#include "host/paramblock.h"
#include "host/texmap.h"
#include "object/qvTrace_obj.h"
#include "object/trace_param_ids.h"
#include "stages/classify.h"
#include "stages/frame_extension.h"
#include "stages/interior_fracture.h"
#include "stages/region_edits.h"
#include "stages/remove_optimize.h"

namespace {

bool On(IParamBlock2* pb, ParamID id, TimeValue t) { return pb->GetInt(id, t) != 0; }

// Every value one build reads, and the switches the stages see.
struct BuildValues {
  // Takes one snapshot of the block at time t, so all stages of a build work from the same values.
  // Switches that depend on others are combined here, which spares the stages from testing them
  // again.
  explicit BuildValues(IParamBlock2* pb, TimeValue t) {
    width = pb->GetFloat(kWidth, t);
    length = pb->GetFloat(kLength, t);
    enabled = On(pb, kEnabled, t);
    mode = pb->GetInt(kMode, t);
    bitmap = pb->GetBitmap(kBitmap, t);
    autoReload = On(pb, kBitmapAutoReload, t);
    texmap = pb->GetTexmap(kTextureMap, t);
    const Point3 c = pb->GetPoint3(kColor, t);
    // The thresholds apply to hue, saturation and value, so the RGB swatch is converted before the
    // pixels are compared with it.
    classify.interior = RgbToHsv(c.x, c.y, c.z);
    classify.useHue = On(pb, kUseColorThresholdH, t);
    classify.useSaturation = On(pb, kUseColorThresholdS, t);
    classify.hueThreshold = pb->GetFloat(kColorThresholdH, t);
    classify.saturationThreshold = pb->GetFloat(kColorThresholdS, t);
    classify.valueThreshold = pb->GetFloat(kColorThresholdV, t);
    relax = On(pb, kRelax, t);
    relaxIterations = pb->GetInt(kRelaxIterations, t);
    const bool removeInterior = On(pb, kRemoveInterior, t);
    const bool removeExterior = On(pb, kRemoveExterior, t);
    // A removed interior leaves nothing to fracture, optimise or shell, so removal overrides those
    // switches here and below without changing the stored parameters.
    fracture = !removeInterior && On(pb, kFractureInterior, t);
    fractureCount = pb->GetInt(kFractureCount, t);
    fractureCountVar = pb->GetInt(kFractureCountVar, t);
    seed = pb->GetInt(kSeed, t);
    optimize.removeInterior = removeInterior;
    optimize.removeExterior = removeExterior;
    optimize.optimizeInterior = !removeInterior && On(pb, kOptimizeInterior, t);
    optimize.optimizeExterior = !removeExterior && On(pb, kOptimizeExterior, t);
    optimize.bias = pb->GetFloat(kOptimizeBias, t);
    optimize.autoEdge = On(pb, kOptimizeAutoEdge, t);
    optimize.removeCollinear = On(pb, kOptimizeRemoveCollinear, t);
    extension.extend = On(pb, kExtend, t);
    extension.mode = removeExterior ? 0 : pb->GetInt(kExtendMode, t);
    extension.top = pb->GetFloat(kExtendTop, t);
    extension.left = pb->GetFloat(kExtendLeft, t);
    extension.bottom = pb->GetFloat(kExtendBottom, t);
    extension.right = pb->GetFloat(kExtendRight, t);
    shellInterior = !removeInterior && On(pb, kShellInterior, t);
    // Unlike the interior shell, this one does not depend on the removal switch, because extension
    // faces can remain when the exterior is gone.
    shellExterior = On(pb, kShellExterior, t);
    depths.interior.amount = pb->GetFloat(kShellInteriorAmount, t);
    depths.interior.variation = pb->GetFloat(kShellInteriorVar, t);
    depths.interior.offset = pb->GetFloat(kOffsetInterior, t);
    depths.interior.offsetVariation = pb->GetFloat(kOffsetInteriorVar, t);
    depths.exterior.amount = pb->GetFloat(kShellExteriorAmount, t);
    depths.exterior.variation = pb->GetFloat(kShellExteriorVar, t);
    depths.exterior.offset = pb->GetFloat(kOffsetExterior, t);
    depths.exterior.offsetVariation = pb->GetFloat(kOffsetExteriorVar, t);
    depths.mapSize = pb->GetFloat(kShellMapSize, t);
    // Has to come last, since it overrides switches that the lines above have just set.
    SetDisabled(!enabled);
  }

  // Without the image (off, or no source) the object is one exterior
  // rectangle: nothing of the interior, no removal or optimisation of it.
  void SetDisabled(bool off) {
    disabled = off;
    optimize.enabled = !off;
    classify.enabled = !off;
    if (!off) return;
    fracture = false;
    shellInterior = false;
    optimize.removeInterior = false;
    optimize.optimizeInterior = false;
    optimize.optimizeExterior = false;
  }

  float width, length;
  bool enabled, disabled = false;
  int mode;
  PBBitmap* bitmap;
  bool autoReload;
  Texmap* texmap;
  ClassifyOptions classify;
  bool relax;
  int relaxIterations;
  bool fracture;
  int fractureCount, fractureCountVar, seed;
  RemoveOptimizeOptions optimize;
  ExtensionOptions extension;
  bool shellInterior, shellExterior;
  ShellDepthOptions depths;
};

// The stage's index in the run counters: the position of its dirty bit.
int StageIndex(int bit) { return std::countr_zero(static_cast<unsigned>(bit)); }

}  // namespace

// Brings the output mesh up to date for time t by running the stages from the first dirty one to
// the end. ObjectValidity and NotifyRefChanged set the dirty bits, and a completed build clears
// them.
void qvTrace_obj::BuildMesh(TimeValue t) {
  ivalid.Set(t, t);
  BeginBuild(progress);
  if (!pblock2) return;
  const bool autoUpdate = On(pblock2, kAutoUpdate, t);
  // With auto update off, changes collect in dirtyMask and the present mesh stays until
  // ReloadAndUpdate sets forceUpdate.
  if (dirtyMask == 0 || (!autoUpdate && !forceUpdate)) return;

  BuildValues v(pblock2, t);
  UpdateFeatureSummaries(t);
  // The generator is seeded at the start and again before fracture and shell depths, so those two
  // draw the same sequence whether or not earlier stages ran.
  host::crt_srand(static_cast<unsigned>(v.seed));
  // Puts a placeholder plane in the output in place of a half-built result. Callers return at
  // once, so the final reset of dirtyMask is not reached.
  auto cancel = [&] {
    BuildPlaceholderPlane(t);
    EndWait(progress);
  };
  // Once a stage runs, every later one sees its new result and runs too; a
  // stage whose input was never built runs as well.
  bool running = false;
  // With all caches present and just kDirtyExtend set, source to optimize return false, while
  // extension, shell, thickness, output and selection run. Each run is counted and reported to
  // beforeStage before its work begins. The calls must stay in pipeline order, because running
  // carries over from one to the next.
  auto due = [&](int bit, bool inputMissing) {
    running = running || (dirtyMask & bit) != 0 || inputMissing;
    if (!running) return false;
    ++stageRuns[static_cast<std::size_t>(StageIndex(bit))];
    if (beforeStage) beforeStage(bit);
    return true;
  };
  auto& stage = stageMeshes;
  auto at = [](TraceStageMesh s) { return static_cast<std::size_t>(s); };

  // An empty grid counts as missing input, so a first build runs the whole chain whatever bits are
  // set.
  if (due(kDirtySource, grid.mesh.getNumFaces() == 0)) {
    // Later meshes derive from the old image, so they are dropped with the grid; the null caches
    // then force their stages to run.
    ResetStageData();
    ResetStageMeshes();
    bool loaded = false;
    if (!v.disabled) {
      if (v.mode == 1) {
        if (v.texmap) loaded = RenderSourceTexmap(v.texmap, t);
      } else if (v.bitmap) {
        loaded = LoadSourceBitmap(v.bitmap, v.autoReload);
      }
    }
    // Tested before loaded, so that an interrupted load is not taken for a missing source and
    // turned into a rectangle.
    if (progress.cancelled) {
      ResetStageData();
      ResetStageMeshes();
      cancel();
      return;
    }
    if (loaded) {
      // The edge list is built once per loaded image and reused by each later chain extraction, as
      // the grid mesh itself is only copied by the stages that reshape it.
      grid.edges = std::make_unique<AdjEdgeList>(grid.mesh);
    } else {
      // A failed load may have left partial data, so the grid is emptied again before the
      // sourceless one is built.
      ResetStageData();
      BuildPixelGrid(nullptr, true);
    }
    dirtyMask &= ~kDirtySource;
  }
  // A grid without a source stays one exterior rectangle in every build
  // until the source stage runs again, so a partial rebuild gives what a
  // full one gives.
  if (!grid.sourceInfo) v.SetDisabled(true);

  if (due(kDirtyClassify, false)) {
    if (!ClassifyPixels(grid, v.classify, progress)) return cancel();
    // Cleared even when relaxing is off, so chains from an earlier classification cannot outlive
    // it.
    borderChains.clear();
    if (v.relax && !v.disabled) ExtractBorderChains(grid.mesh, borderChains, grid.edges.get());
    dirtyMask &= ~kDirtyClassify;
  }

  // Relaxing comes before detaching because the chains were extracted from grid.mesh, and the copy
  // still matches that mesh at this point. The cache is replaced after the work succeeds, so a
  // cancelled run leaves no half-relaxed mesh in it.
  if (due(kDirtyRelax, !stage[at(TraceStageMesh::Relax)])) {
    auto m = std::make_unique<Mesh>(grid.mesh);
    if (!v.disabled) {
      if (v.relax) {
        RelaxChains(*m, borderChains, grid.frameVerts, v.relaxIterations, progress);
        if (progress.cancelled) return cancel();
      }
      DetachFacesAsElement(*m, grid.interiorFaces);
    }
    stage[at(TraceStageMesh::Relax)] = std::move(m);
  }

  if (due(kDirtyFracture, !stage[at(TraceStageMesh::Fracture)])) {
    auto m = std::make_unique<Mesh>(*stage[at(TraceStageMesh::Relax)]);
    if (!v.disabled && v.fracture) {
      // Seeded again because the number of random values drawn before this point may depend on
      // which stages ran.
      host::crt_srand(static_cast<unsigned>(v.seed));
      FractureInterior(*m, grid.interiorFaces, grid.pixels, grid.width, grid.height, v.fractureCount,
                       v.fractureCountVar, static_cast<std::uint32_t>(v.seed), progress);
      if (progress.cancelled) return cancel();
    }
    stage[at(TraceStageMesh::Fracture)] = std::move(m);
  }

  if (due(kDirtyOptimize, !stage[at(TraceStageMesh::Optimize)])) {
    auto m = std::make_unique<Mesh>(*stage[at(TraceStageMesh::Fracture)]);
    // A false result is treated as a cancelled build, and the copy is discarded.
    if (!RemoveAndOptimize(*m, grid.interiorFaces, grid.exteriorFaces, v.optimize, progress)) return cancel();
    stage[at(TraceStageMesh::Optimize)] = std::move(m);
    dirtyMask &= ~kDirtyOptimize;
  }

  if (due(kDirtyExtend, !stage[at(TraceStageMesh::Extension)])) {
    auto m = std::make_unique<Mesh>(*stage[at(TraceStageMesh::Optimize)]);
    // Also fills frameCorners and extensionFrameVerts, which the shell stage reads; frameCorners
    // is used once more when the extension is placed in the output.
    ExtendFrame(*m, v.extension, frameCorners, extensionFrameVerts);
    stage[at(TraceStageMesh::Extension)] = std::move(m);
    dirtyMask &= ~kDirtyExtend;
  }

  if (due(kDirtyShell, !stage[at(TraceStageMesh::Shell)])) {
    auto m = std::make_unique<Mesh>(*stage[at(TraceStageMesh::Extension)]);
    ShellStageOptions so;
    // A shell switched on with no depth is not built. Amount 0 with variation 2 does build one,
    // since the variation alone can give it depth.
    so.interior = v.shellInterior && (v.depths.interior.amount != 0.0f || v.depths.interior.variation != 0.0f);
    so.exterior = v.shellExterior && (v.depths.exterior.amount != 0.0f || v.depths.exterior.variation != 0.0f);
    // With the extension off, the side lengths stay at the defaults of ShellStageOptions, even if
    // the block holds nonzero values.
    if (v.extension.extend) {
      so.extendTop = v.extension.top;
      so.extendLeft = v.extension.left;
      so.extendBottom = v.extension.bottom;
      so.extendRight = v.extension.right;
    }
    if (!BuildShellStage(*m, so, frameCorners, extensionFrameVerts, shellRecords, progress)) {
      // Its records are partial: no cache stays that they could be read with.
      stage[at(TraceStageMesh::Shell)].reset();
      return cancel();
    }
    stage[at(TraceStageMesh::Shell)] = std::move(m);
    dirtyMask &= ~kDirtyShell;
    previous.shellMask = summaries.shellMask;
  }

  // Bound after the shell stage, which may have replaced the mesh. The pointer is set here,
  // because a missing cache makes that stage run and a failed run returns.
  Mesh& shell = *stage[at(TraceStageMesh::Shell)];
  if (due(kDirtyThickness, false)) {
    host::crt_srand(static_cast<unsigned>(v.seed));
    // In offsetMask, bit 1 stands for the interior and bit 2 for the exterior; these flags tell
    // the depth step which offsets are in use.
    v.depths.interior.offsets = (summaries.offsetMask & 1) != 0;
    v.depths.exterior.offsets = (summaries.offsetMask & 2) != 0;
    // Changes the cached shell mesh itself, using the records written when it was built. A depth
    // change can therefore reuse the shell's topology, and the mesh and records must come from the
    // same run.
    ApplyShellDepths(shell, v.depths, shellRecords);
    dirtyMask &= ~kDirtyThickness;
    previous.shellMask = summaries.shellMask;
  }

  if (due(kDirtyOutput, false)) {
    // Writes from the cached shell into the output mesh, so a new width or length can be applied
    // without rebuilding the shell.
    ScaleOutput(shell, mesh, v.width, v.length);
    dirtyMask &= ~kDirtyOutput;
  }
  if (v.extension.extend &&
      !PlaceExtension(mesh, v.width, v.length, v.extension, frameCorners, shellRecords.cornerSides, progress))
    return cancel();

  if (due(kDirtySelection, false)) {
    // Runs last because it marks the output mesh, which the output stage rewrites; any earlier
    // stage that ran makes this one run too.
    SelectOutput(mesh, summaries.selectMask);
    previous.selectMask = summaries.selectMask;
  }

  // Relax and fracture have not cleared their own bits, so they are settled here, once the whole
  // chain has succeeded.
  dirtyMask = 0;
  previous.extendMask = summaries.extendMask;
  EndWait(progress);
  // The mesh was altered in place, so cached normals, bounds, edges and strips from the previous
  // shape have to go.
  mesh.InvalidateGeomCache();
  mesh.InvalidateTopologyCache();
}

// Intersects the validity of the parameters that currently matter and marks the stages hit by any
// that changed. Parameters behind a closed switch are left out: an animated relax count does not
// shorten the interval while relax is off. Without a block the result is FOREVER.
Interval qvTrace_obj::ObjectValidity(TimeValue t) {
  Interval valid = FOREVER;
  if (!pblock2) return valid;
  // Bits are gathered in a local copy, starting from those already pending, and stored once all
  // parameters have been read.
  int dirty = dirtyMask;
  UpdateFeatureSummaries(t);
  // The first call has no earlier state to compare with, so the current summaries become the
  // baseline.
  if (!previous.set) {
    previous = {true, summaries.extendMask, summaries.shellMask, summaries.offsetMask, summaries.selectMask};
  }
  IParamBlock2* pb = pblock2;
  const FeatureSummaries& s = summaries;
  // Each read narrows valid; a true result passes the parameter on, so its stages are added to
  // dirty.
  auto read = [&](ParamID id, ParamKind kind) {
    if (AccumulateParamValidity(id, t, kind, valid)) InvalidateForParameter(id, dirty, t);
  };
  using K = ParamKind;
  read(kLength, K::Float);
  read(kWidth, K::Float);
  read(kAutoUpdate, K::Int);
  read(kMode, K::Int);
  // Only the active source counts: in mode 1, animating bitmap settings has no effect on the
  // interval, and the size settings matter only when a map is assigned.
  if (pb->GetInt(kMode, t) == 1) {
    read(kTextureMap, K::TextureMap);
    if (pb->GetTexmap(kTextureMap, t)) {
      read(kTexmapWidth, K::Int);
      read(kTexmapHeight, K::Int);
      read(kTexmapSize, K::Float);
    }
  } else if (pb->GetInt(kMode, t) == 0) {
    read(kBitmap, K::Bitmap);
    if (pb->GetBitmap(kBitmap, t)) read(kBitmapAutoReload, K::Int);
  }
  read(kColor, K::Colour);
  read(kUseColorThresholdH, K::Int);
  if (On(pb, kUseColorThresholdH, t)) read(kColorThresholdH, K::Float);
  read(kUseColorThresholdS, K::Int);
  if (On(pb, kUseColorThresholdS, t)) read(kColorThresholdS, K::Float);
  read(kColorThresholdV, K::Float);
  read(kRemoveInterior, K::Int);
  read(kRelax, K::Int);
  if (On(pb, kRelax, t)) read(kRelaxIterations, K::Int);
  if (s.interiorKept) {
    read(kFractureInterior, K::Int);
    if (On(pb, kFractureInterior, t)) {
      read(kFractureCount, K::Int);
      read(kFractureCountVar, K::Int);
    }
  }
  // In these masks bit 1 is the interior and bit 2 the exterior, so each region's settings are
  // read independently.
  if (s.shellKeptMask & 1) {
    read(kShellInterior, K::Int);
    if (On(pb, kShellInterior, t)) {
      read(kShellInteriorAmount, K::Float);
      read(kShellInteriorVar, K::Float);
    }
  }
  if (s.keptMask & 1) read(kOptimizeInterior, K::Int);
  read(kRemoveExterior, K::Int);
  if (s.shellKeptMask & 2) {
    read(kShellExterior, K::Int);
    if (On(pb, kShellExterior, t)) {
      read(kShellExteriorAmount, K::Float);
      read(kShellExteriorVar, K::Float);
    }
  }
  if (s.keptMask & 2) read(kOptimizeExterior, K::Int);
  // Both regions share the optimisation settings, so one active region is enough to make them
  // count.
  if (s.optimizeMask != 0) {
    read(kOptimizeBias, K::Float);
    read(kOptimizeAutoEdge, K::Int);
    read(kOptimizeRemoveCollinear, K::Int);
  }
  read(kExtend, K::Int);
  if (On(pb, kExtend, t)) {
    read(kExtendMode, K::Int);
    read(kExtendTop, K::Float);
    read(kExtendRight, K::Float);
    read(kExtendBottom, K::Float);
    read(kExtendLeft, K::Float);
  }
  if (s.shellMask != 0) {
    read(kShellLock, K::Int);
    read(kShellMapSize, K::Float);
  }
  // The seed matters only where random numbers shape the result, namely active fracture or
  // offsets.
  if (s.fractureActive || s.offsetMask != 0) read(kSeed, K::Int);
  read(kEnabled, K::Int);
  if (s.shellMask & 1) {
    read(kOffsetInterior, K::Float);
    read(kOffsetInteriorVar, K::Float);
  }
  if (s.shellMask & 2) {
    read(kOffsetExterior, K::Float);
    read(kOffsetExteriorVar, K::Float);
  }
  if (s.selectKeptMask & 1) {
    read(kSelectInteriorFront, K::Int);
    read(kSelectInteriorSide, K::Int);
    read(kSelectInteriorBack, K::Int);
  }
  if (s.selectKeptMask & 2) {
    read(kSelectExteriorFront, K::Int);
    read(kSelectExteriorSide, K::Int);
    read(kSelectExteriorBack, K::Int);
  }
  dirtyMask = dirty;
  return valid;
}

// The base class handles the message first, and its result is returned on every path. The rest
// applies only to changes in the object's own parameter block.
RefResult qvTrace_obj::NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                                        RefMessage message, BOOL propagate) {
  const RefResult result = SimpleObject2::NotifyRefChanged(changeInt, hTarget, partID, message, propagate);
  if (message != REFMSG_CHANGE || hTarget != pblock2 || !pblock2) return result;
  IParamBlock2* pb = pblock2;
  const TimeValue t = GetCOREInterface()->GetTime();
  // Fetched before any SetValue below, because those calls change parameters themselves and would
  // alter what the block reports as last.
  const ParamID id = pb->LastNotifyParamID();
  switch (id) {
    case kEnabled:
    case kExtend:
    case kFractureInterior:
    case kMode:
    case kRelax:
    case kRemoveExterior:
    case kRemoveInterior:
    case kShellExterior:
    case kShellInterior:
    case kShellLock:
    case kUseColorThresholdH:
    case kUseColorThresholdS:
      UpdateRolloutEnabling(false);
      break;
    default:
      break;
  }
  // The locked interior shell follows the exterior's values.
  if (On(pb, kShellLock, t)) {
    if (id == kShellExteriorAmount || id == kShellLock)
      pb->SetValue(kShellInteriorAmount, t, pb->GetFloat(kShellExteriorAmount, t));
    if (id == kShellExteriorVar || id == kShellLock)
      pb->SetValue(kShellInteriorVar, t, pb->GetFloat(kShellExteriorVar, t));
  }
  const int mode = pb->GetInt(kMode, t);
  // A newly assigned source in the active mode invalidates everything and redraws at once. A
  // cleared source, or one assigned to the inactive mode, takes the ordinary path below.
  if ((mode == 0 && id == kBitmap && pb->GetBitmap(kBitmap, t)) ||
      (mode == 1 && id == kTextureMap && pb->GetTexmap(kTextureMap, t))) {
    dirtyMask = kDirtyAll;
    // Writes back the value just read; a notification from it carries kMode, so it cannot enter
    // this branch again.
    pb->SetValue(kMode, t, mode);
    GetCOREInterface()->RedrawViews(t, REDRAW_NORMAL);
  } else {
    // The summaries are refreshed first so that the invalidation judges the parameter against the
    // current switches.
    UpdateFeatureSummaries(t);
    InvalidateForParameter(id, dirtyMask, t);
  }
  return result;
}

// Forces a full rebuild even with auto update off. forceUpdate stays set through the notification
// and redraw, since either may ask for the mesh again, and is cleared at the end so later changes
// wait as before.
void qvTrace_obj::ReloadAndUpdate() {
  forceUpdate = true;
  const TimeValue t = GetCOREInterface()->GetTime();
  // UpdateMesh rebuilds only when t lies outside ivalid, so the interval is emptied before the
  // call.
  ivalid.SetEmpty();
  dirtyMask = kDirtyAll;
  previous.shellMask = 0;
  previous.selectMask = 0;
  UpdateMesh(t);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  GetCOREInterface()->RedrawViews(t, REDRAW_NORMAL);
  forceUpdate = false;
}

int qvTrace_obj::Changed(ULONG) {
  ReloadAndUpdate();
  return 1;
}

// Reads the cached optimize stage, so extension and shell borders are not included and the
// coordinates are not yet scaled to the object's width and length. Before that stage has been
// built the result is 0 with chains empty.
int qvTrace_obj::InteriorBorderChains(std::vector<BorderChain>& chains) const {
  chains.clear();
  const Mesh* m = StageMesh(TraceStageMesh::Optimize);
  return m ? ExtractBorderChains(*m, chains) : 0;
}
