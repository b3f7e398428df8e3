/*
 * Carries parameter values, gizmo matrices, node transforms and stage resets from the modifier
 * into the engine held by each of its mod contexts. The helpers at the end build an enumerator and
 * hand it to EnumModContexts, whose proc finds the engine through ShatterData and skips a context
 * that has none. Each proc returns TRUE even then, so that the enumeration goes on to the next
 * context. The two push procs switch the engine's callback off while they run; the invalidating
 * one leaves it on.
 */
#include "shatter_enum_procs.h"

#include <vector>

#include "QVParamIds.h"
#include "QVShatter3dsMax.h"
#include "host/control.h"
#include "host/node.h"
#include "host/paramblock.h"
#include "IQVShatter.h"
#include "shatter_param_ids.h"
#include "shatter_push_table.h"

namespace IQ = Quarvex::IQVShatter;

namespace {

// The engine's callback is off while a push runs, so that setting a value
// does not call back into the modifier; it comes back on however the push ends.
class CallbackOff {
 public:
  explicit CallbackOff(IQ::Handle& h) : h_(h) { IQ::IQVParams::setExternalFunc(h_, nullptr); }
  // Installs ShatterParamHandler whatever was set before, so these objects must not be nested on
  // one engine: the inner one would switch the callback on while the outer push still runs.
  ~CallbackOff() { IQ::IQVParams::setExternalFunc(h_, ShatterParamHandler); }
  // A copy would switch the callback back on when it is destroyed, possibly before the push is
  // over.
  CallbackOff(const CallbackOff&) = delete;
  CallbackOff& operator=(const CallbackOff&) = delete;

 private:
  IQ::Handle& h_;
};

void PushOne(IQ::Handle& h, IParamBlock2* pb, const ShatterPushRow& row, TimeValue t, Interval& valid) {
  const ParamID id = row.blockId;
  switch (row.kind) {
    case ShatterPush::Int:
    case ShatterPush::Bool: {
      int v = 0;
      pb->GetValue(id, t, v, valid);
      // The engine gets exactly 0 or 1: a stored 7 is sent as 1.
      if (row.kind == ShatterPush::Bool) v = v != 0;
      IQ::IQVParams::setParam<int>(h, row.engineId, t, v, valid, 0);
      break;
    }
    case ShatterPush::Float: {
      float v = 0.0f;
      pb->GetValue(id, t, v, valid);
      IQ::IQVParams::setParam<float>(h, row.engineId, t, v, valid, 0);
      break;
    }
    case ShatterPush::IntTriple: {
      short ids[3] = {};
      // Any one id of the triple leads to all three, so a change to a single component still sends
      // a complete value.
      ShatterTripleOf(id, ids);
      int xyz[3] = {};
      for (int k = 0; k < 3; ++k) pb->GetValue(ids[k], t, xyz[k], valid);
      // The engine takes the three integers as one point: 3, 4 and 5 go out as (3.0, 4.0, 5.0).
      const Point3 p(static_cast<float>(xyz[0]), static_cast<float>(xyz[1]), static_cast<float>(xyz[2]));
      IQ::IQVParams::setParam<Point3>(h, row.engineId, t, p, valid, 0);
      break;
    }
    case ShatterPush::Texmap: {
      Texmap* map = nullptr;
      pb->GetValue(id, t, map, valid);
      IQ::IQVParams::setParam<Texmap*>(h, row.engineId, t, map, valid, 0);
      break;
    }
    case ShatterPush::Point3List: {
      const int n = pb->Count(id);
      // The list is sized before its items are set, so that each index exists and items beyond a
      // shortened list are dropped.
      IQ::IQVParams::setCount<Point3>(h, row.engineId, n);
      for (int j = 0; j < n; ++j) {
        Point3 p;
        pb->GetValue(id, t, p, valid, j);
        IQ::IQVParams::setParam<Point3>(h, row.engineId, t, p, valid, j);
      }
      break;
    }
    case ShatterPush::NodeList: {
      // The block holds no references to these nodes, so a listed node may
      // have been deleted since; only live nodes reach the engine.
      std::vector<INode*> live;
      const int n = pb->Count(id);
      for (int j = 0; j < n; ++j) {
        INode* node = nullptr;
        pb->GetValue(id, t, node, valid, j);
        if (node && host::IsLiveNode(node)) live.push_back(node);
      }
      // Counts the live nodes only, which closes the gaps: a list of A, a deleted node and C is
      // sent as two entries, A at 0 and C at 1. An engine index may therefore differ from the
      // block index.
      IQ::IQVParams::setCount<INode*>(h, row.engineId, static_cast<int>(live.size()));
      for (std::size_t j = 0; j < live.size(); ++j)
        IQ::IQVParams::setParam<INode*>(h, row.engineId, t, live[j], valid, static_cast<int>(j));
      break;
    }
  }
}

// The node of mc among the mod contexts the host lists for the edited modifier.
INode* NodeOfModContext(QuarvexShatter* mod, ModContext* mc) {
  // The host can list contexts only through the edit interface, so outside editing no node is
  // found.
  if (!mod || !mod->ip) return nullptr;
  ModContextList list;
  INodeTab nodes;
  // Both lists are filled in step, so the position of a context is also that of its node.
  mod->ip->GetModContexts(list, nodes);
  for (int i = 0; i < list.Count(); ++i)
    if (list[i] == mc) return nodes[i];
  return nullptr;
}

}  // namespace

