#pragma once
// The world object of the Rigid simulation, as its descriptor creates it:
// its parameter block "params" (reference 0) and its gravity gizmo's
// transform controller (reference 1). The simulation, rollouts and display
// come with the world object's own orders; until then it shows no geometry.
#include "host/control.h"
#include "host/simpobj.h"

class QV_BULLET_OBJ : public SimpleObject2 {
 public:
  QV_BULLET_OBJ();
  ~QV_BULLET_OBJ() override;

  IParamBlock2* pblock = nullptr;
  Control* gizmoController = nullptr;

  void DeleteThis() override;
  void GetClassName(MSTR& s, bool localized = true) const override;
  Class_ID ClassID() override;
  const MCHAR* GetObjectName(bool localized = true) const override;
  void InitNodeName(MSTR& s) override;

  int NumSubs() override;
  Animatable* SubAnim(int i) override;
  MSTR SubAnimName(int i, bool localized = true) override;
  int NumParamBlocks() override;
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(short id) override;
  int NumRefs() override;
  RefTargetHandle GetReference(int i) override;
  RefTargetHandle Clone(RemapDir& remap) override;
  void BuildMesh(TimeValue t) override;
  CreateMouseCallBack* GetCreateMouseCallBack() override;

 protected:
  void SetReference(int i, RefTargetHandle rtarg) override;
};
