#pragma once
// A scene for the Rigid plug-in's classes built from its sources linked
// into the test: the descriptors are registered, units are 1 inch.
#include <gtest/gtest.h>

#include "connectivity_object/qv_connectivity_obj.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/triobj.h"
#include "modifier/qv_rigid_mod.h"
#include "world_object/qv_bullet_obj.h"

class RigidScene : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static QV_RIGID_MOD* NewRigidMod();
  // A node holding a mesh object of mesh, at the origin.
  static INode* AddMeshNode(const Mesh& mesh);
  // A node with a box mesh and a Rigid modifier on it.
  static INode* AddRigidBox(QV_RIGID_MOD** mod = nullptr);
  // The mesh of node's pipeline result at frame.
  static Mesh EvalMesh(INode* node, int frame);
};
