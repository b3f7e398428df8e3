/*
 * Keeps two process-wide colour tables, each behind its own mutex: Point3 colours in a fixed array
 * indexed by COLOR_ constants, and COLORREF colours in a map keyed by integer id. Both are built
 * with defaults on first access, and the getters return copies, so a later set doesn't change a
 * colour already read. GetCustSysColor stands apart: it answers from a fixed switch, and SetColor
 * has no effect on it.
 */
#include "host/ui_color.h"

#include <array>
#include <map>
#include <mutex>

namespace {

struct UIColors {
  std::mutex lock;
  std::array<Point3, COLOR_TOTAL> colors;
  UIColors() {
    // Every slot starts light grey, so an index without an assignment below still has a defined
    // colour.
    colors.fill(Point3(0.7f, 0.7f, 0.7f));
    colors[COLOR_SELECTION] = Point3(1.0f, 1.0f, 1.0f);
    colors[COLOR_SUBSELECTION] = Point3(1.0f, 0.0f, 0.0f);
    colors[COLOR_FREEZE] = Point3(0.53f, 0.53f, 0.53f);
    colors[COLOR_GRID] = Point3(0.43f, 0.43f, 0.43f);
    colors[COLOR_ACTIVE_AXIS] = Point3(1.0f, 1.0f, 0.0f);
    colors[COLOR_INACTIVE_AXIS] = Point3(0.0f, 0.0f, 0.0f);
    colors[COLOR_GIZMOS] = Point3(1.0f, 0.55f, 0.0f);
    colors[COLOR_SEL_GIZMOS] = Point3(1.0f, 1.0f, 0.0f);
  }
};

UIColors& ui_colors() {
  static UIColors c;
  return c;
}

}  // namespace

Point3 GetUIColor(int which) {
  // The range check must come before the array access, which does no checking of its own.
  if (which < 0 || which >= COLOR_TOTAL) return {};
  auto& c = ui_colors();
  std::lock_guard<std::mutex> g(c.lock);
  return c.colors[which];
}

namespace host {

void SetUIColor(int which, const Point3& c) {
  if (which < 0 || which >= COLOR_TOTAL) return;
  auto& u = ui_colors();
  std::lock_guard<std::mutex> g(u.lock);
  u.colors[which] = c;
}

}  // namespace host

namespace {

struct ManagerColors {
  std::mutex lock;
  // A dark interface: background, text, highlight, ... by id.
  std::map<int, COLORREF> colors{{0, RGB(68, 68, 68)},   {1, RGB(220, 220, 220)}, {2, RGB(86, 86, 86)},
                                 {3, RGB(40, 40, 40)},   {4, RGB(255, 178, 0)},   {5, RGB(43, 43, 43)},
                                 {6, RGB(96, 96, 96)},   {7, RGB(128, 128, 128)}, {8, RGB(225, 225, 225)},
                                 {9, RGB(0, 120, 215)},  {10, RGB(255, 255, 255)}};
};

ManagerColors& manager_colors() {
  // Allocated once and not deleted, so the table stays usable while other statics are destroyed at
  // exit.
  static ManagerColors* c = new ManagerColors;
  return *c;
}

}  // namespace

IColorManager::~IColorManager() = default;

COLORREF IColorManager::GetColor(int id) {
  auto& c = manager_colors();
  std::lock_guard<std::mutex> g(c.lock);
  auto it = c.colors.find(id);
  // find() keeps a lookup of an unknown id from inserting it; such an id reads as black.
  return it == c.colors.end() ? RGB(0, 0, 0) : it->second;
}

void IColorManager::SetColor(int id, COLORREF col) {
  auto& c = manager_colors();
  std::lock_guard<std::mutex> g(c.lock);
  // Unlike the UI table, this one accepts new ids: operator[] adds the entry if it is absent.
  c.colors[id] = col;
}

IColorManager* GetColorManager() {
  static IColorManager* m = new IColorManager;
  return m;
}

IColorManager* ColorMan() { return GetColorManager(); }

COLORREF GetCustSysColor(int which) {
  // The window colours of the dark interface; the others a neutral grey.
  switch (which) {
    case 5:  // window
      return RGB(43, 43, 43);
    case 8:  // window text
      return RGB(225, 225, 225);
    case 15:  // button face
      return RGB(68, 68, 68);
    case 16:  // button shadow
      return RGB(40, 40, 40);
    case 18:  // button text
      return RGB(220, 220, 220);
    case 20:  // button highlight
      return RGB(96, 96, 96);
    default:
      return RGB(128, 128, 128);
  }
}
