#pragma once
// The one Bullet world that scripts build, step and query: its Bullet
// objects, its settings, and one body record per scene node, keyed by the
// node's handle. Host-free: nodes reach it as handles and their object
// transforms as rows, meshes as flat vertex and index lists.
//
// Every per-body operation takes the handle first and does nothing for a
// handle without a record; getters then give 0 or (0, 0, 0). Main thread only.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

namespace Quarvex {

using NodeHandle = std::uint32_t;

// What a body is now. TriangleMesh bodies are always static and never converted.
enum class BodyType : std::int32_t { TriangleMesh = -1, Static = 0, Dynamic = 1, Kinematic = 2, Sleeping = 3 };
// The shape built from a node's mesh (2 is not used).
enum class ShapeKind : std::int32_t { Sphere = 0, Box = 1, Concave = 3, Original = 4, Convex = 5 };

// A node's object transform as rows: three axis rows that carry the node's
// scale and the translation row (fourth components 0).
using ObjectRows = std::array<btVector3, 4>;

// Litres in one cubic inch.
inline constexpr float kLitresPerCubicInch = 0.016387064f;

struct WorldSettings {
  int maxSubSteps = 100;
  float scaleFactor = 1.0f;
  float compacityWeight = 0.01f;
  float volumeWeight = 0.0f;
  int nClusters = 1;
  int nVerticesPerCH = 100;
  float concavity = 1.0f;
  bool addExtraDistPoints = true;
  bool addNeighboursDistPoints = true;
  bool addFacesPoints = true;
  float margin = -0.04f;
  float subStepDivisor = 1.0f;
  float contactFilter = 0.0f;
};

// A body and everything it is made of. The record owns its shape, the
// shapes and mesh data below it (compound children, triangle-mesh
// vertices) and its body with the motion state; members go in reverse,
// so the body goes first and what the shape points into last.
struct BodyRecord {
  NodeHandle handle = 0;
  std::unique_ptr<btStridingMeshInterface> meshData;
  std::vector<std::unique_ptr<btCollisionShape>> childShapes;
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btDefaultMotionState> motionState;
  std::unique_ptr<btRigidBody> body;
  // Body origin relative to the node's object pivot, in object axes, scaled.
  btVector3 offset{0, 0, 0};
  ObjectRows creationRows{};
  float volume = 0.0f;  // litres
  float density = 1.0f;
  BodyType type = BodyType::Static;
  // In the world's scaled units.
  btVector3 nodeGravity{0, 0, 0};
};

// A node's stepped placement: axis rows with the node's scale, translation in scene units.
using SteppedRows = std::map<NodeHandle, ObjectRows>;
// Kinematic targets: unit axis rows and the translation in world units.
using KinematicTargets = std::map<NodeHandle, ObjectRows>;

struct HullSet {
  std::vector<std::vector<float>> points;    // x, y, z per hull point
  std::vector<std::vector<int>> triangles;   // three point indices per triangle
};

class ScriptWorld {
 public:
  ScriptWorld();
  ~ScriptWorld();
  ScriptWorld(const ScriptWorld&) = delete;
  ScriptWorld& operator=(const ScriptWorld&) = delete;

  // The process's world.
  static ScriptWorld& instance();

  bool hasBody(NodeHandle h) const { return records_.count(h) > 0; }
  const BodyRecord* findRecord(NodeHandle h) const;
  std::size_t bodyCount() const { return records_.size(); }
  const std::map<NodeHandle, BodyRecord>& records() const { return records_; }

  btVector3 getLinearVelocity(NodeHandle h) const;
  void setLinearVelocity(NodeHandle h, const btVector3& v);
  btVector3 getAngularVelocity(NodeHandle h) const;
  void setAngularVelocity(NodeHandle h, const btVector3& v);
  float getMass(NodeHandle h) const;
  // density = m / volume; a body of volume 0 keeps its density. Static and
  // triangle-mesh bodies keep mass 0.
  void setMass(NodeHandle h, float m);
  float getDensity(NodeHandle h) const;
  void setDensity(NodeHandle h, float d);
  float getVolume(NodeHandle h) const;
  float getFriction(NodeHandle h) const;
  void setFriction(NodeHandle h, float v);
  float getRestitution(NodeHandle h) const;
  void setRestitution(NodeHandle h, float v);
  float getRollingFriction(NodeHandle h) const;
  void setRollingFriction(NodeHandle h, float v);
  float getHitFraction(NodeHandle h) const;
  void setHitFraction(NodeHandle h, float v);
  // Stored scaled (g x scale factor); a sleeping body stays without gravity until it wakes.
  btVector3 getNodeGravity(NodeHandle h) const;
  void setNodeGravity(NodeHandle h, const btVector3& g);
  // The node's object pivot in scene units.
  btVector3 getGlobalPosition(NodeHandle h) const;
  btVector3 getOffset(NodeHandle h) const;
  BodyType getType(NodeHandle h) const;

