/*
 * Gives each test a clean host: scene and sticky defaults are reset, the string table's module is
 * set, dialogs and descriptor are registered, and a plain top view is put in place. Bombs are made
 * through the class descriptor, as the host would make them, and the helpers give them a node, key
 * their range or read their local box.
 */
#include "bomb_fixture.h"

#include "bomb_classdesc.h"
#include "bomb_param_ids.h"
#include "bomb_rollout.h"
#include "bomb_strings.h"
#include "host/classdesc.h"
#include "host/control.h"
#include "host/paramblock.h"
#include "host/plugin.h"

void BombScene::SetUp() {
  host::ResetScene();
  host::ForgetStickyDefaults();
  // The test program is the module that holds the string table.
  SetBombModule(host::ProcessModule());
  RegisterBombDialogs(host::ProcessModule());
  host::RegisterClassDesc(GetQVBombObjDesc());
  view.SetView(Matrix3(), 1.0f);
  host::SetSnapSettings({});
}

void BombScene::TearDown() {
  host::SetEditedObject(nullptr);
  host::ResetScene();
}

qvBomb_obj* BombScene::NewBomb() { return static_cast<qvBomb_obj*>(GetQVBombObjDesc()->Create(FALSE)); }

INode* BombScene::AddBombNode(qvBomb_obj** bomb) {
  qvBomb_obj* b = NewBomb();
  if (bomb) *bomb = b;
  return GetCOREInterface()->CreateObjectNode(b);
}

TimeValue BombScene::KeyRange(qvBomb_obj* bomb, float at10) {
  const TimeValue f10 = 10 * GetTicksPerFrame();
  // Both values must be set while animate mode is on to become keys.
  AnimateOn();
  bomb->pblock->SetValue(kBombRange, 0, 20.0f);
  bomb->pblock->SetValue(kBombRange, f10, at10);
  AnimateOff();
  return f10;
}

Box3 LocalBox(qvBomb_obj* bomb, INode* node, TimeValue t) {
  Box3 box;
  bomb->GetLocalBoundBox(t, node, nullptr, box);
  return box;
}
