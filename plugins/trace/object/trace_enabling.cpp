// Enabling of the rollout controls that the block's maps do not manage.
#include "host/custcont.h"
#include "host/interface.h"
#include "host/paramblock.h"
#include "object/qvTrace_obj.h"
#include "object/trace_param_ids.h"

namespace {

// Chooses the host interface a control is switched through: custom buttons and spinners go through
// their own wrappers, while labels, group boxes and check boxes take the plain window call.
enum class Ctl { Button, Spinner, Window };

// Does nothing for a closed rollout (null window) or for an id the dialog lacks, so callers can
// list controls without checking each one.
void EnableControl(HWND rollout, int id, Ctl kind, bool on) {
  HWND c = rollout ? GetDlgItem(rollout, id) : nullptr;
  if (!c) return;
  if (kind == Ctl::Button) {
    // The host hands out a counted interface, so each successful get is paired with a release; a
    // null result means the window is not of that control class.
    if (ICustButton* b = GetICustButton(c)) {
      b->Enable(on ? TRUE : FALSE);
      ReleaseICustButton(b);
    }
  } else if (kind == Ctl::Spinner) {
    if (ISpinnerControl* s = GetISpinner(c)) {
      s->Enable(on ? TRUE : FALSE);
      ReleaseISpinner(s);
    }
  } else {
    EnableWindow(c, on ? TRUE : FALSE);
  }
}

void EnableAll(HWND rollout, std::initializer_list<int> ids, Ctl kind, bool on) {
  for (int id : ids) EnableControl(rollout, id, kind, on);
}

}  // namespace

// Reads the switches once at the current time, then walks the open rollouts; a closed one has a
// null handle and is skipped. NotifyRefChanged calls this when a parameter that governs other
// controls changes.
void qvTrace_obj::UpdateRolloutEnabling(bool setTooltip) {
  IParamBlock2* pb = pblock2;
  bool open = false;
  for (HWND w : rollouts) open = open || w;
  if (!pb || !open || !editInterface) return;
  const TimeValue t = editInterface->GetTime();
  auto on = [&](ParamID id) { return pb->GetInt(id, t) != 0; };
  auto positive = [&](ParamID id) { return pb->GetFloat(id, t) > 0.0f; };
  const bool removeInterior = on(kRemoveInterior);
  const bool removeExterior = on(kRemoveExterior);
  const bool extend = on(kExtend);
  const bool shellInterior = on(kShellInterior);
  const bool shellExterior = on(kShellExterior);
  const bool lock = on(kShellLock);
  // Mode 0 takes the bitmap as source; any other value enables the texture map group instead, so
  // exactly one group is live.
  const bool bitmapMode = pb->GetInt(kMode, t) == 0;

  if (HWND r = rollouts[kMapSource]) {
    EnableControl(r, IDC_LABEL_HUE, Ctl::Window, on(kUseColorThresholdH));
    EnableControl(r, IDC_LABEL_SAT, Ctl::Window, on(kUseColorThresholdS));
    EnableControl(r, IDC_BITMAP_BUTTON, Ctl::Button, bitmapMode);
    EnableAll(r, {IDC_AUTO_RELOAD, IDC_GROUP_BITMAP}, Ctl::Window, bitmapMode);
    EnableControl(r, IDC_TEXMAP_BUTTON, Ctl::Button, !bitmapMode);
    EnableAll(r, {IDC_TEXMAP_WIDTH_SPIN, IDC_TEXMAP_HEIGHT_SPIN, IDC_TEXMAP_SIZE_SPIN}, Ctl::Spinner, !bitmapMode);
    EnableAll(r, {IDC_GROUP_TEXMAP, IDC_LABEL_TEXMAP_WIDTH, IDC_LABEL_TEXMAP_HEIGHT, IDC_LABEL_TEXMAP_SIZE},
              Ctl::Window, !bitmapMode);
  }
  if (HWND r = rollouts[kMapInterior]) {
    EnableControl(r, IDC_LABEL_ITERATIONS, Ctl::Window, on(kRelax));
    EnableAll(r, {IDC_OPTIMIZE_INTERIOR, IDC_FRACTURE}, Ctl::Window, !removeInterior);
    EnableAll(r, {IDC_GROUP_FRACTURE, IDC_LABEL_FRAGMENT_SIZE, IDC_LABEL_VARIATION}, Ctl::Window,
              !removeInterior && on(kFractureInterior));
    EnableControl(r, IDC_CREATE_SHAPE, Ctl::Button, on(kEnabled) && !removeInterior);
    if (setTooltip)
      if (ICustButton* b = GetICustButton(GetDlgItem(r, IDC_CREATE_SHAPE))) {
        b->SetTooltip(true, L"Creates a shape from the interior boundaries.\nHold SHIFT to create a curved shape.");
        ReleaseICustButton(b);
      }
  }
  if (HWND r = rollouts[kMapExterior]) EnableControl(r, IDC_OPTIMIZE_EXTERIOR, Ctl::Window, !removeExterior);
  if (HWND r = rollouts[kMapSelection]) {
    EnableControl(r, IDC_LABEL_SEL_INTERIOR, Ctl::Window, !removeInterior);
    const bool anyExtension =
        positive(kExtendTop) || positive(kExtendLeft) || positive(kExtendBottom) || positive(kExtendRight);
    // With the exterior removed, an extension can still supply exterior faces: extend on and top =
    // 5 keeps the label live, but extend on with all four sides at 0 does not.
    EnableControl(r, IDC_LABEL_SEL_EXTERIOR, Ctl::Window, !removeExterior || (extend && anyExtension));
  }
  if (HWND r = rollouts[kMapExtension]) {
    EnableAll(r, {IDC_LABEL_TOP, IDC_LABEL_RIGHT, IDC_LABEL_BOTTOM, IDC_LABEL_LEFT, IDC_LABEL_CREATE}, Ctl::Window,
              extend);
    EnableAll(r, {IDC_LABEL_OFFSET_INT, IDC_LABEL_OFFSET_INT_VAR}, Ctl::Window, shellInterior);
    EnableAll(r, {IDC_LABEL_OFFSET_EXT, IDC_LABEL_OFFSET_EXT_VAR}, Ctl::Window, shellExterior);
    EnableControl(r, IDC_LABEL_SHELL_INT_VAR, Ctl::Window, shellInterior && !lock);
    // While locked, the interior shell takes the exterior's variation, so this label serves both.
    // Interior on, exterior off and lock on gives the interior label off and this one on.
    EnableControl(r, IDC_LABEL_SHELL_EXT_VAR, Ctl::Window, shellExterior || (shellInterior && lock));
    EnableControl(r, IDC_LABEL_MAPSIZE, Ctl::Window, shellInterior || shellExterior);
    // The lock overwrites the interior amount and variation with the exterior's values, so their
    // spinners are closed to editing.
    EnableAll(r, {IDC_SHELL_INT_SPIN, IDC_SHELL_INT_VAR_SPIN}, Ctl::Spinner, !lock);
  }
}
