#pragma once
// The Rigid plug-in's rollout resources: dialog templates and pictures.
#include "host/win.h"

// Registers every rollout template and picture of the module.
void RegisterRigidDialogs(HINSTANCE module);

// Each owner's templates.
void RegisterWorldDialogs(HINSTANCE module);
void RegisterRigidModDialogs(HINSTANCE module);
void RegisterConnectivityDialogs(HINSTANCE module);
