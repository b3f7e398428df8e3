/*
 * Builds an object's mesh for a given time from a cache file whose reader is shared, through a
 * registry, with other objects playing the same file. Parameter edits arrive in NotifyRefChanged,
 * which marks what they make stale; BuildMesh later acquires the reader, updates the playback and
 * fills the mesh. Three marks steer that work: ivalid and lastBuildTime for the mesh,
 * playbackValidity for the playback, with triggersDirty beside them for the triggers. The element
 * groups live in the playback while their frames live in the parameter block, so code that changes
 * one keeps the count of the other in step. The rest serves the host: references, cloning, saving,
 * undo and scene notifications.
 */
#include "object/cache_object.h"

#include <cmath>

#include "file/reader_registry.h"
#include "host/assets.h"
#include "host/interface.h"
#include "host/modifier.h"
#include "object/cache_chunks.h"
#include "object/cache_classdesc.h"
#include "object/cache_create.h"
#include "object/cache_params.h"
#include "object/cache_rollouts.h"
#include "object/cache_strings.h"

namespace QuarvexTools {

// ------------------------------------------------------------------ nodes

int EnumProc::proc(ReferenceMaker* rmaker) {
  // Dependents that are not nodes are walked through, because a node may hang on the object by way
  // of something between them. At a node the walk goes no higher on that branch, or ends
  // altogether when one node is enough.
  if (!rmaker || rmaker->SuperClassID() != BASENODE_CLASS_ID) return DEP_ENUM_CONTINUE;
  nodes.AppendNode(static_cast<INode*>(rmaker));
  return firstOnly_ ? DEP_ENUM_HALT : DEP_ENUM_SKIP;
}

void qvCache_obj::getNodes(ReferenceTarget* obj, INodeTab& nodes, bool firstOnly) {
  if (!obj) return;
  EnumProc walk(firstOnly);
  obj->DoEnumDependents(&walk);
  // Found nodes are added to what the caller's table already holds; it is not emptied first.
  for (int i = 0; i < walk.nodes.Count(); ++i) nodes.AppendNode(walk.nodes[i]);
}

INode* qvCache_obj::getFirstNode(ReferenceTarget* obj) {
  INodeTab nodes;
  getNodes(obj, nodes, true);
  return nodes.Count() > 0 ? nodes[0] : nullptr;
}

// Leaves an existing controller alone, so its animation survives repeated calls.
void qvCache_obj::ensureGizmoController() {
  if (gizmoController) return;
  ReplaceReference(1, NewDefaultMatrix3Controller());
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CONTROLREF_CHANGE);
}

// ------------------------------------------------------------------ life

qvCache_obj::qvCache_obj(bool loading) : createdForLoading(loading) {
  for (Material& m : displayMaterials) {
    m.shininess = 0.0f;
    m.shadeLimit = 3;
  }
  // The parameter block is made first and attached as reference 0; the parameter settings below
  // need it.
  GetQVCacheDesc()->MakeAutoParamBlocks(this);
  ReplaceReference(1, NewDefaultMatrix3Controller());
  playback = std::make_unique<qvCachePlayback>(this);
  // No keys come of construction, whatever the animate state.
  SuspendAnimate();
  AnimateOff();
  // Skipped when loading, which Clone also asks for, as the scene's current range has no bearing
  // on an object whose values come from elsewhere. Times are stored as whole frames: at 160 ticks
  // per frame, a range end of 16000 ticks is stored as 100.
  if (!loading && pblock2) {
    const Interval range = GetCOREInterface()->GetAnimRange();
    const int tpf = GetTicksPerFrame();
    pblock2->SetValue(kPlayStart, 0, range.Start() / tpf);
    pblock2->SetValue(kRecStart, 0, range.Start() / tpf);
    pblock2->SetValue(kRecEnd, 0, range.End() / tpf);
    pblock2->SetValue(kExplodeStart, 0, range.Start() / tpf);
    pblock2->SetValue(kExplodeEnd, 0, range.End() / tpf);
  }
  if (pblock2) pblock2->SetValue(kPlayFPS, 0, GetFrameRate());
  ResumeAnimate();
  if (!loading) SetAFlag(A_OBJ_CREATING);
}

