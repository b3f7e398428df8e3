// The Rigid modifier's gizmo: a cube of 20 units around the modifier's
// origin, placed by the gizmo controller and edited at sub-object level 1.
#include <array>

#include "host/graphics_window.h"
#include "host/node.h"
#include "host/ui_color.h"
#include "host/viewexp.h"
#include "qv_rigid_mod.h"
#include "rigid_mod_gizmo_modes.h"
#include "rigid_strings.h"

namespace {

constexpr float kHalf = 10.0f;

// Vertex i has bit 0 for +x, bit 1 for +y and bit 2 for +z.
Point3 CubeCorner(int i) {
  // Corner 5 is binary 101, which gives (10, -10, 10).
  return Point3(i & 1 ? kHalf : -kHalf, i & 2 ? kHalf : -kHalf, i & 4 ? kHalf : -kHalf);
}

// Two rows make one side of the cube. In every row the edge from the third vertex back to the
// first is the side's diagonal, as 3 to 0 in the first row; BuildGizmoMesh hides that edge, so a
// new order of the vertices must keep it last.
constexpr std::array<std::array<DWORD, 3>, 12> kCubeFaces = {{
    {0, 2, 3}, {3, 1, 0}, {4, 5, 7}, {7, 6, 4}, {0, 1, 5}, {5, 4, 0},
    {1, 3, 7}, {7, 5, 1}, {3, 2, 6}, {6, 7, 3}, {2, 0, 4}, {4, 6, 2},
}};

struct GizmoModeSet {
  MoveModBoxCMode* move = nullptr;
  RotateModBoxCMode* rotate = nullptr;
  UScaleModBoxCMode* uscale = nullptr;
  NUScaleModBoxCMode* nuscale = nullptr;
  SquashModBoxCMode* squash = nullptr;
};
// One set serves the whole plug-in, so the gizmo of one modifier is edited at a time. It owns its
// modes, and the pointers are null outside BeginGizmoModes and EndGizmoModes.
GizmoModeSet g_modes;

Matrix3 GizmoValue(Control* control, TimeValue t) {
  Matrix3 tm;
  if (control) {
    Interval valid = FOREVER;
    // With CTRL_RELATIVE the controller applies its value to the matrix already in tm instead of
    // overwriting it. The validity interval is dropped, so callers ask again for each time.
    control->GetValue(t, &tm, valid, CTRL_RELATIVE);
  }
  return tm;
}

}  // namespace

void BeginGizmoModes(BaseObject* mod, IObjParam* ip) {
  // Frees a set left from an earlier call, which would leak when the pointers are overwritten.
  EndGizmoModes(ip);
  g_modes.move = new MoveModBoxCMode(mod, ip);
  g_modes.rotate = new RotateModBoxCMode(mod, ip);
  g_modes.uscale = new UScaleModBoxCMode(mod, ip);
  g_modes.nuscale = new NUScaleModBoxCMode(mod, ip);
  g_modes.squash = new SquashModBoxCMode(mod, ip);
}

void EndGizmoModes(IObjParam* ip) {
  CommandMode* modes[] = {g_modes.move, g_modes.rotate, g_modes.uscale, g_modes.nuscale, g_modes.squash};
  for (CommandMode* m : modes) {
    if (!m) continue;
    // The host must let go of the mode before it is deleted, or its mode stack could keep a
    // pointer to freed memory.
    if (ip) ip->DeleteMode(m);
    delete m;
  }
  // With the pointers null again, a second call finds nothing to delete.
  g_modes = GizmoModeSet{};
}

XFormModes GizmoModes() {
  // The non-uniform scale goes before the uniform one here, the reverse of the order in
  // GizmoModeSet. The parameters share one pointer type, so the compiler would not notice a swap.
  return XFormModes(g_modes.move, g_modes.rotate, g_modes.nuscale, g_modes.uscale, g_modes.squash, nullptr);
}

Matrix3 QV_RIGID_MOD::GetGizmoTM(TimeValue t, INode* node, ModContext* mc) {
  Matrix3 tm = GizmoValue(gizmoControl, t);
  // Matrices apply from left to right: the gizmo's own transform, then out of the modifier
  // context, then through the node into the world. With pure moves along x of 5 for the gizmo, 2
  // for the context and 100 for the node, the result is 5 - 2 + 100 = 103.
  if (mc && mc->tm) tm = tm * Inverse(*mc->tm);
  if (node) tm = tm * node->GetObjTMBeforeWSM(t);
  return tm;
}

