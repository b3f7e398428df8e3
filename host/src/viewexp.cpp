/*
 * Maps points between screen, view, world and construction plane, and uses those mappings to pick
 * and snap to scene nodes. SetView stores the transform, scale and size and passes them to the
 * graphics window, so mapping and hit testing agree. HitTestScene walks the scene and fills a node
 * log that GetClosestHit and GetHit then read, while SnapPoint offers the cursor to the scene's
 * objects and falls back to the grid. Snap settings are shared by the whole process and copied
 * under a lock.
 */
#include "host/viewexp.h"

#include <cmath>
#include <mutex>

#include "host/interface.h"
#include "host/main_thread.h"
#include "host/node.h"
#include "host/pickmode.h"

namespace {

std::mutex g_snap_lock;
host::SnapSettings g_snap;

}  // namespace

HitData::~HitData() = default;

HitLog::HitLog() = default;
HitLog::~HitLog() { Clear(); }

HitRecord* HitLog::First() { return records_.empty() ? nullptr : records_.front().get(); }

HitRecord* HitLog::ClosestHit() {
  HitRecord* best = nullptr;
  // The strict comparison means that the earliest logged record wins a tie in distance.
  for (auto& r : records_)
    if (!best || r->distance < best->distance) best = r.get();
  return best;
}

void HitLog::Clear() {
  // The log owns the hit data passed to LogHit, so it is deleted here before the records go.
  for (auto& r : records_) delete r->hitData;
  records_.clear();
}

void HitLog::LogHit(INode* nr, ModContext* mc, DWORD dist, ULONG info, HitData* hitdat) {
  auto r = std::make_unique<HitRecord>();
  r->nodeRef = nr;
  r->modContext = mc;
  r->distance = dist;
  r->hitInfo = info;
  r->hitData = hitdat;
  // Records are linked in logging order. Each is a separate heap object, so the link stays valid
  // when the container grows.
  if (!records_.empty()) records_.back()->next_ = r.get();
  records_.push_back(std::move(r));
}

ViewExp::ViewExp() { gw_.setView(view_, scale_, width_, height_); }
ViewExp::~ViewExp() = default;

void ViewExp::SetView(const Matrix3& worldToView, float pixelsPerUnit, int width, int height) {
  view_ = worldToView;
  // Zero, negative and NaN scales become 1, because the screen mappings divide by scale_.
  scale_ = pixelsPerUnit > 0.0f ? pixelsPerUnit : 1.0f;
  width_ = width;
  height_ = height;
  gw_.setView(view_, scale_, width_, height_);
}

Point3 ViewExp::MapScreenToView(const IPoint2& sp, float depth) const {
  // The view origin is the window centre and y points up. At 200 by 100 pixels and scale 2, pixel
  // (150, 20) maps to ((150 - 100) / 2, (50 - 20) / 2) = (25, 15).
  return {(static_cast<float>(sp.x) - static_cast<float>(width_) * 0.5f) / scale_,
          (static_cast<float>(height_) * 0.5f - static_cast<float>(sp.y)) / scale_, depth};
}

Point2 ViewExp::MapViewToScreen(const Point3& p) const {
  return {static_cast<float>(width_) * 0.5f + p.x * scale_, static_cast<float>(height_) * 0.5f - p.y * scale_};
}

IPoint2 ViewExp::MapWorldToScreen(const Point3& world) const {
  const Point2 s = MapViewToScreen(view_.PointTransform(world));
  return {static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y))};
}

float ViewExp::GetVPWorldWidth(const Point3&) const { return static_cast<float>(width_) / scale_; }

namespace {

// Where the view ray through sp meets the plane (plane to world), in plane
// coordinates with z 0.
Point3 plane_point(const Matrix3& view, const Point3& view_origin, const Matrix3& plane) {
  const Matrix3 to_world = Inverse(view);
  const Point3 o = to_world.PointTransform(view_origin);
  // View rays are parallel and run along negative view z, so the direction doesn't depend on the
  // pixel.
  const Point3 d = to_world.VectorTransform(Point3(0.0f, 0.0f, -1.0f));
  const Point3 n = plane.VectorTransform(Point3(0.0f, 0.0f, 1.0f));
  const float dn = DotProd(d, n);
  Point3 world = o;
  // Solves (o + d * t - plane origin) . n = 0 for t. A ray parallel to the plane has no single
  // solution, so the ray origin is kept and then projected.
  if (std::fabs(dn) > 1e-12f) world = o + d * (DotProd(plane.GetTrans() - o, n) / dn);
  Point3 p = Inverse(plane).PointTransform(world);
  // Removes rounding residue, and the height left over in the parallel case.
  p.z = 0.0f;
  return p;
}

}  // namespace

Point3 ViewExp::GetPointOnCP(const IPoint2& ps) const { return plane_point(view_, MapScreenToView(ps, 0.0f), cp_); }

