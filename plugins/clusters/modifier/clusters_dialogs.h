#pragma once
// The templates of the modifier's two rollouts: dialog 100 "Parameters"
// and dialog 101 "About".
#include "host/win.h"

namespace Kzt::Max {

void RegisterClustersDialogs(HINSTANCE module);

}  // namespace Kzt::Max
