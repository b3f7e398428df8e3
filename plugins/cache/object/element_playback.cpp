// Per-element playback: each element's cache time from the scene time, its
// trigger (the first tick a gizmo sphere or an omni light's far range
// reaches its rest position), and the group actions applied in list order.
#include <algorithm>
#include <cfloat>

#include "host/control.h"
#include "host/interface.h"
#include "host/light.h"
#include "object/cache_object.h"
#include "object/cache_params.h"

namespace QuarvexTools {

namespace {

constexpr float kGizmoRadius = 40.0f;

// Maps the step setting to probes per frame: 0, 1 and 2 give 1, 2 and 4, and other values give 8.
int StepFactor(int steps) { return steps == 0 ? 1 : steps == 1 ? 2 : steps == 2 ? 4 : 8; }

// Without a previous volume the answer is true, so the first tick of a scan is tested in full.
// FLT_MIN as the tolerance makes this practically an exact comparison.
bool VolumeChanged(const qvCacheTriggerVolume& a, const qvCacheTriggerVolume* previous) {
  if (!previous) return true;
  if (std::fabs(a.radius - previous->radius) > FLT_MIN) return true;
  for (int r = 0; r < 4; ++r)
    if (Length(a.tm.GetRow(r) - previous->tm.GetRow(r)) > FLT_MIN) return true;
  return false;
}

// The point is taken into the volume's own space, so a scaled gizmo acts as an ellipsoid: at scale
// 2 the radius of 40 reaches 80 units. The test is strict, so a radius of 0 holds nothing.
bool Inside(const Point3& p, const qvCacheTriggerVolume& v) { return Length(p * Inverse(v.tm)) < v.radius; }

}  // namespace

bool qvCache_obj::evalGizmoTrigger(TimeValue t, const qvCacheTriggerVolume* previous, qvCacheTriggerVolume& out) {
  // A relative evaluation applies the controller to the matrix passed in, so it has to start as
  // the identity.
  out.tm = Matrix3();
  if (gizmoController) {
    Interval valid = FOREVER;
    gizmoController->GetValue(t, &out.tm, valid, CTRL_RELATIVE);
  }
  out.radius = kGizmoRadius;
  return VolumeChanged(out, previous);
}

bool qvCache_obj::evalOmniTrigger(TimeValue t, const qvCacheTriggerVolume* previous, qvCacheTriggerVolume& out) {
  out.tm = Matrix3();
  // Stays 0 when there is no light to evaluate, and then no element can be inside.
  out.radius = 0.0f;
  INode* light = pblock2->GetINode(kTriggerOmni, t);
  auto* omni = light ? dynamic_cast<LightObject*>(light->EvalWorldState(t).obj) : nullptr;
  if (omni) {
    out.tm = light->GetNodeTM(t);
    // Into the cache object's space.
    if (INode* own = getFirstNode(this)) out.tm = out.tm * Inverse(own->GetObjTMAfterWSM(t));
    Interval valid = FOREVER;
    out.radius = omni->GetAtten(t, ATTEN_END, valid);
  }
  return VolumeChanged(out, previous);
}

void qvCache_obj::updateTriggers(TimeValue t, qvCacheReader& reader) {
  if (!triggersDirty) return;
  // Cleared before the work, so an early return below is not retried on the next evaluation.
  // triggersComputed stays false in that case, and updatePlayback then applies no trigger shift.
  triggersDirty = false;
  triggersComputed = false;
  qvCachePlayback& pb = *playback;
  const int N = reader.getNumNodes();
  pb.resetElements(N);
  for (qvCacheElementState& e : pb.elements) {
    e.triggered = false;
    e.hasOverride = false;
    e.matIDOverride = -1;
    e.hasAppliedID = false;
    e.appliedMatID = -1;
  }
  const int mode = pblock2->GetInt(kTriggerMode, t);
  if (N == 0 || (mode != kTriggerGizmo && mode != kTriggerOmniLight)) return;
  if (mode == kTriggerGizmo && !gizmoController) return;
  if (mode == kTriggerOmniLight) {
    INode* light = pblock2->GetINode(kTriggerOmni, t);
    Object* obj = light ? light->EvalWorldState(t).obj : nullptr;
    if (!obj || obj->ClassID() != OMNI_LIGHT_CLASS_ID) return;
  }
  const auto volumeAt = [&](TimeValue u, const qvCacheTriggerVolume* previous, qvCacheTriggerVolume& out) {
    return mode == kTriggerGizmo ? evalGizmoTrigger(u, previous, out) : evalOmniTrigger(u, previous, out);
  };

  const bool graph = pblock2->GetInt(kPlayUseGraph, t) != 0;
  // Reverse has no effect while the playback graph is in use.
  const bool reverse = pblock2->GetInt(kPlayReverse, t) != 0 && !graph;
  std::vector<Matrix3> rest;
  // The rest position is the sample playback begins with: the first one, or the last when
  // reversed. A count other than N is refused, since the loops below index these positions by
  // element.
  if (!reader.getSampleTransforms(rest, reverse ? reader.getNumSamples() - 1 : 0) || static_cast<int>(rest.size()) != N)
    return;
  std::vector<Point3> at(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) at[i] = rest[i].GetTrans();

  const int tpf = GetTicksPerFrame();
  const int P = static_cast<int>(static_cast<float>(pblock2->GetInt(kPlayStart, t)) * static_cast<float>(tpf));
  const Interval range = GetCOREInterface()->GetAnimRange();
  // The graph does not use the play start, so its scan begins with the animation range.
  const TimeValue start = graph ? range.Start() : P;
  // A play start beyond the range still gets one tick tested.
  const TimeValue end = std::max(range.End(), start);
  const int factor = StepFactor(pblock2->GetInt(kTriggerSteps, t));
  // With 160 ticks per frame and a factor of 4 the scan advances 40 ticks at a time.
  const int step = tpf > factor ? tpf / factor : tpf;

  triggerVolumes.assign(static_cast<std::size_t>(N), qvCacheTriggerVolume());
  escapeCheck.begin();
  // Coarse pass: elements are tested only where the volume moved.
  qvCacheTriggerVolume previous;
  bool havePrevious = false;
  int waiting = N;
  for (TimeValue u = start;;) {
    qvCacheTriggerVolume volume;
    // Rest positions do not move, so an unmoved volume would only repeat the previous tick's
    // result.
    if (volumeAt(u, havePrevious ? &previous : nullptr, volume)) {
      const Matrix3 inv = Inverse(volume.tm);
      for (int i = 0; i < N; ++i) {
        qvCacheElementState& e = pb.elements[static_cast<std::size_t>(i)];
        if (e.triggered || !(Length(at[static_cast<std::size_t>(i)] * inv) < volume.radius)) continue;
        e.triggered = true;
        e.triggerTick = u;
        // Kept as the starting reference for the refinement of this element.
        triggerVolumes[static_cast<std::size_t>(i)] = volume;
        --waiting;
      }
    }
    previous = volume;
    havePrevious = true;
    if (waiting == 0) break;
    if (!escapeCheck.poll()) {
      escapeCheck.end();
      // A broken-off scan knows only some of the triggers, so all of them are dropped.
      for (qvCacheElementState& e : pb.elements) e.triggered = false;
      return;
    }
    if (u >= end) break;
    // Clamping makes the last probe fall on end itself, even when the range is not a whole number
    // of steps.
    u = std::min(u + step, end);
  }
  // Refinement: back from the coarse tick in halving steps, to the earliest
  // probed tick at which the element was inside.
  for (int i = 0; i < N; ++i) {
    qvCacheElementState& e = pb.elements[static_cast<std::size_t>(i)];
    // An element already inside at the play start has no earlier tick to look for.
    if (!e.triggered || (!graph && e.triggerTick == P)) continue;
    const TimeValue first = e.triggerTick;
    int g = tpf / 2;
    TimeValue probe = first - g;
    qvCacheTriggerVolume reference = triggerVolumes[static_cast<std::size_t>(i)];
    bool found = false;
    while (g >= 1) {
      qvCacheTriggerVolume volume;
      const bool changed = volumeAt(probe, &reference, volume);
      bool inside = false;
      if (changed) {
        found = true;
        inside = Inside(at[static_cast<std::size_t>(i)], volume);
        reference = volume;
      }
      if (!changed || inside) {
        e.triggerTick = probe;
        if (g == 1) {
          // If no probe saw the volume change, the search has learned nothing and the coarse tick
          // stands. From 640 with 160 ticks per frame the unchanged probes would otherwise have
          // walked it back to 482.
          if (!found) e.triggerTick = first;
          break;
        }
        if (!graph && e.triggerTick == P) break;
      } else if (g == 1) {
        break;
      }
      g /= 2;
      // Measured from the last accepted tick. Starting at 640, an accepted probe at 560 leads to
      // 520 next, and a rejected one to 600.
      probe = e.triggerTick - g;
    }
  }
  escapeCheck.end();
  triggersComputed = true;
}

void qvCache_obj::updatePlayback(TimeValue t, qvCacheReader& reader, bool forceRender) {
  if (playbackValidity.InInterval(t)) return;
  // Set to this single tick before the work, so another call at the same time returns at once.
  playbackValidity = Interval(t, t);
  Interface* ip = GetCOREInterface();
  const int mode = pblock2->GetInt(kTriggerMode, t);
  // With the interactive setting off, arriving at the range's first tick is what has the triggers
  // computed again.
  if (mode > 0 && pblock2->GetInt(kTriggerInteractive, t) == 0 && t == ip->GetAnimRange().Start()) triggersDirty = true;
  // This comes before the times are set, because it may rebuild the element records.
  updateTriggers(t, reader);

  qvCachePlayback& pb = *playback;
  const int N = reader.getNumNodes();
  // The records follow the file, which may have changed under the object.
  if (pb.count() != N) pb.resetElements(N);
  const float cacheTime = getCacheTime(t, reader);
  // Every evaluation starts from the common time with no overrides, so group actions do not pile
  // up from tick to tick. The trigger fields are kept, as they outlast a single tick.
  for (qvCacheElementState& e : pb.elements) {
    e.time = cacheTime;
    e.matIDOverride = -1;
    e.hasOverride = false;
    e.removed = false;
  }
  if (N == 0) return;

  const bool graph = pblock2->GetInt(kPlayUseGraph, t) != 0;
  pb.reverse = pblock2->GetInt(kPlayReverse, t) != 0 && !graph;
  const int in = pblock2->GetInt(kPlayInORT, t), out = pblock2->GetInt(kPlayOutORT, t);
  // Reversed playback enters the cache at its end, so the in and out behaviours swap sides in
  // cache time.
  pb.ortBefore = pb.reverse ? out : in;
  pb.ortAfter = pb.reverse ? in : out;

  const bool fast = ip->IsFastViewportActive() != FALSE;
  if (rendering() || forceRender) {
    pb.boxMode = pblock2->GetInt(kRendBoxMode, t) != 0;
    pb.interpolate = pblock2->GetInt(kRendInterpolate, t) != 0;
    pb.hideInvisible = false;
    pb.deleteInvisible = pblock2->GetInt(kRendDontDelete, t) == 0;
    pb.applyMatID = pblock2->GetInt(kRendApplyMatID, t) != 0;
    // The parameter counts from 1 and the stored material ID from 0.
    pb.defaultMatID = pblock2->GetInt(kRendMatID, t) - 1;
    pb.viewportMode = false;
    pb.fullUpdate = true;
  } else {
    pb.boxMode = pblock2->GetInt(kVpBoxMode, t) != 0;
    pb.interpolate = pblock2->GetInt(kVpInterpolate, t) != 0;
    pb.deleteInvisible = pblock2->GetInt(kVpDeleteObjects, t) != 0 && !fast;
    // Hiding applies only where deletion does not. With both options on, fast playback turns
    // deletion off and the invisible elements are hidden instead.
    pb.hideInvisible = pblock2->GetInt(kVpHideObjects, t) != 0 && !pb.deleteInvisible;
    pb.applyMatID = false;
    pb.defaultMatID = -1;
    pb.viewportMode = true;
    pb.fullUpdate = !fast;
  }

  const int tpf = GetTicksPerFrame();
  const float P = static_cast<float>(pblock2->GetInt(kPlayStart, t)) * static_cast<float>(tpf);
  const int S = reader.getNumSamples();
  const float step = static_cast<float>(reader.getStep());
  const float L = static_cast<float>(std::max(S - 1, 0)) * step;
  const float M = pb.reverse ? static_cast<float>(S - 1) : 0.0f;
  const bool groups = pb.groups.count() > 0;
  // Two snapshots of the element times: before the trigger shift, for groups that ignore triggers,
  // and after it, for delays.
  std::vector<float> baseTimes, shiftedTimes;
  if (groups)
    for (const qvCacheElementState& e : pb.elements) baseTimes.push_back(e.time);

  if (triggersComputed) {
    for (qvCacheElementState& e : pb.elements) {
      if (!e.triggered) {
        // An element that is not reached stays at its rest sample.
        e.time = M * step;
      } else if (e.triggerTick > t) {
        const float wait = static_cast<float>(e.triggerTick - t);
        // Puts the time outside the cache, on the side where playback enters. With a step of 160
        // and a trigger 320 ticks ahead it is -480; reversed with 101 samples it is 16480, beyond
        // the last sample at 16000.
        e.time = pb.reverse ? (M + 1.0f) * step + wait : (M - 1.0f) * step - wait;
      } else if (!graph) {
        // Starts the element's clock at its trigger. With play start 0, speed 1 and equal frame
        // rates, a trigger at 480 gives cache time 320 at tick 800.
        const float since = static_cast<float>(e.triggerTick) - P;
        e.time = pb.reverse ? e.time + since : e.time - since;
      }
    }
  }
  if (!groups) return;
  // Taken before any group acts, so a delay counts from the triggered time and not from what an
  // earlier group set. Two delays on one element therefore do not add up; the later one wins.
  for (const qvCacheElementState& e : pb.elements) shiftedTimes.push_back(e.time);

  const int cacheRate = reader.getFrameRate();
  const float r = cacheRate > 0 ? static_cast<float>(GetFrameRate()) / static_cast<float>(cacheRate) : 1.0f;
  std::vector<std::pair<int, float>> queued;
  for (int k = 0; k < pb.groups.count(); ++k) {
    const qvCacheGroup& g = pb.groups.at(k);
    if (!g.getEnabled()) continue;
    const float frame = k < pblock2->Count(kElementFrames) ? pblock2->GetFloat(kElementFrames, t, k) : 0.0f;
    // Converts a cache frame to scene ticks: frame 10 with 160 ticks per frame, scene rate 30 and
    // cache rate 15 gives 3200.
    const float setFrame = frame * static_cast<float>(tpf) * r;
    const float delay = g.getDelay() * static_cast<float>(tpf);
    const float ageLimit = g.getDeleteAge() * static_cast<float>(tpf) * r;
    // Squared, to be compared with a squared length without taking a root.
    const float distanceLimit = g.getDeleteDistance() * g.getDeleteDistance();
    for (int i : g.elements()) {
      // A loaded scene or a file replaced on disk may name elements the
      // cache does not have.
      if (i < 0 || i >= N) continue;
      qvCacheElementState& e = pb.elements[static_cast<std::size_t>(i)];
      // Removal is final for this evaluation; later groups cannot bring the element back.
      if (e.removed) continue;
      // A group tied to the trigger waits for each element's own tick. When no triggers were
      // computed it acts at once.
      if (triggersComputed && g.getTrigger() && (!e.triggered || e.triggerTick > t)) continue;
      switch (g.getMode()) {
        case kGroupDelete:
          if (g.getDeleteByAge()) {
            // A group not tied to the trigger measures age from the common playback time, others
            // from the element's current time, including changes by earlier groups.
            float age = !g.getTrigger() && triggersComputed ? baseTimes[static_cast<std::size_t>(i)] : e.time;
            // Reversed time runs down from L, so this turns it back into time played.
            if (pb.reverse) age = L - age;
            // The second condition lets a limit of 0 also remove elements whose playback has not
            // begun.
            e.removed = age >= ageLimit || (ageLimit == 0.0f && age < 0.0f);
          }
          // Distance needs the element's position, which depends on its final time, so the test
          // waits until every group has acted.
          if (!e.removed && g.getDeleteByDistance()) queued.emplace_back(i, distanceLimit);
          break;
        case kGroupHoldIn: e.time = 0.0f; break;
        case kGroupHoldOut: e.time = L; break;
        case kGroupDelay:
          e.time = pb.reverse ? shiftedTimes[static_cast<std::size_t>(i)] + delay : shiftedTimes[static_cast<std::size_t>(i)] - delay;
          break;
        case kGroupSetFrame: e.time = setFrame; break;
        case kGroupSetMatID:
          e.matIDOverride = g.getMatID();
          e.hasOverride = e.matIDOverride >= 0;
          break;
        default: break;
      }
    }
  }
  if (!queued.empty()) queueDeleteByDistance(t, reader, queued);
}

void qvCache_obj::queueDeleteByDistance(TimeValue t, qvCacheReader& reader,
                                        const std::vector<std::pair<int, float>>& queued) {
  std::vector<Matrix3> transforms;
  std::vector<bool> visible;
  // Reads the transforms at the times now stored in playback. On failure nothing is removed by
  // distance.
  if (!reader.getElementTransforms(transforms, visible, *playback)) return;
  ensureGizmoController();
  Matrix3 gizmo;
  Interval valid = FOREVER;
  gizmoController->GetValue(t, &gizmo, valid, CTRL_RELATIVE);
  const Point3 centre = gizmo.GetTrans();
  for (const auto& [i, limit] : queued) {
    if (i >= static_cast<int>(transforms.size())) continue;
    const Point3 d = transforms[static_cast<std::size_t>(i)].GetTrans() - centre;
    // The limit itself counts as reached: a delete distance of 50 gives 2500, and an element
    // offset by 30 and 40 on two axes is removed.
    if (DotProd(d, d) >= limit) playback->elements[static_cast<std::size_t>(i)].removed = true;
  }
}

}  // namespace QuarvexTools
