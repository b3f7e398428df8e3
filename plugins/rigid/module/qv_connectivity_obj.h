#pragma once
// The connectivity object, as its descriptor creates it: its parameter
// block "params" (reference 0), its gizmo's transform controller
// (reference 1) and its place in the set of live connectivity objects,
// which the Rigid modifier walks to find the object that lists its node.
// Its connection record, display, rollouts and scene data come with the
// connectivity object's own orders.
#include <set>

#include "host/control.h"
#include "host/simpobj.h"

class QV_CONNECTIVITY_OBJ : public SimpleObject2 {
 public:
  QV_CONNECTIVITY_OBJ();
  ~QV_CONNECTIVITY_OBJ() override;

  Control* gizmoControl = nullptr;
  IParamBlock2* pblock = nullptr;
  int subObjectLevel = 0;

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

// Every live connectivity object, ordered by address (main thread only).
extern std::set<QV_CONNECTIVITY_OBJ*> connectivityObjects;
