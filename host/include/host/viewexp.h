#pragma once
// A viewport: its graphics window, its projection (orthographic, see
// graphics_window.h), the construction plane, the hit lists of the last
// node and sub-object hit tests, and point snapping. The host has one active
// viewport (Interface::GetActiveViewExp); tests may make their own.
#include <memory>
#include <vector>

#include "host/graphics_window.h"
#include "host/matrix3.h"

class INode;
class ModContext;
class PickNodeCallback;

// SnapPoint flags.
inline constexpr DWORD SNAP_IN_3D = 0;
inline constexpr DWORD SNAP_IN_PLANE = 1 << 0;
inline constexpr DWORD SNAP_UNSEL_OBJS_ONLY = 1 << 1;
inline constexpr DWORD SNAP_SEL_OBJS_ONLY = 1 << 2;

// Extra data a sub-object hit carries; the hit log deletes it.
class HitData {
 public:
  virtual ~HitData();
};

class HitRecord {
 public:
  INode* nodeRef = nullptr;
  ModContext* modContext = nullptr;
  DWORD distance = 0;
  ULONG hitInfo = 0;
  HitData* hitData = nullptr;
  HitRecord* Next() { return next_; }

 private:
  friend class HitLog;
  HitRecord* next_ = nullptr;
};

// Hits in the order they were logged.
class HitLog {
 public:
  HitLog();
  ~HitLog();
  HitLog(const HitLog&) = delete;
  HitLog& operator=(const HitLog&) = delete;
  HitRecord* First();
  // The first of the hits with the smallest distance; null when empty.
  HitRecord* ClosestHit();
  int Count() const { return static_cast<int>(records_.size()); }
  void Clear();
  void LogHit(INode* nr, ModContext* mc, DWORD dist, ULONG info, HitData* hitdat = nullptr);

 private:
  std::vector<std::unique_ptr<HitRecord>> records_;
};

class ViewExp {
 public:
  // A top view: world x to the right, y up the screen, 640 x 480 pixels,
  // one pixel per unit, the world origin at the centre.
  ViewExp();
  virtual ~ViewExp();
  ViewExp(const ViewExp&) = delete;
  ViewExp& operator=(const ViewExp&) = delete;

  GraphicsWindow* getGW() { return alive_ ? &gw_ : nullptr; }
  GraphicsWindow* GetGW() { return getGW(); }
  bool IsAlive() const { return alive_; }

  // World to view.
  void GetAffineTM(Matrix3& tm) const { tm = view_; }
  // Screen to view space at the given view depth, and back.
  Point3 MapScreenToView(const IPoint2& sp, float depth) const;
  Point2 MapViewToScreen(const Point3& p) const;
  IPoint2 MapWorldToScreen(const Point3& world) const;
  // World units the viewport spans across at a world point.
  float GetVPWorldWidth(const Point3& wPoint) const;
  float GetScreenScaleFactor(const Point3& worldPoint) const { return GetVPWorldWidth(worldPoint); }

  // The construction plane (plane to world; the world XY plane by default).
  void GetConstructionTM(Matrix3& tm) const { tm = cp_; }
  // Where the screen point's view ray meets the construction plane, in
  // plane coordinates (z 0). A ray along the plane gives the point in the
  // plane under the ray's origin.
  Point3 GetPointOnCP(const IPoint2& ps) const;
  // The snapped point for screen point in, in the coordinates of plane2d
  // (plane to world; null: the construction plane), with out its screen
  // position. Snapping off: the point on the plane. Snapping on: the best
  // point an object of the scene offers (BaseObject::Snap) within the snap
  // strength, projected onto the plane with SNAP_IN_PLANE; else the plane
  // point rounded to the grid.
  Point3 SnapPoint(const IPoint2& in, IPoint2& out, Matrix3* plane2d = nullptr, DWORD flags = 0);

  // Sub-object hits, logged by objects' and modifiers' HitTest.
  void LogHit(INode* nr, ModContext* mc, DWORD dist, ULONG info, HitData* hitdat = nullptr);
  HitLog& GetSubObjHitList() { return sub_hits_; }
  void ClearSubObjHitList() { sub_hits_.Clear(); }
  int NumSubObjHits() const { return sub_hits_.Count(); }

  // Node hits of the last HitTestScene.
  INode* GetClosestHit();
  int HitCount() const { return node_hits_.Count(); }
  INode* GetHit(int i);
  void ClearHitList() { node_hits_.Clear(); }

  // Host side. Hit-tests the object of every visible, unfrozen node of the
  // scene that filter (when given) accepts, honouring HIT_SELONLY and
  // HIT_UNSELONLY, and logs each hit node with the graphics window's hit
  // distance. Returns the number of nodes hit.
  int HitTestScene(int type, int crossing, int flags, IPoint2* p, PickNodeCallback* filter = nullptr);
  void SetView(const Matrix3& worldToView, float pixelsPerUnit, int width = 640, int height = 480);
  void SetConstructionTM(const Matrix3& tm) { cp_ = tm; }
  // A closed viewport: no graphics window, not alive.
  void SetAlive(bool alive) { alive_ = alive; }

 private:
  GraphicsWindow gw_;
  Matrix3 view_;
  Matrix3 cp_;
  float scale_ = 1.0f;
  int width_ = 640;
  int height_ = 480;
  bool alive_ = true;
  HitLog sub_hits_;
  HitLog node_hits_;
};

namespace host {

// Snapping as the host's snap toggle sets it.
struct SnapSettings {
  bool on = false;
  float grid = 10.0f;   // grid spacing in plane units; 0 snaps to no grid
  bool objects = true;  // objects offer their snap points
  int strength = 8;     // pixels
};
void SetSnapSettings(const SnapSettings& s);
SnapSettings GetSnapSettings();

// Offers world point p to a snap: taken as the best so far when its screen
// position lies within the strength of the cursor and nearer than the best.
bool OfferSnapPoint(SnapInfo& snap, const GraphicsWindow& gw, const Point3& p);

// The host's active viewport.
ViewExp& ActiveViewport();

}  // namespace host
