#pragma once
// Procedural objects that build one mesh from their parameters. The mesh is
// rebuilt by BuildMesh whenever it is asked for at a time outside ivalid;
// BuildMesh sets ivalid to the interval its mesh holds for. The object
// converts to a mesh object that carries a copy of that mesh.
#include "host/mesh.h"
#include "host/object.h"

class IParamBlock2;

class SimpleObjectBase : public GeomObject {
 public:
  SimpleObjectBase();
  ~SimpleObjectBase() override;

  Mesh mesh;
  Interval ivalid;
  BOOL suspendSnap = FALSE;

  // Fills mesh for time t and sets ivalid.
  virtual void BuildMesh(TimeValue t) = 0;
  // Rebuilds the mesh unless it holds at t.
  void UpdateMesh(TimeValue t);
  virtual void InvalidateUI();

  ObjectState Eval(TimeValue t) override;
  Interval ObjectValidity(TimeValue t) override;
  int CanConvertToType(Class_ID obtype) override;
  // A new mesh object (owned by the caller) holding the mesh at t.
  Object* ConvertToType(TimeValue t, Class_ID obtype) override;
  void GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm = nullptr, BOOL useSel = FALSE) override;
  void GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
  void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
  // The object's own mesh at t (not to be deleted).
  Mesh* GetRenderMesh(TimeValue t, INode* inode, View& view, BOOL& needDelete) override;
};

// A simple object whose parameters live in one block, its reference 0.
class SimpleObject2 : public SimpleObjectBase {
 public:
  SimpleObject2();
  ~SimpleObject2() override;

  IParamBlock2* pblock2 = nullptr;

  int NumRefs() override;
  RefTargetHandle GetReference(int i) override;
  int NumSubs() override;
  Animatable* SubAnim(int i) override;
  int NumParamBlocks() override;
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(short id) override;
  // A change of the block invalidates the mesh.
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                             RefMessage message, BOOL propagate) override;

 protected:
  void SetReference(int i, RefTargetHandle rtarg) override;

 private:
  // Reference 0 as loaded: an older kind of block stays here, with pblock2
  // null, until the owner's post-load conversion replaces it.
  RefTargetHandle ref0_ = nullptr;
};
