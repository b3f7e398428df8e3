// The mapping gizmo that box mapping projects through.
#pragma once

#include "math/qvmatrix4.h"

namespace Quarvex {

struct QVMapGizmo {
  QVMatrix4 tm;  // the gizmo's transform
};

}  // namespace Quarvex
