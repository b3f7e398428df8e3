// How the connectivity object shows in the viewports: its icon, the gizmo
// box of its Gizmo level, the connections of the current frame, its boxes,
// hit testing and snapping; and the gizmo's transforms.
#include <cmath>

#include "common/gizmo_cube.h"
#include "common/object_node.h"
#include "common/wire_icon.h"
#include "connectivity_object/connectivity_gizmo.h"
#include "connectivity_object/qv_connectivity_obj.h"
#include "host/graphics_window.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/paramblock.h"
#include "host/render_items.h"
#include "host/ui_color.h"
#include "host/viewexp.h"
#include "panel/rigid_param_ids.h"
#include "panel/rigid_text.h"

namespace {

// An inverted box stands for "no points yet": the first fmin and fmax against a real point replace
// both corners. AddPreviewBox recognises the state by exact equality, so DrawConnections must
// start from these same constants.
constexpr float kEmptyMin = 3.4028235e38f;
constexpr float kEmptyMax = -3.4028235e38f;

Point3 Xyz(const glm::vec4& v) { return Point3(v.x, v.y, v.z); }

}  // namespace

// Asking for legacy display makes the host call Display, where the icon, the gizmo and the
// connections are drawn.
unsigned long QV_CONNECTIVITY_OBJ::GetObjectDisplayRequirement() const {
  return MaxSDK::Graphics::ObjectDisplayRequireLegacyDisplayMode;
}

bool QV_CONNECTIVITY_OBJ::PrepareDisplay(const MaxSDK::Graphics::UpdateDisplayContext& prepareDisplayContext) {
  PrepareWireMeshDisplay(iconMesh, prepareDisplayContext);
  return true;
}

// Adds no render item, since the per-node drawing is done in Display; true reports success.
bool QV_CONNECTIVITY_OBJ::UpdatePerNodeItems(const MaxSDK::Graphics::UpdateDisplayContext&,
                                             MaxSDK::Graphics::UpdateNodeContext&,
                                             MaxSDK::Graphics::IRenderItemContainer&) {
  return true;
}

// The modes live in a function-local static, so connectivity objects share one set and the
// references handed out stay valid.
GizmoCommandModes& ConnectivityGizmoModes() {
  static GizmoCommandModes modes;
  return modes;
}

void QV_CONNECTIVITY_OBJ::BuildGizmoMesh() {
  BuildGizmoCube(gizmoMesh, GizmoControllerValue(gizmoControl, GetCOREInterface()->GetTime()));
}

// Matrices apply left to right: the controller's value, then the inverse of the modifier context,
// then the node's transform before world-space modifiers. With no context, a gizmo at (1, 0, 0) on
// an unrotated, unscaled node at (10, 0, 0) ends at (11, 0, 0). A null node leaves the result in
// object space.
Matrix3 QV_CONNECTIVITY_OBJ::GetGizmoTM(TimeValue t, INode* node, ModContext* mc) {
  Matrix3 tm = GizmoControllerValue(gizmoControl, t);
  if (mc && mc->tm) tm = tm * Inverse(*mc->tm);
  if (node) tm = tm * node->GetObjTMBeforeWSM(t);
  return tm;
}

int QV_CONNECTIVITY_OBJ::Display(TimeValue t, INode* inode, ViewExp* vpt, int) {
  // The name is copied before the view checks, so a renamed node reaches the record even when
  // nothing is drawn. If no node is found, the record keeps its old name.
  if (connectivity)
    if (INode* own = FindObjectNode(this)) connectivity->name = WStrToUtf8(WStr(own->GetName()));
  if (!vpt || !vpt->IsAlive() || !inode) return 0;
  // The wire colour packs channels of 0 to 255, while the graphics window takes 0 to 1: a channel
  // of 51 becomes 0.2.
  const DWORD wire = inode->GetWireColor();
  wireColor = Point3(GetRValue(wire) / 255.0f, GetGValue(wire) / 255.0f, GetBValue(wire) / 255.0f);
  GraphicsWindow* gw = vpt->getGW();
  Material* mtl = gw->getMaterial();
  gw->setTransform(inode->GetObjectTM(t));
  // The limits are saved after the early return and put back after the last drawing call, so the
  // icon's limits also apply to the gizmo and the connections but don't leak into later drawing.
  const DWORD limits = gw->getRndLimits();
  gw->setRndLimits(kWireIconLimits);
  // A frozen or dependent node that isn't selected gets no colour here, so its icon keeps the line
  // colour already set in the window.
  if (inode->Selected())
    gw->setColor(LINE_COLOR, GetUIColor(COLOR_SELECTION));
  else if (!inode->IsFrozen() && !inode->Dependent())
    gw->setColor(LINE_COLOR, wireColor);
  BuildIconMesh();
  iconMesh.render(gw, mtl, nullptr, COMP_ALL, 1);
  // The red cube needs no transform of its own: its mesh already holds the controller's value, and
  // the window still holds the node's object transform.
  if (subObjectLevel == 1) {
    BuildGizmoMesh();
    gw->setColor(LINE_COLOR, 1.0f, 0.0f, 0.0f);
    gizmoMesh.render(gw, mtl, nullptr, COMP_ALL, 1);
  }
  DrawConnections(gw);
  gw->setRndLimits(limits);
  return 0;
}

