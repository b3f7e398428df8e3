#pragma once
// The cache object: a geometry object that plays a cache file back as one
// mesh whose elements are the recorded nodes. At each new time it acquires
// the shared reader of its file, brings the per-element playback up to the
// time (cache time, triggers, group actions) and lets the reader assemble
// the mesh. Its parameters live in block 0 "params"; reference 1 is the
// trigger and distance gizmo.
#include <memory>
#include <set>
#include <vector>

#include "file/cache_reader.h"
#include "file/playback_state.h"
#include "host/control.h"
#include "host/graphics_window.h"
#include "host/hold.h"
#include "host/node.h"
#include "host/notify.h"
#include "host/object_display.h"
#include "host/simpobj.h"
#include "host/win.h"
#include "object/cache_fns.h"
#include "object/escape_check.h"
#include "object/cache_undo.h"
#include "object/node_checks.h"

class INode;

namespace QuarvexTools {

class qvCache_obj;
class ControllerSet;

// The outside module's node expansion, kept by the recorder once found.
using qvCacheNodeExpansion = int (*)(INode* node, INodeTab* out, INodeTab* skipped, int startTick, int endTick);

// Collects the nodes that reference an object: every dependent of the node
// class is taken (then the walk stops when only the first is wanted, else
// that node's own dependents are skipped); other dependents are passed through.
class EnumProc : public DependentEnumProc {
 public:
  explicit EnumProc(bool firstOnly) : firstOnly_(firstOnly) {}
  int proc(ReferenceMaker* rmaker) override;
  INodeTab nodes;

 private:
  bool firstOnly_;
};

// The volume that triggers elements, in the cache object's space.
struct qvCacheTriggerVolume {
  Matrix3 tm;
  float radius = 0.0f;
};

class qvCache_obj : public SimpleObject2, public MaxSDK::Graphics::IObjectDisplay2, public qvCache_mxs {
 public:
  explicit qvCache_obj(bool loading = false);
  ~qvCache_obj() override;

  // --- members, in the order the object keeps them
  Control* gizmoController = nullptr;  // reference 1
  qvCacheNodeExpansion nodeExpansion = nullptr;
  HWND rolloutWindows[7] = {};
  std::unique_ptr<qvCachePlayback> playback;  // also the key in the reader registry
  bool nodeListFrozen = false;
  int progressDone = -1;
  int progressTotal = -1;
  MSTR progressFormat;
  std::set<int> elementSelection;
  MSTR elementFilter;
  WNDPROC savedStatusProc = nullptr;
  int recordDragState = 0;
  int recordDragOther = 0;
  int explodeDragState = 0;
  int explodeDragOther = 0;
  Interval playbackValidity = NEVER;
  int lastBuildTime = -1;
  bool triggersDirty = true;
  bool createdForLoading = false;
  int shownGroupMode = -2;
  std::vector<std::unique_ptr<Mesh>> elementBoxMeshes;
  qvCacheNodesValidator nodesValidator{this};
  qvCacheHelperValidator lightValidator{this};
  qvCacheExplodeNodeValidator explodeNodeValidator{this};
  qvCacheEscapeCheck escapeCheck;
  std::vector<Matrix3> markerTransforms;
  std::unique_ptr<Mesh> iconMesh;
  bool meshValid = false;
  bool geomCacheDirty = true;
  bool triggersComputed = false;
  Material displayMaterials[3];  // selection, frozen, wire
  float iconSize = 0.0f;
  // Per element, the volume it was triggered by (the trigger pass's work).
  std::vector<qvCacheTriggerVolume> triggerVolumes;

