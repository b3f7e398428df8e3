#pragma once
// A scene for trace objects built from the plug-in's sources linked into the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/viewexp.h"
#include "object/qvTrace_obj.h"
#include "stages/pixel_grid.h"

class TraceScene : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static qvTrace_obj* NewTrace(bool loading = false);

  // A top view, one pixel per unit, without snapping.
  ViewExp view;
  IPoint2 Screen(float x, float y) const { return view.MapWorldToScreen(Point3(x, y, 0.0f)); }
};

// A grid from a mask: rows top first, '#' an interior (black) pixel, '.' an
// exterior (white) one, classified with the default thresholds.
struct MaskGrid {
  explicit MaskGrid(const std::vector<std::string>& rows);
  // Vertex (i, j) of the grid.
  int V(int i, int j) const { return i * (W + 1) + j; }
  PixelGrid grid;
  int W, H;
};
