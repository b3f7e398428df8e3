#pragma once
// The 20-unit gizmo cube that the Rigid modifier and the connectivity object
// place with their gizmo controllers, and those controllers' edits.
#include "host/control.h"
#include "host/mesh.h"

// The controller's value at t applied to the identity; the identity without one.
Matrix3 GizmoControllerValue(Control* control, TimeValue t);
// The cube's eight corners through tm and its twelve faces (smoothing group
// 2, the diagonals hidden).
void BuildGizmoCube(Mesh& mesh, const Matrix3& tm);
// The cube's corner i: bit 0 for +x, bit 1 for +y, bit 2 for +z.
Point3 GizmoCubeCorner(int i);
