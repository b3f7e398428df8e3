#pragma once
// A Rigid scene whose world pulls down at 100 units per second squared, as
// the scene tests simulate it.
#include <glm/vec4.hpp>

#include "modifier/qv_rigid_mod.h"
#include "rigid_fixture.h"
#include "simulation/world_settings.h"
#include "support/host_fixtures.h"
#include "world/world.h"
#include "world_fixtures.h"

class FallingScene : public RigidScene {
 protected:
  void SetUp() override {
    RigidScene::SetUp();
    world.api = &worldObject;
    world.floatSettings.set(Quarvex::WorldKey::Gravity, 100.0f);
    world.vectorSettings.set(Quarvex::WorldKey::GravityDirection, glm::vec4(0, 0, -1, 0));
  }

  // A node of two cubes placed by tm, with a Rigid modifier (null when it
  // could not be added).
  static QV_RIGID_MOD* AddRigidTwoCubes(const Matrix3& tm, INode*& node) {
    node = AddMeshNode(qvtest::MakeHostTwoCubes());
    node->SetNodeTM(0, tm);
    return AddRigidModifier(node) ? FindRigidModifier(node->GetObjectRef()) : nullptr;
  }

  Quarvex::QV_BT_World world;
  rigid_test::FakeWorldObject worldObject;
};
