/*
 * Finds and adds Rigid modifiers on a node's object stack and collects scene objects by class. The
 * stack search is the shared step: the link lookup casts its result, and AddRigidModifier uses it
 * to avoid adding a second one. The world list filters the scene walk by interface. No state is
 * kept between calls.
 */
#include "panel/rigid_links.h"

#include <algorithm>
#include <deque>
#include <unordered_set>

#include "host/interface.h"
#include "host/modifier.h"
#include "host/node.h"
#include "panel/rigid_classdesc.h"

RigidAdvancedValues RigidAdvancedValues::Read(IParamBlock2* pb, const Ids& ids) {
  RigidAdvancedValues v;
  v.margin = pb->GetFloat(ids.margin, 0);
  v.startImpulse = pb->GetFloat(ids.startImpulse, 0);
  v.hideCorrupted = pb->GetInt(ids.hideCorrupted, 0) != 0;
  v.dampingLinear = pb->GetFloat(ids.dampingLinear, 0);
  v.dampingAngular = pb->GetFloat(ids.dampingAngular, 0);
  v.deactivationTime = pb->GetInt(ids.deactivationTime, 0);
  v.sleepingLinear = pb->GetFloat(ids.sleepingLinear, 0);
  v.sleepingAngular = pb->GetFloat(ids.sleepingAngular, 0);
  v.valid = true;
  return v;
}

// A derived object holds modifiers and a reference to the object under it, so the loop goes down
// level by level. A null, a plain object or a failed cast ends it.
Modifier* FindRigidModifierOnStack(ReferenceTarget* object) {
  auto* obj = dynamic_cast<Object*>(object);
  while (obj && obj->SuperClassID() == GEN_DERIVOB_CLASS_ID) {
    auto* derived = dynamic_cast<IDerivedObject*>(obj);
    if (!derived) break;
    for (int i = 0; i < derived->NumModifiers(); ++i) {
      Modifier* mod = derived->GetModifier(i);
      if (mod && mod->ClassID() == QV_RIGID_MOD_CLASS_ID) return mod;
    }
    obj = derived->GetObjRef();
  }
  return nullptr;
}

RigidModifierLink* FindRigidModifierLink(ReferenceTarget* object) {
  return dynamic_cast<RigidModifierLink*>(FindRigidModifierOnStack(object));
}

bool AddRigidModifier(INode* node) {
  if (!node || !node->GetObjectRef()) return false;
  Object* obj = node->GetObjectRef();
  if (FindRigidModifierOnStack(obj)) return true;
  // Both ends of the stack are tested: with a modifier on it, a world object sits under a derived
  // object, and the class of the top alone would not show it.
  for (Object* o : {obj, obj->FindBaseObject()}) {
    if (!o) continue;
    const Class_ID id = o->ClassID();
    if (id == QV_BULLET_OBJ_CLASS_ID || id == QV_CONNECTIVITY_OBJ_CLASS_ID) return false;
  }
  auto* mod = dynamic_cast<Modifier*>(
      static_cast<Animatable*>(GetCOREInterface()->CreateInstance(OSM_CLASS_ID, QV_RIGID_MOD_CLASS_ID)));
  if (!mod) return false;
  return host::ApplyModifier(node, mod) != nullptr;
}

std::vector<Object*> SceneObjectsOfClass(Class_ID id) {
  std::vector<Object*> found;
  INode* root = GetCOREInterface()->GetRootNode();
  if (!root) return found;
  std::deque<INode*> queue{root};
  std::unordered_set<INode*> visited{root};
  while (!queue.empty()) {
    INode* node = queue.front();
    queue.pop_front();
    Object* obj = node->GetObjectRef();
    // Instanced nodes share one object, so two nodes can lead to the same pointer; visited guards
    // nodes, this search guards objects.
    if (obj && obj->ClassID() == id && std::find(found.begin(), found.end(), obj) == found.end())
      found.push_back(obj);
    for (int i = 0; i < node->NumberOfChildren(); ++i) {
      INode* child = node->GetChildNode(i);
      if (child && visited.insert(child).second) queue.push_back(child);
    }
  }
  return found;
}

std::vector<RigidWorldLink*> SceneWorldLinks() {
  std::vector<RigidWorldLink*> worlds;
  for (Object* obj : SceneObjectsOfClass(QV_BULLET_OBJ_CLASS_ID))
    if (auto* world = dynamic_cast<RigidWorldLink*>(obj)) worlds.push_back(world);
  return worlds;
}
