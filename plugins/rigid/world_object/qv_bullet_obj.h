#pragma once
// The world object of the Rigid simulation: its parameter block "params"
// (reference 0), its gravity gizmo's transform controller (reference 1) and
// the simulation world it owns. A one-millisecond timer on the host's main
// thread simulates at most one frame of the active world per tick; at most
// one world simulates at a time. The world answers the simulation's
// questions about the scene around it: the forces of its force nodes and the
// boxes of its activator nodes.
#include <vector>

#include "host/control.h"
#include "host/mesh.h"
#include "host/object_display.h"
#include "host/paramblock.h"
#include "host/simpobj.h"
#include "host/win.h"
#include "panel/rigid_links.h"
#include "panel/rigid_param_ids.h"
#include "simulation/world_api.h"
#include "world/world.h"

namespace Quarvex {
class QV_BT_MeshController;
}

// How the World rollout asks a run to go; Extend is stored as Range.
enum SimulationMode : int {
  kSimulateRange = 0,
  kSimulateLoop = 1,
  kSimulateQuietly = 2,
  kSimulateRelax = 3,
  kSimulateExtend = 4,
};

// The World rollout's five simulation buttons: the switch parameter, the
// button and the mode each starts. At most one is on at a time.
struct SimulateButton {
  ParamID id;
  int button;
  int mode;
};
inline constexpr SimulateButton kSimulateButtons[] = {{kWorldSimulateRange, kButtonRange, kSimulateRange},
                                                      {kWorldSimulateLoop, kButtonLoop, kSimulateLoop},
                                                      {kWorldSimulateQuietly, kButtonQuietly, kSimulateQuietly},
                                                      {kWorldSimulateRelax, kButtonRelax, kSimulateRelax},
                                                      {kWorldSimulateExtend, kButtonExtend, kSimulateExtend}};

// A start frame that CollectControllers writes nowhere.
inline constexpr int kNoStartFrame = static_cast<int>(0x80000000u);

