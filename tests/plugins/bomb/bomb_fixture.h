#pragma once
// A scene for bombs built from the plug-in's sources linked into the test.
#include <gtest/gtest.h>

#include "host/interface.h"
#include "host/node.h"
#include "host/viewexp.h"
#include "qvBomb_obj.h"

class BombScene : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static qvBomb_obj* NewBomb();
  // A bomb in a new node at the origin.
  static INode* AddBombNode(qvBomb_obj** bomb = nullptr);
  // Keys the range: 20 at frame 0, at10 at frame 10 (returned, in ticks).
  static TimeValue KeyRange(qvBomb_obj* bomb, float at10);

  // A top view, one pixel per unit, without snapping.
  ViewExp view;
  IPoint2 Screen(float x, float y) const { return view.MapWorldToScreen(Point3(x, y, 0.0f)); }
};

// Local box of a bomb at time t.
Box3 LocalBox(qvBomb_obj* bomb, INode* node, TimeValue t = 0);