qvCache_obj::~qvCache_obj() {
  // Registry entries list their users by plain pointer, so the playback must leave the registry
  // before it is destroyed with this object.
  qvCacheRegistry::release(playback.get());
}

void qvCache_obj::DeleteThis() { delete this; }
Class_ID qvCache_obj::ClassID() { return QVCACHE_CLASS_ID; }

void qvCache_obj::GetClassName(MSTR& s, bool localized) const {
  const MCHAR* text = localized ? loadString(3) : nullptr;
  s = text ? text : L"QV Cache";
}

const MCHAR* qvCache_obj::GetObjectName(bool localized) const {
  const MCHAR* text = localized ? loadString(3) : nullptr;
  return text ? text : L"QV Cache";
}

void qvCache_obj::InitNodeName(MSTR& s) {
  const MCHAR* text = loadString(4);
  s = text ? text : L"QV_Cache";
}

CreateMouseCallBack* qvCache_obj::GetCreateMouseCallBack() {
  // The callback is fetched from one place for whichever object is being created, so it must be
  // pointed at this one before it is handed out.
  CacheCreateCallBack().obj = this;
  return &CacheCreateCallBack();
}

// Sub-animatables and references use the same numbering: 0 is the parameter block, 1 the gizmo
// controller. The constructor, Clone and AssignController rely on these numbers.
int qvCache_obj::NumSubs() { return 2; }
Animatable* qvCache_obj::SubAnim(int i) {
  if (i == 0) return pblock2;
  if (i == 1) return gizmoController;
  return nullptr;
}
MSTR qvCache_obj::SubAnimName(int i, bool) { return i == 1 ? MSTR(L"Gizmo") : MSTR(); }

BOOL qvCache_obj::AssignController(Animatable* control, int subAnim) {
  if (subAnim != 1) return FALSE;
  ReplaceReference(1, dynamic_cast<Control*>(control));
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CONTROLREF_CHANGE);
  return TRUE;
}
BOOL qvCache_obj::CanAssignController(int subAnim) { return subAnim == 1 ? TRUE : FALSE; }

int qvCache_obj::NumRefs() { return 2; }
RefTargetHandle qvCache_obj::GetReference(int i) {
  if (i == 0) return pblock2;
  if (i == 1) return gizmoController;
  return nullptr;
}
// The base class stores reference 0, so it must be the one to set it; only the gizmo controller is
// kept here.
void qvCache_obj::SetReference(int i, RefTargetHandle rtarg) {
  if (i == 0) SimpleObject2::SetReference(0, rtarg);
  if (i == 1) gizmoController = dynamic_cast<Control*>(rtarg);
}
int qvCache_obj::NumParamBlocks() { return 1; }
IParamBlock2* qvCache_obj::GetParamBlock(int) { return pblock2; }
IParamBlock2* qvCache_obj::GetParamBlockByID(short id) { return pblock2 && pblock2->ID() == id ? pblock2 : nullptr; }

// The copy gets a playback of its own and is not entered in the registry here; its first BuildMesh
// acquires the reader. Both default references made by the constructor are replaced by clones made
// through remap, and the validity marks are reset because no mesh is copied.
RefTargetHandle qvCache_obj::Clone(RemapDir& remap) {
  auto* copy = new qvCache_obj(true);
  copy->ReplaceReference(0, remap.CloneRef(pblock2));
  copy->ReplaceReference(1, gizmoController ? remap.CloneRef(gizmoController) : nullptr);
  copy->elementSelection = elementSelection;
  // A fresh vector is built so that the two objects do not share group storage; the selected index
  // goes along with it.
  copy->playback->groups.assign(std::vector<qvCacheGroup>(playback->groups.begin(), playback->groups.end()),
                                playback->groups.selected());
  copy->elementFilter = elementFilter;
  copy->triggersDirty = true;
  copy->playbackValidity = NEVER;
  copy->ivalid = NEVER;
  copy->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  BaseClone(this, copy, remap);
  return copy;
}

IOResult qvCache_obj::Save(ISave* isave) {
  const IOResult base = SimpleObject2::Save(isave);
  if (base != IO_OK) return base;
  // Measured against the cache only while it reads: a passing reader error
  // must not cost the selection.
  const qvCacheReader* r = reader();
  const int elements = r && !r->hasError() && r->getNumNodes() > 0 ? r->getNumNodes() : -1;
  return saveCacheObjectChunks(isave, elementSelection, elements, playback->groups);
}

