#pragma once
// A scene for trace objects built from the plug-in's sources linked into the test.
#include <gtest/gtest.h>

#include "host/viewexp.h"
#include "object/qvTrace_obj.h"

class TraceScene : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static qvTrace_obj* NewTrace(bool loading = false);

  // A top view, one pixel per unit, without snapping.
  ViewExp view;
  IPoint2 Screen(float x, float y) const { return view.MapWorldToScreen(Point3(x, y, 0.0f)); }
};
