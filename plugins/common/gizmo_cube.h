#pragma once
// The 20-unit gizmo cube that plug-in objects and modifiers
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
// A Move, Rotate or Scale of the gizmo level, relative to the controller's
// value at t; nothing without a controller.
void MoveGizmo(Control* control, TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val);
void RotateGizmo(Control* control, TimeValue t, Matrix3& partm, Matrix3& tmAxis, Quat& val, BOOL localOrigin);
void ScaleGizmo(Control* control, TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL localOrigin);
