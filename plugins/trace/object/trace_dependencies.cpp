// Which stages a parameter change reruns, condensed from what the current
// values switch on, and the validity of the parameters the build reads.
#include "host/interface.h"
#include "host/paramblock.h"
#include "host/texmap.h"
#include "object/qvTrace_obj.h"
#include "object/trace_param_ids.h"

namespace {

bool On(IParamBlock2* pb, ParamID id, TimeValue t) { return pb->GetInt(id, t) != 0; }
float F(IParamBlock2* pb, ParamID id, TimeValue t) { return pb->GetFloat(id, t); }

// Whether any side of the frame is extended.
bool AnyExtension(IParamBlock2* pb, TimeValue t) {
  return F(pb, kExtendTop, t) > 0.0f || F(pb, kExtendLeft, t) > 0.0f || F(pb, kExtendBottom, t) > 0.0f ||
         F(pb, kExtendRight, t) > 0.0f;
}

}  // namespace

// Reduces the parameter values at time t to small masks. Except in extendMask and selectMask, bit
// 1 means interior and bit 2 exterior. InvalidateForParameter compares the result with the
// previous summaries, so this must run after a value changes and before that call. Without a block
// the summaries stay as they were.
void qvTrace_obj::UpdateFeatureSummaries(TimeValue t) {
  IParamBlock2* pb = pblock2;
  if (!pb) return;
  FeatureSummaries& s = summaries;
  const bool interior = !On(pb, kRemoveInterior, t);
  const bool exterior = !On(pb, kRemoveExterior, t);
  const bool extend = On(pb, kExtend, t);
  s.keptMask = (interior ? 1 : 0) | (exterior ? 2 : 0);
  s.optimizeMask = (interior && On(pb, kOptimizeInterior, t) ? 1 : 0) |
                   (exterior && On(pb, kOptimizeExterior, t) ? 2 : 0);
  // Stays 0 while extension is off, whatever the side amounts are. With it on, top 5 and left 2
  // give 1 | 8 = 9.
  s.extendMask = 0;
  if (extend) {
    if (F(pb, kExtendTop, t) > 0.0f) s.extendMask |= 1;
    if (F(pb, kExtendRight, t) > 0.0f) s.extendMask |= 2;
    if (F(pb, kExtendBottom, t) > 0.0f) s.extendMask |= 4;
    if (F(pb, kExtendLeft, t) > 0.0f) s.extendMask |= 8;
  }
  // Extended sides count as exterior even when the exterior itself is removed, so they can still
  // get a shell.
  const bool exteriorPresent = exterior || (extend && AnyExtension(pb, t));
  s.shellKeptMask = (interior ? 1 : 0) | (exteriorPresent ? 2 : 0);
  const bool lock = On(pb, kShellLock, t);
  const float extAmount = F(pb, kShellExteriorAmount, t), extVar = F(pb, kShellExteriorVar, t);
  const float intAmount = lock ? extAmount : F(pb, kShellInteriorAmount, t);
  const float intVar = lock ? extVar : F(pb, kShellInteriorVar, t);
  // A shell needs its surface, its switch and a nonzero amount or variation. With the lock on, an
  // exterior amount of 5 and an interior amount of 0, both bits can still be set, because the
  // interior uses the 5.
  s.shellMask = (interior && On(pb, kShellInterior, t) && (intAmount != 0.0f || intVar != 0.0f) ? 1 : 0) |
                (exteriorPresent && On(pb, kShellExterior, t) && (extAmount != 0.0f || extVar != 0.0f) ? 2 : 0);
  // Offsets apply to a shell only, so each bit requires the matching bit of shellMask.
  s.offsetMask =
      ((s.shellMask & 1) && (F(pb, kOffsetInterior, t) != 0.0f || F(pb, kOffsetInteriorVar, t) != 0.0f) ? 1 : 0) |
      ((s.shellMask & 2) && (F(pb, kOffsetExterior, t) != 0.0f || F(pb, kOffsetExteriorVar, t) != 0.0f) ? 2 : 0);
  s.selectKeptMask = (interior ? 1 : 0) | (exterior || s.extendMask != 0 ? 2 : 0);
  // Front faces need only their surface, while sides and backs need its shell. With both surfaces
  // kept and the default switches, the mask is 0 without shells and 0x2 | 0x10 = 0x12 with both.
  s.selectMask = 0;
  if (s.selectKeptMask & 1) {
    if (On(pb, kSelectInteriorFront, t)) s.selectMask |= 0x1;
    if (s.shellMask & 1) {
      if (On(pb, kSelectInteriorSide, t)) s.selectMask |= 0x2;
      if (On(pb, kSelectInteriorBack, t)) s.selectMask |= 0x4;
    }
  }
  if (s.selectKeptMask & 2) {
    if (On(pb, kSelectExteriorFront, t)) s.selectMask |= 0x8;
    if (s.shellMask & 2) {
      if (On(pb, kSelectExteriorSide, t)) s.selectMask |= 0x10;
      if (On(pb, kSelectExteriorBack, t)) s.selectMask |= 0x20;
    }
  }
  s.interiorKept = interior;
  s.fractureActive = interior && On(pb, kFractureInterior, t);
}

