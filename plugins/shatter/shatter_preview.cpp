// The cluster colours shown as vertex colours on the edited objects, with each
// node's own display settings kept to put back; and the statistics counters.
#include <unordered_set>

#include "QVShatter3dsMax.h"
#include "host/node.h"
#include "shatter_dialog_ids.h"
#include "shatter_param_ids.h"
#include "shatter_rollouts.h"

namespace IQ = Quarvex::IQVShatter;
using P = QVShatterParamID;

namespace {

// One negative field is enough to count the record as not captured, so a setting of 0 still passes
// as a real captured value.
bool Captured(const QVShatterModData& d) {
  return d.capturedVertexColorMode >= 0 && d.capturedShadeVerts >= 0 && d.capturedVertexColorType >= 0;
}

void Capture(QVShatterModData& d, INode* node) {
  d.capturedVertexColorType = node->GetVertexColorType();
  d.capturedShadeVerts = node->GetShadeCVerts();
  d.capturedVertexColorMode = node->GetCVertMode();
}

void PutBack(const QVShatterModData& d, INode* node) {
  node->SetCVertMode(d.capturedVertexColorMode);
  node->SetShadeCVerts(d.capturedShadeVerts);
  node->SetVertexColorType(d.capturedVertexColorType);
}

class LiveData : public ModContextEnumProc {
 public:
  BOOL proc(ModContext* mc) override {
    // Contexts without data of their own are skipped, so the set holds just records that still
    // exist.
    if (QVShatterModData* d = ShatterData(mc)) live.insert(d);
    return TRUE;
  }
  std::unordered_set<QVShatterModData*> live;
};

}  // namespace

// Empties both tables first, so a caller that gets false holds empty ones. On success entry i of
// nodes belongs to entry i of list.
bool QuarvexShatter::ListEdited(ModContextList& list, INodeTab& nodes) {
  list.ZeroCount();
  nodes.ZeroCount();
  // The panel's own list: EndEditParams still needs it after ip is gone.
  Interface* core = GetCOREInterface();
  if (core->GetCurEditObject() != this) return false;
  core->GetModContexts(list, nodes);
  return true;
}

void QuarvexShatter::UpdatePreviewColors(TimeValue t, bool on) {
  const bool show = on && IsEnabled() && IsEnabledInViews() && pblock && pblock->GetInt(P::fragment_go, t) &&
                    pblock->GetInt(P::clusters_go, t);
  ModContextList list;
  INodeTab nodes;
  if (!ListEdited(list, nodes)) return;
  for (int i = 0; i < list.Count(); ++i) {
    QVShatterModData* d = ShatterData(list[i]);
    INode* node = nodes[i];
    if (!d || !node) continue;
    // The capture must come before the overrides below and happens once per record. Capturing on
    // each call would store the preview's own 1, 1, 0 as the node's settings.
    if (!Captured(*d)) Capture(*d, node);
    if (show) {
      node->SetCVertMode(1);
      node->SetShadeCVerts(1);
      node->SetVertexColorType(0);
    } else {
      PutBack(*d, node);
    }
  }
  GetCOREInterface()->RedrawViews(t, REDRAW_NORMAL);
}

// Restores the node's captured settings if its context has any. Otherwise, also when the node is
// not in the list, it falls through to the fixed settings at the end.
void QuarvexShatter::NotifyPreCollapse(INode* node, IDerivedObject*, int) {
  ModContextList list;
  INodeTab nodes;
  if (!ListEdited(list, nodes) || !node) return;
  for (int i = 0; i < list.Count(); ++i) {
    if (nodes[i] != node) continue;
    QVShatterModData* d = ShatterData(list[i]);
    if (!d) continue;
    if (Captured(*d)) {
      PutBack(*d, node);
      return;
    }
    break;
  }
  node->SetCVertMode(0);
  node->SetShadeCVerts(1);
  node->SetVertexColorType(0);
}

void QuarvexShatter::PruneStatistics() {
  LiveData alive;
  EnumModContexts(&alive);
  // erase returns the following iterator, so the loop advances in either branch and never steps
  // from an erased entry.
  for (auto* store : {&fragmentCounts, &debrisCounts})
    for (auto it = store->begin(); it != store->end();)
      it = alive.live.count(it->first) ? std::next(it) : store->erase(it);
}

int QuarvexShatter::CountStatistics(ModContext* mc, TimeValue t) {
  QVShatterModData* d = ShatterData(mc);
  if (!d || !d->engine) return 0;
  int cells = 0;
  // operator[] creates a zero entry for a record counted for the first time. The references let
  // GetStatistics write straight into the two maps.
  int& fragments = fragmentCounts[d];
  int& debris = debrisCounts[d];
  // The engine leaves debris alone when no clustering made any; a count from
  // an earlier clustering must not outlive it.
  debris = 0;
  IQ::GetStatistics(d->engine, t, cells, fragments, debris);
  return cells;
}

void QuarvexShatter::UpdateStatistics(TimeValue t) {
  // The maps are keyed by record address, so entries of vanished records go first; a new record at
  // the same address would otherwise inherit their counts.
  PruneStatistics();
  ModContextList list;
  INodeTab nodes;
  if (!ListEdited(list, nodes)) return;
  int lattice = 0, mesh = 0, debris = 0;
  for (int i = 0; i < list.Count(); ++i) {
    QVShatterModData* d = ShatterData(list[i]);
    if (!d || !d->engine) continue;
    // This call must precede the two sums below: it returns the cell count and leaves the fragment
    // and debris counts in the maps they read.
    lattice += CountStatistics(list[i], t);
    mesh += fragmentCounts[d];
    debris += debrisCounts[d];
    if (nodes[i] && !Captured(*d)) Capture(*d, nodes[i]);
  }
  SetStatisticsText(rolloutLattice, lattice, kStatisticsLattice);
  SetStatisticsText(rolloutLattice, mesh, kStatisticsMesh);
  SetStatisticsText(rolloutLattice, debris, kStatisticsDebris);
}
