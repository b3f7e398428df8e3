/*
 * Connects the crack pass to the host as a modifier. ModifyObject reads the parameters and the
 * centre's transform, converts the input to a polygon mesh, runs the pass with face data cached in
 * the mod context, and writes the result to a triangle object. The gizmo methods draw, pick and
 * bound the same circles under the transform from computeGizmoTM, so what is shown matches what
 * the pass uses. BeginEditParams and EndEditParams bracket the time in which the static interface
 * and move mode, shared by all instances, and the rollout window may be used.
 */
#include "modifier/qvCracks_mod.h"

#include <algorithm>
#include <cmath>

#include "host/control.h"
#include "host/custcont.h"
#include "host/graphics_window.h"
#include "host/node.h"
#include "host/parammap.h"
#include "host/polyobj.h"
#include "host/position_control.h"
#include "host/triobj.h"
#include "host/ui_color.h"
#include "host/viewexp.h"
#include "modifier/cracks_classdesc.h"
#include "modifier/cracks_param_ids.h"
#include "modifier/cracks_strings.h"

using namespace QVCracks;

IObjParam* qvCracks_mod::ip = nullptr;
MoveModBoxCMode* qvCracks_mod::moveMode = nullptr;

namespace {

constexpr int kRefBlock = 0;
constexpr int kRefCenter = 1;
constexpr int kSubCenter = 1;
constexpr int kLevelCenter = 1;
constexpr ChannelMask kChannels =
    TOPO_CHANNEL | GEOM_CHANNEL | TEXMAP_CHANNEL | SELECT_CHANNEL | SUBSEL_TYPE_CHANNEL | VERTCOLOR_CHANNEL;
// Only these kinds of input change make the cached face data stale; a change of mapping or vertex
// colour alone leaves it in use.
constexpr PartID kInputParts = PART_TOPO | PART_GEOM | PART_SELECT | PART_SUBSEL_TYPE;

// The object channels a pass result depends on and sets.
constexpr int kPassChannels[] = {GEOM_CHAN_NUM,       TOPO_CHAN_NUM,        TEXMAP_CHAN_NUM,
                                 VERT_COLOR_CHAN_NUM, SUBSEL_TYPE_CHAN_NUM, SELECT_CHAN_NUM};

// NaN is caught first because std::clamp compares false on both sides and would return it
// unchanged. Other values are pulled to the nearer end, so a probability of 150 becomes 100.
float ClampedFloat(IParamBlock2* pb, ParamID id, TimeValue t, Interval& valid, float lo, float hi) {
  float v = 0.0f;
  pb->GetValue(id, t, v, valid);
  if (std::isnan(v)) return lo;
  return std::clamp(v, lo, hi);
}

int ClampedInt(IParamBlock2* pb, ParamID id, TimeValue t, Interval& valid, int lo, int hi) {
  int v = 0;
  pb->GetValue(id, t, v, valid);
  return std::clamp(v, lo, hi);
}

bool Flag(IParamBlock2* pb, ParamID id, TimeValue t, Interval& valid) {
  int v = 0;
  pb->GetValue(id, t, v, valid);
  return v != 0;
}

// Sixteen straight segments per circle, k = 0..16.
void CirclePoints(float r, Point3 (&xy)[17], Point3 (&yz)[17], Point3 (&zx)[17]) {
  // The step is a sixteenth of a full turn, so point 16 falls on point 0 again, up to rounding,
  // and the polyline closes. At k = 4 the xy point is about (0, r, 0).
  for (int k = 0; k <= 16; ++k) {
    const float a = static_cast<float>(k) * 0.3926991f;
    const float c = r * std::cos(a), s = r * std::sin(a);
    xy[k] = Point3(c, s, 0.0f);
    yz[k] = Point3(0.0f, c, s);
    zx[k] = Point3(s, 0.0f, c);
  }
}

void DrawCircles(GraphicsWindow* gw, float r) {
  Point3 xy[17], yz[17], zx[17];
  CirclePoints(r, xy, yz, zx);
  for (Point3* circle : {xy, yz, zx})
    for (int k = 1; k <= 16; ++k) {
      Point3 seg[2] = {circle[k - 1], circle[k]};
      gw->polyline(2, seg, nullptr, FALSE, nullptr);
    }
}

// Entry 0 is the centre and entries 1 to 3 match the stackSelection values. The names are filled
// in once, on the first call, so the module handle must be set by then or they stay empty.
GenSubObjType& SubObjType(int which) {
  static GenSubObjType types[4] = {GenSubObjType(L"", L"SubObjectIcons", 15), GenSubObjType(L"", L"SubObjectIcons", 1),
                                   GenSubObjType(L"", L"SubObjectIcons", 2), GenSubObjType(L"", L"SubObjectIcons", 4)};
  static const bool named = [] {
    const int ids[4] = {IDS_CENTER, IDS_VERTEX, IDS_EDGE, IDS_POLYGON};
    for (int i = 0; i < 4; ++i) {
      const MCHAR* s = GetString(ids[i]);
      types[i].SetName(s ? s : L"");
    }
    return true;
  }();
  (void)named;
  return types[which];
}

}  // namespace

