// The mapping gizmo that box mapping projects through.
#pragma once

#include "mesh/qvmatrix4.h"

namespace Quarvex {

struct QVMapGizmo {
  QVMatrix4 tm;  // the gizmo's transform
};

}  // namespace Quarvex
