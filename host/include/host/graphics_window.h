#pragma once
// The viewport's graphics window. Nothing is rasterised: every primitive a
// display call draws is recorded, with the transform, colour and render
// limits in effect, so that tests read back what was drawn. While the render
// limits hold GW_PICK the window hit-tests instead: each primitive is
// projected to the screen and tested against the hit region, and the hit code
// and the distance of the closest hit collect the result, as the host's
// selection pass does.
//
// The projection is orthographic: world to view by the view matrix (view
// space looks down -z), then pixelsPerUnit pixels per unit about the centre of
// the screen, y growing downwards. Perspective views are not modelled.
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "host/box3.h"
#include "host/geom.h"
#include "host/matrix3.h"
#include "host/strings.h"
#include "host/win.h"

class Mesh;

// Render limits.
inline constexpr DWORD GW_WIREFRAME = 0x0000001;
inline constexpr DWORD GW_ILLUM = 0x0000002;
inline constexpr DWORD GW_FLAT = 0x0000004;
inline constexpr DWORD GW_SPECULAR = 0x0000008;
inline constexpr DWORD GW_TEXTURE = 0x0000010;
inline constexpr DWORD GW_Z_BUFFER = 0x0000020;
inline constexpr DWORD GW_PERSP_CORRECT = 0x0000040;
inline constexpr DWORD GW_POLY_EDGES = 0x0000080;
inline constexpr DWORD GW_BACKCULL = 0x0000100;
inline constexpr DWORD GW_TWO_SIDED = 0x0000200;
inline constexpr DWORD GW_COLOR_VERTS = 0x0000400;
inline constexpr DWORD GW_SHADE_CVERTS = 0x0000800;
inline constexpr DWORD GW_PICK = 0x0001000;
inline constexpr DWORD GW_BOX_MODE = 0x0002000;
inline constexpr DWORD GW_ALL_EDGES = 0x0004000;
inline constexpr DWORD GW_VERT_TICKS = 0x0008000;
inline constexpr DWORD GW_EDGES_ONLY = 0x0200000;
inline constexpr DWORD GW_HIDDENLINE = 0x0800000;

// Colours the window keeps.
enum ColorType { LINE_COLOR = 0, FILL_COLOR, TEXT_COLOR, CLEAR_COLOR };

enum MarkerType {
  POINT_MRKR = 0,
  HOLLOW_BOX_MRKR,
  PLUS_SIGN_MRKR,
  ASTERISK_MRKR,
  X_MRKR,
  BIG_BOX_MRKR,
  CIRCLE_MRKR,
  TRIANGLE_MRKR,
  DIAMOND_MRKR,
  SM_HOLLOW_BOX_MRKR,
  SM_CIRCLE_MRKR,
  SM_TRIANGLE_MRKR,
  SM_DIAMOND_MRKR,
  DOT_MRKR,
  SM_DOT_MRKR,
  BOX2_MRKR,
  BOX3_MRKR,
  BOX4_MRKR,
  BOX5_MRKR,
  BOX6_MRKR,
  BOX7_MRKR,
  DOT2_MRKR,
  DOT3_MRKR,
  DOT4_MRKR,
  DOT5_MRKR,
  DOT6_MRKR,
  DOT7_MRKR,
};

// Mesh::render components.
inline constexpr int COMP_TRANSFORM = 0x0001;
inline constexpr int COMP_LIGHTING = 0x0002;
inline constexpr int COMP_CLIP = 0x0004;
inline constexpr int COMP_OBJSELECTED = 0x0008;
inline constexpr int COMP_ALL = 0x00ff;

// A display material.
class Material {
 public:
  Point3 Ka{0.0f, 0.0f, 0.0f};
  Point3 Kd{0.5f, 0.5f, 0.5f};
  Point3 Ks{0.0f, 0.0f, 0.0f};
  float shininess = 0.0f;
  float shinStrength = 0.0f;
  float opacity = 1.0f;
  float selfIllum = 0.0f;
  int dblSided = 0;
  int shadeLimit = GW_ILLUM;
};