IOResult qvCache_obj::Load(ILoad* iload) {
  const IOResult base = SimpleObject2::Load(iload);
  if (base != IO_OK) return base;
  // The list is emptied before the chunks are read into it, without an undo record, since loading
  // is not an edit.
  removeAllGroups(false);
  return loadCacheObjectChunks(iload, elementSelection, playback->groups);
}

// Valid for the asked instant only, so another time always leads to a new evaluation.
Interval qvCache_obj::ObjectValidity(TimeValue t) { return Interval(t, t); }

namespace {
// The two sub-object levels; named the first time they are asked for.
GenSubObjType g_elementsType(L"", L"SubObjectIcons", 5);
GenSubObjType g_gizmoType(L"", L"SubObjectIcons", 14);
}  // namespace

int qvCache_obj::NumSubObjTypes() { return 2; }

ISubObjType* qvCache_obj::GetSubObjType(int i) {
  static const bool named = [] {
    g_elementsType.SetName(L"Elements");
    g_gizmoType.SetName(L"Gizmo");
    return true;
  }();
  (void)named;
  // An index of -1 asks for the type of the current level. Levels count from 1, with 0 for the
  // object itself, so level 2 becomes index 1, the gizmo, and level 0 gives null.
  if (i == -1) {
    const int level = GetCOREInterface()->GetSubObjectLevel();
    return level > 0 ? GetSubObjType(level - 1) : nullptr;
  }
  if (i == 0) return &g_elementsType;
  if (i == 1) return &g_gizmoType;
  return nullptr;
}

// ------------------------------------------------------------------ changes

