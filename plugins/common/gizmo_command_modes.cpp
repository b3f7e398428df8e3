/*
 * Keeps the five modes as one set: Begin fills it, End empties it, and Modes hands it to the host
 * in one bundle.
 */
#include "common/gizmo_command_modes.h"

void GizmoCommandModes::Begin(BaseObject* obj, IObjParam* ip) {
  End(ip);
  move_ = new MoveModBoxCMode(obj, ip);
  rotate_ = new RotateModBoxCMode(obj, ip);
  uscale_ = new UScaleModBoxCMode(obj, ip);
  nuscale_ = new NUScaleModBoxCMode(obj, ip);
  squash_ = new SquashModBoxCMode(obj, ip);
}

void GizmoCommandModes::End(IObjParam* ip) {
  CommandMode* modes[] = {move_, rotate_, uscale_, nuscale_, squash_};
  for (CommandMode* m : modes) {
    if (!m) continue;
    // Taken off the host before the delete, so the host holds no pointer to a freed mode.
    if (ip) ip->DeleteMode(m);
    delete m;
  }
  move_ = nullptr;
  rotate_ = nullptr;
  uscale_ = nullptr;
  nuscale_ = nullptr;
  squash_ = nullptr;
}

XFormModes GizmoCommandModes::Modes() const { return XFormModes(move_, rotate_, nuscale_, uscale_, squash_, nullptr); }