qvCracks_mod::qvCracks_mod(bool loading) {
  GetCracksParamBlockDesc();
  // A loaded modifier takes its block from the file, old or new.
  if (!loading) GetCracksModDesc()->MakeAutoParamBlocks(this);
  // A modifier built for loading or cloning gets a default controller as well; Clone then replaces
  // it with the copied one.
  ReplaceReference(kRefCenter, NewDefaultPositionController());
}

// The references are dropped here because once this destructor ends, virtual calls no longer reach
// this class's SetReference.
qvCracks_mod::~qvCracks_mod() { DeleteAllRefs(); }

void qvCracks_mod::DeleteThis() { delete this; }

void qvCracks_mod::GetClassName(MSTR& s, bool) const {
  const MCHAR* name = GetString(IDS_CLASS_NAME);
  s = name ? name : L"";
}

SClass_ID qvCracks_mod::SuperClassID() { return OSM_CLASS_ID; }
Class_ID qvCracks_mod::ClassID() { return kCracksClassID; }

const MCHAR* qvCracks_mod::GetObjectName(bool) const {
  const MCHAR* name = GetString(IDS_CLASS_NAME);
  return name ? name : L"";
}

int qvCracks_mod::NumSubs() { return 2; }
Animatable* qvCracks_mod::SubAnim(int i) {
  if (i == 0) return pblock;
  if (i == kSubCenter) return tmControl;
  return nullptr;
}
MSTR qvCracks_mod::SubAnimName(int i, bool) {
  const MCHAR* name = i == kSubCenter ? GetString(IDS_CENTER) : nullptr;
  return MSTR(name ? name : L"");
}
// Only the centre maps to a reference; the block, sub-animatable 0, gives -1.
int qvCracks_mod::SubNumToRefNum(int subNum) { return subNum == kSubCenter ? kRefCenter : -1; }

BOOL qvCracks_mod::AssignController(Animatable* control, int subAnim) {
  if (subAnim != kSubCenter) return FALSE;
  // A target that is not a controller is refused before the current one is replaced.
  auto* controller = dynamic_cast<Control*>(control);
  if (!controller) return FALSE;
  ReplaceReference(kRefCenter, controller);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_SUBANIM_STRUCTURE_CHANGED);
  return TRUE;
}

int qvCracks_mod::NumParamBlocks() { return 1; }
IParamBlock2* qvCracks_mod::GetParamBlock(int) { return pblock; }
IParamBlock2* qvCracks_mod::GetParamBlockByID(short id) { return id == kCracksParams ? pblock : nullptr; }

int qvCracks_mod::NumRefs() { return 2; }
RefTargetHandle qvCracks_mod::GetReference(int i) {
  if (i == kRefBlock) return ref0_;
  if (i == kRefCenter) return tmControl;
  return nullptr;
}
void qvCracks_mod::SetReference(int i, RefTargetHandle rtarg) {
  if (i == kRefBlock) {
    // The raw target is kept beside the cast pointer, so GetReference and Clone return what was
    // set even when it is not an IParamBlock2 and pblock is null.
    ref0_ = rtarg;
    pblock = dynamic_cast<IParamBlock2*>(rtarg);
  }
  if (i == kRefCenter) tmControl = dynamic_cast<Control*>(rtarg);
}