// Each mask used here is an unbroken run of low bits, so a change that marks one stage also marks
// all those on lower bits. Combining them keeps the widest: 0x7F | 0x3 is still 0x7F. A parameter
// whose feature is switched off adds nothing.
void qvTrace_obj::InvalidateForParameter(ParamID id, int& dirty, TimeValue t) {
  IParamBlock2* pb = pblock2;
  if (!pb) return;
  const FeatureSummaries& s = summaries;
  const PreviousSummaries& prev = previous;
  switch (id) {
    case kAutoUpdate:
    case kBitmap:
    case kBitmapAutoReload:
    case kEnabled:
    case kMode:
    case kTextureMap:
    case kTexmapWidth:
    case kTexmapHeight:
    case kTexmapSize:
      dirty = kDirtyAll;
      break;
    case kColor:
    case kColorThresholdH:
    case kColorThresholdS:
    case kColorThresholdV:
    case kUseColorThresholdH:
    case kUseColorThresholdS:
      dirty |= 0x7FF;
      break;
    case kRelax:
      dirty |= 0x3FF;
      break;
    case kRelaxIterations:
      if (On(pb, kRelax, t)) dirty |= 0x3FF;
      break;
    case kRemoveInterior:
      dirty |= 0x1FF;
      break;
    case kFractureInterior:
      if (s.interiorKept) dirty |= 0x1FF;
      break;
    case kFractureCount:
    case kFractureCountVar:
      if (s.fractureActive) dirty |= 0x1FF;
      break;
    // Fracture uses the wider mask, so it is tested first. With neither fracture nor a shell, a
    // new seed changes nothing.
    case kSeed:
      if (s.fractureActive)
        dirty |= 0x1FF;
      else if (s.shellMask != 0 || s.offsetMask != 0)
        dirty |= 0xF;
      break;
    case kRemoveExterior:
      dirty |= 0x7F;
      break;
    case kOptimizeInterior:
      if (s.keptMask & 1) dirty |= 0x7F;
      break;
    case kOptimizeExterior:
      if (s.keptMask & 2) dirty |= 0x7F;
      break;
    case kOptimizeAutoEdge:
    case kOptimizeBias:
    case kOptimizeRemoveCollinear:
      if (s.optimizeMask != 0) dirty |= 0x7F;
      break;
    case kExtend:
      // Switching extension on with all sides at 0 leaves the mask at 0 and reruns nothing.
      if (s.extendMask != prev.extendMask) dirty |= 0x3F;
      break;
    case kExtendTop:
    case kExtendRight:
    case kExtendBottom:
    case kExtendLeft:
      // Changing top from 5 to 8 keeps the same set of sides and needs only 0x3. Going from 0 to 5
      // adds a side, and the wider 0x3F applies.
      if (On(pb, kExtend, t)) dirty |= s.extendMask == prev.extendMask ? 0x3 : 0x3F;
      break;
    case kExtendMode:
      if (s.extendMask != 0) dirty |= 0x3F;
      break;
    case kShellExterior:
      if (s.shellKeptMask & 2) dirty |= 0x1F;
      break;
    case kShellInterior:
      if (s.shellKeptMask & 1) dirty |= 0x1F;
      break;
    case kShellExteriorAmount:
    case kShellExteriorVar:
      // A shell that only changes thickness needs 0xF. One that appears or disappears, such as 5
      // to 0 with no variation, flips its bit and needs 0x1F.
      if ((s.shellKeptMask & 2) && On(pb, kShellExterior, t))
        dirty |= (s.shellMask & 2) == (prev.shellMask & 2) ? 0xF : 0x1F;
      break;
    case kShellInteriorAmount:
    case kShellInteriorVar:
      if ((s.shellKeptMask & 1) && On(pb, kShellInterior, t))
        dirty |= (s.shellMask & 1) == (prev.shellMask & 1) ? 0xF : 0x1F;
      break;
    case kShellLock:
    case kShellMapSize:
      if (s.shellKeptMask != 0 &&
          (((s.shellMask & 2) && On(pb, kShellExterior, t)) || ((s.shellMask & 1) && On(pb, kShellInterior, t)))) {
        if (s.shellMask == prev.shellMask)
          dirty |= 0xF;
        else if (s.shellMask != 0)
          dirty |= 0x1F;
      }
      break;
    case kOffsetExterior:
    case kOffsetExteriorVar:
      if (s.shellMask & 2) dirty |= 0xF;
      break;
    case kOffsetInterior:
    case kOffsetInteriorVar:
      if (s.shellMask & 1) dirty |= 0xF;
      break;
    case kSelectExteriorFront:
    case kSelectExteriorSide:
    case kSelectExteriorBack:
      // Switching Side on a surface without a shell leaves the mask alone, so nothing reruns.
      if ((s.selectKeptMask & 2) && s.selectMask != prev.selectMask) dirty |= 0x1;
      break;
    case kSelectInteriorFront:
    case kSelectInteriorSide:
    case kSelectInteriorBack:
      if ((s.selectKeptMask & 1) && s.selectMask != prev.selectMask) dirty |= 0x1;
      break;
    // The optimized mesh does not depend on these: CreateShape multiplies its vertices by width
    // and length itself.
    case kWidth:
    case kLength:
      dirty |= 0x7;
      break;
    // The two demolition parameters end up here and rerun nothing.
    default:
      break;
  }
}

