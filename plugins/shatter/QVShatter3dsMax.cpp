/*
 * Runs the modifier's pass over an object and answers the host's questions about its references
 * and identity. The first pass on an object creates an engine in the mod context and feeds it the
 * mesh, the parameter block and the gizmos. Later passes reuse that engine and send the mesh again
 * once its input is no longer valid, which NotifyInputChanged brings about. The result is written
 * back into the same mesh. Exceptions from the engine stop at the pass, where they become a prompt
 * text and, for a cancelled or refused stage, switch that stage off.
 */
#include "QVShatter3dsMax.h"

#include <cmath>
#include <exception>
#include <string>

#include "IQVShatter.h"
#include "QVParamIds.h"
#include "host/control.h"
#include "host/hold.h"
#include "host/listener.h"
#include "host/node.h"
#include "host/strings.h"
#include "host/triobj.h"
#include "shatter_classdesc.h"
#include "shatter_enum_procs.h"
#include "shatter_param_ids.h"
#include "shatter_push_table.h"
#include "shatter_rollouts.h"
#include "shatter_strings.h"

namespace IQ = Quarvex::IQVShatter;
using P = QVShatterParamID;

namespace {

const wchar_t* const kNotGeometric = L"The object is not geometric!";

// A failed pass says why on the prompt line and lets the host know.
void PassFailed(const std::wstring& text) {
  GetCOREInterface()->ReplacePrompt(text.c_str());
  host::NotePassFailure(text);
}

// Does nothing while the listener or its edit stream is missing, so a pass can call it at any
// time.
void Trace(const wchar_t* text) {
  if (!the_listener || !the_listener->edit_stream) return;
  CharStream* out = the_listener->edit_stream;
  for (const wchar_t* c = text; *c; ++c) out->putch(*c);
  out->putch(L'\n');
  out->flush();
}

// The prompt keeps the engine's short text; the listener gets what the input
// check found, so that a user can mend the mesh.
void PassFailed(const Quarvex::QuarvexException& e) {
  PassFailed(e.wideMessage);
  // The pointer form of the cast yields null for other exceptions, which then get the prompt text
  // alone.
  const auto* input = dynamic_cast<const Quarvex::Shatter::InputMeshException*>(&e);
  if (input && !input->finding.empty())
    Trace((e.wideMessage + L": " + host::utf8_to_wide(input->finding)).c_str());
}

// Union of the boxes of the mod contexts that reach the modifier.
class BoxUnion : public ModContextEnumProc {
 public:
  // Returns TRUE each time so that the enumeration goes on; missing and empty boxes are left out
  // of the union.
  BOOL proc(ModContext* mc) override {
    if (mc && mc->box && !mc->box->IsEmpty()) box += *mc->box;
    return TRUE;
  }
  Box3 box;
};

// Tests the largest side alone, because that is the divisor in ResetLatticeAndGizmos. A size of
// (10, 0, 4) passes with m = 10, while a single point or an infinite box fails.
bool Usable(const Box3& b) {
  if (b.IsEmpty()) return false;
  const Point3 size = b.pmax - b.pmin;
  const float m = size[size.MaxComponent()];
  return m > 0.0f && std::isfinite(m);
}

}  // namespace

// --- the script interface --------------------------------------------------------

FPInterfaceDesc* FPQuarvexShatter::GetDesc() { return &ShatterMixinDesc(); }

BaseInterface* QuarvexShatter::GetInterface(Interface_ID id) {
  // The cast selects the mixin base of this object, whose address can differ from that of the
  // Modifier base.
  if (id == kShatterMixinID) return static_cast<FPQuarvexShatter*>(this);
  if (BaseInterface* i = FPQuarvexShatter::GetInterface(id)) return i;
  return Modifier::GetInterface(id);
}

// --- per mod-context data ----------------------------------------------------

QVShatterModData::QVShatterModData(IQ::Handle e) : engine(std::move(e)) {}
QVShatterModData::~QVShatterModData() = default;