void qvCache_obj::invalidateAll() {
  // Clearing ivalid alone would not force a rebuild: BuildMesh keeps the old mesh when asked again
  // for lastBuildTime, so that is reset too. The notification comes last, so that dependents which
  // evaluate at once meet the cleared marks.
  playbackValidity = NEVER;
  lastBuildTime = -1;
  ivalid = NEVER;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

RefResult qvCache_obj::NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                                        RefMessage message, BOOL propagate) {
  if (message == 0x80 || message == 0x103 || message == 0x232) return REF_STOP;
  // Past this point only REFMSG_CHANGE matters. The first chain of tests below decides what
  // becomes stale and the second updates the panel and related parameters, so one parameter can
  // appear in both, as kTriggerMode does.
  const RefResult r = SimpleObject2::NotifyRefChanged(changeInt, hTarget, partID, message, propagate);
  if (message != REFMSG_CHANGE || !pblock2) return r;
  const bool interactive = pblock2->GetInt(kTriggerInteractive) == 1;
  const int mode = pblock2->GetInt(kTriggerMode);
  const bool graph = pblock2->GetInt(kPlayUseGraph) == 1;
  // Moving the gizmo alters playback only when it is the trigger and triggers follow edits;
  // otherwise the mesh stays valid.
  if (hTarget == gizmoController) {
    if (interactive && mode == kTriggerGizmo) {
      triggersDirty = true;
      invalidateAll();
    }
    return r;
  }
  if (hTarget != pblock2) return r;
  // The message does not say which parameter changed; the block is asked for the last one it
  // notified about.
  const ParamID p = pblock2->LastNotifyParamID();
  if (p == kNodes) {
    if (!panelOpen() || nodeListFrozen) return REF_STOP;
    // During undo and redo the list is refreshed by onSceneNotification instead, once the whole
    // step is done.
    if (!theHold.RestoreOrRedoing()) refreshNodeList();
    return r;
  }
  const auto any = [p](std::initializer_list<int> ids) {
    for (int id : ids)
      if (p == id) return true;
    return false;
  };
  if (any({kPlayInORT, kPlayOutORT, kTriggerMode, kTriggerInteractive, kTriggerSteps, kVpDeleteObjects})) {
    // These change what plays whether or not triggers follow edits; only
    // the trigger recomputation waits for interactive.
    if (interactive) triggersDirty = true;
    invalidateAll();
  } else if (p == kTriggerOmni) {
    if (interactive && mode == kTriggerOmniLight) {
      triggersDirty = true;
      invalidateAll();
    }
  } else if (any({kScaleUnits, kPlayStart, kPlaySpeed, kPlayFPS, kPlaySpeedSteps, kPlayReverse, kVpDisplayCache}) && !graph) {
    // Switching the display on or off needs a new mesh but moves no trigger, so it is kept out of
    // the trigger recomputation.
    if (interactive && mode > 0 && p != kVpDisplayCache) triggersDirty = true;
    invalidateAll();
  } else if (p == kPlayUseGraph || p == kElementFrames || (p == kPlayFrame && graph)) {
    invalidateAll();
  } else if (any({kVpBoxMode, kVpInterpolate, kVpHideObjects, kLoadTypeLocal})) {
    // The playback holds its own copies of these switches, and they are brought up to date before
    // the rebuild. Only the mesh marks are reset; playbackValidity stays as it is.
    playback->boxMode = pblock2->GetInt(kVpBoxMode) == 1;
    playback->hideInvisible = pblock2->GetInt(kVpHideObjects) == 1;
    playback->interpolate = pblock2->GetInt(kVpInterpolate) == 1;
    lastBuildTime = -1;
    ivalid = NEVER;
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  }
  if (p == kFileName && theHold.RestoreOrRedoing()) {
    // Undo or redo puts the file name back: its own records bring the
    // selection and the groups of that file.
    qvCacheRegistry::release(playback.get());
    triggersDirty = true;
    invalidateAll();
    updateControls();
  } else if (p == kFileName) {
    if (theHold.Holding()) {
      // Restore_Groups copies the groups as it is constructed, so the records must be put before
      // the selection and groups are cleared below.
      const TimeValue t = GetCOREInterface()->GetTime();
      theHold.Put(new Restore_Selection(this, t));
      theHold.Put(new Restore_Groups(this, t));
      SetAFlag(A_HELD);
    }
    // Leaving the old entry first lets the next BuildMesh acquire the reader for the new name.
    qvCacheRegistry::release(playback.get());
    elementSelection.clear();
    triggersDirty = true;
    invalidateAll();
    removeAllGroups(true);
    updateControls();
  } else if (any({kPlayUseGraph, kVpDisplayCache, kTriggerMode, kExplodeReduce, kExplodeTo, kVpDeleteObjects})) {
    updateControls();
  } else if (p == kElementFrames) {
    refreshGroupControls(GetCOREInterface()->GetTime());
  } else if (p == kRecStart || p == kRecEnd) {
    applyRangeRule(kRecStart, kRecEnd, p == kRecStart, recordDragState, recordDragOther);
  } else if (p == kExplodeStart || p == kExplodeEnd) {
    applyRangeRule(kExplodeStart, kExplodeEnd, p == kExplodeStart, explodeDragState, explodeDragOther);
  }
  return r;
}

// Keeps start at or before end by moving the value that was not edited. During a drag, other
// stands in for that value, so it can return after being pushed. With drag 1 and other 100,
// dragging start to 120 pushes end to 120; dragging it back to 90 finds end above 100 and sets it
// to 100 again. Drag 2 does the same for start.
void qvCache_obj::applyRangeRule(ParamID start, ParamID end, bool startChanged, int drag, int other) {
  const int s = drag == 2 ? other : pblock2->GetInt(start);
  const int e = drag == 1 ? other : pblock2->GetInt(end);
  // Set quietly, so that the set does not come back here.
  const auto set = [this](ParamID id, int value) {
    // The earlier notification state is put back only if it was on, so a caller that had already
    // silenced the block finds it still silent.
    const BOOL on = pblock2->NotificationsEnabled();
    if (on) pblock2->EnableNotifications(FALSE);
    pblock2->SetValue(id, 0, value);
    if (on) pblock2->EnableNotifications(TRUE);
  };
  if (startChanged) {
    if (s > e)
      set(end, s);
    else if (drag == 1 && pblock2->GetInt(end) > other)
      set(end, other);
  } else {
    if (e < s)
      set(start, e);
    else if (drag == 2 && pblock2->GetInt(start) < other)
      set(start, other);
  }
}

int qvCache_obj::RenderBegin(TimeValue, ULONG) {
  // The flag is set before the notifications, so anything evaluated in answer to them already sees
  // the render state.
  SetAFlag(A_RENDER);
  triggersDirty = true;
  invalidateAll();
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  return 0;
}

