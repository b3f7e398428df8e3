#pragma once
// The scene side of the script world: which nodes have bodies (kinematic
// ones apart from the rest, in the order they were added), the pivot
// correction of each, and the node-level operations that scripts call.
//
// Nodes are kept by handle and looked up when used, so a node deleted
// without removing its body is skipped rather than written to. A scene reset
// or load removes every body (settings stay): the new scene's handles start
// again or come from its file, and a kept body would stand for another node.
#include <map>
#include <vector>

#include "host/interval.h"
#include "host/matrix3.h"
#include "host/notify.h"
#include "world/script_world.h"

class INode;

namespace Quarvex {

class BulletSession {
 public:
  // Bookkeeping over world, which must outlive the session.
  explicit BulletSession(ScriptWorld& world);
  ~BulletSession();
  BulletSession(const BulletSession&) = delete;
  BulletSession& operator=(const BulletSession&) = delete;

  // The process's session over ScriptWorld::instance().
  static BulletSession& instance();

  ScriptWorld& world() { return world_; }
  const std::vector<NodeHandle>& kinematicNodes() const { return kinematic_; }
  const std::vector<NodeHandle>& simulatedNodes() const { return simulated_; }
  const std::map<NodeHandle, Matrix3>& pivotCorrections() const { return pivots_; }

  // The node's mesh at the current time becomes a body; a node without a
  // mesh, one with a body, or a null node is left alone.
  void addRigidBodyToWorld(INode* node, BodyType type, ShapeKind kind);
  // The node's volume in litres; a node without a body is measured as a
  // dynamic concave body that is removed again.
  float volumeOf(INode* node);

  // Conversions that keep a node in exactly one table.
  void setAsDynamic(INode* node);
  void setAsKinematic(INode* node);
  void setAsStatic(INode* node);
  void setSleep(INode* node);
  void removeRigidBody(INode* node);
  void removeAll();

  // Kinematic nodes to their animation at the pass time, one world step of
  // val, the other nodes to their bodies. The scene time stays at the pass time.
  void simulate(float val, int pass, int numPass);
  // The pass time of simulate at t0 (numPass below 1 is pass 0 of 1).
  static TimeValue passTime(TimeValue t0, int pass, int numPass);

  // The node of a contact's handle if a table holds it and it is live.
  INode* contactNode(NodeHandle h) const;

 private:
  static void onSceneChange(void* param, NotifyInfo* info);
  void removeNode(NodeHandle h);

  ScriptWorld& world_;
  std::vector<NodeHandle> kinematic_;
  std::vector<NodeHandle> simulated_;
  std::map<NodeHandle, Matrix3> pivots_;
};

// The live scene node of a handle, or null (also for the root's handle 0).
INode* liveNode(NodeHandle h);
// A host matrix as object rows, and back.
ObjectRows toRows(const Matrix3& m);
Matrix3 toMatrix(const ObjectRows& rows);

}  // namespace Quarvex
