#pragma once
// The bomb: a marker object whose parameter block holds the settings of a
// blast for the Rigid simulation, drawn as an icon with a range gizmo. Its
// own mesh stays empty, so evaluating, converting or rendering a bomb gives
// no geometry; the icon mesh serves display, picking, snapping and boxes.
#include "host/mesh.h"
#include "host/object_display.h"
#include "host/simpobj.h"

class qvBomb_obj : public SimpleObject2, public MaxSDK::Graphics::IObjectDisplay2 {
 public:
  qvBomb_obj();
  ~qvBomb_obj() override;

  IParamBlock2* pblock = nullptr;
  // Icon and range gizmo, rebuilt by every request that uses it.
  Mesh iconMesh;

  // The object-display interface is this object's IObjectDisplay2 part.
  BaseInterface* GetInterface(Interface_ID id) override;
  using SimpleObject2::GetInterface;
  void DeleteThis() override;
  void GetClassName(MSTR& s, bool localized = true) const override;
  Class_ID ClassID() override;
  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev = nullptr) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next = nullptr) override;

  int NumSubs() override;
  Animatable* SubAnim(int i) override;
  MSTR SubAnimName(int i, bool localized = true) override;
  int NumParamBlocks() override;
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(short id) override;
  int NumRefs() override;
  RefTargetHandle GetReference(int i) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                             RefMessage message, BOOL propagate) override;
  RefTargetHandle Clone(RemapDir& remap) override;

  // Legacy display: the viewports draw the bomb through Display.
  unsigned long GetObjectDisplayRequirement() const override;
  // Prepares the render items of iconMesh as last built.
  bool PrepareDisplay(const MaxSDK::Graphics::UpdateDisplayContext& prepareDisplayContext) override;
  bool UpdatePerNodeItems(const MaxSDK::Graphics::UpdateDisplayContext& updateDisplayContext,
                          MaxSDK::Graphics::UpdateNodeContext& nodeContext,
                          MaxSDK::Graphics::IRenderItemContainer& targetRenderItemContainer) override;

  // Icon and gizmo in wireframe, in the selection colour or the node's own.
  int Display(TimeValue t, INode* inode, ViewExp* vpt, int flags) override;
  int HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) override;
  void Snap(TimeValue t, INode* inode, SnapInfo* snap, IPoint2* p, ViewExp* vpt) override;
  void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
  void GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
  void GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm = nullptr, BOOL useSel = FALSE) override;
  CreateMouseCallBack* GetCreateMouseCallBack() override;
  const MCHAR* GetObjectName(bool localized = true) const override;
  void InitNodeName(MSTR& s) override;
  void BuildMesh(TimeValue t) override;

  // Rebuilds iconMesh from the block's values at t.
  void BuildIconMesh(TimeValue t);

 protected:
  void SetReference(int i, RefTargetHandle rtarg) override;
};
