#pragma once
// The Clusters modifier: splits the triangle mesh that flows through it into
// its elements and groups them into clusters around the seed points of a
// point cloud laid out in its gizmo. Two references: 0 the parameter block,
// 1 the gizmo's Matrix3 controller. Its scene state is those two references;
// the per-context caches are never saved and are rebuilt after a load.
#include "clustering/clustering_options.h"
#include "host/interface.h"
#include "host/modifier.h"
#include "host/paramblock.h"
#include "host/win.h"

class Control;

namespace Kzt::Max {

class QVClusterMod : public Modifier {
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
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;

 protected:
  void SetReference(int i, RefTargetHandle rtarg) override;
};

}  // namespace Kzt::Max
