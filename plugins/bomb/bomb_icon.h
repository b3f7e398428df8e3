#pragma once
// Geometry of the bomb's viewport mesh: the icon (a square frame, a bundle of
// seven hexagonal sticks in a band, and the letters B M B below the frame)
// and the range gizmo (a sphere or cone for Spherical, a cylinder for
// Cylindrical, nothing for Planar). Every face has smoothing group 2 and
// material id 0; its edge-visibility flags give the wireframe that is drawn.
#include "host/mesh.h"

inline constexpr DWORD kBombSmoothGroup = 2;

// The five parameters the display mesh is built from.
struct BombIconParams {
  float iconSize = 20.0f;
  float range = 20.0f;
  int rangeType = 1;
  int iconType = 0;
  float angle = 6.2831855f;  // radians
};

// Replaces mesh by a fan of an arc: vertex 0 at the origin and n arc points
// from (0, 0, 20), each the previous one turned about X by f * pi / (n - 1),
// so the arc covers f half turns in the YZ plane. Its n - 1 faces show only
// their arc segment. n must be at least 2.
void BuildArcFan(Mesh& mesh, int n, float f);

// The icon in icon units, before scaling by iconSize / 40.
const Mesh& BombIconShape();

// The range gizmo of iconType in gizmo units (radius 20); angle is the full
// cone angle in radians. Empty for Planar and for unknown types.
Mesh BuildRangeGizmo(int iconType, float angle);

// Uniform scale of the gizmo: iconSize / 20 under Unlimited Range, range / 20 otherwise.
float RangeGizmoScale(const BombIconParams& p);

// Replaces out by the icon scaled to iconSize followed by the scaled gizmo.
void BuildBombDisplayMesh(Mesh& out, const BombIconParams& p);
