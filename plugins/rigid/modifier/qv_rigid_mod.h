#pragma once
// The Rigid modifier: makes its object a body of the Rigid simulation and
// shows the simulated mesh at each frame. Its parameter block
// "nodeParameters" is reference 0, its gizmo's transform controller
// reference 1. It answers the simulation's questions about its node: where
// the node is at a simulation frame, the box its gizmo marks there, whether
// the node moved since a run was prepared, and which connectivity object
// lists it.
#include <memory>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "connectivity_object/qv_connectivity_obj.h"
#include "host/cmdmode.h"
#include "host/control.h"
#include "host/mesh.h"
#include "host/modifier.h"
#include "host/node.h"
#include "host/paramblock.h"
#include "panel/rigid_links.h"
#include "simulation/controller_api.h"
#include "simulation/mesh_controller.h"

class QV_RIGID_MOD : public Modifier, public Quarvex::QV_BT_MeshController_API_Interface, public RigidModifierLink {
 public:
  using AdvancedValues = RigidAdvancedValues;

  QV_RIGID_MOD();
  ~QV_RIGID_MOD() override;

  Mesh gizmoMesh;
  Control* gizmoControl = nullptr;
  bool lastOverride = false;
  AdvancedValues worldValues;
  AdvancedValues ownValues;
  // Owned for the modifier's whole life; a clone starts with a fresh one.
  std::unique_ptr<Quarvex::QV_BT_MeshController> controller;
  IParamBlock2* pblock = nullptr;
  int subObjectLevel = 0;

  // Host operations.
  void DeleteThis() override;
  void GetClassName(MSTR& s, bool localized = true) const override;
  Class_ID ClassID() override;
  const MCHAR* GetObjectName(bool localized = true) const override;
  ChannelMask ChannelsUsed() override;
  ChannelMask ChannelsChanged() override;
  Class_ID InputType() override;
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                             RefMessage message, BOOL propagate) override;
  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev = nullptr) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next = nullptr) override;
  RefTargetHandle Clone(RemapDir& remap) override;
  // The simulation results (rigid_mod_scene_data.cpp).
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
  // The first modify pass after an old-form scene loaded: its settings
  // block gives Rigid Type, Mesh Type and Fraction Type, once.
  void ApplyLegacySettings();

  int NumSubs() override;
  Animatable* SubAnim(int i) override;
  MSTR SubAnimName(int i, bool localized = true) override;
  int NumParamBlocks() override;
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(short id) override;
  int NumRefs() override;
  RefTargetHandle GetReference(int i) override;

  // The gizmo: a 20-unit cube around the modifier's origin, drawn and
  // edited at sub-object level 1.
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
  // The gizmo's world placement: its controller's value at t, out of the mod
  // context's space, through the node's object transform.
  Matrix3 GetGizmoTM(TimeValue t, INode* node, ModContext* mc);
  // Rebuilds gizmoMesh at the host's current time.
  void BuildGizmoMesh();

  // Writes the Material Preset's density, friction, restitution and
  // solidity at the current time, each only where it differs; an index
  // outside the list changes nothing.
  void ApplyMaterialPreset();
  // Re-evaluates the modifier by toggling ForceUpdate.
  void RefreshModifier() override;
  // Writes the Override record (own values with Override on, the world's
  // otherwise) into the Advanced parameters that differ, with animation
  // suspended so that an evaluation never makes keys.
  void ApplyAdvancedValues();

  // Copies the parameters at t into the controller's settings keys.
  void SyncControllerSettings(TimeValue t) override;
  // Fits Animation End to the frames the controller recorded; without fit
  // it never shortens the range.
  void ExtendAnimationEnd(bool fit) override;

  // What a world asks of the modifier on one of its nodes.
  Quarvex::QV_BT_MeshController& Controller() override { return *controller; }
  void SetAnimationStart(int frame) override;
  void TakeWorldValues(const RigidAdvancedValues& values) override { worldValues = values; }

  // Bake to objects: one new mesh node per simulated piece (one unkeyed copy
  // of the input when nothing was simulated), keyed over Animation Start to
  // End, hidden as Explode Type says, named after the source node with
  // ExplodeSuffix and the piece index, appended to nodes. Both return
  // ExplodeDel. The live bake restores pending records first; the pending
  // bake reads them as they are.
  bool BakeLiveBodies(INodeTab& nodes);
  bool BakePendingBodies(INodeTab& nodes);
  // The Animation rollout's Bake: the pending bake while records are pending,
  // else the live one; with ExplodeDel the new nodes are selected and the
  // source node is deleted in one undo entry "Delete After Explode".
  // Returns the number of new nodes.
  int BakeToObjects();

  // What the simulation asks of the modifier. Frame offsets count from
  // Animation Start; lengths are multiplied by the world's scale.
  glm::mat4 getNodeTransform(float frameOffset, float scale) override;
  void getNodeBounds(float frameOffset, float scale, glm::vec4& min, glm::vec4& max) override;
  bool hasNodeMoved(float scale) override;
  QV_CONNECTIVITY_OBJ* findConnectivity() override;
  // Whether the node moved since stored (the transform of the last prepared run).
  bool hasNodeMovedSince(const glm::mat4& stored, float scale);

 protected:
  void SetReference(int i, RefTargetHandle rtarg) override;
};

// The first Rigid modifier on the stack of object (a node's object
// reference), or null.
QV_RIGID_MOD* FindRigidModifier(ReferenceTarget* object);
// The box around the eight corners of (boxMin, boxMax) through transform.
void TransformBoxCorners(const glm::mat4& transform, const glm::vec4& boxMin, const glm::vec4& boxMax,
                         glm::vec4& outMin, glm::vec4& outMax);
// The Animation End that ExtendAnimationEnd sets: start + max(1, recorded - 1),
// with fit exactly that, otherwise never below end.
int FittedAnimationEnd(int recordedFrames, int start, int end, bool fit);
