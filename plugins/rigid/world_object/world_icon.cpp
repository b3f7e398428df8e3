// The world object's viewport icon, in units of a tenth of its Size: a
// hexagonal arrow pointing down along Z that follows the Gravity gizmo, a
// flat elliptical emblem in front of it and two ground squares below.
// Vertices: arrow 0-42, emblem 43-117, ground mark 118-125; faces: arrow
// 0-81, emblem 82-156, ground mark 157-160. The same mesh serves drawing,
// hit testing, snapping and the bounding boxes.
#include <array>
#include <cmath>
#include <numbers>

#include "common/wire_icon.h"
#include "host/graphics_window.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/render_items.h"
#include "host/viewexp.h"
#include "world_object/qv_bullet_obj.h"

namespace {

constexpr DWORD kIconSmoothGroup = 2;
constexpr int kArrowVerts = 43;
constexpr int kEmblemOuter = 40, kEmblemInner = 35;
constexpr int kEmblemFirst = kArrowVerts;
constexpr int kGroundFirst = kEmblemFirst + kEmblemOuter + kEmblemInner;  // 118
constexpr int kIconVerts = kGroundFirst + 8;                               // 126
constexpr int kIconFaces = 161;

// The arrow's first ring, at its top.
constexpr std::array<Point3, 6> kTopRing = {
    Point3(1.9378f, 0.198357f, 9.51974f),    Point3(0.964772f, -1.48751f, 9.51982f),
    Point3(-0.981742f, -1.48777f, 9.51931f), Point3(-1.95523f, 0.197826f, 9.51871f),
    Point3(-0.982201f, 1.88369f, 9.51863f),  Point3(0.964312f, 1.88395f, 9.51915f)};
// The rings below it (height, radius), then the inner ring that closes the top.
struct Ring {
  float z, radius;
};
constexpr std::array<Ring, 5> kLowerRings = {{{8.75f, 1.95f}, {0.765f, 1.95f}, {-0.396f, 1.49f}, {-4.72f, 1.49f},
                                              {-7.16f, 1.08f}}};
constexpr Ring kInnerTopRing = {9.519f, 0.79f};
constexpr float kArrowAxisY = 0.2f;
constexpr Point3 kTip(0.0f, 0.194f, -9.6f);
constexpr int kTopInner = 36, kTipIndex = 42;

// The emblem's outline: an ellipse touching these bounds, and an inner one.
constexpr float kEmblemMinX = -9.305f, kEmblemMaxX = 9.329f;
constexpr float kEmblemMinY = -19.363f, kEmblemMaxY = -12.195f;
constexpr float kEmblemInnerX = 0.86f, kEmblemInnerY = 0.62f;

// The ground mark: the inner and the outer square, corners (-x, -y), (+x, -y),
// (-x, +y), (+x, +y).
constexpr float kGroundZ = -16.412f;
struct Square {
  float minX, maxX, minY, maxY;
};
constexpr std::array<Square, 2> kGroundSquares = {{{-7.9575f, 8.2307f, -8.0781f, 8.11f},
                                                   {-9.4593f, 9.7325f, -9.58f, 9.6119f}}};

Point3 RingPoint(float radius, int i, float z) {
  const double angle = -static_cast<double>(i) * std::numbers::pi / 3.0;
  return Point3(static_cast<float>(radius * std::cos(angle)),
                static_cast<float>(kArrowAxisY + radius * std::sin(angle)), z);
}

// Adds a face; vis gives the visibility of its sides v0v1, v1v2, v2v0.
void AddFace(Mesh& m, int& f, int a, int b, int c, int vis0, int vis1, int vis2) {
  Face& face = m.faces[f++];
  face.setVerts(static_cast<DWORD>(a), static_cast<DWORD>(b), static_cast<DWORD>(c));
  face.setSmGroup(kIconSmoothGroup);
  face.setEdgeVisFlags(vis0, vis1, vis2);
}

// Two triangles of the quad a b c d (in order round it) show its outline.
void AddQuad(Mesh& m, int& f, int a, int b, int c, int d) {
  AddFace(m, f, a, b, c, EDGE_VIS, EDGE_VIS, EDGE_INVIS);
  AddFace(m, f, c, d, a, EDGE_VIS, EDGE_VIS, EDGE_INVIS);
}

// The band between two six-vertex rings.
void AddBand(Mesh& m, int& f, int upper, int lower) {
  for (int i = 0; i < 6; ++i) AddQuad(m, f, upper + i, lower + i, lower + (i + 1) % 6, upper + (i + 1) % 6);
}

Point3 EllipsePoint(int i, int n, float sx, float sy) {
  const double cx = 0.5 * (kEmblemMinX + kEmblemMaxX), hx = 0.5 * (kEmblemMaxX - kEmblemMinX);
  const double cy = 0.5 * (kEmblemMinY + kEmblemMaxY), hy = 0.5 * (kEmblemMaxY - kEmblemMinY);
  const double angle = -0.5 * std::numbers::pi + 2.0 * std::numbers::pi * i / n;
  return Point3(static_cast<float>(cx + sx * hx * std::cos(angle)), static_cast<float>(cy + sy * hy * std::sin(angle)),
                0.0f);
}

Mesh MakeIconShape() {
  Mesh m;
  m.setNumVerts(kIconVerts);
  m.setNumFaces(kIconFaces);
  int v = 0;
  for (const Point3& p : kTopRing) m.setVert(v++, p);
  for (const Ring& r : kLowerRings)
    for (int i = 0; i < 6; ++i) m.setVert(v++, RingPoint(r.radius, i, r.z));
  for (int i = 0; i < 6; ++i) m.setVert(v++, RingPoint(kInnerTopRing.radius, i, kInnerTopRing.z));
  m.setVert(v++, kTip);
  for (int i = 0; i < kEmblemOuter; ++i) m.setVert(v++, EllipsePoint(i, kEmblemOuter, 1.0f, 1.0f));
  // The outline touches its bounds exactly.
  m.verts[kEmblemFirst].y = kEmblemMinY;
  m.verts[kEmblemFirst + kEmblemOuter / 4].x = kEmblemMaxX;
  m.verts[kEmblemFirst + kEmblemOuter / 2].y = kEmblemMaxY;
  m.verts[kEmblemFirst + 3 * kEmblemOuter / 4].x = kEmblemMinX;
  for (int i = 0; i < kEmblemInner; ++i) m.setVert(v++, EllipsePoint(i, kEmblemInner, kEmblemInnerX, kEmblemInnerY));
  for (const Square& s : kGroundSquares) {
    m.setVert(v++, Point3(s.minX, s.minY, kGroundZ));
    m.setVert(v++, Point3(s.maxX, s.minY, kGroundZ));
    m.setVert(v++, Point3(s.minX, s.maxY, kGroundZ));
    m.setVert(v++, Point3(s.maxX, s.maxY, kGroundZ));
  }

  int f = 0;
  for (int k = 0; k < 5; ++k) AddBand(m, f, 6 * k, 6 * (k + 1));
  AddBand(m, f, 0, kTopInner);
  // The top's inner hexagon, a fan whose inner sides stay hidden.
  for (int j = 0; j < 4; ++j)
    AddFace(m, f, kTopInner, kTopInner + 1 + j, kTopInner + 2 + j, j == 0 ? EDGE_VIS : EDGE_INVIS, EDGE_VIS,
            j == 3 ? EDGE_VIS : EDGE_INVIS);
  // The tip's cone shows every edge.
  for (int i = 0; i < 6; ++i) AddFace(m, f, 30 + i, kTipIndex, 30 + (i + 1) % 6, EDGE_VIS, EDGE_VIS, EDGE_VIS);
  // The emblem: the ring between its two outlines, walked in step, showing
  // the outlines only.
  const int inner = kEmblemFirst + kEmblemOuter;
  for (int i = 0, j = 0; i < kEmblemOuter || j < kEmblemInner;) {
    const int o0 = kEmblemFirst + i % kEmblemOuter, o1 = kEmblemFirst + (i + 1) % kEmblemOuter;
    const int n0 = inner + j % kEmblemInner, n1 = inner + (j + 1) % kEmblemInner;
    const bool outerNext = j == kEmblemInner || (i < kEmblemOuter && (i + 1) * kEmblemInner <= (j + 1) * kEmblemOuter);
    if (outerNext) {
      AddFace(m, f, o0, o1, n0, EDGE_VIS, EDGE_INVIS, EDGE_INVIS);
      ++i;
    } else {
      AddFace(m, f, o0, n1, n0, EDGE_INVIS, EDGE_VIS, EDGE_INVIS);
      ++j;
    }
  }
  for (int s = 0; s < 2; ++s) {
    const int c = kGroundFirst + 4 * s;
    AddFace(m, f, c, c + 1, c + 3, EDGE_VIS, EDGE_VIS, EDGE_INVIS);
    AddFace(m, f, c + 3, c + 2, c, EDGE_VIS, EDGE_VIS, EDGE_INVIS);
  }
  return m;
}

const Mesh& IconShape() {
  static const Mesh shape = MakeIconShape();
  return shape;
}

}  // namespace

