// The range gizmo: small fans and triangles appended with their placements.
#include <cmath>
#include <numbers>

#include "bomb_icon.h"
#include "bomb_param_ids.h"
#include "host/mesh_delta.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kRadius = 20.0f;
// Arc points of every meridian and circle fan (14 segments).
constexpr int kArcPoints = 15;

void Append(Mesh& to, const Mesh& piece, const Matrix3& tm) {
  MeshDelta md(to);
  md.AttachMesh(to, piece, tm, 0);
  md.Apply(to);
}

Face GizmoFace(DWORD a, DWORD b, DWORD c, int va, int vb, int vc) {
  Face f;
  f.setVerts(a, b, c);
  f.setEdgeVisFlags(va, vb, vc);
  f.setSmGroup(kBombSmoothGroup);
  f.setMatID(0);
  return f;
}

// Closed 16-sided cylinder of radius 20 and height 20 about Z: rings and
// verticals show, spokes and side diagonals do not.
Mesh Cylinder() {
  constexpr int kSides = 16;
  Mesh m;
  m.setNumVerts(2 * kSides + 2);
  m.setNumFaces(4 * kSides);
  m.setVert(0, 0.0f, 0.0f, -10.0f);
  for (int i = 0; i < kSides; ++i) {
    const float a = 2.0f * kPi * static_cast<float>(i) / kSides;
    m.setVert(1 + i, kRadius * std::cos(a), kRadius * std::sin(a), -10.0f);
    m.setVert(1 + kSides + i, kRadius * std::cos(a), kRadius * std::sin(a), 10.0f);
  }
  m.setVert(2 * kSides + 1, 0.0f, 0.0f, 10.0f);
  auto next = [](DWORD j) { return j == kSides ? 1u : j + 1; };
  int f = 0;
  for (DWORD i = 0; i < kSides; ++i) m.faces[f++] = GizmoFace(0, next(i + 1), i + 1, 0, 1, 0);
  for (DWORD j = 1; j <= kSides; ++j) {
    const DWORD jn = next(j);
    m.faces[f++] = GizmoFace(j, jn + kSides, j + kSides, 0, 1, 1);
    m.faces[f++] = GizmoFace(j, jn, jn + kSides, 1, 1, 0);
  }
  const DWORD top = 2 * kSides + 1;
  for (DWORD i = 0; i < kSides; ++i) m.faces[f++] = GizmoFace(top, 17 + i, i + 1 == kSides ? 17 : 18 + i, 0, 1, 0);
  m.InvalidateGeomCache();
  return m;
}

// Four meridians to the polar angle angle / 2, then either three great
// circles (a full sphere) or a cone: axis, slant and rim radius in each
// meridian plane, the rim circle and a circle at half the rim height.
Mesh SphereOrCone(float angle) {
  Mesh gizmo;
  const float w = angle / (2.0f * kPi);
  Mesh meridian;
  BuildArcFan(meridian, kArcPoints, w);
  const float quarterTurns[] = {0.0f, kPi, kPi / 2.0f, 3.0f * kPi / 2.0f};
  for (float a : quarterTurns) Append(gizmo, meridian, RotateZMatrix(a));

  Mesh half;
  BuildArcFan(half, kArcPoints, 1.0f);
  const Matrix3 toXY = RotateYMatrix(kPi / 2.0f);
  const Matrix3 otherHalf = RotateZMatrix(kPi) * toXY;
  if (static_cast<double>(w) > 0.99999) {
    Append(gizmo, half, toXY);
    Append(gizmo, half, otherHalf);
    return gizmo;
  }

  const float D = kRadius * std::cos(angle / 2.0f);
  const float E = std::sin(angle / 2.0f);
  Mesh slant;
  slant.setNumVerts(3);
  slant.setNumFaces(1);
  slant.setVert(0, 0.0f, 0.0f, 0.0f);
  slant.setVert(1, 0.0f, 0.0f, D);
  slant.setVert(2, meridian.getVert(kArcPoints));
  slant.faces[0] = GizmoFace(0, 1, 2, 1, 1, 1);
  for (float a : quarterTurns) Append(gizmo, slant, RotateZMatrix(a));

  // Circles of the cone: scaled in X and Y, then moved up unscaled.
  const auto circle = [&](float height, float scale) {
    const Matrix3 place = ScaleMatrix(Point3(scale, scale, 1.0f)) * TransMatrix(Point3(0.0f, 0.0f, height));
    Append(gizmo, half, toXY * place);
    Append(gizmo, half, otherHalf * place);
  };
  circle(D, E);
  circle(D / 2.0f, E / 2.0f);
  return gizmo;
}

}  // namespace

void BuildArcFan(Mesh& mesh, int n, float f) {
  mesh.FreeAll();
  if (n < 2) return;
  mesh.setNumVerts(n + 1);
  mesh.setNumFaces(n - 1);
  mesh.setVert(0, 0.0f, 0.0f, 0.0f);
  mesh.setVert(1, 0.0f, 0.0f, kRadius);
  const Matrix3 step = RotateXMatrix(f * kPi / static_cast<float>(n - 1));
  for (int i = 2; i <= n; ++i) mesh.setVert(i, mesh.getVert(i - 1) * step);
  for (int i = 0; i < n - 1; ++i)
    mesh.faces[i] = GizmoFace(0, static_cast<DWORD>(i + 1), static_cast<DWORD>(i + 2), 0, 1, 0);
  mesh.InvalidateGeomCache();
}

Mesh BuildRangeGizmo(int iconType, float angle) {
  if (iconType == kBombCylindrical) return Cylinder();
  if (iconType == kBombSpherical) return SphereOrCone(angle);
  return Mesh();
}

float RangeGizmoScale(const BombIconParams& p) {
  return (p.rangeType == kBombUnlimitedRange ? p.iconSize : p.range) / kRadius;
}

void BuildBombDisplayMesh(Mesh& out, const BombIconParams& p) {
  out.FreeAll();
  const Mesh& shape = BombIconShape();
  Mesh icon = shape;
  const float s = p.iconSize * 0.025f;
  for (Point3& v : icon.verts) v = v * s;
  icon.InvalidateGeomCache();
  const Mesh gizmo = BuildRangeGizmo(p.iconType, p.angle);
  const float m = RangeGizmoScale(p);
  Append(out, icon, Matrix3());
  Append(out, gizmo, ScaleMatrix(Point3(m, m, m)));
}
