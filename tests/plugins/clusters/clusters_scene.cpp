/*
 * Sets up a fresh host scene for each test and gives short ways to put the modifier on a mesh
 * node, evaluate it and reach its data and gizmo. A test adds a node, applies a modifier to it and
 * then evaluates the node, which runs the host's pipeline and returns a copy of the mesh. The
 * scene is reset both before and after a test, so nothing is carried from one to the next.
 */
#include "clusters_scene.h"

#include "clusters_fixture.h"

#include "host/classdesc.h"
#include "host/control.h"
#include "host/modifier.h"
#include "host/paramblock.h"
#include "host/plugin.h"
#include "host/triobj.h"
#include "modifier/clusters_classdesc.h"
#include "modifier/clusters_dialogs.h"
#include "modifier/clusters_strings.h"
#include "support/host_fixtures.h"

namespace clusterstest {

using namespace Kzt::Max;

void ClustersScene::SetUp() {
  host::ResetScene();
  host::ForgetStickyDefaults();
  host::SetShowEndResult(false);
  // The test program is the module that holds the string table.
  SetClustersModule(host::ProcessModule());
  RegisterClustersDialogs(host::ProcessModule());
  host::RegisterClassDesc(GetQVClustersModDesc());
}

void ClustersScene::TearDown() {
  host::SetEditedObject(nullptr);
  host::ResetScene();
}

QVClusterMod* ClustersScene::NewMod(bool loading) {
  // Create hands back an untyped pointer, so it is first read as the base class; the step down to
  // the modifier can then adjust the address if needed.
  return static_cast<QVClusterMod*>(static_cast<Animatable*>(GetQVClustersModDesc()->Create(loading)));
}

INode* ClustersScene::AddMeshNode(const Mesh& m, const wchar_t* name) {
  TriObject* tri = CreateNewTriObject();
  tri->GetMesh() = m;
  INode* node = GetCOREInterface()->CreateObjectNode(tri);
  node->SetName(name);
  return node;
}

QVClusterMod* ClustersScene::Apply(INode* node, QVClusterMod* mod) {
  if (!mod) mod = NewMod();
  host::ApplyModifier(node, mod);
  return mod;
}

Mesh ClustersScene::Evaluate(INode* node, int frame) {
  const ObjectState& os = node->EvalWorldState(frame * GetTicksPerFrame());
  // An object of another type, or none at all, gives an empty mesh.
  auto* tri = dynamic_cast<TriObject*>(os.obj);
  return tri ? tri->GetMesh() : Mesh();
}

QVClusterData* ClustersScene::Data(QVClusterMod* mod) {
  struct First : ModContextEnumProc {
    QVClusterData* data = nullptr;
    BOOL proc(ModContext* mc) override {
      data = ClusterData(mc);
      // FALSE ends the enumeration, so the first context with data wins; if none has any, the
      // result stays null.
      return data ? FALSE : TRUE;
    }
  } first;
  mod->EnumModContexts(&first);
  return first.data;
}

Matrix3 ClustersScene::Gizmo(QVClusterMod* mod, TimeValue t) {
  Matrix3 tm;
  Interval valid = FOREVER;
  mod->gizmoControl->GetValue(t, &tm, valid);
  return tm;
}

void ClustersScene::SetGizmo(QVClusterMod* mod, const Matrix3& tm, TimeValue t) {
  SetXFormPacket set(tm);
  mod->gizmoControl->SetValue(t, &set);
}

Mesh MakePiecedCube(int n) {
  PieceMesh pieces;
  for (int x = 0; x < n; ++x)
    for (int y = 0; y < n; ++y)
      for (int z = 0; z < n; ++z) {
        const Point3 lo(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
        // The gap of 0.1 stays open after each element box grows by 0.01 a side. z runs fastest:
        // for n = 3 the box at (1, 2, 0) is piece 1 * 9 + 2 * 3 + 0 = 15.
        pieces.AddBox(lo, lo + Point3(0.9f, 0.9f, 0.9f));
      }
  return pieces.mesh;
}

}  // namespace clusterstest
