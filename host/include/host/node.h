#pragma once
// Scene nodes. A node references its transform controller (0), its object
// (1) and its material (2); it places the object in the world through its
// node transform (controller value times the parent's) and the object
// offset. Nodes belong to the scene: they are made and deleted through the
// Interface, never by their last reference going away. A deleted node stays
// in memory, flagged A_IS_DELETED, until the scene is reset, so that undo can
// bring it back and tables that hold node pointers without references can
// tell it from a live node.
#include <vector>

#include "host/control.h"
#include "host/graphics_window.h"
#include "host/matrix3.h"
#include "host/mtl.h"
#include "host/object.h"
#include "host/quat.h"
#include "host/ref.h"
#include "host/tab.h"

class INode;

class INodeTab : public Tab<INode*> {
 public:
  // Appends unless already present (allowDups false); returns the index.
  int AppendNode(INode* node, bool allowDups = false, int allocExtra = 0);
  int IndexOf(const INode* node) const;
  bool Contains(const INode* node) const { return IndexOf(node) >= 0; }
  void DisposeTemporary() {}
};

inline constexpr int NODE_REF_TM = 0;
inline constexpr int NODE_REF_OBJECT = 1;
inline constexpr int NODE_REF_MTL = 2;
inline constexpr int NODE_REF_VIS = 3;

class INode : public ReferenceTarget {
 public:
  ~INode() override;

  Class_ID ClassID() override;
  SClass_ID SuperClassID() override;
  void GetClassName(MSTR& s, bool localized = true) const override;

  const MCHAR* GetName() const { return name_.data(); }
  void SetName(const MCHAR* s);
  ULONG GetHandle() const { return handle_; }
  BOOL IsRootNode() const { return is_root_ ? TRUE : FALSE; }
  BOOL IsDeleted() const { return TestAFlag(A_IS_DELETED); }

  // Transforms at t; valid is narrowed by their validity.
  Matrix3 GetNodeTM(TimeValue t, Interval* valid = nullptr);
  void SetNodeTM(TimeValue t, const Matrix3& tm);
  Matrix3 GetParentTM(TimeValue t);
  Matrix3 GetObjectTM(TimeValue t, Interval* valid = nullptr);
  Matrix3 GetObjTMBeforeWSM(TimeValue t, Interval* valid = nullptr);
  Matrix3 GetObjTMAfterWSM(TimeValue t, Interval* valid = nullptr);
  void InvalidateTM();
  void InvalidateTreeTM();
  void InvalidateWS();
  Control* GetTMController();
  BOOL SetTMController(Control* m3cont);

  // Object offset: the object's placement relative to the node's pivot.
  Point3 GetObjOffsetPos() const { return offset_pos_; }
  void SetObjOffsetPos(const Point3& p);
  Quat GetObjOffsetRot() const { return offset_rot_; }
  void SetObjOffsetRot(const Quat& q);
  ScaleValue GetObjOffsetScale() const { return offset_scale_; }
  void SetObjOffsetScale(const ScaleValue& s);

  Object* GetObjectRef();
  void SetObjectRef(Object* o);
  Object* GetObjOrWSMRef() { return GetObjectRef(); }
  // The object at the top of the pipeline at time; valid until the next
  // evaluation of this node.
  const ObjectState& EvalWorldState(TimeValue time, BOOL evalHidden = TRUE);

  // Hierarchy. keepTM keeps the world transform of the moved node.
  INode* GetParentNode() const { return parent_; }
  int NumberOfChildren() const { return static_cast<int>(children_.size()); }
  INode* GetChildNode(int i) const;
  void AttachChild(INode* node, int keepTM = 1);
  void Detach(TimeValue t, int keepTM = 1);

  DWORD GetWireColor() const { return wire_color_; }
  void SetWireColor(DWORD c) { wire_color_ = c; }
  int Selected() const { return selected_ ? 1 : 0; }
  int IsFrozen() const { return frozen_ ? 1 : 0; }
  void Freeze(bool on) { frozen_ = on; }
  int IsHidden() const { return hidden_ ? 1 : 0; }
  // Visibility in 0..1 (1 fully visible): the visibility controller's
  // value at t when the node has one (a float controller), else a plain value.
  float GetVisibility(TimeValue t, Interval* valid = nullptr);
  float GetLocalVisibility(TimeValue t, Interval* valid = nullptr) { return GetVisibility(t, valid); }
  // The stand-in does not combine a node's visibility with its parent's.
  BOOL GetInheritVisibility() const { return FALSE; }
  void SetVisibility(TimeValue t, float vis);
  Control* GetVisController() { return vis_; }
  // Null removes it; a controller that is not a float controller is refused.
  BOOL SetVisController(Control* cont);
  void Hide(bool on) { hidden_ = on; }
  // Shown as dependent of the modifier being edited.
  void FlagForeground(TimeValue t, BOOL notify = TRUE);
  BOOL IsForeground() const { return foreground_ ? TRUE : FALSE; }
  // Shown as depending on the object being edited (the host's dependency
  // display); such nodes are drawn in the host's colour, not their own.
  int Dependent() const { return dependent_ ? 1 : 0; }
  void SetDependent(bool on) { dependent_ = on; }
  int GetCVertMode() const { return cvert_mode_; }
  void SetCVertMode(int onOff) { cvert_mode_ = onOff; }
  int GetShadeCVerts() const { return shade_cverts_; }
  void SetShadeCVerts(int onOff) { shade_cverts_ = onOff; }
  int GetVertexColorType() const { return vertex_color_type_; }
  void SetVertexColorType(int t) { vertex_color_type_ = t; }
  Mtl* GetMtl();
  void SetMtl(Mtl* matl);
  // The node's display materials: one per sub-material of its material
  // (each a standard material's diffuse colour, grey for other kinds and
  // empty slots), one for a plain material, and one in the wire colour
  // without a material. Valid until the next call.
  Material* Mtls();
  int NumMtls();
  // Copies the display and state properties (not name, transform or object).
  void CopyProperties(INode* from);

  int NumRefs() override;
  RefTargetHandle GetReference(int i) override;
  BOOL CanReference(int i, RefTargetHandle rtarg) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                             RefMessage message, BOOL propagate) override;
  // Nodes are not copied by reference cloning.
  RefTargetHandle Clone(RemapDir& remap) override;
  void MaybeAutoDelete() override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

 protected:
  void SetReference(int i, RefTargetHandle rtarg) override;

 private:
  friend struct SceneAccess;
  INode();
  MSTR name_;
  ULONG handle_ = 0;
  bool is_root_ = false;
  Control* tm_ = nullptr;
  Object* obj_ = nullptr;
  Mtl* mtl_ = nullptr;
  std::vector<Material> display_mtls_;
  Control* vis_ = nullptr;
  INode* parent_ = nullptr;
  std::vector<INode*> children_;
  Point3 offset_pos_;
  Quat offset_rot_;
  ScaleValue offset_scale_;
  DWORD wire_color_ = 0;
  bool selected_ = false;
  bool frozen_ = false;
  bool hidden_ = false;
  bool foreground_ = false;
  bool dependent_ = false;
  int cvert_mode_ = 0;
  int shade_cverts_ = 0;
  int vertex_color_type_ = 0;
  float visibility_ = 1.0f;
  ObjectState ws_;
  // Read back at load, resolved once every node exists.
  void* loaded_parent_ = nullptr;
};

namespace host {
// True when node is a node of the current scene that is not deleted. Safe for
// any pointer value: it compares, it does not read through it.
bool IsLiveNode(const INode* node);
}  // namespace host
