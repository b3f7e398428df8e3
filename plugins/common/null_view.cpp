/*
 * Sets the fixed view's values and projects by dropping z.
 */
#include "common/null_view.h"

NullView::NullView() {
  worldToView.IdentityMatrix();
  screenW = 640;
  screenH = 480;
}

Point2 NullView::ViewToScreen(Point3 p) { return Point2(p.x, p.y); }