  // --- host object
  void DeleteThis() override;
  Class_ID ClassID() override;
  void GetClassName(MSTR& s, bool localized = true) const override;
  const MCHAR* GetObjectName(bool localized = true) const override;
  void InitNodeName(MSTR& s) override;
  CreateMouseCallBack* GetCreateMouseCallBack() override;
  int NumSubs() override;
  Animatable* SubAnim(int i) override;
  MSTR SubAnimName(int i, bool localized = true) override;
  BOOL AssignController(Animatable* control, int subAnim) override;
  BOOL CanAssignController(int subAnim) override;
  int NumRefs() override;
  RefTargetHandle GetReference(int i) override;
  int NumParamBlocks() override;
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(short id) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;
  RefTargetHandle Clone(RemapDir& remap) override;
  // The element selection and the groups (chunks 0x100, 0x200, 0x201).
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
  Interval ObjectValidity(TimeValue t) override;
  int NumSubObjTypes() override;
  // 0 Elements, 1 Gizmo; -1 the type of the active level (none at object level).
  ISubObjType* GetSubObjType(int i) override;
  // The display part for the retained display's id, the script interface
  // for its id, else the host's answer.
  BaseInterface* GetInterface(Interface_ID id) override;
  using SimpleObject2::GetInterface;

  // --- viewports (legacy drawing, retained display, bounds, picking)
  int Display(TimeValue t, INode* inode, ViewExp* vpt, int flags) override;
  // An X marker at the translation of every marker transform.
  void drawMarkers(TimeValue t, INode* inode, GraphicsWindow* gw);
  // The node's transform without its object offset (inverseOnly: the
  // inverse of the offset alone).
  Matrix3 getIconTM(TimeValue t, INode* inode, bool inverseOnly);
  // Rebuilds the icon when iconSize differs from the size it was built for.
  void updateIconMesh(TimeValue t);
  // One box mesh per element.
  void updateElementBoxes(int count);
  // Legacy display as well: the host calls Display under the retained display too.
  unsigned long GetObjectDisplayRequirement() const override;
  bool PrepareDisplay(const MaxSDK::Graphics::UpdateDisplayContext& prepareDisplayContext) override;
  bool UpdatePerNodeItems(const MaxSDK::Graphics::UpdateDisplayContext& updateDisplayContext,
                          MaxSDK::Graphics::UpdateNodeContext& nodeContext,
                          MaxSDK::Graphics::IRenderItemContainer& targetRenderItemContainer) override;
  void GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
  void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
  // The object as a whole: cache mesh, icon and markers.
  int HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) override;
  // The element boxes: every hit logged with the element index; returns 0.
  int HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt,
              ModContext* mc) override;

  // --- sub-object levels: 1 Elements, 2 Gizmo
  void ActivateSubobjSel(int level, XFormModes& modes) override;
  void SelectSubComponent(HitRecord* hitRec, BOOL selected, BOOL all, BOOL invert = FALSE) override;
  void ClearSelection(int level) override;
  void SelectAll(int level) override;
  void InvertSelection(int level) override;
  void Move(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL localOrigin = FALSE) override;
  void Rotate(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Quat& val, BOOL localOrigin = FALSE) override;
  void Scale(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL localOrigin = FALSE) override;
  void GetSubObjectCenters(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) override;
  void GetSubObjectTMs(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) override;
  // After a change of the element selection: the mesh and dependents told
  // of every channel, then of selection and display (a complete redraw
  // between them when redraw).
  void refreshSelection(bool redraw);
  // Puts a Restore_Selection while the host is holding (never begins a hold).
  void holdSelection();
  int RenderBegin(TimeValue t, ULONG flags = 0) override;
  int RenderEnd(TimeValue t) override;
  void BuildMesh(TimeValue t) override;

  // --- data-model helpers
  // Reference 1 gets a default Matrix3 controller when it has none.
  void ensureGizmoController();
  // The nodes that reference obj (the first one only when firstOnly).
  static void getNodes(ReferenceTarget* obj, INodeTab& nodes, bool firstOnly);
  static INode* getFirstNode(ReferenceTarget* obj);

  // --- playback
  // Scene tick to cache time (float ticks from the first sample).
  float getCacheTime(TimeValue t, qvCacheReader& reader);
  void updatePlayback(TimeValue t, qvCacheReader& reader, bool forceRender);
  void updateTriggers(TimeValue t, qvCacheReader& reader);
  // The trigger volume at t; changed tells whether it differs from previous.
  bool evalGizmoTrigger(TimeValue t, const qvCacheTriggerVolume* previous, qvCacheTriggerVolume& out);
  bool evalOmniTrigger(TimeValue t, const qvCacheTriggerVolume* previous, qvCacheTriggerVolume& out);

  // --- operations other parts call
  // Records the record list into a cache file and plays it: into fileName
  // when a script gives one, else the current file, else the one the save
  // dialog gives. quiet keeps every message box shut. True when a file was
  // written and taken; a failed or cancelled run keeps the old file.
  bool record(const wchar_t* fileName, bool quiet);
  // Shows the read progress; false when Esc cancels.
  bool setProgress(int done, int total);
  static bool progressCallback(void* object, int done, int total);
  int applyCacheMaterial(bool replaceOwn, bool othersToo, bool replaceOthers, bool selectedOnly, bool withUndo);
  void removeAllGroups(bool withUndo);
  // The group's elements become elements (united with them first when add;
  // taken out of every other group first when removeFromOthers), as one
  // undo step "Group Nodes". False without such a group.
  bool setGroupElementsUndoable(const MSTR& name, const std::set<int>& elements, bool add, bool removeFromOthers);
  // The groups' undoable edits: each finds its group by exact name (false
  // without it), returns true with no step when nothing would change, and
  // otherwise makes one undo step under its own name.
  bool addGroupUndoable(const MSTR& name, bool defaultName, bool takeSelection);
  bool removeGroupUndoable(const MSTR& name);
  bool renameGroupUndoable(const MSTR& name, const MSTR& newName);
  bool moveGroupUndoable(const MSTR& name, int direction);
  bool removeGroupElementsUndoable(const MSTR& name, const std::set<int>& elements);
  bool makeGroupElementsUniqueUndoable(const MSTR& name);
  // The settings; without undoable no step is made, the value still changes.
  bool setGroupEnabledUndoable(const MSTR& name, bool value, bool undoable);
  bool setGroupTriggerUndoable(const MSTR& name, bool value, bool undoable);
  bool setGroupModeUndoable(const MSTR& name, int mode, bool undoable);
  bool setGroupDelayUndoable(const MSTR& name, float value, bool undoable);
  bool setGroupMatIDUndoable(const MSTR& name, int id, bool undoable);
  bool setGroupDeleteByAgeUndoable(const MSTR& name, bool value, bool undoable);
  bool setGroupDeleteAgeUndoable(const MSTR& name, float value, bool undoable);
  bool setGroupDeleteByDistanceUndoable(const MSTR& name, bool value, bool undoable);
  bool setGroupDeleteDistanceUndoable(const MSTR& name, float value, bool undoable);
  // The element selection becomes the group's elements ("Select Group Nodes").
  bool selectGroupElementsUndoable(const MSTR& name);
  // "New..": a file from the save dialog becomes the object's (one undo
  // step "Set Filename"); every other object on the old file reloads.
  bool newCacheFile();
  // "Reload": the file's reader goes and every object on it reloads.
  void reloadCache();
  // The element dialog over the loaded cache: the group's elements picked
  // by name, the filter kept for the next time.
  bool setGroupElementsByName(const MSTR& name);
  // The element dialog over the loaded cache: the element selection picked
  // by name, as one undo step "Group Nodes".
  bool selectElementsByName();
  // The Record rollout's "Add Selected": the selected scene nodes the
  // object can record and does not list yet join the record list, as one
  // undo step "Select Multiple". False with nothing selected or nothing new.
  bool addSelectedNodesUndoable();
  // The Record rollout's "Add Node From List": the nodes chosen in the
  // select-by-name dialog join the record list ("Select Multiple"). False
  // when the dialog is cancelled or the list would stay empty.
  bool addNodesByName();
  // The record list becomes exactly table, as one undo step "Select Multiple".
  void replaceNodeList(const INodeTab& table);
  // After a change of the groups: playback recomputed, the mesh rebuilt.
  void groupRefresh();
  // After a change of the element selection.
  void selectionRefresh(bool redraw);
  void notifySubObjectChange();
  // Playback validity, last build and object validity forgotten; dependents told.
  void invalidateAll();
  // The full path of the fileName parameter at t; false when it has none.
  bool cacheFilePath(TimeValue t, MSTR& path);

  // --- explode to objects and key reduction
  // Bakes the played cache over [range] every step ticks into one new node
  // per element (all, or the selected ones), placed in the world through
  // cacheNode's object transform (the object's first node when null), then
  // thins their keys when reduce is set (reduceStep below a tick: the bake
  // step). out receives the nodes in element order. One undo entry for the
  // explode, one for the reduction. False when there is nothing to explode,
  // Esc cancelled, the host failed to make a node or the playback failed:
  // then the scene is as before and out is empty (except after a cancelled
  // reduction, where the explode stays).
  bool explodeToObjects(Interval range, int step, INodeTab& out, INode* cacheNode, bool selectedOnly, bool reduce,
                        int reduceStep, float threshold, bool quiet);
  // Reduces each controller of the set once (object/key_reduction.h) as one
  // undo entry "Reduce Keys"; the set is emptied. False when Esc cancelled
  // (polled every 100 controllers; every controller gets its keys back) or
  // the step is below a tick (nothing changed).
  bool reduceControllerKeys(ControllerSet& controllers, Interval range, int step, float threshold);

  // The host's broadcasts while the object is edited: selected nodes about
  // to be deleted (0x46) freeze the record list's display, their deletion
  // (0x47) thaws and refreshes it, a scene undo or redo (0x61, 0x62)
  // refreshes it. param is the object.
  static void onSceneNotification(void* param, NotifyInfo* info);
  void InvalidateUI() override;

  // The command panel: the rollouts open and close with the edit.
  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override;
  // The Record rollout's pick mode on or off (the Pick button's state).
  void togglePickMode(bool on);
  // "Reload Material": the library beside the cache read again and handed
  // to this object's nodes (replacing theirs), with allObjects to every
  // node of the objects that play the file, else to selected nodes only.
  // Returns how many nodes changed.
  int reloadCacheMaterial(bool allObjects);

  // Rollout refreshes; each returns at once while no panel is open.
  // A null text shows what the cache holds.
  void updateStatusText(const MCHAR* text = nullptr);
  // The enabling rules; first also gives the buttons their images, check
  // behaviour and tooltips.
  void updateControls(bool first = false);
  void refreshNodeList();
  void refreshFileInfo();
  void refreshGroupList();
  void refreshGroupControls(TimeValue t);
  // Shows the controls of the selected group's action (none without a
  // group) and enables the group controls exactly when a group is selected.
  void layoutGroupActionControls();

  // The reader of the object's file (null when it has none or it failed).
  qvCacheReader* reader() const;
  // The load type the mesh build uses now (qvCacheDeformReader::LoadType).
  int currentLoadType();
  bool rendering() const { return TestAFlag(A_RENDER) != 0; }

 protected:
  void SetReference(int i, RefTargetHandle rtarg) override;

 private:
  bool panelOpen() const;
  // The level of the modify panel while this object is edited, else 0.
  int subObjectLevel();
  // The reader of the file brought up to t with one box mesh per element;
  // null when there is none or it fails.
  qvCacheReader* elementReader(TimeValue t);
  // Fills element i's box mesh: false for an element the cache does not
  // have, one hidden at this time, or one the reader cannot place.
  bool elementBox(qvCacheReader& r, int i);
  // The average of the selected elements' box centres in world space.
  bool selectedElementsCentre(TimeValue t, INode* node, Point3& centre);
  // Keeps start <= end of a frame range (27/28 or 37/38) after one changed;
  // drag is the range's spinner drag state, other the other spinner's value
  // when the press began.
  void applyRangeRule(ParamID start, ParamID end, bool startChanged, int drag, int other);
  // Hands the new file's material to the nodes of the objects that play it.
  void assignRecordedMaterial();
  void queueDeleteByDistance(TimeValue t, qvCacheReader& reader, const std::vector<std::pair<int, float>>& queued);
};

// Undo record of the group list.
struct Restore_Groups : RestoreObj {
  Restore_Groups(qvCache_obj* owner, TimeValue t);
  void Restore(int isUndo) override;
  void Redo() override;
  void EndHold() override { owner->ClearAFlag(A_HELD); }
  MSTR Description() override { return MSTR(L"---"); }
  qvCache_obj* owner;
  TimeValue time;
  int selected;
  std::vector<qvCacheGroup> undoGroups;
  int redoSelected = -1;
  std::vector<qvCacheGroup> redoGroups;
};

}  // namespace QuarvexTools