int qvCache_obj::RenderEnd(TimeValue) {
  ClearAFlag(A_RENDER);
  // What was built for the render is dropped as well, so the viewports evaluate afresh with the
  // flag cleared.
  triggersDirty = true;
  invalidateAll();
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  return 0;
}

void qvCache_obj::ClearSelection(int) {
  // The undo record has to be taken while the old selection is still there.
  holdSelection();
  elementSelection.clear();
  refreshSelection(true);
}

void qvCache_obj::removeAllGroups(bool withUndo) {
  bool began = false;
  if (withUndo) {
    // Only a hold opened here is accepted here; inside a caller's hold the record simply joins
    // that undo step.
    if (!theHold.Holding()) {
      theHold.Begin();
      began = true;
    }
    theHold.Put(new Restore_Groups(this, GetCOREInterface()->GetTime()));
    SetAFlag(A_HELD);
  }
  playback->groups.clear();
  // kElementFrames has one entry per group, so it is emptied along with the list. This happens
  // before the accept below, which keeps both changes in one undo step.
  if (pblock2) pblock2->SetCount(kElementFrames, 0);
  refreshGroupList();
  if (began) theHold.Accept(loadString(137));
  playbackValidity = NEVER;
  ivalid = NEVER;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  GetCOREInterface()->ForceCompleteRedraw();
}

// For edits that change the look or selection of elements but not the playback: playbackValidity
// is left alone. The second notification carries the selection and display parts, which the first
// does not limit itself to, and comes after the redraw.
void qvCache_obj::notifySubObjectChange() {
  ivalid = NEVER;
  lastBuildTime = -1;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  GetCOREInterface()->ForceCompleteRedraw();
  NotifyDependents(FOREVER, PART_SELECT | PART_SUBSEL_TYPE | PART_DISPLAY, REFMSG_CHANGE);
  if (auto* ip = dynamic_cast<IObjParam*>(GetCOREInterface())) ip->PipeSelLevelChanged();
}

// ------------------------------------------------------------------ progress

bool qvCache_obj::progressCallback(void* object, int done, int total) {
  // object is the pointer BuildMesh registers together with this callback.
  return static_cast<qvCache_obj*>(object)->setProgress(done, total);
}

bool qvCache_obj::setProgress(int done, int total) {
  progressDone = done;
  progressTotal = total;
  // The bar shows this step before the operation goes on.
  if (HWND status = rolloutWindows[kMapCacheFile] ? GetDlgItem(rolloutWindows[kMapCacheFile], IDC_STATUS) : nullptr) {
    // UpdateWindow paints at once; an invalidated window would otherwise wait for the message
    // loop, which does not run while the file is being read.
    InvalidateRect(status, nullptr, FALSE);
    UpdateWindow(status);
  }
  // No total yet: 0 %, never a division by it.
  const int percent =
      total > 0 ? static_cast<int>(std::floor(static_cast<double>(done) / static_cast<double>(total) * 100.0 + 0.5)) : 0;
  MSTR text;
  // The percentage is rounded to the nearest whole number: 2 of 3 gives 66.67, shown as 67.
  // progressFormat must therefore take exactly one int.
  text.printf(progressFormat.data(), percent);
  GetCOREInterface()->DisplayTempPrompt(text.data(), 1000);
  return escapeCheck.poll();
}

// ------------------------------------------------------------------ material