// Hit types (what the user drew) and region types (what the window tests).
inline constexpr int HITTYPE_POINT = 1;
inline constexpr int HITTYPE_BOX = 2;
inline constexpr int HITTYPE_CIRCLE = 3;
inline constexpr int HITTYPE_SOLID = 4;
inline constexpr int HITTYPE_FENCE = 5;
inline constexpr int POINT_RGN = 0x0001;
inline constexpr int RECT_RGN = 0x0002;
inline constexpr int CIRCLE_RGN = 0x0004;
inline constexpr int FENCE_RGN = 0x0008;
// Hit test flags.
inline constexpr int HIT_SELONLY = 1 << 0;
inline constexpr int HIT_UNSELONLY = 1 << 2;
inline constexpr int HIT_ABORTONHIT = 1 << 3;
inline constexpr int HIT_SELSOLID = 1 << 4;
inline constexpr int HIT_ANYSOLID = 1 << 5;

struct RegionRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};
struct RegionCircle {
  int x = 0, y = 0, r = 0;
};

// Where to hit: a point with a tolerance (epsilon pixels), a rectangle or a
// circle; crossing: touching the region hits, otherwise everything drawn
// between clearHitCode and checkHitCode must lie inside it (window mode).
class HitRegion {
 public:
  int type = POINT_RGN;
  int crossing = TRUE;
  int epsilon = 0;
  IPoint2 pt;
  RegionRect rect;
  RegionCircle circle;
};

// Point: p[0] with tolerance epsi; box: the rectangle of p[0] and p[1]
// (either corner order); circle: centre p[0] through p[1]. Fences are not
// modelled and make a point region at p[0].
void MakeHitRegion(HitRegion& hr, int type, int crossing, int epsi, IPoint2* p);

// What a snap offers and keeps: the cursor, the strength (pixels), and the
// best candidate so far (world position, screen position, pixel distance).
class SnapInfo {
 public:
  int snapType = 0;
  int strength = 8;
  IPoint2 cursor;
  BOOL found = FALSE;
  Point3 bestWorld;
  IPoint2 bestScreen;
  int bestDist = std::numeric_limits<int>::max();
};

namespace host {

// One recorded primitive: points as given (object space of tm), the
// transform, the line colour and render limits in effect, whether it was
// drawn in a pick pass.
struct GwPrimitive {
  enum Kind { kPolyline, kSegment, kMarker, kText, kTriangle, kMesh } kind = kPolyline;
  std::vector<Point3> points;
  std::vector<Point3> colors;  // per point, when the call gave them
  Matrix3 tm;
  Point3 color;
  DWORD rndLimits = 0;
  bool picking = false;
  bool closed = false;
  int marker = 0;
  std::wstring text;
  int faces = 0;     // mesh renders: faces drawn
  int numMat = 1;    // mesh renders: materials given
  Point3 diffuse;    // mesh renders: the diffuse colour of the window's first material
  // The points through tm.
  std::vector<Point3> WorldPoints() const;
};

}  // namespace host

class GraphicsWindow {
 public:
  GraphicsWindow();
  virtual ~GraphicsWindow();
  GraphicsWindow(const GraphicsWindow&) = delete;
  GraphicsWindow& operator=(const GraphicsWindow&) = delete;

  // Object to world.
  void setTransform(const Matrix3& m) { tm_ = m; }
  const Matrix3& getTransform() const { return tm_; }
  DWORD getRndLimits() const { return limits_; }
  void setRndLimits(DWORD l) { limits_ = l; }
  DWORD getRndMode() const { return limits_; }
  Material* getMaterial() { return &materials_[0]; }
  // Index 0..kMaxMaterials-1; others are ignored.
  void setMaterial(const Material& m, int index = 0);
  static constexpr int kMaxMaterials = 64;