LocalModData* QVShatterModData::Clone() {
  // A copy without an engine still gets a handle with its deleter. In both cases the captured
  // display fields start at their defaults, so the copy counts as not having taken the node's
  // display.
  if (!engine) return new QVShatterModData(IQ::Handle(nullptr, &IQ::Delete));
  return new QVShatterModData(IQ::Clone(engine));
}

QVShatterModData* ShatterData(ModContext* mc) {
  return mc ? dynamic_cast<QVShatterModData*>(mc->localData) : nullptr;
}

// --- construction and identity ------------------------------------------------

QuarvexShatter::QuarvexShatter(bool copy) : createdAsCopy(copy) {
  // Starts at 1 because reference 0 is the parameter block, which MakeAutoParamBlocks supplies.
  for (int i = 1; i <= kGizmoMap; ++i) ReplaceReference(i, NewDefaultMatrix3Controller(), TRUE);
  GetQuarvexShatterDesc()->MakeAutoParamBlocks(this);
}

QuarvexShatter::~QuarvexShatter() = default;

void QuarvexShatter::GetClassName(MSTR& s, bool localized) const {
  // The literal below serves both the unlocalized request and a string that cannot be found.
  const wchar_t* text = localized ? ShatterString(3) : nullptr;
  s = text ? text : L"Quarvex Shatter";
}

const MCHAR* QuarvexShatter::GetObjectName(bool localized) const {
  const wchar_t* text = localized ? ShatterString(3) : nullptr;
  return text ? text : L"Quarvex Shatter";
}

Animatable* QuarvexShatter::SubAnim(int i) { return i >= 0 && i < kShatterNumRefs ? GetReference(i) : nullptr; }

MSTR QuarvexShatter::SubAnimName(int i, bool) {
  // Indexed by reference number, so the order must follow ShatterGizmo, with the block at 0.
  static const wchar_t* const kNames[] = {L"Lattice",        L"Lattice Gizmo", L"Mapping Gizmo", L"Damage Gizmo",
                                          L"Clusters Gizmo", L"Center Gizmo",  L"Map Gizmo"};
  return i >= 0 && i < kShatterNumRefs ? MSTR(kNames[i]) : MSTR();
}

// Gizmo sub-anims and references share their numbers; the block at 0 and numbers out of range give
// -1.
int QuarvexShatter::SubNumToRefNum(int subNum) { return subNum >= 1 && subNum <= kGizmoMap ? subNum : -1; }

IParamBlock2* QuarvexShatter::GetParamBlock(int) { return pblock; }

IParamBlock2* QuarvexShatter::GetParamBlockByID(short id) { return pblock && pblock->ID() == id ? pblock : nullptr; }

RefTargetHandle QuarvexShatter::GetReference(int i) {
  if (i == 0) return pblock;
  return i >= 1 && i <= kGizmoMap ? gizmos_[i] : nullptr;
}

BOOL QuarvexShatter::CanReference(int i, RefTargetHandle rtarg) {
  // Null is accepted in every valid slot, since a reference may be cleared. The superclass tests
  // below are what the unchecked casts in SetReference rely on.
  if (!rtarg) return i >= 0 && i < kShatterNumRefs;
  if (i == 0) return rtarg->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID;
  return i >= 1 && i <= kGizmoMap && rtarg->SuperClassID() == CTRL_MATRIX3_CLASS_ID;
}

void QuarvexShatter::SetReference(int i, RefTargetHandle rtarg) {
  if (i == 0) pblock = static_cast<IParamBlock2*>(rtarg);
  else if (i >= 1 && i <= kGizmoMap) gizmos_[i] = static_cast<Control*>(rtarg);
}

// --- the modify pass ------------------------------------------------------------

