#pragma once
// A fresh scene with a script world and session of its own per test, and
// mesh nodes built in code.
#include <gtest/gtest.h>

#include <memory>

#include "host/interface.h"
#include "host/mesh.h"
#include "host/node.h"
#include "script/bullet_session.h"

namespace qvtest {

class BulletScene : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A node holding mesh, placed by tm.
  static INode* AddMeshNode(const Mesh& mesh, const Matrix3& tm = Matrix3());

  std::unique_ptr<Quarvex::ScriptWorld> world = std::make_unique<Quarvex::ScriptWorld>();
  std::unique_ptr<Quarvex::BulletSession> session = std::make_unique<Quarvex::BulletSession>(*world);
};

// The flat quad (0, 0, 0)-(1, 1, 0): 4 vertices, 2 faces.
Mesh MakeHostQuad();

}  // namespace qvtest
