#pragma once
// Scenes for the Clusters modifier built from the plug-in's sources linked
// into the test: mesh nodes with the modifier applied, evaluated through the
// host's pipeline.
#include <gtest/gtest.h>

#include "host/interface.h"
#include "host/mesh.h"
#include "host/node.h"
#include "modifier/QVClusterMod.h"
#include "modifier/clusters_mod_data.h"

namespace clusterstest {

class ClustersScene : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static Kzt::Max::QVClusterMod* NewMod(bool loading = false);
  // A node holding a mesh object with m.
  static INode* AddMeshNode(const Mesh& m, const wchar_t* name = L"Mesh");
  // A new modifier applied to node (after any given before).
  static Kzt::Max::QVClusterMod* Apply(INode* node, Kzt::Max::QVClusterMod* mod = nullptr);
  // The node's evaluated mesh at frame f.
  static Mesh Evaluate(INode* node, int frame = 0);
  // The per-context data of mod on its first (or only) object.
  static Kzt::Max::QVClusterData* Data(Kzt::Max::QVClusterMod* mod);
  static Matrix3 Gizmo(Kzt::Max::QVClusterMod* mod, TimeValue t = 0);
  static void SetGizmo(Kzt::Max::QVClusterMod* mod, const Matrix3& tm, TimeValue t = 0);
};

// n x n x n boxes of edge 0.9 on a grid of step 1 from the origin, one
// element each: a cube in pieces.
Mesh MakePiecedCube(int n);

}  // namespace clusterstest