  void setColor(ColorType t, float r, float g, float b);
  void setColor(ColorType t, const Point3& c) { setColor(t, c.x, c.y, c.z); }
  Point3 getColor(ColorType t) const;

  // Primitives, points in the space of the current transform. rgb (per
  // point) and es (edge visibility per segment) may be null.
  void polyline(int ct, Point3* xyz, Point3* rgb, int closed, int* es);
  void polyline(int ct, Point3* xyz, Point3* rgb, Point3* uvw, int closed, int* es) {
    (void)uvw;
    polyline(ct, xyz, rgb, closed, es);
  }
  void startSegments() {}
  void segment(Point3* xyz, int vis);
  void endSegments() {}
  void startMarkers() {}
  void marker(Point3* xyz, MarkerType type);
  void endMarkers() {}
  void text(Point3* xyz, const MCHAR* s);
  void startTriangles() {}
  void triangle(Point3* xyz, Point3* rgb);
  void endTriangles() {}
  // One mesh render (Mesh::render and Mesh::select come here): drawn, or
  // hit-tested under GW_PICK: visible edges in wireframe (every edge with
  // GW_ALL_EDGES), faces and edges otherwise.
  void renderMesh(const Mesh& mesh, int numMat);

  // Projection: object space (the current transform) or world space to
  // screen x, y with the view depth in z (larger is nearer the eye).
  void transPoint(const Point3* in, Point3* out) const;
  void wTransPoint(const Point3* in, Point3* out) const;
  void setView(const Matrix3& worldToView, float pixelsPerUnit, int width, int height);
  int getWinSizeX() const { return width_; }
  int getWinSizeY() const { return height_; }

  // Hit testing.
  void setHitRegion(HitRegion* rgn);
  void clearHitCode();
  BOOL checkHitCode() const;
  void setHitCode(BOOL h);
  DWORD getHitDistance() const { return hit_dist_; }
  void setHitDistance(DWORD d) { hit_dist_ = d; }

  // Host side: what was drawn since the last clear (pick passes too).
  const std::vector<host::GwPrimitive>& Recorded() const { return recorded_; }
  void ClearRecorded() { recorded_.clear(); }

 private:
  // How a primitive's points connect: segments and filled triangles.
  struct Topology {
    std::vector<std::pair<int, int>> segments;
    std::vector<int> triangles;
    bool lonePoints = false;
  };
  void Record(host::GwPrimitive p, const Topology& topo);
  // Tests one projected primitive against the region.
  void HitTest(const std::vector<Point3>& screen, const Topology& topo);

  Matrix3 tm_;
  DWORD limits_ = GW_Z_BUFFER | GW_ILLUM;
  Material materials_[kMaxMaterials];
  Point3 colors_[4];
  Matrix3 view_;
  float scale_ = 1.0f;
  int width_ = 640;
  int height_ = 480;
  HitRegion region_;
  bool hit_ = false;
  bool all_inside_ = true;
  bool any_drawn_ = false;
  DWORD hit_dist_ = std::numeric_limits<DWORD>::max();
  std::vector<host::GwPrimitive> recorded_;
};

// Line drawing that helpers such as DrawCenterMark go through.
class PolyLineProc {
 public:
  virtual ~PolyLineProc();
  virtual int proc(Point3* p, int n) = 0;
  virtual void SetLineColor(float r, float g, float b);
};

// Draws each line as an open polyline into a graphics window.
class DrawLineProc : public PolyLineProc {
 public:
  explicit DrawLineProc(GraphicsWindow* g = nullptr) : gw(g) {}
  int proc(Point3* p, int n) override;
  void SetLineColor(float r, float g, float b) override;
  GraphicsWindow* gw;
};

// The centre mark of a box: three lines through its centre along x, y and
// z, each as long as the box along that axis (nothing for an empty box).
void DrawCenterMark(PolyLineProc& lp, const Box3& box);
