#pragma once
// The select-by-name dialog (Interface::DoHitByNameDialog). It cannot wait
// for a user here: each call takes the next scripted answer, a list of nodes
// and OK or Cancel. Without an answer the dialog is cancelled, as Esc does.
// On OK, without a callback that takes the nodes itself (useProc), the
// dialog's nodes become the selection; Cancel changes nothing.
#include <vector>

#include "host/strings.h"
#include "host/win.h"

class INode;
class INodeTab;

class HitByNameDlgCallback {
 public:
  virtual ~HitByNameDlgCallback();
  virtual const MCHAR* dialogTitle() { return L""; }
  virtual const MCHAR* buttonText() { return L""; }
  virtual BOOL singleSelect() { return FALSE; }
  // With useFilter, only the nodes filter accepts are offered.
  virtual BOOL useFilter() { return FALSE; }
  virtual int filter(INode*) { return TRUE; }
  // With useProc, OK hands the chosen nodes to proc and leaves the selection.
  virtual BOOL useProc() { return FALSE; }
  virtual void proc(INodeTab&) {}
  // Highlighting and hidden nodes are the dialog's own defaults here.
  virtual BOOL doCustomHilite() { return FALSE; }
  virtual BOOL doHilite(INode*) { return FALSE; }
  virtual BOOL showHiddenAndFrozen() { return FALSE; }
};

namespace host {

// The answer of the next select-by-name dialog. Nodes deleted by the time
// the dialog opens, or refused by its callback's filter, are left out;
// with single selection only the first remains.
void ScriptSelectByName(const std::vector<INode*>& nodes, bool ok);
void ClearSelectByNameScripts();
// The dialogs opened so far (a count for tests of "the dialog was shown").
int SelectByNameCount();

}  // namespace host
