#pragma once
// The view a plug-in hands to render-mesh requests when no viewport is
// involved: identity world-to-view, a 640 x 480 screen, a view point landing
// on the screen at its own x and y.
#include "host/render_view.h"

class NullView : public View {
 public:
  NullView();
  Point2 ViewToScreen(Point3 p) override;
};
