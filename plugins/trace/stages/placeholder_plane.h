#pragma once
// The plane that stands for a trace object's mesh when its build was
// cancelled: width x length, centred at the origin, two faces with the
// diagonal hidden and default mapping on channel 1.
#include "host/mesh.h"

void BuildPlaceholderPlane(Mesh& mesh, float width, float length);