RefResult qvCracks_mod::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message,
                                         BOOL) {
  if (message == REFMSG_CHANGE && pblock && hTarget == pblock) {
    // Only the three check boxes that govern other controls matter here, so other parameter
    // changes do not touch the rollout.
    const ParamID id = pblock->LastNotifyParamID();
    if (id == useThreshold || id == weld || id == useFaceArea) updateEnabling();
  }
  return REF_SUCCEED;
}

IOResult qvCracks_mod::Load(ILoad* iload) {
  const IOResult res = Modifier::Load(iload);
  // The callback runs after this method has returned, so a member owns it rather than a local.
  oldBlock_ = std::make_unique<ParamBlock2PLCB>(OldCracksVersions(), kOldVersions, GetCracksParamBlockDesc(), this,
                                                kRefBlock);
  iload->RegisterPostLoadCallback(oldBlock_.get());
  return res;
}

RefTargetHandle qvCracks_mod::Clone(RemapDir& remap) {
  // Passing true avoids making a block that the copied one would replace at once.
  auto* copy = new qvCracks_mod(true);
  copy->ReplaceReference(kRefBlock, remap.CloneRef(ref0_));
  copy->ReplaceReference(kRefCenter, remap.CloneRef(tmControl));
  BaseClone(this, copy, remap);
  return copy;
}

ChannelMask qvCracks_mod::ChannelsUsed() { return kChannels; }
ChannelMask qvCracks_mod::ChannelsChanged() { return kChannels; }
BOOL qvCracks_mod::ChangesSelType() { return TRUE; }
Class_ID qvCracks_mod::InputType() { return defObjectClassID; }

// Intersects the validity of the centre's controller with that of the listed parameters. A
// parameter newly read by ReadSettings belongs in this list too, or the host could keep a result
// past the time it holds.
Interval qvCracks_mod::LocalValidity(TimeValue t) {
  // While the modifier is edited its result counts as valid at no time, so the host does not rely
  // on a cached one.
  if (TestAFlag(A_MOD_BEING_EDITED)) return NEVER;
  Interval valid = FOREVER;
  if (tmControl) {
    Matrix3 m;
    tmControl->GetValue(t, &m, valid, CTRL_RELATIVE);
  }
  if (!pblock) return valid;
  // frame and detachByElement take no part; the pass reads the rest.
  for (ParamID id : {radius, probability, threshold, useThreshold, opposite, seed, demolitionRadius, stackSelection,
                     filterAngle, weld, weldThreshold, faceArea, useFaceArea, hideEdges}) {
    // The block's GetValue is overloaded by type, so whole numbers and check boxes must be read
    // into an int and the rest into a float.
    const ParamType2 type = pblock->GetParameterType(id);
    if (type == TYPE_INT || type == TYPE_BOOL) {
      int v = 0;
      pblock->GetValue(id, t, v, valid);
    } else {
      float v = 0.0f;
      pblock->GetValue(id, t, v, valid);
    }
  }
  return valid;
}

void qvCracks_mod::NotifyInputChanged(const Interval&, PartID partID, RefMessage, ModContext* mc) {
  if (!(partID & kInputParts) || !mc) return;
  // The data is only marked stale, not freed; ModifyObject asks it through Holds and rebuilds it
  // when needed.
  if (auto* data = dynamic_cast<qvCracksData*>(mc->localData)) data->validity = NEVER;
}

// Points are row vectors, so the factors apply from left to right. With the controller at the
// origin and a context transform that shifts by 10 in x, the centre lands at x = -10 in object
// space before the node's transform is applied.
Matrix3 qvCracks_mod::computeGizmoTM(TimeValue t, INode* node, ModContext* mc) {
  Matrix3 tm;
  Interval valid = FOREVER;
  if (tmControl) tmControl->GetValue(t, &tm, valid, CTRL_RELATIVE);
  if (mc && mc->tm) tm = tm * Inverse(*mc->tm);
  if (node) tm = tm * node->GetObjTMBeforeWSM(t);
  return tm;
}

