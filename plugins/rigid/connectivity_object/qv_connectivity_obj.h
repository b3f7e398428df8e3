#pragma once
// The connectivity object: holds the fragments of the rigid objects in its
// Rigids list together during a simulation. Its record finds the connections
// between their Kinematic and Inactive bodies, keeps them in clusters that
// the Unyielding list's boxes and the object's gizmo box anchor, breaks them
// by the Activation rollout's rules and keeps one snapshot of the
// connections per simulated frame, which the object previews in the
// viewports and saves with the scene.
//
// References: 0 the parameter block "params", 1 the gizmo's transform
// controller. Main thread only.
#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "connectivity/connectivity.h"
#include "connectivity/connectivity_api.h"
#include "host/control.h"
#include "host/mesh.h"
#include "host/object_display.h"
#include "host/simpobj.h"

class QV_CONNECTIVITY_OBJ_Conn_DlgProc;

class QV_CONNECTIVITY_OBJ : public SimpleObject2,
                            public MaxSDK::Graphics::IObjectDisplay2,
                            public Quarvex::QV_BT_Connectivity_API_Interface {
 public:
  QV_CONNECTIVITY_OBJ();
  ~QV_CONNECTIVITY_OBJ() override;

  // The node's wire colour, refreshed by every Display.
  Point3 wireColor{0.0f, 0.0f, 0.0f};
  // Rebuilt from constants whenever they are needed; never saved.
  Mesh iconMesh;
  Mesh gizmoMesh;
  Control* gizmoControl = nullptr;
  // By Area left and right, By Size left and right, connections made, left.
  std::array<float, 6> statistics{};
  // World-space box around the connections last shown; empty until then.
  Point3 previewBoxMin{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
  Point3 previewBoxMax{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
  // Made with the object, never replaced.
  std::unique_ptr<Quarvex::QV_BT_Connectivity> connectivity;
  // The Connectivity rollout's procedure while the object is edited.
  QV_CONNECTIVITY_OBJ_Conn_DlgProc* connDlgProc = nullptr;
  IParamBlock2* pblock = nullptr;
  int subObjectLevel = 0;

  // Host operations.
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
  // Chunk 0: the byte length L of chunk 1; chunk 1: the snapshot stream.
  IOResult Save(ISave* isave) override;
  // Reads chunk 1 only as far as chunk 0's L and the chunk's own length
  // agree; a damaged stream keeps the snapshots read whole. Never throws.
  IOResult Load(ILoad* iload) override;
  // A new record: snapshots and statistics are not copied.
  RefTargetHandle Clone(RemapDir& remap) override;
  CreateMouseCallBack* GetCreateMouseCallBack() override;
  const MCHAR* GetObjectName(bool localized = true) const override;
  void InitNodeName(MSTR& s) override;
  // The object makes no geometry of its own.
  void BuildMesh(TimeValue t) override;

  // Display: the icon in wireframe, the gizmo box at the Gizmo level and the
  // snapshot of the current frame in world space.
  unsigned long GetObjectDisplayRequirement() const override;
  bool PrepareDisplay(const MaxSDK::Graphics::UpdateDisplayContext& prepareDisplayContext) override;
  bool UpdatePerNodeItems(const MaxSDK::Graphics::UpdateDisplayContext& updateDisplayContext,
                          MaxSDK::Graphics::UpdateNodeContext& nodeContext,
                          MaxSDK::Graphics::IRenderItemContainer& targetRenderItemContainer) override;
  int Display(TimeValue t, INode* inode, ViewExp* vpt, int flags) override;
  // Only the icon is hit: neither the gizmo nor the preview.
  int HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) override;
  void Snap(TimeValue t, INode* inode, SnapInfo* snap, IPoint2* p, ViewExp* vpt) override;
  void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
  void GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
  void GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm = nullptr, BOOL useSel = FALSE) override;

  // The Gizmo level.
  void ActivateSubobjSel(int level, XFormModes& modes) override;
  int NumSubObjTypes() override;
  ISubObjType* GetSubObjType(int i) override;
  void GetSubObjectCenters(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) override;
  void GetSubObjectTMs(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) override;
  void Move(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL localOrigin = FALSE) override;
  void Rotate(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Quat& val, BOOL localOrigin = FALSE) override;
  void Scale(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL localOrigin = FALSE) override;

  // The gizmo controller's value at t, out of mc's space, through the node's
  // object transform before space warps.
  Matrix3 GetGizmoTM(TimeValue t, INode* node, ModContext* mc);
  // The 20-unit gizmo cube at the current time.
  void BuildGizmoMesh();
  // The icon at the current time, scaled by Size; its emblem follows the gizmo.
  void BuildIconMesh();
  Box3 GetIconBox();
  // Widens box by the preview box: in world form as it is, in local form
  // through the inverse of the node's object transform at t.
  void AddPreviewBox(Box3& box, bool local, INode* node = nullptr, TimeValue t = 0);
  // Draws the connections and centres of the current frame's snapshot at
  // their world places and takes the preview box from them.
  void DrawConnections(GraphicsWindow* gw);

  // What the world step asks of the object.
  void SyncSettings() override;
  std::vector<Quarvex::QV_BT_Box> GetUnyieldingBoxes() override;
  Quarvex::QV_BT_Connectivity* getConnectivity() override { return connectivity.get(); }
  // Keeps the figures, writes the counts into parameters 29 and 30 and
  // refreshes the rollout's info texts.
  void setStatistics(const std::array<float, 6>& figures) override;

  // "Show Connections": a connectivity-only step of every world object of
  // the scene from its own start frame, which rebuilds the connections.
  void RecomputeConnections();

  // Drops empty entries of the list and refills the rollout's list box.
  static void RefreshNodesList(QV_CONNECTIVITY_OBJ* connectivity, HWND hwnd);
  static void RefreshUnyieldingList(QV_CONNECTIVITY_OBJ* connectivity, HWND hwnd);

 protected:
  void SetReference(int i, RefTargetHandle rtarg) override;
};

// Every live connectivity object, in the order they were made (main thread
// only). Lookups that pick one object walk the scene instead, so that no
// result depends on where objects sit in memory.
class ConnectivityRegistry {
 public:
  void add(QV_CONNECTIVITY_OBJ* object) { objects_.push_back(object); }
  void remove(const QV_CONNECTIVITY_OBJ* object);
  std::size_t count(const QV_CONNECTIVITY_OBJ* object) const;
  std::size_t size() const { return objects_.size(); }

 private:
  std::vector<QV_CONNECTIVITY_OBJ*> objects_;
};
extern ConnectivityRegistry connectivityObjects;
