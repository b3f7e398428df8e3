#include "shatter_rollouts.h"

#include "QVShatter3dsMax.h"
#include "host/strings.h"

void OpenRollouts(QuarvexShatter*) {}
void CloseRollouts(QuarvexShatter* mod) {
  mod->rolloutLattice = mod->rolloutDamage = mod->rolloutClusters = mod->rolloutMesh = mod->rolloutExplode = nullptr;
}
void RefreshLatticeLayout(QuarvexShatter*) {}
void RefreshObjectList(QuarvexShatter*) {}

void ShowPickButton(HWND, bool) {}

void SetStatisticsText(HWND rollout, int value, int controlId) {
  if (!rollout) return;
  MSTR text;
  text.printf(L"%d", value);
  SetWindowText(GetDlgItem(rollout, controlId), text);
}
