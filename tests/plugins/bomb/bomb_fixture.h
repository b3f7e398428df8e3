#pragma once
// A scene for bombs built from the plug-in's sources linked into the test.
#include <gtest/gtest.h>

#include "host/interface.h"
#include "host/node.h"
#include "qvBomb_obj.h"

class BombScene : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static qvBomb_obj* NewBomb();
  // A bomb in a new node at the origin.
  static INode* AddBombNode(qvBomb_obj** bomb = nullptr);
};

// Local box of a bomb at time t.
Box3 LocalBox(qvBomb_obj* bomb, INode* node, TimeValue t = 0);
