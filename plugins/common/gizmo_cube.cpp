/*
 * Turns a gizmo controller's value into a matrix, builds the cube through that matrix, and sends
 * gizmo edits back to the controller as relative transform packets.
 */
#include "common/gizmo_cube.h"

#include <array>

namespace {

constexpr float kHalf = 10.0f;

// The indices are GizmoCubeCorner's numbers. Two successive rows form one side, and a row's third
// edge is the shared diagonal: {0, 2, 3} and {3, 1, 0} meet along 3-0.
constexpr std::array<std::array<DWORD, 3>, 12> kCubeFaces = {{
    {0, 2, 3}, {3, 1, 0}, {4, 5, 7}, {7, 6, 4}, {0, 1, 5}, {5, 4, 0},
    {1, 3, 7}, {7, 5, 1}, {3, 2, 6}, {6, 7, 3}, {2, 0, 4}, {4, 6, 2},
}};

}  // namespace

Matrix3 GizmoControllerValue(Control* control, TimeValue t) {
  Matrix3 tm;
  if (control) {
    Interval valid = FOREVER;
    // A relative read applies the value to what tm already holds, so tm has to start as the
    // identity.
    control->GetValue(t, &tm, valid, CTRL_RELATIVE);
  }
  return tm;
}

Point3 GizmoCubeCorner(int i) {
  // Corner 5 is binary 101, giving (10, -10, 10).
  return Point3(i & 1 ? kHalf : -kHalf, i & 2 ? kHalf : -kHalf, i & 4 ? kHalf : -kHalf);
}

void BuildGizmoCube(Mesh& mesh, const Matrix3& tm) {
  mesh.setNumVerts(8);
  mesh.setNumFaces(12);
  for (int i = 0; i < 8; ++i) mesh.setVert(i, GizmoCubeCorner(i) * tm);
  for (int f = 0; f < 12; ++f) {
    Face& face = mesh.faces[f];
    face.setVerts(kCubeFaces[f][0], kCubeFaces[f][1], kCubeFaces[f][2]);
    face.setSmGroup(2);
    // Only the third edge is hidden, which relies on the vertex order in kCubeFaces.
    face.setEdgeVisFlags(EDGE_VIS, EDGE_VIS, EDGE_INVIS);
  }
  mesh.InvalidateGeomCache();
}

void MoveGizmo(Control* control, TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val) {
  if (!control) return;
  SetXFormPacket packet(val, partm, tmAxis);
  control->SetValue(t, &packet, 1, CTRL_RELATIVE);
}

void RotateGizmo(Control* control, TimeValue t, Matrix3& partm, Matrix3& tmAxis, Quat& val, BOOL localOrigin) {
  if (!control) return;
  SetXFormPacket packet(val, localOrigin, partm, tmAxis);
  control->SetValue(t, &packet, 1, CTRL_RELATIVE);
}

void ScaleGizmo(Control* control, TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL localOrigin) {
  if (!control) return;
  SetXFormPacket packet(val, localOrigin, partm, tmAxis);
  control->SetValue(t, &packet, 1, CTRL_RELATIVE);
}
