// The modifier open in the command panel: its rollouts and gizmo tools, the
// six sub-object levels and how the tools' transforms reach the gizmos.
#include "QVShatter3dsMax.h"
#include "host/control.h"
#include "host/decomp.h"
#include "shatter_classdesc.h"
#include "shatter_param_ids.h"
#include "shatter_rollouts.h"

namespace IQ = Quarvex::IQVShatter;
using P = QVShatterParamID;

namespace {

constexpr PartID kEditParts = 0x800037FFu;

// Unlike the helper of the same name in the display code, this one needs a controller; GetGizmoTM
// tests for null before each call.
Matrix3 ControllerMatrix(Control* c, TimeValue t) {
  Matrix3 m;
  Interval valid = FOREVER;
  c->GetValue(t, &m, valid, CTRL_RELATIVE);
  return m;
}

// The sub-object names come with the first query.
const wchar_t* const kLevelNames[6] = {L"Lattice", L"Mapping", L"Damage", L"Clusters", L"Center", L"Map"};

}  // namespace

void QuarvexShatter::BeginEditParams(IObjParam* editing, ULONG flags, Animatable* prev) {
  // Set before anything else, since the time is read from it and Display draws only while it is
  // set.
  ip = editing;
  const TimeValue t = ip->GetTime();
  NotifyDependents(Interval(t, t), kEditParts, REFMSG_BEGIN_EDIT);
  NotifyDependents(Interval(t, t), kEditParts, REFMSG_MOD_DISPLAY_ON);
  SetAFlag(A_MOD_BEING_EDITED);
  GetQuarvexShatterDesc()->BeginEditParams(ip, this, flags, prev);
  OpenRollouts(this);
  // The modifier owns these six tools for as long as the panel is open. ActivateSubobjSel hands
  // them to the host, and EndEditParams deletes them.
  moveMode_ = new MoveModBoxCMode(this, ip);
  rotateMode_ = new RotateModBoxCMode(this, ip);
  nuscaleMode_ = new NUScaleModBoxCMode(this, ip);
  uscaleMode_ = new UScaleModBoxCMode(this, ip);
  squashMode_ = new SquashModBoxCMode(this, ip);
  selectMode_ = new SelectModBoxCMode(this, ip);
  UpdateStatistics(t);
  UpdatePreviewColors(t, pblock && pblock->GetInt(P::clusters_preview_color, t));
}

void QuarvexShatter::EndEditParams(IObjParam* editing, ULONG flags, Animatable* next) {
  // Cleared first, so that whatever is called back during the closing finds the modifier no longer
  // edited. The rest of the method therefore works through the editing argument.
  ip = nullptr;
  GetQuarvexShatterDesc()->EndEditParams(editing, this, flags, next);
  const TimeValue t = editing->GetTime();
  ClearAFlag(A_MOD_BEING_EDITED);
  NotifyDependents(Interval(t, t), kEditParts, REFMSG_END_EDIT);
  NotifyDependents(Interval(t, t), kEditParts, REFMSG_MOD_DISPLAY_OFF);
  CloseRollouts(this);
  // Loops over the addresses of the members, so that each can be reset to null after its tool is
  // deleted.
  for (CommandMode** m : {&moveMode_, &rotateMode_, &nuscaleMode_, &uscaleMode_, &squashMode_, &selectMode_}) {
    if (!*m) continue;
    // The host must let go of the mode before the object is deleted, or it would be left with a
    // dangling pointer.
    editing->DeleteMode(*m);
    delete *m;
    *m = nullptr;
  }
  UpdatePreviewColors(t, false);
}

ISubObjType* QuarvexShatter::GetSubObjType(int i) {
  if (i < 0 || i >= 6) return nullptr;
  // The host counts sub-object types from 0 while the levels count from 1, so index 0 is level 1,
  // Lattice.
  GenSubObjType& type = ShatterSubObjType(i + 1);
  // An empty name marks an entry not yet filled; later queries leave the name alone.
  if (!*type.GetName()) type.SetName(kLevelNames[i]);
  return &type;
}

void QuarvexShatter::ActivateSubobjSel(int level, XFormModes& modes) {
  subObjectLevel = level;
  // The slots are move, rotate, non-uniform scale, uniform scale, squash and select. A null slot
  // makes that tool unavailable at the level.
  const XFormModes all(moveMode_, rotateMode_, nuscaleMode_, uscaleMode_, squashMode_, selectMode_);
  switch (level) {
    case 0:
      if (ip) ip->SetStdCommandMode(CID_OBJSELECT);
      break;
    case kGizmoLattice: {
      // Without a parameter block the type is -1, which matches neither branch, so modes stays as
      // the host passed it.
      const int type = pblock ? pblock->GetInt(P::fragment_type, 0) : -1;
      if (type == 0) {
        modes = all;
      } else if (type == 1) {
        const int vtype = pblock->GetInt(P::voronoi_type, 0);
        // A radial cloud turns with the Center gizmo; its lattice only scales.
        if (vtype == 2) modes = XFormModes(nullptr, nullptr, nuscaleMode_, uscaleMode_, squashMode_, selectMode_);
        else if (vtype >= 0 && vtype <= 4)
          modes = XFormModes(moveMode_, nullptr, nuscaleMode_, uscaleMode_, squashMode_, selectMode_);
      }
      break;
    }
    case kGizmoCenter: modes = XFormModes(moveMode_, rotateMode_, nullptr, nullptr, nullptr, nullptr); break;
    case kGizmoMapping:
    case kGizmoDamage:
    case kGizmoClusters:
    case kGizmoMap: modes = all; break;
    default: break;
  }
  NotifyDependents(FOREVER, PART_SUBSEL_TYPE | PART_DISPLAY, REFMSG_CHANGE);
  // The host has to hear of the new level separately, so that it brings the pipeline's selection
  // level up to date.
  if (ip) ip->PipeSelLevelChanged();
}