void QV_CONNECTIVITY_OBJ::DrawConnections(GraphicsWindow* gw) {
  if (!connectivity || !gw) return;
  const bool showConnections = pblock && pblock->GetInt(kConnShowConnections, 0) != 0;
  const bool showCenters = pblock && pblock->GetInt(kConnShowCenters, 0) != 0;
  if (!showConnections && !showCenters) return;
  // The division is between integers, so a time between frames falls back to the frame before it:
  // at 160 ticks per frame, tick 400 gives frame 2, not 2.5.
  const float frame = static_cast<float>(GetCOREInterface()->GetTime() / GetTicksPerFrame());
  const Quarvex::QV_BT_ConnectionSnapshot snapshot = connectivity->getSnapshot(frame);
  if (!snapshot.connections.empty()) {
    // The box is fitted afresh to both ends of each connection: ends at x = 2 and x = 5 give a
    // range of 2 to 5. It stays in world space and is kept in the object, because the bounding-box
    // methods merge it later.
    previewBoxMin = Point3(kEmptyMin, kEmptyMin, kEmptyMin);
    previewBoxMax = Point3(kEmptyMax, kEmptyMax, kEmptyMax);
    for (const Quarvex::QV_BT_Connection& c : snapshot.connections) {
      for (const Point3 p : {Xyz(c.a), Xyz(c.b)}) {
        previewBoxMin = Point3(std::fmin(previewBoxMin.x, p.x), std::fmin(previewBoxMin.y, p.y),
                               std::fmin(previewBoxMin.z, p.z));
        previewBoxMax = Point3(std::fmax(previewBoxMax.x, p.x), std::fmax(previewBoxMax.y, p.y),
                               std::fmax(previewBoxMax.z, p.z));
      }
    }
  }
  // The points are world positions: drawn as they are, whatever the node's
  // rotation and scale.
  const Matrix3 previous = gw->getTransform();
  gw->setTransform(Matrix3());
  for (const Quarvex::QV_BT_Connection& c : snapshot.connections) {
    gw->setColor(LINE_COLOR, c.colour.r, c.colour.g, c.colour.b);
    if (!showConnections) continue;
    Point3 line[2] = {Xyz(c.a), Xyz(c.b)};
    gw->polyline(2, line, nullptr, FALSE, nullptr);
  }
  if (showCenters) {
    for (const Quarvex::QV_BT_ConnectionCenter& c : snapshot.centers) {
      gw->setColor(LINE_COLOR, c.colour.r, c.colour.g, c.colour.b);
      Point3 p = Xyz(c.position);
      gw->marker(&p, static_cast<MarkerType>(23));
    }
  }
  gw->setTransform(previous);
}

// Widens the given box to hold the connections last fitted by DrawConnections, and leaves it alone
// if there were none. Each axis is merged separately: -1 to 1 joined with 3 to 8 gives -1 to 8.
void QV_CONNECTIVITY_OBJ::AddPreviewBox(Box3& box, bool local, INode* node, TimeValue t) {
  const bool emptyMin = previewBoxMin.x == kEmptyMin && previewBoxMin.y == kEmptyMin && previewBoxMin.z == kEmptyMin;
  const bool emptyMax = previewBoxMax.x == kEmptyMax && previewBoxMax.y == kEmptyMax && previewBoxMax.z == kEmptyMax;
  if (emptyMin || emptyMax) return;
  // Multiplying a box by a matrix gives the axis-aligned box around its transformed corners, so on
  // a rotated node the result may be looser than the connections but still encloses them.
  Box3 preview(previewBoxMin, previewBoxMax);
  // The local box is the world box seen from the node.
  if (local && node) preview = preview * Inverse(node->GetObjectTM(t));
  box.pmin = Point3(std::fmin(box.pmin.x, preview.pmin.x), std::fmin(box.pmin.y, preview.pmin.y),
                    std::fmin(box.pmin.z, preview.pmin.z));
  box.pmax = Point3(std::fmax(box.pmax.x, preview.pmax.x), std::fmax(box.pmax.y, preview.pmax.y),
                    std::fmax(box.pmax.z, preview.pmax.z));
}