BOOL UpdateShatterParams::proc(ModContext* mc) {
  QVShatterModData* data = ShatterData(mc);
  if (!data || !data->engine || !block) return TRUE;
  IQ::Handle& h = data->engine;
  // Made after the checks above, since it needs an engine, and kept until proc returns so that it
  // covers every set below.
  CallbackOff off(h);
  // One empty interval for every read and set: the engine keeps each
  // parameter's own validity.
  Interval valid = NEVER;
  // In id order; each id of an int triple sends the whole triple again.
  const int first = selector == kPushAllParams ? 0 : selector;
  // The selector is also the upper end of the loop. A single id runs once, while kPushAllParams
  // runs from 0 up to its own value and so must not be smaller than any id to be sent. Ids without
  // a row are skipped.
  for (int id = first; id <= selector; ++id)
    if (const ShatterPushRow* row = FindShatterPush(id)) PushOne(h, block, *row, time, valid);
  return TRUE;
}

BOOL UpdateShatterControls::proc(ModContext* mc) {
  QVShatterModData* data = ShatterData(mc);
  if (!data || !data->engine || !modifier) return TRUE;
  IQ::Handle& h = data->engine;
  CallbackOff off(h);
  // A gizmo selector such as 3 runs the loop once. The selector for all controls starts at 1,
  // passes through the gizmos and reaches the node transform at its own value, which must
  // therefore lie above kGizmoSelectorCount.
  const int first = selector == kSelectorAllControls ? 1 : selector;
  for (int s = first; s <= selector; ++s) {
    if (s >= 1 && s <= kGizmoSelectorCount) {
      Control* c = modifier->Gizmo(s);
      if (!c) continue;
      Matrix3 m;
      // Starts at FOREVER for the controller to narrow, so the engine receives the matrix with the
      // time range in which it holds.
      Interval valid = FOREVER;
      c->GetValue(time, &m, valid, CTRL_RELATIVE);
      IQ::IQVParams::setParam<Matrix3>(h, ShatterGizmoEngineId(s), time, m, valid, 0);
    } else if (s == kSelectorAllControls) {
      // Display supplies the node. PushGizmo does not, so there it is looked up, and outside
      // editing the node transform is not sent.
      INode* n = node ? node : NodeOfModContext(modifier, mc);
      if (!n || !host::IsLiveNode(n)) continue;
      Interval engineValid = FOREVER;
      IQ::IQVParams::getValidInterval<Matrix3>(h, Quarvex::IQVShatter::ParamId::node_tm, engineValid);
      Interval nodeValid = FOREVER;
      const Matrix3 tm = n->GetObjectTM(time, &nodeValid);
      // An engine value that is out of date at this time, or whose time range differs from the
      // node's, is sent without further tests. Only when the ranges agree are the matrices
      // compared, which catches a node moved to a new place with the same range.
      bool push = !engineValid.InInterval(time) || !(engineValid == nodeValid);
      if (!push) {
        Matrix3 current;
        Interval ignored = NEVER;
        IQ::IQVParams::getParam<Matrix3>(h, Quarvex::IQVShatter::ParamId::node_tm, time, current, ignored, 0);
        push = !(current == tm);
      }
      if (push) {
        IQ::IQVParams::setParam<Matrix3>(h, Quarvex::IQVShatter::ParamId::node_tm, time, tm, nodeValid, 0);
        // Done only along with a new transform, so that a node that has not moved does not cost a
        // rebuild of the vertices.
        IQ::IQVLattice::InvalidateVerts(h, true);
        // Tells Display that dependents have to be notified.
        nodePushed = true;
      }
    }
  }
  return TRUE;
}

