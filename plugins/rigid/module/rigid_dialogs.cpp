/*
 * Registers the pictures first, then three sets of dialogs, with one module.
 */
#include "rigid_dialogs.h"

#include "rollout_pictures.h"

void RegisterRigidDialogs(HINSTANCE module) {
  RegisterRigidPictures(module);
  RegisterWorldDialogs(module);
  RegisterRigidModDialogs(module);
  RegisterConnectivityDialogs(module);
}
