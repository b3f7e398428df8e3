#pragma once
// The dialog templates of the Shatter rollouts (950 to 954 and 958).
#include "host/win.h"

void RegisterShatterDialogs(HINSTANCE module);