CrackSettings qvCracks_mod::ReadSettings(TimeValue t, Interval& valid) {
  CrackSettings s;
  if (!pblock) return s;
  constexpr float kMax = 999999.0f;
  s.radius = ClampedFloat(pblock, radius, t, valid, 0.0f, kMax);
  s.seed = ClampedInt(pblock, seed, t, valid, 0, 999999);
  s.probability = ClampedFloat(pblock, probability, t, valid, 0.0f, 100.0f);
  s.threshold = ClampedFloat(pblock, threshold, t, valid, 0.0f, kMax);
  s.useThreshold = Flag(pblock, useThreshold, t, valid);
  s.opposite = Flag(pblock, opposite, t, valid);
  s.weld = Flag(pblock, weld, t, valid);
  s.hideEdges = Flag(pblock, hideEdges, t, valid);
  s.weldThreshold = ClampedFloat(pblock, weldThreshold, t, valid, 0.0f, kMax);
  s.stackSelection = ClampedInt(pblock, stackSelection, t, valid, 0, 3);
  // The upper end is a quarter turn, which keeps the pass's limit 1 - cos(angle) between 0 and 1.
  s.filterAngle = ClampedFloat(pblock, filterAngle, t, valid, 0.0f, 1.5707964f);
  s.useFaceArea = Flag(pblock, useFaceArea, t, valid);
  s.faceArea = ClampedFloat(pblock, faceArea, t, valid, 0.0f, kMax);
  return s;
}

void qvCracks_mod::ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode*) {
  Object* input = os ? os->obj : nullptr;
  if (!input || !input->CanConvertToType(polyObjectClassID)) return;

  Interval valid = FOREVER;
  if (tmControl) {
    // The matrix itself is not used: this read only narrows valid, since computeGizmoTM drops the
    // interval it gets.
    Matrix3 m;
    tmControl->GetValue(t, &m, valid, CTRL_RELATIVE);
  }
  const CrackSettings settings = ReadSettings(t, valid);
  // Kept apart from valid because the cached face data depends on the input alone and should
  // outlive a change of settings.
  Interval inputValid = FOREVER;
  for (int chan : kPassChannels) inputValid &= input->ChannelValidity(t, chan);
  valid &= inputValid;
  // Without a node the transform ends in the object's own space, where the mesh's vertices are.
  const Matrix3 gizmo = computeGizmoTM(t, nullptr, &mc);

  auto* poly = input->IsSubClassOf(polyObjectClassID) ? dynamic_cast<PolyObject*>(input) : nullptr;
  bool ownPoly = false;
  if (!poly) {
    poly = dynamic_cast<PolyObject*>(input->ConvertToType(t, polyObjectClassID));
    // True only when the conversion made a new object, which this method must then delete on each
    // way out.
    ownPoly = poly && poly != static_cast<Object*>(input);
    if (!poly) return;
  }
  // A triangle input is written in place; otherwise the polygon object is converted to get a new
  // triangle object for the output.
  TriObject* tri = input->IsSubClassOf(triObjectClassID) ? dynamic_cast<TriObject*>(input) : nullptr;
  if (!tri) tri = dynamic_cast<TriObject*>(poly->ConvertToType(t, triObjectClassID));
  if (!tri) {
    if (ownPoly) poly->DeleteThis();
    return;
  }

  // The pass works on a copy, so the polygon object's own mesh keeps its faces.
  MNMesh mesh(poly->GetMesh());
  auto* data = dynamic_cast<qvCracksData*>(mc.localData);
  if (!data) {
    data = new qvCracksData;
    delete mc.localData;
    mc.localData = data;
  }
  // This has to come before the pass, which looks up the cached selection, centres and normals by
  // the face indices of the uncut mesh.
  if (!data->Holds(t, mesh)) data->Rebuild(mesh, inputValid);

  RunCrackPass(mesh, *data, settings, gizmo);

  Mesh& out = tri->GetMesh();
  mesh.OutToTri(out);
  ApplyStackSelection(out, settings.stackSelection);
  for (int chan : kPassChannels) tri->SetChannelValidity(chan, valid);
  if (tri != input) {
    os->obj = tri;
    tri->UnlockObject();
  }
  out.InvalidateTopologyCache();
  out.InvalidateGeomCache();
  // The interim polygon object goes last, after its mesh and its conversion have been used.
  if (ownPoly && static_cast<Object*>(poly) != static_cast<Object*>(tri)) poly->DeleteThis();
}