void QV_BULLET_OBJ::BuildIcon() {
  const TimeValue now = GetCOREInterface()->GetTime();
  Matrix3 gizmo;
  if (gizmoController) {
    Interval valid;
    gizmoController->GetValue(now, &gizmo, valid, CTRL_RELATIVE);
  }
  const float size = pblock ? pblock->GetFloat(kWorldSize, now) : 0.0f;
  const float a = static_cast<float>(static_cast<double>(size) * 0.1);
  const Mesh& shape = IconShape();
  iconMesh.setNumVerts(kIconVerts);
  iconMesh.setNumFaces(kIconFaces);
  for (int i = 0; i < kIconVerts; ++i) {
    const Point3 p = shape.verts[i] * a;
    iconMesh.setVert(i, i < kArrowVerts ? p * gizmo : p);
  }
  for (int f = 0; f < kIconFaces; ++f) iconMesh.faces[f] = shape.faces[f];
  iconMesh.InvalidateGeomCache();
}

int QV_BULLET_OBJ::Display(TimeValue t, INode* inode, ViewExp* vpt, int) {
  if (!vpt || !vpt->IsAlive() || !inode) return 0;
  BuildIcon();
  DrawWireMesh(vpt->getGW(), inode, t, iconMesh);
  return 0;
}