void QV_RIGID_MOD::BuildGizmoMesh() {
  const Matrix3 tm = GizmoValue(gizmoControl, GetCOREInterface()->GetTime());
  gizmoMesh.setNumVerts(8);
  gizmoMesh.setNumFaces(12);
  // The vertices carry only the controller's transform; Display puts the node's transform on the
  // graphics window.
  for (int i = 0; i < 8; ++i) gizmoMesh.setVert(i, CubeCorner(i) * tm);
  for (int f = 0; f < 12; ++f) {
    Face& face = gizmoMesh.faces[f];
    face.setVerts(kCubeFaces[f][0], kCubeFaces[f][1], kCubeFaces[f][2]);
    face.setSmGroup(2);
    // The third edge is the diagonal, so each side draws as a square and the cube as its 12 outer
    // edges.
    face.setEdgeVisFlags(EDGE_VIS, EDGE_VIS, EDGE_INVIS);
  }
  // The vertices were written in place, so geometry cached from their old positions must go.
  gizmoMesh.InvalidateGeomCache();
}

int QV_RIGID_MOD::Display(TimeValue t, INode* inode, ViewExp* vpt, int, ModContext*) {
  if (subObjectLevel != 1 || !vpt || !vpt->IsAlive() || !inode) return 0;
  GraphicsWindow* gw = vpt->getGW();
  gw->setTransform(inode->GetObjectTM(t));
  // The limits belong to the window and outlast this call; without the restore at the end, later
  // drawing would stay in wireframe.
  const DWORD limits = gw->getRndLimits();
  gw->setRndLimits(GW_WIREFRAME | GW_EDGES_ONLY);
  if (inode->Selected()) {
    gw->setColor(LINE_COLOR, GetUIColor(COLOR_SELECTION));
  } else if (!inode->IsFrozen() && !inode->Dependent()) {
    const DWORD c = inode->GetWireColor();
    gw->setColor(LINE_COLOR, GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f);
  }
  BuildGizmoMesh();
  gizmoMesh.render(gw, gw->getMaterial(), nullptr, COMP_ALL, 1);
  gw->setRndLimits(limits);
  return 0;
}

void QV_RIGID_MOD::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box, ModContext* mc) {
  box.Init();
  if (!vpt || !vpt->IsAlive()) return;
  const Matrix3 tm = GetGizmoTM(t, inode, mc);
  // All eight corners are needed, as after a rotation any of them can be the outermost. Without a
  // live viewport the box stays empty.
  for (int i = 0; i < 8; ++i) box += CubeCorner(i) * tm;
}

int QV_RIGID_MOD::NumSubObjTypes() { return 1; }

ISubObjType* QV_RIGID_MOD::GetSubObjType(int i) {
  if (i != 0) return nullptr;
  static GenSubObjType level(L"", L"SubObjectIcons", 1);
  // The name is loaded on the first call and then kept; while it is empty, each call tries the
  // string table again.
  if (!*level.GetName()) {
    const MCHAR* name = GetRigidString(48);
    level.SetName(name ? name : L"");
  }
  return &level;
}

void QV_RIGID_MOD::ActivateSubobjSel(int level, XFormModes& modes) {
  subObjectLevel = level;
  if (level == 1) modes = GizmoModes();
  // Only the display part is reported as changed; the viewports redraw, and the gizmo appears or
  // goes with the level.
  NotifyDependents(FOREVER, PART_DISPLAY, REFMSG_CHANGE);
}

void QV_RIGID_MOD::GetSubObjectCenters(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) {
  if (cb) cb->Center(GetGizmoTM(t, node, mc).GetTrans(), 0);
}

void QV_RIGID_MOD::GetSubObjectTMs(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) {
  if (cb) cb->TM(GetGizmoTM(t, node, mc), 0);
}

void QV_RIGID_MOD::Move(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL) {
  if (!gizmoControl) return;
  // The packet carries the axis and parent matrices along with the drag, so the controller can
  // bring the amount into its own space. CTRL_RELATIVE then adds it to the present value instead
  // of replacing it.
  SetXFormPacket packet(val, partm, tmAxis);
  gizmoControl->SetValue(t, &packet, 1, CTRL_RELATIVE);
}

void QV_RIGID_MOD::Rotate(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Quat& val, BOOL localOrigin) {
  if (!gizmoControl) return;
  SetXFormPacket packet(val, localOrigin, partm, tmAxis);
  gizmoControl->SetValue(t, &packet, 1, CTRL_RELATIVE);
}

void QV_RIGID_MOD::Scale(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL localOrigin) {
  if (!gizmoControl) return;
  SetXFormPacket packet(val, localOrigin, partm, tmAxis);
  gizmoControl->SetValue(t, &packet, 1, CTRL_RELATIVE);
}