Control* QuarvexShatter::LevelGizmo(int level, bool radialUsesCenter) {
  if (level < kGizmoLattice || level > kGizmoMap) return nullptr;
  // For a radial cloud the flag chooses between two needs: GetSubObjectCenters passes true to put
  // the pivot at Center, while the axes and the tools pass false and keep working on the Lattice
  // controller. The types are read at time 0.
  if (level == kGizmoLattice && radialUsesCenter && pblock && pblock->GetInt(P::fragment_type, 0) == 1 &&
      pblock->GetInt(P::voronoi_type, 0) == 2)
    return gizmos_[kGizmoCenter];
  return gizmos_[level];
}

void QuarvexShatter::GetSubObjectCenters(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) {
  // Only the position is passed on. The index is 0 because a level holds a single gizmo.
  if (Control* c = LevelGizmo(subObjectLevel, true)) cb->Center(GetGizmoTM(t, node, mc, c).GetTrans(), 0);
}

void QuarvexShatter::GetSubObjectTMs(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) {
  if (Control* c = LevelGizmo(subObjectLevel, false)) cb->TM(GetGizmoTM(t, node, mc, c), 0);
}

void QuarvexShatter::Move(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL) {
  Control* c = LevelGizmo(subObjectLevel, false);
  if (!c) return;
  SetXFormPacket move(val, partm, tmAxis);
  // The packet carries the offset with its parent and axis matrices, and the relative flag makes
  // the controller add it to its present value instead of replacing it.
  c->SetValue(t, &move, TRUE, CTRL_RELATIVE);
}

void QuarvexShatter::Rotate(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Quat& val, BOOL) {
  Control* c = LevelGizmo(subObjectLevel, false);
  if (!c) return;
  // TRUE selects the local origin: the gizmo turns about its own position instead of circling the
  // axis origin.
  SetXFormPacket turn(val, TRUE, partm, tmAxis);
  c->SetValue(t, &turn, TRUE, CTRL_RELATIVE);
}

void QuarvexShatter::Scale(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL) {
  // The Center gizmo is a point with a direction: it has no size.
  if (subObjectLevel == kGizmoCenter) return;
  Control* c = LevelGizmo(subObjectLevel, false);
  if (!c) return;
  SetXFormPacket scale(val, TRUE, partm, tmAxis);
  c->SetValue(t, &scale, TRUE, CTRL_RELATIVE);
}

void QuarvexShatter::TransformStart(TimeValue) { transforming = true; }

void QuarvexShatter::TransformFinish(TimeValue) {
  // Cleared before the notification, whose receivers would otherwise still see a drag in progress.
  transforming = false;
  // One more change with the drag over, for the stages the drag held back.
  if (Control* c = LevelGizmo(subObjectLevel, false)) c->NotifyDependents(FOREVER, PART_TOPO | PART_GEOM, REFMSG_CHANGE);
}

bool QuarvexShatter::Rotating() {
  // Without the null test, a null current mode would match the null rotateMode_ of a modifier that
  // is not being edited.
  return rotateMode_ && GetCOREInterface()->GetCommandMode() == rotateMode_;
}

Matrix3 QuarvexShatter::GetGizmoTM(TimeValue t, INode* node, ModContext* mc, Control* tmCtrl, Control* posCtrl,
                                   Control* rotCtrl, Control* scaleCtrl) {
  Matrix3 base;
  if (node) base = node->GetObjectTM(t);
  if (mc && mc->tm) {
    Matrix3 input;
    // The context's tm only decides whether this step runs; the matrix itself is read from the
    // engine.
    if (QVShatterModData* d = ShatterData(mc); d && d->engine) {
      try {
        Interval never = NEVER;
        IQ::IQVParams::getParam<Matrix3>(d->engine, IQ::ParamId::input_tm, t, input, never, 0);
      } catch (const std::exception&) {
        input = Matrix3();  // an engine that lost its input transform draws in object space
      }
    }
    // Points are row vectors, so the leftmost matrix acts first: the engine's input transform is
    // undone, then the node's object transform leads to the world.
    base = Inverse(input) * base;
  }
  Matrix3 g;
  if (tmCtrl) {
    g = ControllerMatrix(tmCtrl, t);
  } else {
    if (rotCtrl) {
      AffineParts parts;
      decomp_affine(ControllerMatrix(rotCtrl, t), &parts);
      // Only the rotation part is kept; the controller's own position and scale are dropped here.
      parts.q.MakeMatrix(g);
    }
    // Must follow the rotation, because MakeMatrix writes the whole matrix and would wipe out a
    // position set earlier.
    if (posCtrl) g.SetTrans(ControllerMatrix(posCtrl, t).GetTrans());
    if (scaleCtrl) {
      AffineParts parts;
      decomp_affine(ControllerMatrix(scaleCtrl, t), &parts);
      // Scales the three axis rows and leaves the translation row alone, so the gizmo grows along
      // its own axes without moving: k = (2, 1, 1) doubles just its x axis.
      for (int i = 0; i < 3; ++i) g.SetRow(i, g.GetRow(i) * parts.k[i]);
    }
  }
  return g * base;
}
