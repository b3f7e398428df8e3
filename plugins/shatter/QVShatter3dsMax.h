#pragma once
// The Shatter modifier. Every object it sits on gets its own fracture engine
// (in the object's mod context); a pass feeds the engine the object's mesh,
// the parameter block and the gizmos, runs it and puts the fragments back.
#include <unordered_map>

#include "IQVShatter.h"
#include "host/class_id.h"
#include "host/fp_interface.h"
#include "host/ids.h"
#include "host/interface.h"
#include "host/modifier.h"
#include "host/paramblock.h"
#include "host/win.h"

class Control;
enum class ShatterChangeEffect;

inline const Class_ID kQuarvexShatterClassID(0x3012699e, 0x1542316c);

// Sub-object levels and gizmo references share numbers 1 to 6.
enum ShatterGizmo : int {
  kGizmoLattice = 1,
  kGizmoMapping = 2,
  kGizmoDamage = 3,
  kGizmoClusters = 4,
  kGizmoCenter = 5,
  kGizmoMap = 6,
};
inline constexpr int kShatterNumRefs = 7;

// Marker values of the private rollout command (WM_COMMAND's lParam).
inline constexpr LPARAM kStageButtonOff = 1623;
inline constexpr LPARAM kStageButtonOn = 1624;

// The engine of one mod context.
class QVShatterModData : public LocalModData {
 public:
  explicit QVShatterModData(Quarvex::IQVShatter::Handle engine);
  ~QVShatterModData() override;
  LocalModData* Clone() override;

  Quarvex::IQVShatter::Handle engine;
  // The node's display state before the colour preview took it; -1, 1, -1: not taken.
  int capturedVertexColorMode = -1;
  int capturedShadeVerts = 1;
  int capturedVertexColorType = -1;
};

// The local data of mc when it is the Shatter modifier's, else null.
QVShatterModData* ShatterData(ModContext* mc);

// The modifier's script interface IQVShatter, mixed into the modifier: the
// custom point cloud of the point-cloud lattice.
class FPQuarvexShatter : public FPMixinInterface {
 public:
  FPInterfaceDesc* GetDesc() override;
  FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;
  // Sets (keep false) or extends (keep true) the custom points, unselected,
  // with one notification for the whole list. Throws MAXException.
  virtual void SetPC(Tab<Point3>* points, bool keep, TimeValue t) = 0;
  // The lattice points of node's object (null: of every object) as the
  // last pass placed them. Throws MAXException.
  virtual Value* GetPC(INode* node, TimeValue t) = 0;
};

class Value;
class ISave;
class ILoad;
class RemapDir;
class ViewExp;
class GraphicsWindow;
class SubObjAxisCallback;

class QuarvexShatter : public Modifier, public FPQuarvexShatter {
 public:
  explicit QuarvexShatter(bool createdAsCopy = false);
  ~QuarvexShatter() override;

  // Identity.
  void GetClassName(MSTR& s, bool localized = true) const override;
  SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
  Class_ID ClassID() override { return kQuarvexShatterClassID; }
  const MCHAR* GetObjectName(bool localized = true) const override;

  // The IQVShatter mixin for its id; else the mixin's and the modifier's answers.
  using Modifier::GetInterface;
  BaseInterface* GetInterface(Interface_ID id) override;

  // Sub-anims and parameter blocks.
  int NumSubs() override { return kShatterNumRefs; }
  Animatable* SubAnim(int i) override;
  MSTR SubAnimName(int i, bool localized = true) override;
  int SubNumToRefNum(int subNum) override;
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(short id) override;