int QV_BULLET_OBJ::HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) {
  if (!vpt || !vpt->IsAlive() || !inode || !p) return FALSE;
  BuildIcon();
  return HitWireMesh(vpt->getGW(), inode, t, iconMesh, type, crossing, flags, p);
}

void QV_BULLET_OBJ::Snap(TimeValue t, INode* inode, SnapInfo* snap, IPoint2* p, ViewExp* vpt) {
  BuildIcon();
  SnapWireMesh(iconMesh, t, inode, snap, p, vpt);
}

void QV_BULLET_OBJ::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp*, Box3& box) {
  BuildIcon();
  const Matrix3 tm = inode ? inode->GetObjectTM(t) : Matrix3();
  box = iconMesh.getBoundingBox(&tm);
}

void QV_BULLET_OBJ::GetLocalBoundBox(TimeValue, INode*, ViewExp*, Box3& box) {
  BuildIcon();
  box = iconMesh.getBoundingBox();
}

void QV_BULLET_OBJ::GetDeformBBox(TimeValue, Box3& box, Matrix3* tm, BOOL) {
  BuildIcon();
  box = iconMesh.getBoundingBox(tm);
}

unsigned long QV_BULLET_OBJ::GetObjectDisplayRequirement() const {
  return MaxSDK::Graphics::ObjectDisplayRequireLegacyDisplayMode;
}

bool QV_BULLET_OBJ::PrepareDisplay(const MaxSDK::Graphics::UpdateDisplayContext& prepareDisplayContext) {
  PrepareWireMeshDisplay(iconMesh, prepareDisplayContext);
  return true;
}

bool QV_BULLET_OBJ::UpdatePerNodeItems(const MaxSDK::Graphics::UpdateDisplayContext&,
                                       MaxSDK::Graphics::UpdateNodeContext&, MaxSDK::Graphics::IRenderItemContainer&) {
  return true;
}
