/*
 * Links scene nodes to the bodies of a ScriptWorld. Adding a node reads its mesh, files its handle
 * in one of two tables, stores a pivot correction and has the world build the body. In simulate,
 * data first flows from the kinematic nodes' animation into the world, then the world steps, and
 * the results flow back into the nodes of the simulated table. The tables, pivots_ and the world's
 * bodies describe the same set of handles, so removal has to go through removeNode or removeAll.
 */
#include "script/bullet_session.h"

#include <algorithm>

#include "host/interface.h"
#include "host/node.h"
#include "host/units.h"
#include "script/node_mesh.h"

namespace Quarvex {

namespace {

// The search is linear but keeps the order of adding, and a handle added twice still takes one
// place.
void appendOnce(std::vector<NodeHandle>& table, NodeHandle h) {
  if (std::find(table.begin(), table.end(), h) == table.end()) table.push_back(h);
}

bool contains(const std::vector<NodeHandle>& table, NodeHandle h) {
  return std::find(table.begin(), table.end(), h) != table.end();
}

void erase(std::vector<NodeHandle>& table, NodeHandle h) { std::erase(table, h); }

btVector3 toBt(const Point3& p) { return {p.x, p.y, p.z}; }
Point3 toPoint(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

}  // namespace

// Rows 0 to 2 are the object's axes and row 3 is its position, the layout simulate relies on.
ObjectRows toRows(const Matrix3& m) {
  return {toBt(m.GetRow(0)), toBt(m.GetRow(1)), toBt(m.GetRow(2)), toBt(m.GetRow(3))};
}

Matrix3 toMatrix(const ObjectRows& rows) {
  return Matrix3(toPoint(rows[0]), toPoint(rows[1]), toPoint(rows[2]), toPoint(rows[3]));
}

// Handle 0, an unknown handle, the root and a node that is no longer live all give null, so
// callers need one test.
INode* liveNode(NodeHandle h) {
  if (h == 0) return nullptr;
  INode* node = GetCOREInterface()->GetINodeByHandle(h);
  return node && !node->IsRootNode() && host::IsLiveNode(node) ? node : nullptr;
}

BulletSession::BulletSession(ScriptWorld& world) : world_(world) {
  // Both notifications arrive before the scene is replaced, so the bodies go while their handles
  // still belong to the old scene.
  RegisterNotification(&BulletSession::onSceneChange, this, NOTIFY_SYSTEM_PRE_RESET);
  RegisterNotification(&BulletSession::onSceneChange, this, NOTIFY_FILE_PRE_OPEN);
}

// Drops both registrations, which hold a bare pointer to this session. If they stayed, a later
// scene change would call into a destroyed object.
BulletSession::~BulletSession() { UnRegisterNotification(&BulletSession::onSceneChange, this); }

BulletSession& BulletSession::instance() {
  static BulletSession session(ScriptWorld::instance());
  return session;
}

void BulletSession::onSceneChange(void* param, NotifyInfo*) { static_cast<BulletSession*>(param)->removeAll(); }

void BulletSession::addRigidBodyToWorld(INode* node, BodyType type, ShapeKind kind) {
  if (!node || !host::IsLiveNode(node) || node->IsRootNode()) return;
  // The kind is checked before the node enters a table: a table entry
  // without a body would be driven and written back with nothing behind it.
  switch (kind) {
    case ShapeKind::Sphere: case ShapeKind::Box: case ShapeKind::Concave: case ShapeKind::Original:
    case ShapeKind::Convex: break;
    default: return;
  }
  const float U = static_cast<float>(GetSystemUnitScale(UNITS_INCHES));
  const TimeValue t = GetCOREInterface()->GetTime();
  Mesh mesh;
  if (!nodeMesh(node, t, true, mesh)) return;
  const NodeHandle h = node->GetHandle();
  // Tested before any bookkeeping is written, so adding a node twice changes neither its table nor
  // its pivot correction.
  if (world_.hasBody(h)) return;
  // Only Kinematic goes into the driven table. Every other type shares simulated_, whose nodes
  // receive their transforms from the world.
  appendOnce(type == BodyType::Kinematic ? kinematic_ : simulated_, h);
  const Matrix3 objectTm = node->GetObjectTM(t);
  // Stores the node transform relative to the object transform, because the body follows the
  // object while the host moves the node. Multiplying by a new object transform on the right gives
  // the node transform back.
  pivots_[h] = node->GetNodeTM(t) * Inverse(objectTm);
  const ObjectRows M = toRows(objectTm);
  const Box3 box = mesh.getBoundingBox();
  const btVector3 min = toBt(box.pmin), max = toBt(box.pmax);
  if (kind == ShapeKind::Sphere) {
    world_.addSphere(h, type, M, min, max, U);
  } else if (kind == ShapeKind::Box) {
    world_.addBox(h, type, M, min, max, U);
  } else {
    std::vector<float> vertices;
    // The mesh is flattened to three floats per vertex and three indices per face, all in object
    // space; M carries the placement.
    vertices.reserve(3 * static_cast<std::size_t>(mesh.getNumVerts()));
    for (const Point3& p : mesh.verts) vertices.insert(vertices.end(), {p.x, p.y, p.z});
    std::vector<int> indices;
    indices.reserve(3 * static_cast<std::size_t>(mesh.getNumFaces()));
    for (const Face& f : mesh.faces) indices.insert(indices.end(), {static_cast<int>(f.v[0]), static_cast<int>(f.v[1]),
                                                                    static_cast<int>(f.v[2])});
    if (kind == ShapeKind::Concave) world_.addConcave(h, type, M, min, max, U, vertices, indices);
    else if (kind == ShapeKind::Original) world_.addTriangleMesh(h, M, min, max, vertices, indices);
    else world_.addConvex(h, type, M, min, max, U, vertices, indices);
  }
  // A builder that made nothing leaves no bookkeeping behind.
  if (!world_.hasBody(h)) removeNode(h);
}

// The temporary body passes through the same tables as a real one, so its volume must be read
// before removeNode clears everything.
float BulletSession::volumeOf(INode* node) {
  if (!node) return 0.0f;
  const NodeHandle h = node->GetHandle();
  if (world_.hasBody(h)) return world_.getVolume(h);
  addRigidBodyToWorld(node, BodyType::Dynamic, ShapeKind::Concave);
  const float volume = world_.getVolume(h);
  removeNode(h);
  return volume;
}

void BulletSession::setAsDynamic(INode* node) {
  if (!node) return;
  const NodeHandle h = node->GetHandle();
  // Only a handle in the kinematic table is converted. For any other node neither the tables nor
  // the world change.
  if (!contains(kinematic_, h)) return;
  appendOnce(simulated_, h);
  erase(kinematic_, h);
  world_.makeDynamic(h);
}

void BulletSession::setAsKinematic(INode* node) {
  if (!node) return;
  const NodeHandle h = node->GetHandle();
  if (!contains(simulated_, h)) return;
  appendOnce(kinematic_, h);
  erase(simulated_, h);
  world_.makeKinematic(h);
}

void BulletSession::setAsStatic(INode* node) {
  if (!node) return;
  const NodeHandle h = node->GetHandle();
  // Static nodes share the simulated table, so a kinematic one must leave kinematic_ or simulate
  // would go on driving it.
  if (contains(kinematic_, h)) {
    appendOnce(simulated_, h);
    erase(kinematic_, h);
  }
  world_.makeStatic(h);
}

void BulletSession::setSleep(INode* node) {
  if (node) world_.putToSleep(node->GetHandle());
}

// Works on the handle alone, so it does not need a node that still exists. Handles missing from a
// table or from pivots_ are simply not found there.
void BulletSession::removeNode(NodeHandle h) {
  world_.removeBody(h);
  erase(simulated_, h);
  erase(kinematic_, h);
  pivots_.erase(h);
}

void BulletSession::removeRigidBody(INode* node) {
  if (node) removeNode(node->GetHandle());
}

void BulletSession::removeAll() {
  world_.removeAll();
  kinematic_.clear();
  simulated_.clear();
  pivots_.clear();
}

TimeValue BulletSession::passTime(TimeValue t0, int pass, int numPass) {
  // Keeps the division below from dividing by zero.
  if (numPass < 1) {
    pass = 0;
    numPass = 1;
  }
  // The integer division comes first, so a pass length is cut to whole ticks. With 160 ticks per
  // frame, pass 2 of 4 starts at t0 + 80, and pass 2 of 3 at t0 + 106.
  return t0 + pass * (GetTicksPerFrame() / numPass);
}

void BulletSession::simulate(float val, int pass, int numPass) {
  Interface* ip = GetCOREInterface();
  // The base is the scene time on entry, and the SetTime below moves that time. A caller that runs
  // several passes of one frame must therefore allow for where the previous call left it.
  const TimeValue t = passTime(ip->GetTime(), pass, numPass);
  const float scale = world_.settings().scaleFactor;

  KinematicTargets targets;
  for (NodeHandle h : kinematic_) {
    INode* node = liveNode(h);
    if (!node) continue;
    ObjectRows rows = rotationOnly(toRows(node->GetObjectTM(t)));
    const btVector3 offset = world_.getOffset(h);
    // The position is scaled into the world's units, then the offset is added along the object's
    // rotated axes without being scaled again. With no rotation, position (10, 0, 0), scale 0.5
    // and offset (0, 2, 0) give (5, 2, 0).
    rows[3] = rows[3] * scale + rows[0] * offset.x() + rows[1] * offset.y() + rows[2] * offset.z();
    targets[h] = rows;
  }
  // The targets must be in place before the step, so that moving kinematic bodies act on the
  // others during it.
  world_.driveKinematic(targets);
  ip->SetTime(t, TRUE);

  SteppedRows stepped;
  world_.step(stepped, val);
  for (NodeHandle h : simulated_) {
    INode* node = liveNode(h);
    const auto rows = stepped.find(h);
    const auto pivot = pivots_.find(h);
    // A node that is gone, has no stepped rows or has no stored pivot is passed over, and the rest
    // are still written.
    if (!node || rows == stepped.end() || pivot == pivots_.end()) continue;
    // If the pivot lies 2 units behind the object on x, the correction is a shift of -2, and a
    // body whose object ends at x = 15 puts the node at 13.
    node->SetNodeTM(t, pivot->second * toMatrix(rows->second));
  }
}

// The tables are checked first, so a handle that this session does not manage is never resolved to
// a scene node.
INode* BulletSession::contactNode(NodeHandle h) const {
  if (h == 0 || (!contains(simulated_, h) && !contains(kinematic_, h))) return nullptr;
  return liveNode(h);
}

}  // namespace Quarvex