  // References: 0 the block, 1 to 6 the gizmo controllers.
  int NumRefs() override { return kShatterNumRefs; }
  RefTargetHandle GetReference(int i) override;
  BOOL CanReference(int i, RefTargetHandle rtarg) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                             RefMessage message, BOOL propagate) override;

  // The pipeline.
  BOOL HasUVW() override { return TRUE; }
  void SetGenUVW(BOOL) override {}
  Interval LocalValidity(TimeValue) override { return NEVER; }
  ChannelMask ChannelsUsed() override { return OBJ_CHANNELS; }
  ChannelMask ChannelsChanged() override { return OBJ_CHANNELS; }
  Class_ID InputType() override { return triObjectClassID; }
  void NotifyInputChanged(const Interval& changeInt, PartID partID, RefMessage message, ModContext* mc) override;
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;
  void NotifyPreCollapse(INode* node, IDerivedObject* derObj, int index) override;

  // Scene files and copies.
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
  RefTargetHandle Clone(RemapDir& remap) override;

  // Editing in the command panel and the sub-object gizmos.
  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override;
  int NumSubObjTypes() override { return 6; }
  ISubObjType* GetSubObjType(int i) override;
  void ActivateSubobjSel(int level, XFormModes& modes) override;
  void GetSubObjectCenters(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) override;
  void GetSubObjectTMs(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) override;
  void Move(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL localOrigin = FALSE) override;
  void Rotate(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Quat& val, BOOL localOrigin = FALSE) override;
  void Scale(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL localOrigin = FALSE) override;
  void TransformStart(TimeValue t) override;
  void TransformFinish(TimeValue t) override;
  int Display(TimeValue t, INode* inode, ViewExp* vpt, int flags, ModContext* mc) override;

  // A gizmo's world transform: the gizmo matrix (tmCtrl, or composed of the
  // translation, rotation and stretch of the other three), then the inverse
  // of the engine's input_tm, then the node's object transform.
  Matrix3 GetGizmoTM(TimeValue t, INode* node, ModContext* mc, Control* tmCtrl, Control* posCtrl = nullptr,
                     Control* rotCtrl = nullptr, Control* scaleCtrl = nullptr);

  // The Snapshot and Explode buttons; both act only while the modifier is edited.
  void MakeSnapshot(TimeValue t);
  void ExplodeToObjects(TimeValue t);
  int GetParamInt(ParamID id, TimeValue t);

  // The script functions of IQVShatter.
  void SetPC(Tab<Point3>* points, bool keep, TimeValue t) override;
  Value* GetPC(INode* node, TimeValue t) override;

  // Vertex-colour preview of the edited objects, and the statistics.
  void UpdatePreviewColors(TimeValue t, bool on);
  void UpdateStatistics(TimeValue t);
  // The edited object's mod contexts and nodes, when this modifier is the one edited.
  bool ListEdited(ModContextList& list, INodeTab& nodes);
  // Whether the host's current command mode is this modifier's rotate tool.
  bool Rotating();

  // Resets the lattice counts, the Voronoi settings and the gizmos to the box
  // of the objects being edited; fallback is used when that box is empty or flat.
  virtual void ResetLatticeAndGizmos(TimeValue t, const Box3* fallback = nullptr);

  // Switches a stage off after its run was cancelled or refused: the
  // parameter itself (no undo entry, no notification; pushed to every engine)
  // and the rollout's button.
  void UncheckStageButton(HWND rollout, ParamID id);

  Control* Gizmo(int k) const { return k >= 1 && k <= kGizmoMap ? gizmos_[k] : nullptr; }

  // Host state the rollouts and editing set (null and 0 while headless).
  IObjParam* ip = nullptr;
  IParamBlock2* pblock = nullptr;
  HWND rolloutLattice = nullptr;
  HWND rolloutDamage = nullptr;
  HWND rolloutClusters = nullptr;
  HWND rolloutMesh = nullptr;
  HWND rolloutExplode = nullptr;
  // Kept fragment and debris counters of the statistics, per mod context.
  std::unordered_map<QVShatterModData*, int> fragmentCounts;
  std::unordered_map<QVShatterModData*, int> debrisCounts;
  int subObjectLevel = 0;
  int dialogParamId = 0;
  bool transforming = false;
  bool firstPassPending = true;
  bool createdAsCopy = false;
  bool loaded = false;
  int chunkVersion[2] = {1, 3};
  // The Lattice rollout's dialog procedure while the rollout is open (it shows
  // the controls of the current type after each pass).
  void* latticeDialog = nullptr;
  // Lattice rollout's lock ratios of num_cubes x/y/z and fragment_density x/y/z.
  float lockRatios[6] = {1, 1, 1, 1, 1, 1};

 protected:
  void SetReference(int i, RefTargetHandle rtarg) override;

 private:
  // Applies the change rule of id; dragging: the value comes from a spinner drag.
  RefResult ParamChanged(TimeValue t, ParamID id, bool dragging);
  void RunChangeEffect(ShatterChangeEffect effect, TimeValue t, ParamID id, bool invalidated);
  void LockTriple(TimeValue t, ParamID id);
  RefResult GizmoChanged(TimeValue t, int gizmo);
  // Counts one mod context into the stores (its debris afresh); returns its cells.
  int CountStatistics(ModContext* mc, TimeValue t);
  // Drops the counters of mod contexts that no longer exist.
  void PruneStatistics();
  // The gizmo transform of the display and of the sub-object tools at level.
  Control* LevelGizmo(int level, bool radialUsesCenter);
  Control* gizmos_[kShatterNumRefs] = {};
  // The gizmo tools while this modifier is edited.
  CommandMode* moveMode_ = nullptr;
  CommandMode* rotateMode_ = nullptr;
  CommandMode* nuscaleMode_ = nullptr;
  CommandMode* uscaleMode_ = nullptr;
  CommandMode* squashMode_ = nullptr;
  CommandMode* selectMode_ = nullptr;
};

// The engine's parameter callback: supplies missing values, re-pushes the
// error tolerances that the engine set itself.
bool ShatterParamHandler(int paramId, int event, void* user);
