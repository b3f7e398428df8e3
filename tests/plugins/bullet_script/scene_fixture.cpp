/*
 * Empties the host scene before and after each test and builds nodes whose transform is set at
 * time 0.
 */
#include "scene_fixture.h"

#include "host/triobj.h"

namespace qvtest {

void BulletScene::SetUp() { host::ResetScene(); }

void BulletScene::TearDown() {
  // The session was built on a reference to the world, so it has to go first.
  session.reset();
  world.reset();
  host::ResetScene();
}

INode* BulletScene::AddMeshNode(const Mesh& mesh, const Matrix3& tm) {
  TriObject* obj = CreateNewTriObject();
  obj->GetMesh() = mesh;
  INode* node = GetCOREInterface()->CreateObjectNode(obj);
  node->SetNodeTM(0, tm);
  return node;
}

Mesh MakeHostQuad() {
  Mesh m;
  m.setNumVerts(4);
  m.setNumFaces(2);
  m.setVert(0, Point3(0, 0, 0));
  m.setVert(1, Point3(1, 0, 0));
  m.setVert(2, Point3(1, 1, 0));
  m.setVert(3, Point3(0, 1, 0));
  // Both faces share the diagonal 0-2 and wind the same way, facing +z.
  m.faces[0].setVerts(0, 1, 2);
  m.faces[1].setVerts(0, 2, 3);
  return m;
}

}  // namespace qvtest
