#include "bomb_fixture.h"

#include "bomb_classdesc.h"
#include "bomb_strings.h"
#include "host/classdesc.h"
#include "host/plugin.h"

void BombScene::SetUp() {
  host::ResetScene();
  // The test program is the module that holds the string table.
  SetBombModule(host::ProcessModule());
  host::RegisterClassDesc(GetQVBombObjDesc());
}

void BombScene::TearDown() { host::ResetScene(); }

qvBomb_obj* BombScene::NewBomb() { return static_cast<qvBomb_obj*>(GetQVBombObjDesc()->Create(FALSE)); }

INode* BombScene::AddBombNode(qvBomb_obj** bomb) {
  qvBomb_obj* b = NewBomb();
  if (bomb) *bomb = b;
  return GetCOREInterface()->CreateObjectNode(b);
}

Box3 LocalBox(qvBomb_obj* bomb, INode* node, TimeValue t) {
  Box3 box;
  bomb->GetLocalBoundBox(t, node, nullptr, box);
  return box;
}
