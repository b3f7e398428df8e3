#include "rigid_fixture.h"

#include "host/classdesc.h"
#include "host/crt.h"
#include "host/paramblock.h"
#include "host/plugin.h"
#include "host/units.h"
#include "panel/rigid_classdesc.h"
#include "panel/rigid_dialogs.h"
#include "panel/rigid_strings.h"
#include "support/host_fixtures.h"

void RigidScene::SetUp() {
  host::ResetScene();
  // The test program is the module that holds the string table.
  SetRigidModule(host::ProcessModule());
  RegisterRigidDialogs(host::ProcessModule());
  for (int i = 0; i < 3; ++i) host::RegisterClassDesc(GetRigidClassDesc(i));
  host::ForgetStickyDefaults();
  host::ClearPromptHistory();  // a record's prompt outlives the test that showed it
  SetSystemUnitInfo(UNITS_INCHES, 1.0f);
  // The runtime's generator as a fresh process has it, whatever ran before.
  host::crt_srand(1);
}

void RigidScene::TearDown() {
  host::SetEditedObject(nullptr);
  host::ResetScene();
  AnimateOff();
}

QV_RIGID_MOD* RigidScene::NewRigidMod() {
  return static_cast<QV_RIGID_MOD*>(static_cast<Animatable*>(GetQVRigidModDesc()->Create(FALSE)));
}

INode* RigidScene::AddMeshNode(const Mesh& mesh) {
  auto* tri = new TriObject;
  tri->GetMesh() = mesh;
  return GetCOREInterface()->CreateObjectNode(tri);
}

INode* RigidScene::AddRigidBox(QV_RIGID_MOD** mod) {
  INode* node = AddMeshNode(qvtest::MakeHostBox(Point3(-1, -2, -3), Point3(1, 2, 3)));
  EXPECT_TRUE(AddRigidModifier(node));
  if (mod) *mod = FindRigidModifier(node->GetObjectRef());
  return node;
}

Mesh RigidScene::EvalMesh(INode* node, int frame) {
  const ObjectState& os = node->EvalWorldState(frame * GetTicksPerFrame());
  auto* tri = dynamic_cast<TriObject*>(os.obj);
  return tri ? tri->GetMesh() : Mesh();
}