void qvCracks_mod::BeginEditParams(IObjParam* editing, ULONG flags, Animatable* prev) {
  ip = editing;
  delete moveMode;
  moveMode = new MoveModBoxCMode(this, ip);
  const TimeValue t = ip->GetTime();
  NotifyDependents(Interval(t, t), PART_ALL, REFMSG_BEGIN_EDIT);
  NotifyDependents(Interval(t, t), PART_ALL, REFMSG_MOD_DISPLAY_ON);
  SetAFlag(A_MOD_BEING_EDITED);
  GetCracksModDesc()->BeginEditParams(ip, this, flags, prev);
  // The map, and with it the window, is available only after the descriptor has begun editing, and
  // updateEnabling needs both the window and the edit flag.
  IParamMap2* map = GetCracksModDesc()->GetParamMap(GetCracksParamBlockDesc(), kMapParameters);
  hParams = map ? map->GetHWnd() : nullptr;
  updateEnabling();
}

void qvCracks_mod::EndEditParams(IObjParam* editing, ULONG flags, Animatable* next) {
  GetCracksModDesc()->EndEditParams(editing, this, flags, next);
  // Cleared so that a later parameter change cannot reach a rollout that is gone.
  hParams = nullptr;
  ClearAFlag(A_MOD_BEING_EDITED);
  const TimeValue t = editing->GetTime();
  NotifyDependents(Interval(t, t), PART_ALL, REFMSG_END_EDIT);
  NotifyDependents(Interval(t, t), PART_ALL, REFMSG_MOD_DISPLAY_OFF);
  if (moveMode) {
    // The host must let go of the mode before the object is deleted.
    editing->DeleteMode(moveMode);
    delete moveMode;
  }
  moveMode = nullptr;
  ip = nullptr;
}

void qvCracks_mod::ActivateSubobjSel(int level, XFormModes& modes) {
  // Only the move mode is supplied, so the centre cannot be rotated or scaled.
  if (level == kLevelCenter) modes = XFormModes(moveMode, nullptr, nullptr, nullptr, nullptr, nullptr);
  NotifyDependents(FOREVER, PART_DISPLAY, REFMSG_CHANGE);
}

int qvCracks_mod::NumSubObjTypes() { return 1; }

ISubObjType* qvCracks_mod::GetSubObjType(int i) {
  if (i == 0) return &SubObjType(0);
  // Index -1 asks for the selection level handed up the stack. A stackSelection of 2 returns the
  // edge entry, and 0, the object level, returns null.
  if (i == -1) {
    const int level = pblock ? std::clamp(pblock->GetInt(stackSelection, 0), 0, 3) : 0;
    return level == 0 ? nullptr : &SubObjType(level);
  }
  return nullptr;
}

void qvCracks_mod::GetSubObjectCenters(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) {
  if (cb) cb->Center(computeGizmoTM(t, node, mc).GetTrans(), 0);
}

void qvCracks_mod::GetSubObjectTMs(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) {
  if (cb) cb->TM(computeGizmoTM(t, node, mc), 0);
}

void qvCracks_mod::Move(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL) {
  if (!tmControl) return;
  // Turns the drag from the axis system into the parent's space. VectorTransform leaves out the
  // translation, as val is an offset and not a position.
  Point3 delta = (tmAxis * Inverse(partm)).VectorTransform(val);
  tmControl->SetValue(t, &delta, TRUE, CTRL_RELATIVE);
}

