// Utils.linkAndBake.
#include "interfaces/link_and_bake.h"

#include <cstdint>

#include "host/decomp.h"
#include "host/hold.h"
#include "host/ids.h"
#include "host/interface.h"
#include "host/keyctrl.h"
#include "host/node.h"
#include "host/prs_control.h"
#include "interfaces/mxs_interfaces.h"

namespace Kzt::Max {

namespace {

// Working state of one target. offset is its transform relative to the source at the reference
// frame, and previous is the rotation of the last sample, starting at the identity so that the
// first rotation key carries the whole rotation.
struct BakeTarget {
  INode* node = nullptr;
  Matrix3 offset;
  Control* pos = nullptr;
  Control* rot = nullptr;
  Control* scl = nullptr;
  IKeyControl* posKeys = nullptr;
  IKeyControl* rotKeys = nullptr;
  IKeyControl* sclKeys = nullptr;
  Quat previous;
};

// CreateInstance hands back an untyped pointer to an Animatable, so the cast goes through that
// base first to reach the right Control address.
Control* NewController(SClass_ID sc, Class_ID id) {
  return static_cast<Control*>(static_cast<Animatable*>(GetCOREInterface()->CreateInstance(sc, id)));
}

// Scale factors with the mirror of a negative determinant, about the
// identity axis: the stretch rotation is dropped.
ScaleValue BakedScale(const AffineParts& parts) {
  // With f at -1, factors (1, 2, 1) become (-1, -2, -1).
  return ScaleValue(parts.f < 0.0f ? -parts.k : parts.k, Quat());
}

bool Usable(INode* n) { return n && !n->IsDeleted(); }

}  // namespace

// From 0 to 1000 at step 300 this gives 0, 300, 600, 900 and then 1000. The 64-bit counter keeps
// the last addition from overflowing, and the result is never empty.
std::vector<TimeValue> bakeSampleTimes(TimeValue start, TimeValue end, TimeValue step) {
  const std::int64_t s = step < 1 ? 1 : step;
  std::vector<TimeValue> times;
  if (end > start) times.reserve(static_cast<std::size_t>((static_cast<std::int64_t>(end) - start) / s + 2));
  for (std::int64_t t = start; t <= end; t += s) times.push_back(static_cast<TimeValue>(t));
  if (times.empty()) times.push_back(start);
  else if (times.back() < end) times.push_back(end);
  return times;
}

// Runs in three passes: prepare every target, fill the keys time by time, then attach the new
// controllers. A null time argument falls back to the animation range, one frame per step, or the
// start as reference frame.
void QVMxs_Utils::linkAndBake(INode* sourceNode, Tab<INode*>* targetNodes, TimeValue* rangeStart,
                              TimeValue* rangeEnd, TimeValue* stepSize, TimeValue* refFrame, bool createScaleKeys) {
  if (!Usable(sourceNode) || !targetNodes) return;
  std::vector<BakeTarget> targets;
  for (int i = 0; i < targetNodes->Count(); ++i) {
    INode* n = (*targetNodes)[i];
    if (!Usable(n) || n == sourceNode) continue;
    BakeTarget b;
    b.node = n;
    targets.push_back(b);
  }
  // Nothing has been opened or changed yet, so this return needs no clean-up.
  if (targets.empty()) return;

  Interface* ip = GetCOREInterface();
  const Interval range = ip->GetAnimRange();
  const TimeValue start = rangeStart ? *rangeStart : range.Start();
  const TimeValue end = rangeEnd ? *rangeEnd : range.End();
  const TimeValue step = stepSize ? *stepSize : GetTicksPerFrame();
  const TimeValue ref = refFrame ? *refFrame : start;
  const std::vector<TimeValue> times = bakeSampleTimes(start, end, step);
  const int n = static_cast<int>(times.size());

  ip->PushPrompt(L"Baking ...");
  // A hold a script opened stays the script's.
  const bool ownHold = !theHold.Holding();
  if (ownHold) theHold.Begin();
  // Keys are set by index here, never made by the animate mode.
  SuspendAnimate();

  const Matrix3 sourceRef = sourceNode->GetNodeTM(ref);
  const Matrix3 sourceRefInverse = Inverse(sourceRef);
  for (BakeTarget& b : targets) {
    // The target's place at the reference frame, kept through the unlinking
    // whatever time the scene is at.
    const Matrix3 world = b.node->GetNodeTM(ref);
    // The keys below hold world transforms, which are right as local ones only for a node directly
    // under the scene root.
    if (b.node->GetParentNode() && !b.node->GetParentNode()->IsRootNode()) b.node->Detach(ref, 1);
    // With the source at x 10 and the target at x 15, unrotated, the offset is 5; when the source
    // reaches 40, the target is keyed at 45.
    b.offset = world * sourceRefInverse;
    b.pos = NewController(CTRL_POSITION_CLASS_ID, TCBINTERP_POSITION_CLASS_ID);
    b.rot = NewController(CTRL_ROTATION_CLASS_ID, TCBINTERP_ROTATION_CLASS_ID);
    b.scl = NewController(CTRL_SCALE_CLASS_ID, TCBINTERP_SCALE_CLASS_ID);
    b.posKeys = GetKeyControlInterface(b.pos);
    b.rotKeys = GetKeyControlInterface(b.rot);
    b.sclKeys = GetKeyControlInterface(b.scl);
    // All slots are made up front, because SetKey below addresses them by sample index.
    b.posKeys->SetNumKeys(n);
    b.rotKeys->SetNumKeys(n);
    if (createScaleKeys) {
      b.sclKeys->SetNumKeys(n);
    } else {
      // Without scale keys the target keeps the scale it had.
      AffineParts parts;
      decomp_affine(world, &parts);
      ScaleValue s = BakedScale(parts);
      b.scl->SetValue(ref, &s, 1, CTRL_ABSOLUTE);
    }
  }

  for (int i = 0; i < n; ++i) {
    const TimeValue t = times[static_cast<std::size_t>(i)];
    const Matrix3 source = sourceNode->GetNodeTM(t);
    for (BakeTarget& b : targets) {
      AffineParts parts;
      decomp_affine(b.offset * source, &parts);
      // TCB rotation keys store the turn since the key before, not the orientation. Orientations
      // of 0, 30 and 70 degrees about one axis become keys of 0, 30 and 40, so the samples must be
      // walked in time order.
      const Quat rel = parts.q / b.previous;
      b.previous = parts.q;
      ITCBPoint3Key p;
      p.time = t;
      p.val = parts.t;
      b.posKeys->SetKey(i, &p);
      ITCBRotKey r;
      r.time = t;
      r.val = AngAxis(rel);
      b.rotKeys->SetKey(i, &r);
      if (createScaleKeys) {
        ITCBScaleKey s;
        s.time = t;
        s.val = BakedScale(parts);
        b.sclKeys->SetKey(i, &s);
      }
    }
  }

  // Attached only after the last sample is read: replacing a target's transform earlier would move
  // a source linked below it while it is still being sampled.
  for (BakeTarget& b : targets) {
    b.posKeys->SortKeys();
    b.rotKeys->SortKeys();
    if (createScaleKeys) b.sclKeys->SortKeys();
    Control* prs = CreatePRSControl();
    prs->SetPositionController(b.pos);
    prs->SetRotationController(b.rot);
    prs->SetScaleController(b.scl);
    b.node->SetTMController(prs);
    b.node->InvalidateTreeTM();
  }

  ResumeAnimate();
  if (ownHold) theHold.Accept(L"Link and Bake");
  ip->PopPrompt();
}

}  // namespace Kzt::Max
