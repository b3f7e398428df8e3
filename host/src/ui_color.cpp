#include "host/ui_color.h"

#include <array>
#include <mutex>

namespace {

struct UIColors {
  std::mutex lock;
  std::array<Point3, COLOR_TOTAL> colors;
  UIColors() {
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