int qvCracks_mod::Display(TimeValue t, INode* inode, ViewExp* vpt, int, ModContext* mc) {
  GraphicsWindow* gw = vpt ? vpt->getGW() : nullptr;
  if (!gw || !pblock) return 0;
  const float r = std::max(0.0f, pblock->GetFloat(radius, t));
  gw->setTransform(computeGizmoTM(t, inode, mc));
  const DWORD limits = gw->getRndLimits();
  gw->setRndLimits(limits & ~GW_ILLUM);
  const bool selected = ip && TestAFlag(A_MOD_BEING_EDITED) && ip->GetSubObjectLevel() == kLevelCenter;
  gw->setColor(LINE_COLOR, GetUIColor(selected ? COLOR_SEL_GIZMOS : COLOR_GIZMOS));
  DrawCircles(gw, r);
  DrawLineProc lines(gw);
  // The centre mark spans half the radius each way: a radius of 10 gives a box from -5 to 5.
  DrawCenterMark(lines, Box3(Point3(-r / 2, -r / 2, -r / 2), Point3(r / 2, r / 2, r / 2)));
  gw->setRndLimits(limits);
  return 0;
}

int qvCracks_mod::HitTest(TimeValue t, INode* inode, int type, int crossing, int, IPoint2* p, ViewExp* vpt,
                          ModContext* mc) {
  GraphicsWindow* gw = vpt ? vpt->getGW() : nullptr;
  if (!gw || !pblock) return FALSE;
  const float r = std::max(0.0f, pblock->GetFloat(radius, t));
  const DWORD limits = gw->getRndLimits();
  // In pick mode the circles are tested against the hit region instead of being drawn. The old
  // limits are put back before returning, hit or not.
  gw->setRndLimits((limits | GW_PICK) & ~GW_ILLUM);
  HitRegion hr;
  MakeHitRegion(hr, type, crossing, 4, p);
  gw->setHitRegion(&hr);
  gw->setTransform(computeGizmoTM(t, inode, mc));
  // Must come before drawing, or an earlier hit would be counted as this gizmo's.
  gw->clearHitCode();
  DrawCircles(gw, r);
  const BOOL hit = gw->checkHitCode();
  if (hit) vpt->LogHit(inode, mc, gw->getHitDistance(), 0, nullptr);
  gw->setRndLimits(limits);
  return hit;
}

void qvCracks_mod::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp*, Box3& box, ModContext* mc) {
  box.Init();
  const float r = pblock ? std::max(0.0f, pblock->GetFloat(radius, t)) : 0.0f;
  const Matrix3 tm = computeGizmoTM(t, inode, mc);
  Point3 xy[17], yz[17], zx[17];
  CirclePoints(r, xy, yz, zx);
  for (Point3* circle : {xy, yz, zx})
    for (int k = 0; k <= 16; ++k) box += circle[k] * tm;
}

void qvCracks_mod::updateEnabling() {
  // Without an open rollout there is nothing to update, so calls caused by parameter changes
  // outside editing end here.
  if (!TestAFlag(A_MOD_BEING_EDITED) || !hParams || !pblock) return;
  const TimeValue t = ip ? ip->GetTime() : 0;
  auto spinner = [&](int id, bool on) {
    ISpinnerControl* spin = GetISpinner(GetDlgItem(hParams, id));
    if (!spin) return;
    if (on) spin->Enable();
    else spin->Disable();
    ReleaseISpinner(spin);
  };
  const bool overlap = pblock->GetInt(useThreshold, t) != 0;
  const bool welding = pblock->GetInt(weld, t) != 0;
  const bool area = pblock->GetInt(useFaceArea, t) != 0;
  spinner(IDC_THRESHOLD_SPIN, overlap);
  // Probability and seed follow the overlap check box because the pass draws random numbers only
  // on its overlap path.
  spinner(IDC_PROBABILITY_SPIN, overlap);
  spinner(IDC_SEED_SPIN, overlap);
  spinner(IDC_WELD_SPIN, welding);
  // Hiding edges takes effect only after a weld in the pass, so its check box follows Weld.
  EnableWindow(GetDlgItem(hParams, IDC_HIDE_EDGES_CHECK), welding ? TRUE : FALSE);
  spinner(IDC_AREA_SPIN, area);
}