BOOL ShatterInvalidate::proc(ModContext* mc) {
  QVShatterModData* data = ShatterData(mc);
  if (!data || !data->engine) return TRUE;
  IQ::Handle& h = data->engine;
  // The meaning of flag depends on the stage: for FrVertices it asks for all vertices, for
  // EnableNormals it is the keep argument. The time is used by ClRemoveDebris alone.
  switch (stage) {
    case ShatterStage::Input: IQ::IQVInput::InvalidateInput(h); break;
    case ShatterStage::FrVertices: IQ::IQVLattice::InvalidateVerts(h, flag); break;
    case ShatterStage::FrElements: IQ::IQVLattice::InvalidateElements(h); break;
    case ShatterStage::FrSlice: IQ::IQVFragment::InvalidateFrSlice(h); break;
    case ShatterStage::FrMaterial: IQ::IQVFragment::InvalidateFrMaterial(h); break;
    case ShatterStage::DamTotal: IQ::IQVDamage::InvalidateDmTotal(h); break;
    case ShatterStage::DamSTR: IQ::IQVDamage::InvalidateDmSTR(h); break;
    case ShatterStage::DamMaterial: IQ::IQVDamage::InvalidateDmMaterial(h); break;
    case ShatterStage::DamInner: IQ::IQVDamage::InvalidateDmInner(h); break;
    case ShatterStage::DamBySize: IQ::IQVDamage::InvalidateDmBySize(h); break;
    case ShatterStage::DamRandom: IQ::IQVDamage::InvalidateDmRandom(h); break;
    case ShatterStage::DamScratches: IQ::IQVDamage::InvalidateDmScratches(h); break;
    case ShatterStage::DamChunks: IQ::IQVDamage::InvalidateDmChunks(h); break;
    case ShatterStage::DamNoise: IQ::IQVDamage::InvalidateDmNoise(h); break;
    case ShatterStage::ClClustering: IQ::IQVCluster::InvalidateClAll(h); break;
    case ShatterStage::ClSTR: IQ::IQVCluster::InvalidateClSTR(h); break;
    case ShatterStage::ClMaterial: IQ::IQVCluster::InvalidateClMaterial(h); break;
    case ShatterStage::ClColor: IQ::IQVCluster::InvalidateClColor(h); break;
    case ShatterStage::ClRemoveDebris: IQ::IQVCluster::RemoveDebris(h, time); break;
    case ShatterStage::ClRestoreDebris: IQ::IQVCluster::RestoreDebris(h); break;
    case ShatterStage::Mapping: IQ::IQVMesh::InvalidateUVWMapping(h); break;
    case ShatterStage::EnableNormals: IQ::IQVMesh::RestoreVNormals(h, flag); break;
  }
  return TRUE;
}

bool& ShatterAllVertsFlag() {
  // One value shared by all modifiers. It is returned by reference for callers to change, and
  // EnumInvalidate copies it when called, so a change must be made beforehand.
  static bool all = true;
  return all;
}

void EnumInvalidate(QuarvexShatter* mod, ShatterStage stage, TimeValue t) {
  ShatterInvalidate p(stage);
  p.flag = ShatterAllVertsFlag();
  p.time = t;
  mod->EnumModContexts(&p);
}

void PushParam(QuarvexShatter* mod, int id, TimeValue t) {
  // The block is taken from the modifier at this moment; if it is null, proc sends nothing.
  UpdateShatterParams p(id, t, mod->pblock);
  mod->EnumModContexts(&p);
}

void PushGizmo(QuarvexShatter* mod, int selector, TimeValue t) {
  UpdateShatterControls p(selector, t, mod);
  mod->EnumModContexts(&p);
}
