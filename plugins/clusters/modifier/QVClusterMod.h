#pragma once
// The Clusters modifier: splits the triangle mesh that flows through it into
// its elements and groups them into clusters around the seed points of a
// point cloud laid out in its gizmo. Two references: 0 the parameter block,
// 1 the gizmo's Matrix3 controller. Its scene state is those two references;
// the per-context caches are never saved and are rebuilt after a load.
#include "clustering/clustering_options.h"
#include "host/box3.h"
#include "host/fp_interface.h"
#include "host/interface.h"
#include "host/modifier.h"
#include "host/node.h"
#include "host/paramblock.h"
#include "host/win.h"

class Control;
class GraphicsWindow;

namespace Kzt::Max {

class QVClusterData;
class InvalidateModContextsProc;

// The kinds of paramAnimated.
enum ParamKind : int { kParamInt = 0, kParamBool = 1, kParamFloat = 2, kParamNode = 3, kParamPoint3Tab = 4 };

inline const Interface_ID kClustersInterfaceID(0x69910004, 0x00046991);

// The script interface IClusters, mixed into the modifier.
class IQVClusterMod : public FPMixinInterface {
 public:
  FPInterfaceDesc* GetDesc() override;
  FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;
  // The new nodes of an export of node's clusters (null: the modifier's node)
  // as an array; empty without a node.
  virtual Value* explode(const MCHAR* name, bool deleteNode, bool randomColors, INode* node) = 0;
  // Stores the world points in the object space of node (null: the
  // modifier's node) as the custom points, in one undo step "Set Points".
  // False when there are no points or no node, and nothing changes.
  virtual bool setPoints(Tab<Point3>* points, INode* node, TimeValue t) = 0;
};

class QVClusterMod : public Modifier, public IQVClusterMod {
 public:
  // loading: read from a scene, so the gizmo it has is kept.
  explicit QVClusterMod(bool loading = false);
  ~QVClusterMod() override;

  IParamBlock2* pblock = nullptr;
  Control* gizmoControl = nullptr;
  // Refilled from the block by every modify pass.
  ClusteringOptions options;
  // A new modifier fits its gizmo to the object on its first pass.
  bool fitPending = true;
  // The "Parameters" rollout while the modifier is edited.
  HWND hParams = nullptr;

  void DeleteThis() override;
  void GetClassName(MSTR& s, bool localized = true) const override;
  SClass_ID SuperClassID() override;
  Class_ID ClassID() override;
  const MCHAR* GetObjectName(bool localized = true) const override;

  // Sub-anim 0 is the block (no reference number), 1 the gizmo controller.
  int NumSubs() override;
  Animatable* SubAnim(int i) override;
  MSTR SubAnimName(int i, bool localized = true) override;
  int SubNumToRefNum(int subNum) override;
  // Only the gizmo (sub-anim 1) takes a controller, and only a controller.
  BOOL AssignController(Animatable* control, int subAnim) override;

  int NumParamBlocks() override;
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(short id) override;

  int NumRefs() override;
  RefTargetHandle GetReference(int i) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                             RefMessage message, BOOL propagate) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
  // The copy shares nothing and never refits its gizmo.
  RefTargetHandle Clone(RemapDir& remap) override;

  ChannelMask ChannelsUsed() override;
  ChannelMask ChannelsChanged() override;
  Class_ID InputType() override;
  BOOL DependOnTopology(ModContext& mc) override;

  // The modify pass: clusters the mesh's elements around the seed points
  // and scales and colours the clusters. Each cluster moves only the
  // vertices it owns, so a corner two clusters share moves once.
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;
  void NotifyInputChanged(const Interval& changeInt, PartID partID, RefMessage message, ModContext* mc) override;
  // A render shows no vertex colours; both ends of it throw the point
  // clouds away. Both return 0.
  int RenderBegin(TimeValue t, ULONG flags = 0);
  int RenderEnd(TimeValue t);
  // The validity of a pass at t; refreshes the data's input and gizmo
  // validities and throws away the caches that animated parameters stale.
  Interval scanValidity(TimeValue t, ObjectState* os, QVClusterData* data);
  // Reads parameter id of kind at t into an interval that starts as FOREVER,
  // narrows valid by it and says whether it is narrower than FOREVER.
  bool paramAnimated(ParamID id, int kind, TimeValue t, Interval& valid);
  // The caches a change (or animation) of parameter id stales.
  void invalidateForParam(ParamID id, TimeValue t);
  // Shows (or not) the vertex colours of the edited objects' nodes.
  void showVertexColors(bool on);

  // The gizmo: the unit cube or ball through the size scale (withSize), the
  // controller's value, the inverse of the context's transform and, with a
  // node, the node's object transform.
  Matrix3 gizmoTM(TimeValue t, ModContext* mc, INode* node, bool withSize);
  // Fits a new modifier's gizmo to its object (or, on several objects, to
  // the context's box), without making keys.
  void fitGizmo(TimeValue t, ModContext& mc, ObjectState* os);

  using Modifier::Display;
  using Modifier::GetWorldBoundBox;
  int Display(TimeValue t, INode* inode, ViewExp* vpt, int flags, ModContext* mc) override;
  void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box, ModContext* mc) override;
  int NumSubObjTypes() override;
  ISubObjType* GetSubObjType(int i) override;
  void ActivateSubobjSel(int level, XFormModes& modes) override;
  void GetSubObjectCenters(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) override;
  void GetSubObjectTMs(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) override;
  void Move(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL localOrigin = FALSE) override;
  void Rotate(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Quat& val, BOOL localOrigin = FALSE) override;
  void Scale(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL localOrigin = FALSE) override;
  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override;
  // The host interface while this class's modifier is edited, else null.
  static IObjParam* EditInterface();

  // Turns every cluster of this modifier on node into a node of its own
  // (named "<node>_<nameBase>", made unique), in one undo step; optionally
  // with random wire colours, selected, and with node deleted. An empty
  // result when node does not carry this modifier with clusters, or on Esc.
  // Enables, shows and hides the rollout's controls from the block at t;
  // nothing while the modifier is not edited.
  void updateRollout(TimeValue t, bool firstTime);
  // The node holding this modifier; with several, the one that answers.
  INode* findNode();
  Value* explode(const MCHAR* name, bool deleteNode, bool randomColors, INode* node) override;
  bool setPoints(Tab<Point3>* points, INode* node, TimeValue t) override;
  // IClusters for its id; else the mixin's and the modifier's answers.
  using Modifier::GetInterface;
  BaseInterface* GetInterface(Interface_ID id) override;

  INodeTab exportClustersToObjects(INode* node, TimeValue t, const MCHAR* nameBase, bool deleteNode,
                                   bool randomColors, bool selectNew);

 private:
  void Invalidate(InvalidateModContextsProc& proc);

 protected:
  void SetReference(int i, RefTargetHandle rtarg) override;
};

// The "Parameters" rollout's own messages: the base-name field and the
// Export button. One per editing; deleted with the parameter map.
class QVClusterModDlgProc_params : public ParamMap2UserDlgProc {
 public:
  explicit QVClusterModDlgProc_params(QVClusterMod* m) : mod(m) {}
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override;

  QVClusterMod* mod;
};

}  // namespace Kzt::Max
