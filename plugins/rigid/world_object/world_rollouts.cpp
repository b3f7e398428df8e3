/*
 * Turns clicks in the World and Global Advanced rollouts into calls on the world object. A
 * simulation button first releases its siblings, then starts or stops the run according to its own
 * checked state; the other buttons only redraw a switch or rewind the controllers. Messages are
 * ignored while the world pointer is null.
 */
#include "world_object/world_rollouts.h"

#include <cfloat>

#include "host/custcont.h"
#include "host/interface.h"
#include "panel/rollout_pictures.h"
#include "world_object/qv_bullet_obj.h"

namespace {

const SimulateButton* FindSimulateButton(int control) {
  for (const SimulateButton& b : kSimulateButtons)
    if (b.button == control) return &b;
  return nullptr;
}

bool IsChecked(HWND hWnd, int control) {
  ICustButton* button = GetICustButton(GetDlgItem(hWnd, control));
  if (!button) return false;
  const bool checked = button->IsChecked() != FALSE;
  ReleaseICustButton(button);
  return checked;
}

}  // namespace

INT_PTR QV_BULLET_OBJ_Params_DlgProc::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
  if (!world_) return FALSE;
  // Stored at every message, because ReleaseSimulateButton finds the buttons through this window.
  world_->rolloutWindow = hWnd;
  if (msg == WM_INITDIALOG) {
    UpdateSwitchButton(hWnd, kWorldGroundButton);
    return FALSE;
  }
  if (msg != WM_COMMAND) return FALSE;
  const int control = LOWORD(wParam);
  const int code = HIWORD(wParam);
  if (const SimulateButton* pressed = FindSimulateButton(control)) {
    // The siblings are released before the notification code is looked at, so this happens for any
    // command from the button, not just a click.
    for (const SimulateButton& other : kSimulateButtons)
      if (&other != pressed) world_->ReleaseSimulateButton(other.id, other.button);
    if (code != BN_CLICKED) return FALSE;
    if (IsChecked(hWnd, control)) {
      // Relax rewinds all controllers before its run starts; the other modes leave that to the
      // simulation.
      if (pressed->mode == kSimulateRelax) world_->ResetSimulation(-FLT_MAX, false);
      QV_BULLET_OBJ::StartSimulation(world_, pressed->mode);
    } else {
      QV_BULLET_OBJ::StopSimulation();
    }
    return FALSE;
  }
  switch (control) {
    case kWorldGroundButton:
      UpdateSwitchButton(hWnd, kWorldGroundButton);
      break;
    case kWorldSliderButton:
      // The integer division drops a part frame: at 160 ticks per frame, time 1000 gives frame 6.
      world_->ResetSimulation(static_cast<float>(GetCOREInterface()->GetTime() / GetTicksPerFrame()), false);
      break;
    case kWorldResetButton:
      world_->ResetSimulation(-FLT_MAX, false);
      break;
    case kWorldEraseButton:
      world_->ResetSimulation(-FLT_MAX, true);
      break;
    default:
      break;
  }
  return FALSE;
}

void QV_BULLET_OBJ_Params_DlgProc::DeleteThis() { delete this; }

INT_PTR QV_BULLET_OBJ_Advanced_DlgProc::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam,
                                                LPARAM) {
  if (!world_) return FALSE;
  if (msg == WM_INITDIALOG || (msg == WM_COMMAND && LOWORD(wParam) == kWorldBadMeshButton))
    UpdateSwitchButton(hWnd, kWorldBadMeshButton);
  return FALSE;
}

void QV_BULLET_OBJ_Advanced_DlgProc::DeleteThis() { delete this; }
