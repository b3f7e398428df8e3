// The gizmo: its matrix, the fitting of a new modifier's gizmo, the viewport
// display, the world box, the "Gizmo" sub-object level with its transforms
// and the begin and end of editing.
#include <algorithm>
#include <cmath>

#include "common/gizmo_command_modes.h"
#include "common/gizmo_cube.h"
#include "host/control.h"
#include "host/decomp.h"
#include "host/graphics_window.h"
#include "host/node.h"
#include "host/parammap.h"
#include "host/ui_color.h"
#include "host/viewexp.h"
#include "modifier/QVClusterMod.h"
#include "modifier/clusters_block_read.h"
#include "modifier/clusters_classdesc.h"
#include "modifier/clusters_mod_data.h"
#include "modifier/clusters_param_ids.h"

namespace Kzt::Max {

namespace {

using P = ClustersParam;

// Sub-object levels count from 1; level 0 is the object itself.
constexpr int kGizmoLevel = 1;
// Limits the drawing only; the clustering still uses the whole cloud.
constexpr std::size_t kMaxShownPoints = 1000;
constexpr float kCircleStep = 0.3926991f;  // pi / 8
constexpr PartID kEditParts = PART_ALL;

// The edit-time statics: one modifier is edited at a time.
IObjParam* g_editInterface = nullptr;
GizmoCommandModes g_modes;
GenSubObjType g_gizmoType(L"", L"SubObjectIcons", 1);

void Segment(GraphicsWindow* gw, const Point3& a, const Point3& b) {
  Point3 pts[2] = {a, b};
  gw->polyline(2, pts, nullptr, FALSE, nullptr);
}

// The rows are the transformed axes, so their lengths are the scale along each axis, whatever the
// rotation.
Point3 RowLengths(const Matrix3& m) { return Point3(m.GetRow(0).Length(), m.GetRow(1).Length(), m.GetRow(2).Length()); }


}  // namespace

IObjParam* QVClusterMod::EditInterface() { return g_editInterface; }

// Points are row vectors, so the leftmost factor acts first: size, controller, out of the
// modifier's space, then the node. With the size, a cube from -1 to 1 or a unit sphere lands on
// the gizmo; without it, lengths stay real. A null mc or node leaves its step out.
Matrix3 QVClusterMod::gizmoTM(TimeValue t, ModContext* mc, INode* node, bool withSize) {
  Matrix3 m = GizmoControllerValue(gizmoControl, t);
  if (withSize && pblock) {
    const CloudSettings s = ReadCloudSettings(pblock, t);
    // The unit cube is 2 wide, so a side of 10 needs a scale of 5. The radius already counts from
    // the centre.
    const Point3 scale = s.mode == kGizmoBox ? s.size * 0.5f : Point3(s.radius, s.radius, s.radius);
    m = ScaleMatrix(scale) * m;
  }
  if (mc && mc->tm) m = m * Inverse(*mc->tm);
  if (node) m = m * node->GetObjTMBeforeWSM(t);
  return m;
}

// Fits the gizmo to what the modifier was applied to: measures a box in gizmo space, moves the
// controller to its centre, strips the controller's scale and writes the size to the block.
// ModifyObject calls it while fitPending is set.
void QVClusterMod::fitGizmo(TimeValue t, ModContext& mc, ObjectState* os) {
  const Matrix3 inv0 = Inverse(gizmoTM(t, &mc, nullptr, false));
  Matrix3 inv = inv0;
  // With Animate on, the SetValue calls below could create keys. ResumeAnimate at the end undoes
  // this, so an early return must not be put in between.
  SuspendAnimate();
  AnimateOff();
  const Matrix3 ctx = mc.tm ? *mc.tm : Matrix3();
  inv = inv * ScaleMatrix(RowLengths(ctx));
  // One application per mod context: this modifier on one object or on several.
  struct CountProc : ModContextEnumProc {
    int count = 0;
    BOOL proc(ModContext*) override {
      ++count;
      return TRUE;
    }
  } applications;
  EnumModContexts(&applications);
  const bool single = applications.count == 1;
  Box3 b;
  // One object's box says nothing about the others, so with several applications the context's box
  // is used, or a cube of side 10 when that is empty.
  if (!single) {
    if (mc.box) b = *mc.box;
    if (b.IsEmpty()) b = Box3(Point3(-5.0f, -5.0f, -5.0f), Point3(5.0f, 5.0f, 5.0f));
    if (mc.tm) b = b * *mc.tm;
    b = b * inv;
  } else if (os && os->obj) {
    os->obj->GetDeformBBox(t, b, &inv, TRUE);
  }
  b.Scale(1.001f);
  // An empty box has its minimum above its maximum, so subtracting would give negative sides; 10
  // is used instead.
  const Point3 size = b.IsEmpty() ? Point3(10.0f, 10.0f, 10.0f) : b.pmax - b.pmin;
  // The full largest side, not half of it. A box's half diagonal is at most 0.87 of that side, so
  // the sphere holds all corners: 4 by 6 by 10 needs 6.2 and gets 10.
  const float radius = std::max({size.x, size.y, size.z});
  // A flat object has a zero side: a plane of 20 by 30 is stored with a height of 1.
  auto orOne = [](float v) { return v == 0.0f ? 1.0f : v; };
  Point3 centre(0.0f, 0.0f, 0.0f);
  if (single && os && os->obj) {
    // Measured in gizmo space, the box centre is an offset from the gizmo's present origin.
    // VectorTransform ignores translation, as an offset requires, and carries it to object space
    // and on to the modifier's space, where the controller moves.
    Box3 b2;
    Matrix3 under = inv0;
    os->obj->GetDeformBBox(t, b2, &under, TRUE);
    if (!b2.IsEmpty()) centre = (b2.pmin + b2.pmax) * 0.5f;
    centre = VectorTransform(Inverse(inv0), centre);
    centre = VectorTransform(ctx, centre);
  }
  if (gizmoControl) {
    // A relative move, so a zero centre leaves the gizmo where it is.
    SetXFormPacket move(centre, Matrix3(), Matrix3());
    gizmoControl->SetValue(t, &move, 1, CTRL_RELATIVE);
    AffineParts parts;
    // Only rotation and position are put back. The size lives in the block, and a scale left in
    // the controller would multiply it again.
    decomp_affine(GizmoControllerValue(gizmoControl, t), &parts);
    Matrix3 rebuilt;
    parts.q.MakeMatrix(rebuilt);
    rebuilt.SetTrans(parts.t);
    SetXFormPacket set(rebuilt, Matrix3());
    gizmoControl->SetValue(t, &set, 1, CTRL_ABSOLUTE);
  }
  if (pblock) {
    pblock->SetValue(P::pc_radius, t, radius);
    pblock->SetValue(P::pc_width, t, orOne(size.x));
    pblock->SetValue(P::pc_length, t, orOne(size.y));
    pblock->SetValue(P::pc_height, t, orOne(size.z));
  }
  ResumeAnimate();
}

int QVClusterMod::Display(TimeValue t, INode* inode, ViewExp* vpt, int, ModContext* mc) {
  if (!vpt || !vpt->IsAlive() || !pblock) return 0;
  GraphicsWindow* gw = vpt->getGW();
  const DWORD limits = gw->getRndLimits();
  // Without the depth test the gizmo shows through the mesh. The old limits are put back before
  // returning.
  gw->setRndLimits(limits & ~GW_Z_BUFFER);
  gw->setTransform(gizmoTM(t, mc, inode, true));
  const bool atLevel = g_editInterface && TestAFlag(A_MOD_BEING_EDITED) && g_editInterface->GetSubObjectLevel() > 0;
  gw->setColor(LINE_COLOR, GetUIColor(atLevel ? COLOR_SEL_GIZMOS : COLOR_GIZMOS));
  if (RangedInt(pblock, P::pc_mode, t) == kGizmoBox) {
    static const int kEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                      {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    // Bits 0, 1 and 2 of the index choose the sign of x, y and z. Corner 5 is (1, -1, 1), and the
    // ends of an edge differ in a single bit.
    auto corner = [](int i) { return Point3(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f); };
    for (const auto& e : kEdges) Segment(gw, corner(e[0]), corner(e[1]));
  } else {
    Point3 xy(1.0f, 0.0f, 0.0f), yz(0.0f, 1.0f, 0.0f), zx(0.0f, 0.0f, 1.0f);
    // 16 steps of pi / 8 make a full turn, so the last segment of each circle ends where the first
    // began.
    for (int k = 1; k <= 16; ++k) {
      const float a = static_cast<float>(k) * kCircleStep;
      const float c = std::cos(a), s = std::sin(a);
      const Point3 nxy(c, s, 0.0f), nyz(0.0f, c, s), nzx(s, 0.0f, c);
      Segment(gw, xy, nxy);
      Segment(gw, yz, nyz);
      Segment(gw, zx, nzx);
      xy = nxy;
      yz = nyz;
      zx = nzx;
    }
  }
  if (QVClusterData* d = ClusterData(mc)) {
    // The cloud's points have real lengths, so the matrix without the size replaces the one used
    // for the unit shape.
    gw->setTransform(gizmoTM(t, mc, inode, false));
    const std::size_t shown = std::min(d->cloud.Size(), kMaxShownPoints);
    for (std::size_t i = 0; i < shown; ++i) {
      Point3 p = d->cloud.gizmoInverse.PointTransform(d->cloud.PointAt(i));
      gw->marker(&p, SM_DOT_MRKR);
    }
  }
  gw->setRndLimits(limits);
  return 0;
}

void QVClusterMod::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp*, Box3& box, ModContext* mc) {
  // The box is left as it came unless this modifier is being edited with the end result shown.
  if (!g_editInterface || !TestAFlag(A_MOD_BEING_EDITED) || !g_editInterface->GetShowEndResult()) return;
  const Matrix3 m = gizmoTM(t, mc, inode, false);
  box.Init();
  if (!mc || !mc->box) return;
  // All eight corners are transformed, because after a rotation two opposite ones no longer bound
  // the box.
  for (int i = 0; i < 8; ++i) box += (*mc->box)[i] * m;
}

int QVClusterMod::NumSubObjTypes() { return 1; }

ISubObjType* QVClusterMod::GetSubObjType(int i) {
  if (i != 0) return nullptr;
  if (!*g_gizmoType.GetName()) g_gizmoType.SetName(L"Gizmo");
  return &g_gizmoType;
}

void QVClusterMod::ActivateSubobjSel(int level, XFormModes& modes) {
  if (level == kGizmoLevel) modes = g_modes.Modes();
  // Needed at level 0 too, as Display chooses the gizmo's colour by the current level.
  NotifyDependents(FOREVER, PART_DISPLAY, REFMSG_CHANGE);
}

void QVClusterMod::GetSubObjectCenters(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) {
  if (cb) cb->Center(gizmoTM(t, mc, node, true).GetTrans(), 0);
}

void QVClusterMod::GetSubObjectTMs(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) {
  if (cb) cb->TM(gizmoTM(t, mc, node, true), 0);
}

void QVClusterMod::Move(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL) {
  if (!gizmoControl || !g_editInterface || !TestAFlag(A_MOD_BEING_EDITED) ||
      g_editInterface->GetSubObjectLevel() != kGizmoLevel)
    return;
  MoveGizmo(gizmoControl, t, partm, tmAxis, val);
}

void QVClusterMod::Rotate(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Quat& val, BOOL localOrigin) {
  RotateGizmo(gizmoControl, t, partm, tmAxis, val, localOrigin);
}

void QVClusterMod::Scale(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL localOrigin) {
  ScaleGizmo(gizmoControl, t, partm, tmAxis, val, localOrigin);
}

void QVClusterMod::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  // Set ahead of the notifications, since the drawing they cause reads it.
  g_editInterface = ip;
  const TimeValue t = ip->GetTime();
  NotifyDependents(Interval(t, t), kEditParts, REFMSG_BEGIN_EDIT);
  NotifyDependents(Interval(t, t), kEditParts, REFMSG_MOD_DISPLAY_ON);
  SetAFlag(A_MOD_BEING_EDITED);
  GetQVClustersModDesc()->BeginEditParams(ip, this, flags, prev);
  g_modes.Begin(this, ip);
  // The class descriptor's BeginEditParams creates the rollouts, so the map and its window can be
  // fetched only after it.
  IParamMap2* map = GetQVClustersModDesc()->GetParamMap(GetClustersParamBlockDesc(), kMapParameters);
  hParams = map ? map->GetHWnd() : nullptr;
  GetClustersParamBlockDesc()->SetUserDlgProc(kMapParameters, new QVClusterModDlgProc_params(this));
  // Comes last, when the window handle and the dialog procedure are in place.
  updateRollout(t, true);
}

void QVClusterMod::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
  // Cleared first, so a redraw set off by the notifications no longer treats the modifier as
  // edited.
  g_editInterface = nullptr;
  ClearAFlag(A_MOD_BEING_EDITED);
  const TimeValue t = ip->GetTime();
  NotifyDependents(Interval(t, t), kEditParts, REFMSG_END_EDIT);
  NotifyDependents(Interval(t, t), kEditParts, REFMSG_MOD_DISPLAY_OFF);
  GetQVClustersModDesc()->EndEditParams(ip, this, flags, next);
  g_modes.End(ip);
  hParams = nullptr;
}

}  // namespace Kzt::Max