// Only the icon can be hit; the connections and the gizmo cube take no part. The mesh is rebuilt
// first so that the test sees the current Size and gizmo.
int QV_CONNECTIVITY_OBJ::HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p,
                                 ViewExp* vpt) {
  if (!vpt || !vpt->IsAlive() || !inode || !p) return 0;
  BuildIconMesh();
  return HitWireMesh(vpt->getGW(), inode, t, iconMesh, type, crossing, flags, p);
}

void QV_CONNECTIVITY_OBJ::Snap(TimeValue t, INode* inode, SnapInfo* snap, IPoint2* p, ViewExp* vpt) {
  BuildIconMesh();
  SnapWireMesh(iconMesh, t, inode, snap, p, vpt);
}

// The icon's box must be taken to world space before the merge, because the preview box is already
// there. GetLocalBoundBox goes the other way and brings the preview box into the node's space.
void QV_CONNECTIVITY_OBJ::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp*, Box3& box) {
  BuildIconMesh();
  box = GetIconBox();
  if (inode) box = box * inode->GetObjectTM(t);
  AddPreviewBox(box, false);
}

void QV_CONNECTIVITY_OBJ::GetLocalBoundBox(TimeValue t, INode* inode, ViewExp*, Box3& box) {
  BuildIconMesh();
  box = GetIconBox();
  AddPreviewBox(box, true, inode, t);
}

void QV_CONNECTIVITY_OBJ::GetDeformBBox(TimeValue, Box3& box, Matrix3* tm, BOOL) {
  BuildIconMesh();
  box = iconMesh.getBoundingBox(tm);
  AddPreviewBox(box, false);
}

// Level 1 hands the host the gizmo's command modes; at other levels the caller's modes stay as
// they are. The stored level also decides whether Display draws the cube, hence the redraw notice.
void QV_CONNECTIVITY_OBJ::ActivateSubobjSel(int level, XFormModes& modes) {
  subObjectLevel = level;
  if (level == 1) modes = ConnectivityGizmoModes().Modes();
  NotifyDependents(FOREVER, PART_DISPLAY, REFMSG_CHANGE);
}

int QV_CONNECTIVITY_OBJ::NumSubObjTypes() { return 1; }

// The host receives a pointer, so the level must outlive the call; it is static and reused. Any
// index but 0 gets null, in step with the single type reported by NumSubObjTypes.
ISubObjType* QV_CONNECTIVITY_OBJ::GetSubObjType(int i) {
  static GenSubObjType level(L"", L"SubObjectIcons", 1);
  if (i != 0) return nullptr;
  if (!*level.GetName()) level.SetName(L"Gizmo");
  return &level;
}

// The axis sits at the translation of GetGizmoTM, and GetSubObjectTMs passes the full matrix from
// the same source, so the two agree. Index 0 is the one gizmo.
void QV_CONNECTIVITY_OBJ::GetSubObjectCenters(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) {
  if (cb) cb->Center(GetGizmoTM(t, node, mc).GetTrans(), 0);
}

void QV_CONNECTIVITY_OBJ::GetSubObjectTMs(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) {
  if (cb) cb->TM(GetGizmoTM(t, node, mc), 0);
}

// Move, Rotate and Scale change the controller alone. The cube and the icon's emblem follow
// because both meshes are rebuilt from its value.
void QV_CONNECTIVITY_OBJ::Move(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL) {
  MoveGizmo(gizmoControl, t, partm, tmAxis, val);
}

void QV_CONNECTIVITY_OBJ::Rotate(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Quat& val, BOOL localOrigin) {
  RotateGizmo(gizmoControl, t, partm, tmAxis, val, localOrigin);
}

void QV_CONNECTIVITY_OBJ::Scale(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL localOrigin) {
  ScaleGizmo(gizmoControl, t, partm, tmAxis, val, localOrigin);
}