// Returns the point in plane coordinates and its pixel in out. A hit on an object takes precedence
// over the grid, and with snapping off the point is just the cursor projected onto the plane.
Point3 ViewExp::SnapPoint(const IPoint2& in, IPoint2& out, Matrix3* plane2d, DWORD flags) {
  QV_HOST_UI_CALL();
  const Matrix3 plane = plane2d ? *plane2d : cp_;
  Point3 p = plane_point(view_, MapScreenToView(in, 0.0f), plane);
  const host::SnapSettings s = host::GetSnapSettings();
  bool snapped = false;
  if (s.on && s.objects) {
    SnapInfo si;
    si.strength = s.strength;
    si.cursor = in;
    const TimeValue t = GetCOREInterface()->GetTime();
    for (INode* node : host::SceneNodes()) {
      if (node->IsHidden()) continue;
      if ((flags & SNAP_SEL_OBJS_ONLY) && !node->Selected()) continue;
      if ((flags & SNAP_UNSEL_OBJS_ONLY) && node->Selected()) continue;
      Object* obj = node->EvalWorldState(t).obj;
      // A fresh copy per node keeps one object's change to the cursor from affecting the next.
      IPoint2 cursor = in;
      if (obj) obj->Snap(t, node, &si, &cursor, this);
    }
    if (si.found) {
      p = Inverse(plane).PointTransform(si.bestWorld);
      // Without this flag the point keeps its height above the plane.
      if (flags & SNAP_IN_PLANE) p.z = 0.0f;
      snapped = true;
    }
  }
  if (s.on && !snapped && s.grid > 0.0f) {
    // With a grid of 10, 14 goes to 10 and 15 to 20; halves round away from zero.
    p.x = std::round(p.x / s.grid) * s.grid;
    p.y = std::round(p.y / s.grid) * s.grid;
  }
  out = MapWorldToScreen(plane.PointTransform(p));
  return p;
}

// Goes to the sub-object log, which is separate from the node log that HitTestScene clears and
// fills.
void ViewExp::LogHit(INode* nr, ModContext* mc, DWORD dist, ULONG info, HitData* hitdat) {
  sub_hits_.LogHit(nr, mc, dist, info, hitdat);
}

INode* ViewExp::GetClosestHit() {
  HitRecord* r = node_hits_.ClosestHit();
  return r ? r->nodeRef : nullptr;
}

INode* ViewExp::GetHit(int i) {
  HitRecord* r = node_hits_.First();
  for (; r && i > 0; --i) r = r->Next();
  // i is 0 here only if the walk reached the requested record, so a negative or too large index
  // gives null.
  return i == 0 && r ? r->nodeRef : nullptr;
}

int ViewExp::HitTestScene(int type, int crossing, int flags, IPoint2* p, PickNodeCallback* filter) {
  QV_HOST_UI_CALL();
  // Cleared before the early return, so a rejected call leaves no hits from an earlier pick.
  node_hits_.Clear();
  if (!alive_ || !p) return 0;
  const TimeValue t = GetCOREInterface()->GetTime();
  for (INode* node : host::SceneNodes()) {
    if (node->IsHidden() || node->IsFrozen()) continue;
    if ((flags & HIT_SELONLY) && !node->Selected()) continue;
    if ((flags & HIT_UNSELONLY) && node->Selected()) continue;
    if (filter && !filter->Filter(node)) continue;
    Object* obj = node->EvalWorldState(t).obj;
    if (!obj) continue;
    // An object's HitTest may change the render limits; they are restored after each node so the
    // next starts from the same state.
    const DWORD limits = gw_.getRndLimits();
    gw_.clearHitCode();
    const int hit = obj->HitTest(t, node, type, crossing, flags, p, this);
    const DWORD dist = gw_.getHitDistance();
    gw_.setRndLimits(limits);
    // A distance still at the DWORD maximum is logged as 0, which ranks that node among the
    // closest.
    if (hit) node_hits_.LogHit(node, nullptr, dist == std::numeric_limits<DWORD>::max() ? 0 : dist, 0);
  }
  return node_hits_.Count();
}

namespace host {

void SetSnapSettings(const SnapSettings& s) {
  std::lock_guard<std::mutex> g(g_snap_lock);
  g_snap = s;
}

SnapSettings GetSnapSettings() {
  std::lock_guard<std::mutex> g(g_snap_lock);
  return g_snap;
}

bool OfferSnapPoint(SnapInfo& snap, const GraphicsWindow& gw, const Point3& p) {
  Point3 s;
  gw.wTransPoint(&p, &s);
  const float dx = s.x - static_cast<float>(snap.cursor.x), dy = s.y - static_cast<float>(snap.cursor.y);
  const int dist = static_cast<int>(std::lround(std::sqrt(dx * dx + dy * dy)));
  // Strength is an inclusive pixel radius, while an equal best distance is refused, so the first
  // of two equally near points stays. A point 3 pixels across and 4 down from the cursor has
  // distance 5.
  if (dist > snap.strength || dist >= snap.bestDist) return false;
  snap.found = TRUE;
  snap.bestDist = dist;
  snap.bestWorld = p;
  snap.bestScreen = IPoint2(static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y)));
  return true;
}

ViewExp& ActiveViewport() {
  static ViewExp* v = new ViewExp;  // lives as long as the process
  return *v;
}

}  // namespace host