void QuarvexShatter::ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) {
  Trace(L"ModifyObject begin");
  if (!os || !os->obj) return;
  Object* obj = os->obj;
  if (!obj->IsSubClassOf(triObjectClassID)) {
    if (!obj->CanConvertToType(triObjectClassID)) {
      PassFailed(kNotGeometric);
      return;
    }
    Object* converted = obj->ConvertToType(t, triObjectClassID);
    if (!converted) {
      PassFailed(kNotGeometric);
      return;
    }
    // A conversion may hand back the same object, so only a new one replaces os->obj and is
    // unlocked.
    if (converted != os->obj) {
      os->obj = converted;
      converted->UnlockObject();
    }
    obj = converted;
  }
  auto* tri = dynamic_cast<TriObject*>(obj);
  if (!tri) {
    PassFailed(kNotGeometric);
    return;
  }
  Mesh& mesh = tri->GetMesh();

  // Must come before the engine is fed, because the push reads the block and the gizmos set here.
  // Copies and loaded modifiers keep the values they came with. The flags belong to the modifier,
  // so with several objects the reset happens once.
  if (firstPassPending) {
    if (!createdAsCopy && !loaded) ResetLatticeAndGizmos(t, mc.box);
    firstPassPending = false;
    createdAsCopy = false;
  }

  QVShatterModData* data = ShatterData(&mc);
  // Asks localData and not data: local data of another type is left alone, and the pass ends at
  // the check for data below.
  const bool firstPass = !mc.localData;
  if (firstPass) {
    try {
      auto* fresh = new QVShatterModData(IQ::New(mesh, t, true));
      // Stored before the feeding, because the two procs below are handed mc and the catch block
      // deletes what mc holds.
      mc.localData = fresh;
      data = fresh;
      IQ::Handle& h = data->engine;
      IQ::InitAllParams(h, false, false, false);
      IQ::IQVParams::setExternalHandler(h, ShatterParamHandler, this);
      const Box3 b = mc.box ? *mc.box : Box3();
      const Point3 centre = (b.pmin + b.pmax) / 2.0f;
      Interval never = NEVER;
      IQ::IQVParams::setParam<Point3>(h, IQ::ParamId::input_box_size, t, b.pmax - b.pmin, never, 0);
      // The context transform applies first, then the shift that brings the box centre to the
      // origin. With an identity transform and a box from 0 to 10 in x, the point x = 5 lands on
      // 0.
      const Matrix3 inputTm = (mc.tm ? *mc.tm : Matrix3()) * TransMatrix(-centre);
      IQ::IQVParams::setParam<Matrix3>(h, IQ::ParamId::input_tm, t, inputTm, never, 0);
      // True for versions below 1.3: 0.9 and 1.2 count as old, 1.3 and 2.0 do not.
      const bool oldScene = chunkVersion[0] == 0 || (chunkVersion[0] == 1 && chunkVersion[1] < 3);
      if (loaded && oldScene) {
        // Uses the same offset as input_tm, so that these gizmos follow the input when its centre
        // moves to the origin.
        SetXFormPacket move(-centre, Matrix3(), Matrix3());
        for (int k : {kGizmoLattice, kGizmoMapping, kGizmoMap, kGizmoCenter, kGizmoClusters})
          if (gizmos_[k]) gizmos_[k]->SetValue(t, &move, FALSE, CTRL_RELATIVE);
        if (gizmos_[kGizmoDamage]) gizmos_[kGizmoDamage]->SetValue(t, &move, FALSE, CTRL_ABSOLUTE);
      }
      // Cleared once an engine has been fed, so that the next object's first pass does not shift
      // the shared gizmos again.
      loaded = false;
      UpdateShatterParams params(kPushAllParams, t, pblock);
      params.proc(&mc);
      // The pass knows its node, so the node transform reaches the engine even
      // when the modifier is not open in the command panel.
      UpdateShatterControls controls(kSelectorAllControls, t, this, node);
      controls.proc(&mc);
    } catch (const std::exception& e) {
      // A half-fed engine would run with whatever the push left; drop it so
      // the next pass starts this object afresh.
      delete mc.localData;
      mc.localData = nullptr;
      const auto* qe = dynamic_cast<const Quarvex::QuarvexException*>(&e);
      if (qe)
        PassFailed(*qe);
      else
        PassFailed(host::utf8_to_wide(e.what()));
      return;
    }
  }
  if (!data || !data->engine) return;

  // Starts as the validity of the incoming object, passes through Modify and is stamped on the
  // channels at the end.
  Interval valid = obj->ObjectValidity(t);
  try {
    if (!firstPass) {
      // A cloned engine still calls back into the modifier it was cloned from.
      IQ::IQVParams::setExternalHandler(data->engine, ShatterParamHandler, this);
      // Needed on later passes only, since a new engine received the mesh when it was created.
      if (!IQ::IQVInput::IsValid(data->engine, t)) IQ::IQVInput::SetMesh(data->engine, mesh);
    }
    // The mesh is overwritten only when Modify returns true; otherwise it goes on as it came in.
    if (IQ::Modify(data->engine, t, valid)) IQ::GetFinalMesh(data->engine, mesh);
  } catch (const Quarvex::Shatter::ElementsRestrictException& e) {
    PassFailed(e.wideMessage);
    // Left on, the stage would still be requested in the block when the next pass runs.
    UncheckStageButton(rolloutLattice, P::fragment_go);
  } catch (const Quarvex::Shatter::CancelFragmentException& e) {
    PassFailed(e.wideMessage);
    UncheckStageButton(rolloutLattice, P::fragment_go);
  } catch (const Quarvex::Shatter::CancelClusteringException& e) {
    PassFailed(e.wideMessage);
    UncheckStageButton(rolloutClusters, P::clusters_go);
  } catch (const Quarvex::QuarvexException& e) {
    PassFailed(e);
  } catch (const std::exception& e) {
    PassFailed(host::utf8_to_wide(e.what()));
  }
  // Whatever was thrown, the engine keeps calling back into this modifier.
  IQ::IQVParams::setExternalFunc(data->engine, ShatterParamHandler);

  // Reached after a failed pass too, because the handlers above swallow the exception. Without a
  // block the preview counts as off.
  UpdatePreviewColors(t, pblock && pblock->GetInt(P::clusters_preview_color, t));
  // The counters serve the element limit's check even when nothing is edited.
  CountStatistics(&mc, t);
  UpdateStatistics(t);
  RefreshLatticeLayout(this);

  // Covers the whole run of channel numbers from topology to vertex colour, both ends included.
  for (int ch = TOPO_CHAN_NUM; ch <= VERT_COLOR_CHAN_NUM; ++ch) obj->UpdateValidity(ch, valid);
}

