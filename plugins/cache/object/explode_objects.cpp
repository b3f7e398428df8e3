/*
 * Bakes a played cache into separate scene nodes, one for each element taken, with transform keys
 * of their own. explodeToObjects reads the cache at the start tick and picks the elements, creates
 * nodes and controllers inside one undo hold, then walks the baked ticks and writes keys until an
 * element is gone. The controllers stay unowned until the finishing step puts them under a PRS
 * controller, so a cancel or failure before that has to delete them by hand. Key reduction runs
 * afterwards, under a hold of its own.
 */
#include "object/explode_objects.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "file/cache_reader.h"
#include "host/decomp.h"
#include "host/helper.h"
#include "host/hold.h"
#include "host/ids.h"
#include "host/interface.h"
#include "host/keyctrl.h"
#include "host/triobj.h"
#include "object/cache_object.h"
#include "object/cache_params.h"
#include "object/cache_strings.h"
#include "object/key_reduction.h"

namespace QuarvexTools {

namespace {

// Step in and step out tangents.
constexpr DWORD kStepTangents = 0x900;

enum ExplodeTo { kExplodeOriginal = 0, kExplodeBoxes = 1, kExplodePoints = 2, kExplodeCustom = 3 };

// The playback settings every baked tick is evaluated with.
void SetExplodeSettings(qvCachePlayback& pb, bool boxMode) {
  pb.boxMode = boxMode;
  pb.viewportMode = false;
  pb.deleteInvisible = false;
  pb.hideInvisible = true;
  pb.interpolate = true;
  pb.fullUpdate = true;
  pb.defaultMatID = -1;
  pb.applyMatID = false;
}

// One exploded element: its node, its three controllers (unowned until the
// finishing step hands them to a PRS controller) and its last rotation.
struct ExplodedElement {
  // Index in the cache, used for the transforms and the playback states; with a selection it
  // differs from the place in the exploded list.
  int element = 0;
  INode* node = nullptr;
  // True for nodes that get visibility keys.
  bool mesh = false;
  Control* pos = nullptr;
  Control* rot = nullptr;
  Control* scl = nullptr;
  Quat previous;
  // Set once the element is gone; later ticks then write it no keys.
  bool stopped = false;
};

// Hidden may be temporary, gone is final. An element still waiting for its start can count as
// hidden here but not as gone in GoneAt, so it stays in the bake and can appear at a later tick.
bool HiddenAt(const qvCachePlayback& pb, int k) {
  const qvCacheElementState& st = pb.elements[static_cast<std::size_t>(k)];
  return (st.beforeStart && pb.ortBefore == kOrtHide) || pb.hiddenElements[k] || pb.deletedElements[k];
}

// Removed or no longer shown by the playback, once it has started.
bool GoneAt(const qvCachePlayback& pb, int k) {
  return !pb.elements[static_cast<std::size_t>(k)].beforeStart && pb.deletedElements[k];
}

Control* NewController(SClass_ID sc, Class_ID cid) {
  return static_cast<Control*>(static_cast<Animatable*>(GetCOREInterface()->CreateInstance(sc, cid)));
}

bool IsMeshObject(Object* obj) {
  return obj && (obj->CanConvertToType(triObjectClassID) || obj->CanConvertToType(polyObjectClassID));
}

// Writes into a slot that SetKeyCount has made, so i has to be below that count. A controller
// without a key interface is passed over silently.
void SetKeyAt(Control* c, int i, IKey& key) {
  if (IKeyControl* keys = GetKeyControlInterface(c)) keys->SetKey(i, &key);
}

void SetKeyCount(Control* c, int n) {
  if (IKeyControl* keys = GetKeyControlInterface(c)) keys->SetNumKeys(n);
}

void SortKeysOf(Control* c) {
  if (IKeyControl* keys = GetKeyControlInterface(c)) keys->SortKeys();
}

}  // namespace

// Works in 64 bits so that t += h cannot overflow near the end of the tick range. A step below 1
// counts as 1. With s = 0, e = 1000 and step = 160, (1000 + 160 - 0) % 160 is 40, so the end moves
// down to 960 and the result is 0, 160, ... 960, seven ticks.
std::vector<TimeValue> explodeTicks(TimeValue s, TimeValue e, int step) {
  const std::int64_t h = std::max(1, step);
  const std::int64_t end = static_cast<std::int64_t>(e) - (static_cast<std::int64_t>(e) + h - s) % h;
  std::vector<TimeValue> ticks;
  for (std::int64_t t = s; t < end; t += h) ticks.push_back(static_cast<TimeValue>(t));
  ticks.push_back(static_cast<TimeValue>(end));
  return ticks;
}

INode* createTriObjectNode(const Mesh& mesh, const Matrix3& tm, const MSTR& name, bool) {
  Interface* ip = GetCOREInterface();
  // Suspended, the host does not animate: the transform is the node's rest.
  SuspendAnimate();
  TriObject* tri = CreateNewTriObject();
  INode* node = nullptr;
  if (tri) {
    tri->GetMesh() = mesh;
    MSTR unique = name;
    // Works on a copy, since the host changes the string in place.
    ip->MakeNameUnique(unique);
    node = ip->CreateObjectNode(tri, unique.data());
    if (node) node->SetNodeTM(0, tm);
    else tri->DeleteThis();
  }
  // There is no return between suspend and resume, so a node that was not made still leaves
  // animation as it was found.
  ResumeAnimate();
  return node;
}

void setNodeVisibilityKey(INode* node, TimeValue t, bool hidden) {
  if (!node) return;
  Control* vis = node->GetVisController();
  const bool created = vis == nullptr;
  if (vis) {
    float v = 0.0f;
    Interval valid = FOREVER;
    vis->GetValue(t, &v, valid);
    // Keys are written only where visibility changes. An element hidden at ticks 0 and 160 and
    // shown at 320 gets two keys, 0 at tick 0 and 1 at tick 320; the call for 160 ends here
    // because the value there is already 0.
    if ((hidden && v <= 0.0f) || (!hidden && v > 0.0f)) return;
  } else {
    vis = NewController(CTRL_FLOAT_CLASS_ID, HYBRIDINTERP_FLOAT_CLASS_ID);
  }
  IKeyControl* keys = vis ? GetKeyControlInterface(vis) : nullptr;
  if (!keys) {
    // A controller made here is not on the node yet, so it is still this function's to delete.
    if (created && vis) vis->DeleteThis();
    return;
  }
  IBezFloatKey key;
  key.time = t;
  key.val = hidden ? 0.0f : 1.0f;
  key.flags = kStepTangents;
  keys->AppendKey(&key);
  const TimeValue start = GetAnimStart();
  if (keys->GetNumKeys() == 1 && t != start && !hidden) {
    IBezFloatKey first;
    first.time = start;
    first.val = 1.0f;
    first.flags = kStepTangents;
    keys->AppendKey(&first);
  }
  // The key at the start was appended after a key that may be later, so the keys are not yet in
  // time order.
  keys->SortKeys();
  if (created) node->SetVisController(vis);
}

ITCBPoint3Key makePositionKey(TimeValue t, const Point3& value) {
  ITCBPoint3Key key;
  key.time = t;
  key.val = value;
  return key;
}

ITCBRotKey makeRotationKey(TimeValue t, const Quat& relative) {
  ITCBRotKey key;
  key.time = t;
  // The key stores the rotation as axis and angle, not as a quaternion.
  key.val = AngAxis(relative);
  return key;
}

ITCBScaleKey makeScaleKey(TimeValue t, const ScaleValue& value) {
  ITCBScaleKey key;
  key.time = t;
  key.val = value;
  return key;
}

// Returns true when the nodes are baked and, if asked for, reduced. Failures during preparation
// return before anything is created; later ones set a flag, so that the cleanup in step 8 runs and
// out ends up empty. A cancel during the reduction is different: the explode is already accepted
// by then, so the nodes stay in the scene and in out although the result is false.
bool qvCache_obj::explodeToObjects(Interval range, int step, INodeTab& out, INode* cacheNode, bool selectedOnly,
                                   bool reduce, int reduceStep, float threshold, bool quiet) {
  // 1. Preparation.
  out.ZeroCount();
  const TimeValue s = range.Start();
  if (!cacheNode) cacheNode = getFirstNode(this);
  MSTR path;
  if (!cacheFilePath(s, path)) return false;
  auto reader = std::make_unique<qvCacheReader>(path);
  reader->open();
  if (reader->hasError()) return false;

  const int mode = pblock2->GetInt(kExplodeTo, s);
  qvCachePlayback& pb = *playback;
  // From here the playback holds the baked ticks' states: however the
  // operation ends, the display builds its mesh afresh.
  struct RebuildDisplay {
    qvCache_obj* obj;
    ~RebuildDisplay() {
      clearMesh(obj->mesh);
      obj->invalidateAll();
    }
  } rebuild{this};
  playbackValidity = NEVER;
  updatePlayback(s, *reader, true);
  // Set after updatePlayback and before updateElementStates, here and again for each later tick,
  // so that the states are evaluated with the bake's settings.
  SetExplodeSettings(pb, mode == kExplodeBoxes);
  std::vector<Matrix3> transforms;
  const int N = reader->getNumNodes();
  if (!reader->updateElementStates(pb)) return false;
  reader->getElementBaseTransforms(transforms, pb);
  // Everything below indexes by element number up to N - 1, so a shorter list would be read past
  // its end. Names and meshes get the same check.
  if (static_cast<int>(transforms.size()) != N || pb.count() != N) return false;

  // 2. The elements taken: those the playback shows at s, and those still
  // waiting for their start.
  std::vector<int> taken;
  for (int k = 0; k < N; ++k) {
    if (selectedOnly && !elementSelection.count(k)) continue;
    if (GoneAt(pb, k)) continue;
    taken.push_back(k);
  }
  const int U = static_cast<int>(taken.size());
  if (U == 0) return false;

  // 3. Names and meshes.
  std::vector<WStr> names;
  if (!reader->getElementNames(names) || static_cast<int>(names.size()) != N) return false;
  std::vector<std::unique_ptr<Mesh>> meshes;
  INode* custom = nullptr;
  if (mode == kExplodeOriginal || mode == kExplodeBoxes) {
    reader->getElementMeshes(meshes, pb);
    if (static_cast<int>(meshes.size()) != N) return false;
  } else if (mode == kExplodeCustom) {
    custom = pblock2->GetINode(kExplodeToNode, s);
    if (!custom || !custom->GetObjectRef()) return false;
    // From here on the custom node stands in for the cache node: its transform is the parent in
    // step 6, and its material and properties are copied in step 7.
    cacheNode = custom;
  }

  // 4. Baked ticks.
  const std::vector<TimeValue> ticks = explodeTicks(s, range.End(), step);
  const int F = static_cast<int>(ticks.size());
  const TimeValue last = ticks.back();

  // 5. Creating objects.
  Interface* ip = GetCOREInterface();
  // The early returns all lie above this line. From here on every path has to reach Accept or
  // Cancel, so problems set failed or cancelled instead of returning.
  theHold.Begin();
  std::vector<ExplodedElement> exploded;
  Object* helper = nullptr;
  bool cancelled = false, failed = false;
  progressFormat = L"Creating Objects (%i %%) ...";
  ip->DisplayTempPrompt(loadString(151));
  updateStatusText();
  escapeCheck.begin();
  if (mode == kExplodePoints) {
    helper = static_cast<Object*>(static_cast<Animatable*>(ip->CreateInstance(HELPER_CLASS_ID, POINTHELP_CLASS_ID)));
    failed = helper == nullptr;
  }
  Object* customObject = custom ? custom->GetObjectRef() : nullptr;
  // Decided once, on the object as evaluated at s. Point helpers, and custom objects that convert
  // to neither a triangle nor a poly object, get no visibility keys.
  const bool customIsMesh = custom && IsMeshObject(custom->EvalWorldState(s).obj);
  for (int j = 0; j < U && !failed && !cancelled; ++j) {
    const int k = taken[static_cast<std::size_t>(j)];
    ExplodedElement e;
    e.element = k;
    if (mode == kExplodeOriginal || mode == kExplodeBoxes) {
      e.node = createTriObjectNode(*meshes[static_cast<std::size_t>(k)], Matrix3(), MSTR(names[static_cast<std::size_t>(k)].data()), true);
      e.mesh = true;
    } else {
      MSTR name(names[static_cast<std::size_t>(k)].data());
      ip->MakeNameUnique(name);
      // All nodes of these two modes share one object, the single helper or the custom node's own;
      // only names and controllers differ.
      e.node = ip->CreateObjectNode(mode == kExplodePoints ? helper : customObject, name.data());
      e.mesh = mode == kExplodeCustom && customIsMesh;
    }
    // A node the host does not make ends the explode: nothing is keyed
    // through it.
    if (!e.node) {
      failed = true;
      break;
    }
    out.Append(1, &e.node);
    if (e.mesh) setNodeVisibilityKey(e.node, s, HiddenAt(pb, k));
    e.pos = NewController(CTRL_POSITION_CLASS_ID, TCBINTERP_POSITION_CLASS_ID);
    e.rot = NewController(CTRL_ROTATION_CLASS_ID, TCBINTERP_ROTATION_CLASS_ID);
    e.scl = NewController(CTRL_SCALE_CLASS_ID, TCBINTERP_SCALE_CLASS_ID);
    const bool made = e.pos && e.rot && e.scl;
    for (Control* c : {e.pos, e.rot, e.scl}) {
      // All F keys are made up front, so that the loop over the ticks can write key i by index.
      if (c) SetKeyCount(c, F);
    }
    // Stored before made is looked at, so that an incomplete set of controllers is still found and
    // deleted in step 8.
    exploded.push_back(e);
    if (!made) {
      failed = true;
      break;
    }
    if (!setProgress(j + 1, U)) cancelled = true;
  }
  escapeCheck.end();
  ip->RemoveTempPrompt();
  updateStatusText();

  // 6. Creating animation.
  if (!cancelled && !failed) {
    progressFormat = L"Creating Animation (%i %%) ...";
    ip->DisplayTempPrompt(loadString(123));
    updateStatusText();
    escapeCheck.begin();
    for (int i = 0; i < F && !cancelled && !failed; ++i) {
      const TimeValue t = ticks[static_cast<std::size_t>(i)];
      // Taken anew at each tick, so the movement of the cache node itself goes into the keys.
      const Matrix3 parent = cacheNode ? cacheNode->GetObjTMAfterWSM(t) : Matrix3();
      // The first tick is s, whose states and transforms the preparation has already read.
      if (i > 0) {
        updatePlayback(t, *reader, true);
        SetExplodeSettings(pb, mode == kExplodeBoxes);
        if (!reader->updateElementStates(pb)) {
          failed = true;
          break;
        }
        reader->getElementBaseTransforms(transforms, pb);
        if (static_cast<int>(transforms.size()) != N || pb.count() != N) {
          failed = true;
          break;
        }
      }
      for (ExplodedElement& e : exploded) {
        if (e.stopped) continue;
        AffineParts parts;
        // The element's own transform applies first, then the parent's; the product is split into
        // translation, rotation and scale for the three controllers.
        decomp_affine(transforms[static_cast<std::size_t>(e.element)] * parent, &parts);
        // The same rotation, the short way from the previous key.
        parts.q.MakeClosest(e.previous);
        ITCBPoint3Key p = makePositionKey(t, parts.t);
        // A TCB rotation key holds the turn since the key before it: 30 and then 50 degrees about
        // one axis put 20 degrees into the second key. This has to be computed before e.previous
        // is replaced below.
        ITCBRotKey r = makeRotationKey(t, parts.q / e.previous);
        // decomp_affine reports mirroring apart from the scale, as a negative f. Negating all
        // three factors puts it back: k = (1, 1, 1) with f = -1 becomes (-1, -1, -1).
        ITCBScaleKey sc = makeScaleKey(t, ScaleValue(parts.f < 0.0f ? -parts.k : parts.k));
        e.previous = parts.q;
        SetKeyAt(e.pos, i, p);
        SetKeyAt(e.rot, i, r);
        SetKeyAt(e.scl, i, sc);
        if (e.mesh) setNodeVisibilityKey(e.node, t, HiddenAt(pb, e.element));
        // Checked after the keys are written, so this tick's pose is kept and a mesh node has
        // already got its hidden key.
        if (GoneAt(pb, e.element)) {
          // Removed from here on: it keeps its pose of this tick.
          for (Control* c : {e.pos, e.rot, e.scl}) SetKeyCount(c, i + 1);
          e.stopped = true;
        }
      }
      if (!setProgress((i + 1) * U, U * F)) cancelled = true;
    }
    escapeCheck.end();
    ip->RemoveTempPrompt();
    updateStatusText();
  }

  if (!cancelled && !failed) {
    // 7. Finishing: each node takes its controllers, the cache node's
    // material and properties.
    Mtl* material = cacheNode ? cacheNode->GetMtl() : nullptr;
    for (ExplodedElement& e : exploded) {
      for (Control* c : {e.pos, e.rot, e.scl}) SortKeysOf(c);
      if (cacheNode) {
        if (material) e.node->SetMtl(material);
        e.node->CopyProperties(cacheNode);
      }
      Control* prs = CreatePRSControl();
      prs->SetPositionController(e.pos);
      prs->SetRotationController(e.rot);
      prs->SetScaleController(e.scl);
      // From here the node holds the controllers through prs, and they are no longer this
      // operation's to delete.
      e.node->SetTMController(prs);
    }
    if (!quiet) {
      ip->ClearNodeSelection(FALSE);
      ip->SelectNodeTab(out, TRUE, FALSE);
    }
    // Closes the explode as one undo step before the reduction opens its own.
    theHold.Accept(loadString(148));
    ip->RedrawViews(ip->GetTime());
  } else {
    // 8. Everything made so far goes again; the controllers and a helper
    // that nothing took are this operation's to delete.
    theHold.Cancel();
    out.ZeroCount();
    for (ExplodedElement& e : exploded)
      for (Control* c : {e.pos, e.rot, e.scl})
        if (c) c->DeleteThis();
    if (helper && exploded.empty()) helper->DeleteThis();
  }
  // 9. The meshes go with their owner.
  meshes.clear();

  // 10. Reduction: a step below a tick falls back to the bake step.
  if (reduce && !cancelled && !failed) {
    ControllerSet controllers;
    for (int i = 0; i < out.Count(); ++i)
      if (Control* tm = out[i]->GetTMController())
        for (Control* c : {tm->GetPositionController(), tm->GetRotationController(), tm->GetScaleController()})
          if (c) controllers.insert(c);
    const int h = reduceStep >= 1 ? reduceStep : std::max(1, step);
    if (!reduceControllerKeys(controllers, Interval(s, last), h, threshold)) cancelled = true;
  }
  return !cancelled && !failed;
}

}  // namespace QuarvexTools