int qvCache_obj::applyCacheMaterial(bool replaceOwn, bool othersToo, bool replaceOthers, bool selectedOnly,
                                    bool withUndo) {
  // Works on each object that shares this one's file, not just on this one, and returns how many
  // nodes were given the material. Without an entry, a reader or a material there is nothing to
  // hand out and the result is 0.
  qvCacheRegistryEntry* entry = qvCacheRegistry::findEntryOf(playback.get());
  if (!entry || entry->userCount() == 0) return 0;
  qvCacheReader* r = entry->fileReader.get();
  Mtl* material = r ? r->getMaterial() : nullptr;
  if (!material) return 0;
  int changed = 0;
  bool began = false;
  for (qvCachePlayback* user : entry->users) {
    qvCache_obj* obj = user ? user->owner : nullptr;
    if (!obj) continue;
    INodeTab nodes;
    getNodes(obj, nodes, false);
    for (int i = 0; i < nodes.Count(); ++i) {
      INode* node = nodes[i];
      // A node that already wears the material is passed over, so it is neither counted nor
      // recorded for undo.
      if (!node || node->IsDeleted() || node->GetMtl() == material) continue;
      if (selectedOnly && !node->Selected()) continue;
      // This object's nodes and those of the other users follow separate rules. A node without a
      // material needs no replace flag, but nodes of other objects are reached only with
      // othersToo.
      if (obj == this) {
        if (node->GetMtl() && !replaceOwn) continue;
      } else if (!othersToo || (node->GetMtl() && !replaceOthers)) {
        continue;
      }
      // The hold is opened at the first real change, so a call that changes nothing leaves no
      // empty undo step.
      if (changed == 0 && withUndo && !theHold.Holding()) {
        theHold.Begin();
        began = true;
      }
      node->SetMtl(material);
      ++changed;
    }
  }
  if (began) theHold.Accept(loadString(157));
  // Handed out: the library goes (the nodes keep their material).
  r->setMaterialLibrary(nullptr);
  return changed;
}

// ------------------------------------------------------------------ mesh

qvCacheReader* qvCache_obj::reader() const { return qvCacheRegistry::readerOf(playback.get()); }

int qvCache_obj::currentLoadType() {
  // A network render machine follows its own parameter, which offers two ways of loading. Locally
  // 0 streams, 1 reads per sample, and other values load everything ahead.
  if (GetCOREInterface()->IsNetServer())
    return pblock2->GetInt(kLoadTypeSlave) == 0 ? qvCacheDeformReader::kPerSample : qvCacheDeformReader::kPreLoad;
  const int local = pblock2->GetInt(kLoadTypeLocal);
  return local == 0 ? qvCacheDeformReader::kStream : local == 1 ? qvCacheDeformReader::kPerSample : qvCacheDeformReader::kPreLoad;
}

void qvCache_obj::BuildMesh(TimeValue t) {
  // A mesh still valid at t is kept, and t is noted as its time.
  if (ivalid.InInterval(t)) {
    lastBuildTime = t;
    return;
  }
  // Here ivalid was lost but lastBuildTime was not. Changes that need a new mesh through
  // invalidateAll reset both, so the mesh for t can be declared valid again without reading the
  // file.
  if (t == lastBuildTime) {
    ivalid = Interval(t, t);
    return;
  }
  Interface* ip = GetCOREInterface();
  const bool fast = ip->IsFastViewportActive() != FALSE;
  if (!rendering() && pblock2->GetInt(kVpDisplayCache, t) == 0) {
    clearMesh(mesh);
    return;
  }
  geomCacheDirty = fast;
  const int loadType = currentLoadType();

  MSTR path;
  qvCacheReader* r = nullptr;
  bool added = false;
  if (cacheFilePath(t, path)) r = qvCacheRegistry::acquire(playback.get(), path, added);
  if (r && !r->hasError()) {
    r->keepFileOpen = loadType != qvCacheDeformReader::kPerSample;
    // Preloading happens once per reader: as soon as it has all its samples, later builds go
    // straight on.
    if (loadType == qvCacheDeformReader::kPreLoad && !r->allSamplesLoaded()) {
      r->setProgressCallback(&qvCache_obj::progressCallback, this);
      progressFormat = L"Reading Cache (%i %%) ...";
      updateStatusText();
      escapeCheck.begin();
      r->preloadAllSamples();
      escapeCheck.end();
      // The reader is shared and may outlive this object, so a callback holding this pointer must
      // not stay behind on it.
      r->clearProgressCallback();
      progressDone = progressTotal = -1;
      ip->RemoveTempPrompt();
    }
  }
  markerTransforms.clear();
  qvCacheBuildOptions options;
  options.loadTypeLocal = pblock2->GetInt(kLoadTypeLocal, t);
  options.scaleUnits = pblock2->GetFloat(kScaleUnits, t);
  bool built = false;
  // The error state is tested again because the preload above may have failed.
  if (r && !r->hasError()) {
    // The playback must be brought to t first, since buildMesh reads the state from it.
    updatePlayback(t, *r, false);
    built = r->buildMesh(mesh, markerTransforms, *playback, options, added);
  }
  if (added && r && r->getMaterial()) {
    Mtl* material = r->getMaterial();
    INodeTab nodes;
    getNodes(this, nodes, false);
    // Nodes that already have a material keep it; only bare ones receive the one from the file.
    for (int i = 0; i < nodes.Count(); ++i)
      if (nodes[i] && !nodes[i]->IsDeleted() && !nodes[i]->GetMtl()) nodes[i]->SetMtl(material);
    // Only the first object to take the file after it was read hands the
    // material out; the library goes with it (the nodes keep the material).
    r->setMaterialLibrary(nullptr);
  }
  if (built) {
    meshValid = true;
    ivalid = Interval(t, t);
    lastBuildTime = t;
  } else {
    // Failure leaves an empty mesh instead of the previous frame's, and resets the marks so that
    // the next call tries again, even for the same time.
    mesh.FreeAll();
    mesh.setNumVerts(0);
    mesh.setNumFaces(0);
    mesh.InvalidateTopologyCache();
    geomCacheDirty = false;
    meshValid = false;
    ivalid = NEVER;
    lastBuildTime = -1;
  }
  updateStatusText();
  // The panel is refreshed only when the reader was newly added, not at every frame.
  if (added) {
    updateControls();
    refreshFileInfo();
    refreshGroupList();
  }
  createdForLoading = false;
}