  void makeDynamic(NodeHandle h);
  void makeKinematic(NodeHandle h);
  void makeStatic(NodeHandle h);
  void putToSleep(NodeHandle h);
  void removeBody(NodeHandle h);
  void removeAll();

  // World gravity in scene units (stored times the scale factor).
  btVector3 getGravity() const;
  void setGravity(const btVector3& g);
  // A factor that is not positive and finite changes nothing.
  void setScaleFactor(float s);
  float effectiveMargin() const;

  const WorldSettings& settings() const { return settings_; }
  void setMaxSubSteps(int n) { settings_.maxSubSteps = n; }
  void setCompacityWeight(float v) { settings_.compacityWeight = v; }
  void setVolumeWeight(float v) { settings_.volumeWeight = v; }
  void setNClusters(int v) { settings_.nClusters = v; }
  void setNVerticesPerCH(int v) { settings_.nVerticesPerCH = v; }
  void setConcavity(float v) { settings_.concavity = v; }
  void setAddExtraDistPoints(bool v) { settings_.addExtraDistPoints = v; }
  void setAddNeighboursDistPoints(bool v) { settings_.addNeighboursDistPoints = v; }
  void setAddFacesPoints(bool v) { settings_.addFacesPoints = v; }
  void setMargin(float v) { settings_.margin = v; }
  // Only a divisor greater than 0 is taken.
  void setSubStepDivisor(float v) {
    if (v > 0.0f) settings_.subStepDivisor = v;
  }
  float getSubStepDivisor() const { return settings_.subStepDivisor; }
  void setContactFilter(float v) { settings_.contactFilter = v; }
  float getContactFilter() const { return settings_.contactFilter; }

  // Body builders (the node's bookkeeping is the caller's). M is the node's
  // object transform, min and max its mesh's box in object space, U the
  // inches in one system unit. A handle that has a body is left alone.
  void addSphere(NodeHandle h, BodyType type, const ObjectRows& M, const btVector3& min, const btVector3& max, float U);
  void addBox(NodeHandle h, BodyType type, const ObjectRows& M, const btVector3& min, const btVector3& max, float U);
  void addConvex(NodeHandle h, BodyType type, const ObjectRows& M, const btVector3& min, const btVector3& max, float U,
                 const std::vector<float>& vertices, const std::vector<int>& indices);
  // A convex mesh becomes a hull; any other a compound of HACD hulls.
  void addConcave(NodeHandle h, BodyType type, const ObjectRows& M, const btVector3& min, const btVector3& max, float U,
                  const std::vector<float>& vertices, const std::vector<int>& indices);
  void addTriangleMesh(NodeHandle h, const ObjectRows& M, const btVector3& min, const btVector3& max,
                       const std::vector<float>& vertices, const std::vector<int>& indices);
  // The world's HACD decomposition of a mesh (already scaled).
  HullSet decomposeHACD(const std::vector<float>& vertices, const std::vector<int>& indices) const;

  // Stepping. Targets of handles without a kinematic body are skipped.
  void driveKinematic(const KinematicTargets& targets);
  void step(SteppedRows& out, float val);

  // Contact points of the last step whose applied impulse reaches the filter.
  int contactCount() const;
  float contactImpulse(int i) const;
  btVector3 contactPoint(int i) const;  // world's scaled units
  NodeHandle contactHandle0(int i) const;  // 0 for none
  NodeHandle contactHandle1(int i) const;

  btDiscreteDynamicsWorld& dynamicsWorld() { return *world_; }

 private:
  BodyRecord* find(NodeHandle h);
  // A movable body's own gravity from its record (none while it sleeps):
  // Bullet sets the world's on every add and every world-gravity change.
  static void applyOwnGravity(BodyRecord& r);
  void readd(BodyRecord& r);
  // The body of a builder: motion state, inertia for mass, the common ending.
  void finishBody(NodeHandle h, BodyType type, std::unique_ptr<btCollisionShape> shape,
                  std::vector<std::unique_ptr<btCollisionShape>> children, const ObjectRows& M,
                  const btVector3& offset, float volume, const btVector3& gravity0);
  btTransform startTransform(const ObjectRows& M, const btVector3& offset) const;
  btVector3 axisScale(const ObjectRows& M) const;
  const btPersistentManifold* filteredPoint(int i, int* point) const;

  std::unique_ptr<btBroadphaseInterface> broadphase_;
  std::unique_ptr<btDefaultCollisionConfiguration> configuration_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  WorldSettings settings_;
  std::map<NodeHandle, BodyRecord> records_;
};

// Unit axis rows (rows of length 0 stay as they are).
ObjectRows rotationOnly(const ObjectRows& M);

}  // namespace Quarvex
