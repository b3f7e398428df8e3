#pragma once
// The templates of the two rollouts: "Parameters" (101) and "About" (102).
#include "host/win.h"

namespace QVCracks {

void RegisterCracksDialogs(HINSTANCE module);

}  // namespace QVCracks
