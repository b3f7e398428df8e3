#include "object/cache_groups_rollout.h"

#include "host/dialog.h"
#include "object/cache_object.h"
#include "object/cache_params.h"

namespace QuarvexTools {

void registerGroupsRolloutTemplate(HINSTANCE module) {
  host::DialogTemplate t;
  t.id = IDD_PER_ELEMENT;
  t.width = 162;
  t.height = 400;
  host::RegisterDialogTemplate(module, t);
}

INT_PTR qvCacheDlgProc_groups::DlgProc(TimeValue, IParamMap2*, HWND, UINT, WPARAM, LPARAM) { return FALSE; }

void qvCacheDlgProc_groups::DeleteThis() { delete this; }

void showGroupFrame(qvCache_obj&, TimeValue) {}

void qvCache_obj::refreshGroupList() {
  if (!rolloutWindows[kMapPerElement]) return;
}

void qvCache_obj::refreshGroupControls(TimeValue) {
  if (!rolloutWindows[kMapPerElement]) return;
}

void qvCache_obj::layoutGroupActionControls() {
  if (!rolloutWindows[kMapPerElement]) return;
}

}  // namespace QuarvexTools
