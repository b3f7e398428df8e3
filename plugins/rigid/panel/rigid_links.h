#pragma once
// Where the Rigid plug-in's objects meet without knowing each other's
// classes. A world object asks the Rigid modifier on each of its listed
// nodes for its controller and hands it what the world sets; the
// connectivity object asks the world objects of the scene for a
// connectivity-only step.
#include <vector>

#include "host/interval.h"
#include "host/modifier.h"
#include "host/node.h"
#include "host/object.h"
#include "host/paramblock.h"
#include "host/ref.h"

namespace Quarvex {
class QV_BT_MeshController;
}

// The Advanced rollout's values, as the world object hands them down or as
// the modifier keeps them while Override is on. Not saved.
struct RigidAdvancedValues {
  float margin = 0.0f;
  float startImpulse = 0.0f;
  bool hideCorrupted = false;
  float dampingLinear = 0.0f;
  float dampingAngular = 0.0f;
  int deactivationTime = 0;
  float sleepingLinear = 0.0f;
  float sleepingAngular = 0.0f;
  bool valid = false;

  // The ids of the eight values in one block: the modifier's own Advanced
  // parameters and the world object's global ones are the same record.
  struct Ids {
    ParamID margin, startImpulse, hideCorrupted, dampingLinear, dampingAngular, deactivationTime, sleepingLinear,
        sleepingAngular;
  };
  // Reads the values at time 0; the result is valid.
  static RigidAdvancedValues Read(IParamBlock2* pb, const Ids& ids);
};

// The Rigid modifier as a world sees it.
class RigidModifierLink {
 public:
  // The simulation of the modifier's object; never null.
  virtual Quarvex::QV_BT_MeshController& Controller() = 0;
  // Writes the world's start frame as the modifier's Animation Start.
  virtual void SetAnimationStart(int frame) = 0;
  virtual void TakeWorldValues(const RigidAdvancedValues& values) = 0;
  // The modifier's block at t into its controller's settings.
  virtual void SyncControllerSettings(TimeValue t) = 0;
  // Makes the host evaluate the modifier again (its output changed).
  virtual void RefreshModifier() = 0;
  // Animation End after the recorded frames; fit sets it exactly.
  virtual void ExtendAnimationEnd(bool fit) = 0;

 protected:
  ~RigidModifierLink() = default;
};

// A world object as the connectivity object sees it.
class RigidWorldLink {
 public:
  // One connectivity-only step from the world's start frame, with its
  // settings and controllers brought up to date first: the connection
  // search rebuilds on the first step of a run.
  virtual void StepConnectionsOnly() = 0;

 protected:
  ~RigidWorldLink() = default;
};

// The first Rigid modifier on the stack of object (a node's object
// reference), or null.
Modifier* FindRigidModifierOnStack(ReferenceTarget* object);
RigidModifierLink* FindRigidModifierLink(ReferenceTarget* object);
// Puts a Rigid modifier on node unless it has one: false for no node, no
// object, or a world or connectivity object.
bool AddRigidModifier(INode* node);
// The objects of class id in the scene, each once, in scene order: a walk
// from the root, breadth first, children in their order.
std::vector<Object*> SceneObjectsOfClass(Class_ID id);
// The world objects of the scene, in scene order.
std::vector<RigidWorldLink*> SceneWorldLinks();
