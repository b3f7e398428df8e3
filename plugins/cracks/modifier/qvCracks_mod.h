#pragma once
// The Cracks modifier: removes selected faces of its input around a movable
// centre (and, with its overlap test on, coincident pairs of them), welds
// the open borders and hands a selection up the stack. Two references: 0
// the parameter block, 1 the centre's position controller. One sub-object
// level, "Center", whose gizmo is three circles of the radius and a centre
// mark.
#include <memory>

#include "host/iparamb.h"
#include "host/interface.h"
#include "host/modifier.h"
#include "host/paramblock.h"
#include "host/win.h"
#include "pass/crack_pass.h"

class Control;

class qvCracks_mod : public Modifier {
 public:
  // loading: read from a scene, so the block comes from the file (an old
  // block is converted after the load).
  explicit qvCracks_mod(bool loading = false);
  ~qvCracks_mod() override;

  IParamBlock2* pblock = nullptr;
  Control* tmControl = nullptr;

  void DeleteThis() override;
  void GetClassName(MSTR& s, bool localized = true) const override;
  SClass_ID SuperClassID() override;
  Class_ID ClassID() override;
  const MCHAR* GetObjectName(bool localized = true) const override;

  int NumSubs() override;
  Animatable* SubAnim(int i) override;
  MSTR SubAnimName(int i, bool localized = true) override;
  int SubNumToRefNum(int subNum) override;
  BOOL AssignController(Animatable* control, int subAnim) override;

  int NumParamBlocks() override;
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(short id) override;

  int NumRefs() override;
  RefTargetHandle GetReference(int i) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                             RefMessage message, BOOL propagate) override;
  IOResult Load(ILoad* iload) override;
  RefTargetHandle Clone(RemapDir& remap) override;

  ChannelMask ChannelsUsed() override;
  ChannelMask ChannelsChanged() override;
  BOOL ChangesSelType() override;
  Class_ID InputType() override;
  Interval LocalValidity(TimeValue t) override;
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;
  void NotifyInputChanged(const Interval& changeInt, PartID partID, RefMessage message, ModContext* mc) override;

  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev = nullptr) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next = nullptr) override;
  void ActivateSubobjSel(int level, XFormModes& modes) override;
  int NumSubObjTypes() override;
  ISubObjType* GetSubObjType(int i) override;
  void GetSubObjectCenters(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) override;
  void GetSubObjectTMs(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) override;
  void Move(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL localOrigin = FALSE) override;

  int Display(TimeValue t, INode* inode, ViewExp* vpt, int flags, ModContext* mc) override;
  int HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt,
              ModContext* mc) override;
  void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box, ModContext* mc) override;

  // The centre's transform: its controller's value, out of the mod
  // context's space, then (with a node) into the node's object space.
  Matrix3 computeGizmoTM(TimeValue t, INode* node, ModContext* mc);
  // The pass's parameters at t, clamped to their ranges, with validity.
  QVCracks::CrackSettings ReadSettings(TimeValue t, Interval& valid);
  // Enables the rollout's controls by the check boxes (while edited).
  void updateEnabling();

  // The move mode and the interface while some Cracks modifier is edited.
  static IObjParam* ip;
  static MoveModBoxCMode* moveMode;
  HWND hParams = nullptr;

 protected:
  void SetReference(int i, RefTargetHandle rtarg) override;

 private:
  ReferenceTarget* ref0_ = nullptr;
  std::unique_ptr<ParamBlock2PLCB> oldBlock_;
};