class QV_BULLET_OBJ : public SimpleObject2,
                      public MaxSDK::Graphics::IObjectDisplay2,
                      public Quarvex::QV_BT_World_API_Interface,
                      public RigidWorldLink {
 public:
  QV_BULLET_OBJ();
  ~QV_BULLET_OBJ() override;

  Control* gizmoController = nullptr;
  HWND rolloutWindow = nullptr;  // the World rollout's window, stored by its dialog procedure
  Quarvex::QV_BT_World world;
  IParamBlock2* pblock = nullptr;
  // The viewport icon, rebuilt by every request that uses it.
  Mesh iconMesh;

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
  // Opens the block's rollouts with the world's own dialog procedures and
  // makes the Gravity gizmo's command modes; EndEditParams undoes both,
  // ends any pick mode and hands the global values to the listed modifiers.
  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev = nullptr) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next = nullptr) override;
  // The object-display interface is this object's IObjectDisplay2 part.
  BaseInterface* GetInterface(Interface_ID id) override;
  using SimpleObject2::GetInterface;

  // Scene chunks: the version, the world blob's length and the blob. A
  // damaged or missing blob leaves the world's settings as they are.
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  // The Gravity sub-object: the gizmo the user moves to aim gravity.
  int NumSubObjTypes() override;
  ISubObjType* GetSubObjType(int i) override;
  void ActivateSubobjSel(int level, XFormModes& modes) override;
  void Move(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL localOrigin = FALSE) override;
  void GetSubObjectCenters(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) override;
  void GetSubObjectTMs(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) override;
  // The gizmo's value at t, out of mc's space, through node's object
  // transform before space warps.
  Matrix3 GetGizmoTM(TimeValue t, INode* node, ModContext* mc);

  // The icon: an arrow that follows the gizmo, an emblem and a ground mark,
  // scaled by Size at the current time.
  void BuildIcon();
  int Display(TimeValue t, INode* inode, ViewExp* vpt, int flags) override;
  int HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) override;
  void Snap(TimeValue t, INode* inode, SnapInfo* snap, IPoint2* p, ViewExp* vpt) override;
  void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
  void GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
  void GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm = nullptr, BOOL useSel = FALSE) override;
  // Legacy display: the viewports draw the world through Display.
  unsigned long GetObjectDisplayRequirement() const override;
  bool PrepareDisplay(const MaxSDK::Graphics::UpdateDisplayContext& prepareDisplayContext) override;
  bool UpdatePerNodeItems(const MaxSDK::Graphics::UpdateDisplayContext& updateDisplayContext,
                          MaxSDK::Graphics::UpdateNodeContext& nodeContext,
                          MaxSDK::Graphics::IRenderItemContainer& targetRenderItemContainer) override;
  // Keeps StartFrame < EndFrame and FramesRange their difference, then hands
  // the global advanced values to the listed modifiers.
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                             RefMessage message, BOOL propagate) override;

  // The node that holds this object, or null.
  INode* GetOwnNode();

  // Settings sync: the parameters at t into the world's settings keys.
  void SyncWorldSettings(TimeValue t);
  // The translation of the node at the current time; zero without a node.
  glm::vec4 GetNodePosition();
  // Writes the world's global advanced values into every listed Rigid
  // modifier's world record.
  void PushWorldDefaults();

  // Controllers of the listed nodes' Rigid modifiers in list order; unless
  // startFrame is kNoStartFrame, each modifier's Animation Start becomes it.
  std::vector<Quarvex::QV_BT_MeshController*> CollectControllers(int startFrame);
  // A connectivity-only step for the connectivity objects among its nodes.
  void StepConnectionsOnly() override;
  // Each listed modifier copies its parameters at t into its controller.
  void SyncControllers(TimeValue t);
  // Clears parameter id at the current time and unchecks its rollout button.
  void ReleaseSimulateButton(ParamID id, int buttonId);
  // Rewinds every listed controller to frame (-FLT_MAX: to its start);
  // eraseRelaxed also drops the start keys a Relax run left.
  void ResetSimulation(float frame, bool eraseRelaxed);

  // The run. A start from another world than the running one stops that
  // world's run first; Extend continues only the world that ran last.
  static void StartSimulation(QV_BULLET_OBJ* world, int mode);
  static void StopSimulation();
  static void SimulationTimerProc(HWND, UINT, UINT_PTR, DWORD);
  // Re-evaluates every listed modifier of the active world.
  static void RefreshModifiers();
  // The world that runs or ran last (null once it is deleted), and the run's state.
  static QV_BULLET_OBJ* ActiveWorld();
  static bool IsSimulating();
  static int CurrentFrame();
  static int CurrentMode();

  // The simulation's questions.
  void getForcesAt(float frame, const glm::vec3& position, int& forceCount, glm::vec3& spaceWarpForce,
                   glm::vec3& linearVelocity, glm::vec3& angularVelocity) override;
  std::vector<Quarvex::QV_BT_Box> getActivatorBoxes(float scale) override;

  // The host time of the frame a timer step simulates; TIME_NegInfinity
  // outside a step.
  TimeValue stepTime = TIME_NegInfinity;

 protected:
  void SetReference(int i, RefTargetHandle rtarg) override;

 private:
  // The listed nodes in list order, empty entries left out.
  std::vector<INode*> ListedNodes(ParamID list);
  // One frame step of the active world from frame from.
  void OneStep(float from, bool lastStep);
  // Stops the run of world and unhooks it from the timer.
  static void Forget(QV_BULLET_OBJ* world);
};

// Adds to worlds every world object of the scene that it does not hold yet,
// in scene order.
void CollectWorldObjects(std::vector<QV_BULLET_OBJ*>& worlds);
// Sets the quiet flag of every controller of the active world.
void SetSimulationQuiet(bool quiet);

// The gravity factor G of the host's frame rate and system unit, single precision.
float WorldGravityFactor();
// The gravity direction: (0, 0, 1) through the gizmo transform, then through
// the node's rotation at time 0; a gizmo sitting on the origin leaves the
// node's Z axis.
glm::vec3 WorldGravityDirection(const Matrix3& gizmo, const Matrix3& nodeRotation);

// Supporting nodes: a space warp that gives the node a force field, and
// geometry (plain or modified) that is neither a force, a bomb nor a world.
bool IsForceFieldNode(INode* node);
bool IsActivatorNode(INode* node);
