#pragma once
// The Rigid modifier's rollout templates, as data: Properties, Demolition,
// Activation, Advanced and Animation.
#include "host/win.h"

// Registers the five templates with module, the module whose parameter maps open them.
void RegisterRigidModDialogs(HINSTANCE module);