// Narrows valid to the span around t in which the parameter keeps its value, and returns true when
// that span is limited. The value read is discarded. The kind must match the parameter's type,
// since it selects the GetValue overload. Without a block, valid is left untouched.
bool qvTrace_obj::AccumulateParamValidity(ParamID id, TimeValue t, ParamKind kind, Interval& valid) {
  IParamBlock2* pb = pblock2;
  if (!pb) return false;
  Interval fresh = FOREVER;
  switch (kind) {
    case ParamKind::Int: {
      int v = 0;
      pb->GetValue(id, t, v, fresh);
      break;
    }
    case ParamKind::Float: {
      float v = 0.0f;
      pb->GetValue(id, t, v, fresh);
      break;
    }
    case ParamKind::Colour: {
      Point3 v;
      pb->GetValue(id, t, v, fresh);
      break;
    }
    case ParamKind::Bitmap: {
      PBBitmap* v = nullptr;
      pb->GetValue(id, t, v, fresh);
      break;
    }
    case ParamKind::TextureMap: {
      Texmap* v = nullptr;
      pb->GetValue(id, t, v, fresh);
      // The block's interval covers only which map is assigned. The map's own validity adds any
      // animation inside it.
      if (v) fresh &= v->Validity(t);
      break;
    }
  }
  valid &= fresh;
  // Tests this parameter's interval alone, not the accumulated one, which earlier parameters may
  // already have narrowed.
  return !(fresh == FOREVER);
}
