#pragma once
// A scene with Shatter modifiers over the recording engine.
#include <gtest/gtest.h>

#include <set>

#include "QVShatter3dsMax.h"
#include "host/hold.h"
#include "host/interface.h"
#include "host/listener.h"
#include "host/node.h"
#include "host/triobj.h"
#include "support/recording_engine.h"
#include "shatter_classdesc.h"

Mesh MakeBox(const Point3& lo, const Point3& hi);

class ShatterScene : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  INode* AddBoxNode(const Point3& lo, const Point3& hi);
  QuarvexShatter* NewModifier();
  // Applies mod (a new one when null) to node and evaluates once.
  QuarvexShatter* Shatter(INode* node, QuarvexShatter* mod = nullptr);
  void Evaluate(INode* node) { node->EvalWorldState(GetCOREInterface()->GetTime()); }
  FakeEngine* EngineOf(INode* node);
  void ClearAllCalls();
  // The ids set on engine e (by setParam), with their types.
  std::set<std::pair<int, std::string>> SetIds(const FakeEngine& e) const;
};
