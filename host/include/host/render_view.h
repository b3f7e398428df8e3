#pragma once
// What the renderer tells an object about the view it renders for.
#include "host/geom.h"
#include "host/matrix3.h"
#include "host/win.h"

inline constexpr int PROJ_PERSPECTIVE = 0;
inline constexpr int PROJ_PARALLEL = 1;

class View {
 public:
  virtual ~View();
  // Where a view-space point lands on the screen.
  virtual Point2 ViewToScreen(Point3 p) = 0;

  Matrix3 worldToView;
  int projType = PROJ_PERSPECTIVE;
  float fov = 0.785398f;
  float pixelAspect = 1.0f;
  int screenW = 640;
  int screenH = 480;
  DWORD flags = 0;
};
