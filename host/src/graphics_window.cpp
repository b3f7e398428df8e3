/*
 * Records draw calls as primitives and, while GW_PICK is set in the limits, tests each one against
 * a hit region in screen space. Each draw method builds a primitive plus a Topology of segments,
 * triangles or lone points, then passes both to Record(), which adds the current transform, colour
 * and limits. HitTest() folds its result into flags shared by all primitives, so a pick runs in
 * order: set the region, call clearHitCode(), draw, then read checkHitCode(). DrawLineProc
 * forwards its lines into the same path.
 */
#include "host/graphics_window.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "host/box3.h"
#include "host/main_thread.h"
#include "host/mesh.h"

namespace {

struct Pt {
  float x, y;
};

// Projects p onto the segment and clamps to its ends. For a = (0, 0), b = (10, 0) and p = (13, 4),
// t is 1.3, clamped to 1, and the distance to (10, 0) is 5. When a equals b, t is 0 and this is
// plain point distance, which HitTest() uses for lone points.
float segment_distance(Pt p, Pt a, Pt b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float len2 = dx * dx + dy * dy;
  float t = len2 > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const float qx = a.x + t * dx - p.x, qy = a.y + t * dy - p.y;
  return std::sqrt(qx * qx + qy * qy);
}

// Twice the signed area of o, a, b; the sign tells on which side of the line from o to a the point
// b lies.
float cross(Pt o, Pt a, Pt b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

bool in_triangle(Pt p, Pt a, Pt b, Pt c) {
  const float d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
  const bool neg = d1 < 0 || d2 < 0 || d3 < 0;
  const bool pos = d1 > 0 || d2 > 0 || d3 > 0;
  // Mixed signs put p outside. Accepting either sign handles both windings, and zeros let points
  // on an edge count as inside.
  return !(neg && pos);
}

bool in_rect(Pt p, const RegionRect& r) {
  return p.x >= static_cast<float>(r.left) && p.x <= static_cast<float>(r.right) &&
         p.y >= static_cast<float>(r.top) && p.y <= static_cast<float>(r.bottom);
}

bool segments_cross(Pt a, Pt b, Pt c, Pt d) {
  const float d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
  return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
}

bool segment_touches_rect(Pt a, Pt b, const RegionRect& r) {
  // A segment wholly inside crosses no edge, so the end points have to be tested as well.
  if (in_rect(a, r) || in_rect(b, r)) return true;
  const Pt c[4] = {{float(r.left), float(r.top)},
                   {float(r.right), float(r.top)},
                   {float(r.right), float(r.bottom)},
                   {float(r.left), float(r.bottom)}};
  for (int i = 0; i < 4; ++i)
    if (segments_cross(a, b, c[i], c[(i + 1) % 4])) return true;
  return false;
}

}  // namespace

std::vector<Point3> host::GwPrimitive::WorldPoints() const {
  std::vector<Point3> out;
  out.reserve(points.size());
  for (const Point3& p : points) out.push_back(tm.PointTransform(p));
  return out;
}

void MakeHitRegion(HitRegion& hr, int type, int crossing, int epsi, IPoint2* p) {
  hr = HitRegion();
  hr.crossing = crossing;
  hr.epsilon = epsi;
  // Without points the region keeps its default shape, with only crossing and epsilon set.
  if (!p) return;
  switch (type) {
    case HITTYPE_BOX:
      hr.type = RECT_RGN;
      // The corners may come in any order: (30, 40) and (10, 5) give left 10, top 5, right 30,
      // bottom 40.
      hr.rect = {std::min(p[0].x, p[1].x), std::min(p[0].y, p[1].y), std::max(p[0].x, p[1].x),
                 std::max(p[0].y, p[1].y)};
      break;
    case HITTYPE_CIRCLE: {
      hr.type = CIRCLE_RGN;
      const double dx = p[1].x - p[0].x, dy = p[1].y - p[0].y;
      // The second point lies on the rim, so (0, 0) and (3, 4) give radius 5.
      hr.circle = {p[0].x, p[0].y, static_cast<int>(std::lround(std::sqrt(dx * dx + dy * dy)))};
      break;
    }
    default:
      hr.type = POINT_RGN;
      hr.pt = p[0];
      break;
  }
}

GraphicsWindow::GraphicsWindow() { colors_[LINE_COLOR] = Point3(1.0f, 1.0f, 1.0f); }
GraphicsWindow::~GraphicsWindow() = default;

void GraphicsWindow::setMaterial(const Material& m, int index) {
  if (index >= 0 && index < kMaxMaterials) materials_[index] = m;
}

void GraphicsWindow::setColor(ColorType t, float r, float g, float b) {
  if (t >= LINE_COLOR && t <= CLEAR_COLOR) colors_[t] = Point3(r, g, b);
}

Point3 GraphicsWindow::getColor(ColorType t) const {
  return t >= LINE_COLOR && t <= CLEAR_COLOR ? colors_[t] : Point3();
}

void GraphicsWindow::setView(const Matrix3& worldToView, float pixelsPerUnit, int width, int height) {
  view_ = worldToView;
  scale_ = pixelsPerUnit;
  width_ = width;
  height_ = height;
}

void GraphicsWindow::wTransPoint(const Point3* in, Point3* out) const {
  if (!in || !out) return;
  // The view origin lands at the window centre and y is flipped, as screen y grows downward. In a
  // 200 by 100 window at scale 2, a view point (10, 5) goes to (120, 40); z stays the unscaled
  // view depth.
  const Point3 v = view_.PointTransform(*in);
  *out = Point3(static_cast<float>(width_) * 0.5f + v.x * scale_, static_cast<float>(height_) * 0.5f - v.y * scale_,
                v.z);
}

void GraphicsWindow::transPoint(const Point3* in, Point3* out) const {
  if (!in || !out) return;
  const Point3 w = tm_.PointTransform(*in);
  wTransPoint(&w, out);
}

void GraphicsWindow::setHitRegion(HitRegion* rgn) {
  if (rgn) region_ = *rgn;
}

void GraphicsWindow::clearHitCode() {
  hit_ = false;
  // Starts true because a primitive can only clear it; any_drawn_ keeps a pick with nothing drawn
  // from passing as fully inside.
  all_inside_ = true;
  any_drawn_ = false;
  hit_dist_ = std::numeric_limits<DWORD>::max();
}

BOOL GraphicsWindow::checkHitCode() const {
  // Without crossing, a rectangle or circle selects only if everything drawn lies inside it;
  // crossing and point picks need a single touch.
  if (region_.type != POINT_RGN && !region_.crossing) return any_drawn_ && all_inside_ ? TRUE : FALSE;
  return hit_ ? TRUE : FALSE;
}

void GraphicsWindow::setHitCode(BOOL h) { hit_ = h != FALSE; }

void GraphicsWindow::Record(host::GwPrimitive p, const Topology& topo) {
  QV_HOST_UI_CALL();
  p.tm = tm_;
  p.color = colors_[LINE_COLOR];
  p.rndLimits = limits_;
  p.picking = (limits_ & GW_PICK) != 0;
  if (p.picking) {
    std::vector<Point3> screen(p.points.size());
    for (std::size_t i = 0; i < p.points.size(); ++i) transPoint(&p.points[i], &screen[i]);
    HitTest(screen, topo);
  }
  recorded_.push_back(std::move(p));
}

void GraphicsWindow::HitTest(const std::vector<Point3>& screen, const Topology& topo) {
  // Points no segment or triangle uses take no part (isolated mesh
  // vertices are not drawn); markers and text are lone points.
  std::vector<int> used;
  if (topo.lonePoints) {
    for (int i = 0; i < static_cast<int>(screen.size()); ++i) used.push_back(i);
  } else {
    std::vector<char> mark(screen.size(), 0);
    for (auto [a, b] : topo.segments) mark[a] = mark[b] = 1;
    for (int v : topo.triangles) mark[v] = 1;
    for (int i = 0; i < static_cast<int>(mark.size()); ++i)
      if (mark[i]) used.push_back(i);
  }
  if (used.empty()) return;
  any_drawn_ = true;
  auto at = [&](int i) { return Pt{screen[i].x, screen[i].y}; };
  const auto& tris = topo.triangles;
  if (region_.type == POINT_RGN) {
    const Pt c{static_cast<float>(region_.pt.x), static_cast<float>(region_.pt.y)};
    float best = std::numeric_limits<float>::max();
    if (topo.lonePoints)
      for (int i : used) best = std::min(best, segment_distance(c, at(i), at(i)));
    for (auto [a, b] : topo.segments) best = std::min(best, segment_distance(c, at(a), at(b)));
    // A point within a filled triangle is a direct hit, however far away the edges are.
    for (std::size_t t = 0; t + 2 < tris.size(); t += 3)
      if (in_triangle(c, at(tris[t]), at(tris[t + 1]), at(tris[t + 2]))) best = 0.0f;
    if (best <= static_cast<float>(region_.epsilon)) {
      hit_ = true;
      // Keeps the nearest hit over all primitives, cut to whole pixels: 3.7 is stored as 3.
      hit_dist_ = std::min(hit_dist_, static_cast<DWORD>(best));
    }
    return;
  }
  auto inside = [&](Pt p) {
    if (region_.type == RECT_RGN) return in_rect(p, region_.rect);
    const float dx = p.x - float(region_.circle.x), dy = p.y - float(region_.circle.y);
    return dx * dx + dy * dy <= float(region_.circle.r) * float(region_.circle.r);
  };
  bool all = true, any = false;
  for (int i : used) {
    if (inside(at(i)))
      any = true;
    else
      all = false;
  }
  // With no vertex inside, the shape may still pass through the region or enclose it. The edge
  // tests look for the first case, and the region's centre lying in a triangle shows the second.
  if (!any) {
    const Pt c = region_.type == RECT_RGN
                     ? Pt{float(region_.rect.left + region_.rect.right) * 0.5f,
                          float(region_.rect.top + region_.rect.bottom) * 0.5f}
                     : Pt{float(region_.circle.x), float(region_.circle.y)};
    for (auto [a, b] : topo.segments)
      if (region_.type == RECT_RGN ? segment_touches_rect(at(a), at(b), region_.rect)
                                   : segment_distance(c, at(a), at(b)) <= float(region_.circle.r))
        any = true;
    for (std::size_t t = 0; t + 2 < tris.size(); t += 3)
      if (in_triangle(c, at(tris[t]), at(tris[t + 1]), at(tris[t + 2]))) any = true;
  }
  // Testing vertices is enough here because a rectangle and a circle are convex: if both ends of
  // an edge are inside, so is the edge.
  if (!all) all_inside_ = false;
  if (any) {
    hit_ = true;
    hit_dist_ = 0;
  }
}

void GraphicsWindow::polyline(int ct, Point3* xyz, Point3* rgb, int closed, int* es) {
  if (ct <= 0 || !xyz) return;
  host::GwPrimitive p;
  p.kind = host::GwPrimitive::kPolyline;
  p.points.assign(xyz, xyz + ct);
  if (rgb) p.colors.assign(rgb, rgb + ct);
  p.closed = closed != 0;
  // Edge flags only change how the platform strokes; every segment counts.
  (void)es;
  Topology topo;
  for (int i = 0; i + 1 < ct; ++i) topo.segments.emplace_back(i, i + 1);
  // With two points the closing segment would only repeat the first one.
  if (p.closed && ct > 2) topo.segments.emplace_back(ct - 1, 0);
  Record(std::move(p), topo);
}

void GraphicsWindow::segment(Point3* xyz, int vis) {
  if (!xyz || !vis) return;
  host::GwPrimitive p;
  p.kind = host::GwPrimitive::kSegment;
  p.points.assign(xyz, xyz + 2);
  Record(std::move(p), Topology{{{0, 1}}, {}});
}

void GraphicsWindow::marker(Point3* xyz, MarkerType type) {
  if (!xyz) return;
  host::GwPrimitive p;
  p.kind = host::GwPrimitive::kMarker;
  p.points = {*xyz};
  p.marker = type;
  Record(std::move(p), Topology{{}, {}, true});
}

void GraphicsWindow::text(Point3* xyz, const MCHAR* s) {
  if (!xyz) return;
  host::GwPrimitive p;
  p.kind = host::GwPrimitive::kText;
  // Picking tests this anchor point alone; the extent of the glyphs plays no part.
  p.points = {*xyz};
  p.text = s ? s : L"";
  Record(std::move(p), Topology{{}, {}, true});
}

void GraphicsWindow::triangle(Point3* xyz, Point3* rgb) {
  if (!xyz) return;
  host::GwPrimitive p;
  p.kind = host::GwPrimitive::kTriangle;
  p.points.assign(xyz, xyz + 3);
  if (rgb) p.colors.assign(rgb, rgb + 3);
  Topology topo{{{0, 1}, {1, 2}, {2, 0}}, {}};
  // In wireframe the interior is left out, so a point pick has to fall near an edge.
  if (!(limits_ & GW_WIREFRAME)) topo.triangles = {0, 1, 2};
  Record(std::move(p), topo);
}

void GraphicsWindow::renderMesh(const Mesh& mesh, int numMat) {
  QV_HOST_UI_CALL();
  host::GwPrimitive p;
  p.kind = host::GwPrimitive::kMesh;
  p.points = mesh.verts;
  p.numMat = numMat;
  p.diffuse = materials_[0].Kd;
  const bool wire = (limits_ & GW_WIREFRAME) != 0;
  const bool all_edges = (limits_ & GW_ALL_EDGES) != 0;
  const auto nv = static_cast<DWORD>(mesh.getNumVerts());
  Topology topo;
  for (const Face& f : mesh.faces) {
    // The index checks protect HitTest(), which uses these values to index arrays sized by the
    // number of points.
    if (f.Hidden() || f.v[0] >= nv || f.v[1] >= nv || f.v[2] >= nv) continue;
    ++p.faces;
    // Invisible edges are left out unless GW_ALL_EDGES is set, so in wireframe they cannot be
    // picked either.
    for (int s = 0; s < 3; ++s)
      if (all_edges || f.getEdgeVis(s)) topo.segments.emplace_back(int(f.v[s]), int(f.v[(s + 1) % 3]));
    if (!wire) topo.triangles.insert(topo.triangles.end(), {int(f.v[0]), int(f.v[1]), int(f.v[2])});
  }
  Record(std::move(p), topo);
}

PolyLineProc::~PolyLineProc() = default;
void PolyLineProc::SetLineColor(float, float, float) {}

int DrawLineProc::proc(Point3* p, int n) {
  if (gw) gw->polyline(n, p, nullptr, FALSE, nullptr);
  return 0;
}

void DrawLineProc::SetLineColor(float r, float g, float b) {
  if (gw) gw->setColor(LINE_COLOR, r, g, b);
}

void DrawCenterMark(PolyLineProc& lp, const Box3& box) {
  if (box.IsEmpty()) return;
  const Point3 c = box.Center();
  // One line per axis through the centre, spanning the box: for (0, 0, 0) to (10, 4, 2) the first
  // runs from (0, 2, 1) to (10, 2, 1).
  for (int axis = 0; axis < 3; ++axis) {
    Point3 line[2] = {c, c};
    line[0][axis] = box.pmin[axis];
    line[1][axis] = box.pmax[axis];
    lp.proc(line, 2);
  }
}
