/*
 * Prepares the scene for tests of the world object and gives them helpers to fill its node lists,
 * drive its timer, build a mesh and read its panel. SetUp resets state that outlives a single
 * test. TearDown stops a running simulation before the scene is deleted, then checks that no world
 * is still active. The helpers are static, so callers pass in the world or window they mean.
 */
#include "world_fixture.h"

#include <string>

#include "host/custcont.h"
#include "host/parammap.h"
#include "host/plugin.h"
#include "host/win.h"
#include "panel/rigid_classdesc.h"
#include "simulation/body.h"
#include "support/host_fixtures.h"

void WorldScene::SetUp() {
  RigidScene::SetUp();
  // Body variations follow a process-wide counter: each test's runs start it
  // afresh, whichever tests ran before.
  Quarvex::bodyCounter = 0;
  SetFrameRate(30);
  GetCOREInterface()->SetTime(0, FALSE);
}

void WorldScene::TearDown() {
  QV_BULLET_OBJ::StopSimulation();
  RigidScene::TearDown();
  // Deleting the scene's worlds unhooks them from the timer.
  EXPECT_EQ(QV_BULLET_OBJ::ActiveWorld(), nullptr);
}

QV_BULLET_OBJ* WorldScene::AddWorld(INode** node) {
  auto* world = static_cast<QV_BULLET_OBJ*>(static_cast<Animatable*>(GetQVBulletObjDesc()->Create(FALSE)));
  INode* n = GetCOREInterface()->CreateObjectNode(world);
  if (node) *node = n;
  return world;
}

void WorldScene::List(QV_BULLET_OBJ* world, ParamID list, const std::vector<INode*>& nodes) {
  // Emptying the table first makes this a replacement, so a test can call it again with other
  // nodes.
  world->pblock->SetCount(list, 0);
  world->pblock->Append(list, static_cast<int>(nodes.size()), nodes.data());
}

int WorldScene::PumpUntilStopped(int maxTicks) {
  int pumps = 0;
  while (QV_BULLET_OBJ::IsSimulating() && pumps < maxTicks) {
    host::PumpMessages(1);
    ++pumps;
  }
  return pumps;
}

Mesh WorldScene::MakeWall(int bricksPerLayer, float size) {
  Mesh wall;
  for (int layer = 0; layer < 2; ++layer)
    for (int i = 0; i < bricksPerLayer; ++i) {
      const Point3 lo = Point3(i * 2.0f, 0.0f, layer * 1.0f) * size;
      const Mesh brick = qvtest::MakeHostBox(lo, lo + Point3(2.0f, 1.0f, 1.0f) * size);
      const int v0 = wall.getNumVerts(), f0 = wall.getNumFaces();
      wall.setNumVerts(v0 + brick.getNumVerts(), TRUE);
      wall.setNumFaces(f0 + brick.getNumFaces(), TRUE);
      for (int v = 0; v < brick.getNumVerts(); ++v) wall.setVert(v0 + v, brick.verts[v]);
      for (int f = 0; f < brick.getNumFaces(); ++f) {
        wall.faces[f0 + f] = brick.faces[f];
        // A brick's faces index its own vertices, so they move up by those already in the wall:
        // with 8 in place, index 3 becomes 11.
        for (int k = 0; k < 3; ++k) wall.faces[f0 + f].v[k] += static_cast<DWORD>(v0);
      }
    }
  return wall;
}

double WorldScene::MeshVolume(const Mesh& mesh) {
  double six = 0.0;
  for (int f = 0; f < mesh.getNumFaces(); ++f) {
    const Point3& a = mesh.verts[mesh.faces[f].v[0]];
    const Point3& b = mesh.verts[mesh.faces[f].v[1]];
    const Point3& c = mesh.verts[mesh.faces[f].v[2]];
    six += static_cast<double>(DotProd(a, CrossProd(b, c)));
  }
  // Each triple product is six times the signed volume of the tetrahedron between the origin and a
  // face. Faces must be wound consistently; inward ones give a negative result.
  return six / 6.0;
}

bool WorldScene::LoadBombModule() {
#ifdef QV_BOMB_MODULE
  // The static runs the load once, so a failed load is remembered and not tried again.
  static const bool loaded = host::LoadPlugin(host::utf8_to_wide(QV_BOMB_MODULE)).ok;
  return loaded;
#else
  return false;
#endif
}

HWND WorldScene::Rollout(const wchar_t* title) {
  const IRollupWindow& panel = host::CommandPanel();
  for (int i = 0; i < panel.GetNumPanels(); ++i)
    if (std::wstring(panel.GetPanelTitle(i)) == title) return panel.GetPanelDlg(i);
  return nullptr;
}

int WorldScene::ImageOf(HWND rollout, int id) {
  ICustButton* b = GetICustButton(GetDlgItem(rollout, id));
  const int image = b ? b->GetCurrentImage() : -1;
  if (b) ReleaseICustButton(b);
  return image;
}
