/*
 * Registers the rollout pictures, then the dialog templates of the three owners.
 */
#include "panel/rigid_dialogs.h"

#include "panel/rollout_pictures.h"

void RegisterRigidDialogs(HINSTANCE module) {
  RegisterRigidPictures(module);
  RegisterWorldDialogs(module);
  RegisterRigidModDialogs(module);
  RegisterConnectivityDialogs(module);
}