bool qvCache_obj::cacheFilePath(TimeValue t, MSTR& path) {
  path = MSTR();
  const MCHAR* name = pblock2->GetStr(kFileName, t);
  if (!name || !*name) return false;
  using namespace MaxSDK::AssetManagement;
  // The stored name is resolved through the asset manager. An unresolved name leaves path empty
  // and returns false, and BuildMesh then goes on without a reader.
  const AssetUser asset = IAssetManager::GetInstance()->GetAsset(MSTR(name), kAnimationAsset);
  if (!asset.GetFullFilePath(path)) path = MSTR();
  return !path.isNull();
}

// ------------------------------------------------------------------ panel

void qvCache_obj::onSceneNotification(void* param, NotifyInfo* info) {
  auto* obj = static_cast<qvCache_obj*>(param);
  if (!obj || !info) return;
  switch (info->intcode) {
    // Between these two notifications kNodes changes are stopped in NotifyRefChanged, so deleting
    // many nodes refreshes the list once, at the end.
    case NOTIFY_SEL_NODES_PRE_DELETE: obj->nodeListFrozen = true; break;
    case NOTIFY_SEL_NODES_POST_DELETE:
      obj->nodeListFrozen = false;
      obj->refreshNodeList();
      break;
    case NOTIFY_SCENE_UNDO:
    case NOTIFY_SCENE_REDO: obj->refreshNodeList(); break;
    default: break;
  }
}

void qvCache_obj::InvalidateUI() { GetQVCacheParamBlockDesc()->InvalidateUI(); }

// ------------------------------------------------------------------ undo

Restore_Groups::Restore_Groups(qvCache_obj* o, TimeValue t)
    : owner(o), time(t), selected(o->playback->groups.selected()),
      undoGroups(o->playback->groups.begin(), o->playback->groups.end()) {}

void Restore_Groups::Restore(int isUndo) {
  qvCacheGroupList& groups = owner->playback->groups;
  // The present state is saved for Redo only on a real undo; when a hold is cancelled, isUndo is
  // zero and no redo follows.
  if (isUndo) {
    redoGroups.assign(groups.begin(), groups.end());
    redoSelected = groups.selected();
  }
  // A copy is handed over, so the record keeps its own groups and can be restored again after a
  // redo.
  groups.assign(std::vector<qvCacheGroup>(undoGroups), selected);
  // The frames parameter is resized to match, keeping one entry per group.
  if (owner->pblock2) owner->pblock2->SetCount(kElementFrames, groups.count());
  owner->refreshGroupList();
  owner->invalidateAll();
}

void Restore_Groups::Redo() {
  // Relies on Restore having run before it, as that is where redoGroups and redoSelected are
  // filled.
  qvCacheGroupList& groups = owner->playback->groups;
  groups.assign(std::vector<qvCacheGroup>(redoGroups), redoSelected);
  if (owner->pblock2) owner->pblock2->SetCount(kElementFrames, groups.count());
  owner->refreshGroupList();
  owner->invalidateAll();
}

}  // namespace QuarvexTools
