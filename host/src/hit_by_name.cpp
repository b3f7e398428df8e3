/*
 * Answers the select-by-name dialog from a queue of scripted replies. ScriptSelectByName queues a
 * reply, and each DoHitByNameDialog call takes the oldest one, drops nodes that are gone or
 * filtered out, and either hands the rest to the callback or makes them the selection. With an
 * empty queue the call returns FALSE, just as for a scripted cancel.
 */
#include "host/hit_by_name.h"

#include <deque>

#include "host/interface.h"
#include "host/main_thread.h"
#include "host/node.h"

namespace {

struct Answer {
  // Handles, not pointers: a node deleted before the dialog opens is gone.
  std::vector<ULONG> handles;
  bool ok = false;
};

struct Dialogs {
  std::deque<Answer> answers;
  int opened = 0;
};

Dialogs& dialogs() {
  static Dialogs d;
  return d;
}

}  // namespace

HitByNameDlgCallback::~HitByNameDlgCallback() = default;

BOOL Interface::DoHitByNameDialog(HitByNameDlgCallback* hbncb) {
  QV_HOST_UI_CALL();
  Dialogs& d = dialogs();
  ++d.opened;
  if (d.answers.empty()) return FALSE;
  // Copied and popped before any callback runs, so a callback that opens the dialog again gets the
  // next reply.
  const Answer a = d.answers.front();
  d.answers.pop_front();
  if (!a.ok) return FALSE;
  INodeTab chosen;
  for (ULONG h : a.handles) {
    INode* n = h ? GetINodeByHandle(h) : nullptr;
    if (!n || n->IsRootNode()) continue;
    if (hbncb && hbncb->useFilter() && !hbncb->filter(n)) continue;
    chosen.Append(1, &n);
    if (hbncb && hbncb->singleSelect()) break;
  }
  if (hbncb && hbncb->useProc()) {
    hbncb->proc(chosen);
    return TRUE;
  }
  ClearNodeSelection(FALSE);
  SelectNodeTab(chosen, TRUE, FALSE);
  return TRUE;
}

namespace host {

void ScriptSelectByName(const std::vector<INode*>& nodes, bool ok) {
  Answer a;
  a.ok = ok;
  // A null node becomes handle 0, which the dialog skips.
  for (INode* n : nodes) a.handles.push_back(n ? n->GetHandle() : 0);
  dialogs().answers.push_back(std::move(a));
}

void ClearSelectByNameScripts() { dialogs().answers.clear(); }

int SelectByNameCount() { return dialogs().opened; }

}  // namespace host