void QuarvexShatter::UncheckStageButton(HWND rollout, ParamID id) {
  if (!pblock) return;
  const TimeValue t = GetCOREInterface()->GetTime();
  // A notification here would announce a change in the middle of the pass. Each return lies before
  // this line, so the matching call below is reached.
  pblock->EnableNotifications(FALSE);
  const bool wasHolding = theHold.Holding() != 0;
  // Keeps the change out of the user's undo entry. Resume must pair with Suspend, hence the
  // remembered state.
  if (wasHolding) theHold.Suspend();
  pblock->SetValue(id, t, 0);
  if (wasHolding) theHold.Resume();
  if (rollout) {
    SendMessage(rollout, WM_COMMAND, static_cast<WPARAM>(id), kStageButtonOff);
    SendMessage(rollout, WM_COMMAND, static_cast<WPARAM>(id), kStageButtonOff);
  }
  pblock->EnableNotifications(TRUE);
  // With notifications off, the change has not been announced, so the value is pushed to the
  // engines by hand.
  PushParam(this, id, t);
}

void QuarvexShatter::ResetLatticeAndGizmos(TimeValue t, const Box3* fallback) {
  if (!pblock) return;
  Box3 box;
  ModContextList list;
  INodeTab nodes;
  GetCOREInterface()->GetModContexts(list, nodes);
  // The box is sought in three places: the listed contexts, then the caller's fallback, then every
  // context that reaches the modifier.
  for (int i = 0; i < list.Count(); ++i)
    if (list[i] && list[i]->box && !list[i]->box->IsEmpty()) box += *list[i]->box;
  // A flat, empty or unlisted selection would divide by zero below.
  if (!Usable(box) && fallback && Usable(*fallback)) box = *fallback;
  if (!Usable(box)) {
    BoxUnion all;
    EnumModContexts(&all);
    box = all.box;
  }
  // Gives up before anything is changed, so the counts and gizmos keep their values and
  // notifications stay on.
  if (!Usable(box)) return;

  pblock->EnableNotifications(FALSE);
  const Point3 size = box.pmax - box.pmin;
  const int m = size.MaxComponent();
  const ParamID cubes[3] = {P::num_cubes_x, P::num_cubes_y, P::num_cubes_z};
  const ParamID density[3] = {P::fragment_density_x, P::fragment_density_y, P::fragment_density_z};
  const float d[3] = {175.0f, 375.0f, 245.0f};
  for (int k = 0; k < 3; ++k) {
    // The longest side gets 11 cubes and the others a proportional count of at least 1. A size of
    // (20, 10, 5) gives 11, 6 and 3, the last cut down from 3.5.
    pblock->SetValue(cubes[k], t, static_cast<int>(size[k] * 10.0f / size[m] + 1.0f));
    // Scales each side by its own entry of d relative to that of the longest side. For (20, 10,
    // 5), y gives 10 / 6.12 + 1 = 2.63, so 2. The added 1 keeps the density from reaching 0.
    pblock->SetValue(density[k], t, static_cast<int>(size[k] / (d[k] * size[m] / (7.0f * d[m])) + 1.0f));
  }
  pblock->SetValue(P::voronoi_irr_num, t, 200);
  pblock->SetValue(P::voronoi_irr_bias, t, 0.0f);
  pblock->ZeroCount(P::voronoi_custom_points);
  pblock->SetValue(P::voronoi_custom_bias, t, 0.0f);
  pblock->SetValue(P::voronoi_rad_rings_count, t, 10);
  pblock->SetValue(P::voronoi_rad_rays_count, t, 20);
  pblock->SetValue(P::voronoi_rad_radius, t, size[m] * 0.5f);
  pblock->ZeroCount(P::voronoi_object_obj_list);

  // Five percent of the longest side is added to every side, so a flat side still gets a scale
  // above zero. A size of (20, 10, 5) has e = 1 and scales by (21, 11, 6).
  const float e = size[m] * 5.0f / 100.0f;
  const Matrix3 scaled = ScaleMatrix(size + Point3(e, e, e));
  // These four go back to identity, whereas the clusters and damage gizmos below take the enlarged
  // box as their scale.
  for (int k : {kGizmoLattice, kGizmoMapping, kGizmoMap, kGizmoCenter}) {
    SetXFormPacket set{Matrix3(), Matrix3()};
    if (gizmos_[k]) gizmos_[k]->SetValue(t, &set, TRUE, CTRL_ABSOLUTE);
  }
  for (int k : {kGizmoClusters, kGizmoDamage}) {
    SetXFormPacket set{scaled, Matrix3()};
    if (gizmos_[k]) gizmos_[k]->SetValue(t, &set, TRUE, CTRL_ABSOLUTE);
  }
  pblock->EnableNotifications(TRUE);
}

void QuarvexShatter::NotifyInputChanged(const Interval&, PartID partID, RefMessage, ModContext* mc) {
  // Changes in other channels, such as mapping, leave the engine's input valid and spare it a new
  // mesh.
  if (!(partID & (PART_TOPO | PART_GEOM | PART_SELECT))) return;
  QVShatterModData* data = ShatterData(mc);
  // Without an engine there is nothing to invalidate, as the first pass reads the current mesh
  // anyway.
  if (!data || !data->engine) return;
  IQ::IQVInput::InvalidateInput(data->engine);
  // The lattice vertices are invalidated together with the input, so neither is kept from the old
  // mesh.
  IQ::IQVLattice::InvalidateVerts(data->engine, true);
}
