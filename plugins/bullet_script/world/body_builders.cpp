// Bodies from a node's object transform and mesh: sphere, box, convex hull,
// compound of HACD hulls, BVH triangle mesh.
#include <cmath>
#include <cstddef>

#include <BulletCollision/CollisionShapes/btShapeHull.h>

#include "world/body_geometry.h"
#include "world/script_world.h"

namespace Quarvex {

namespace {

// Volumes grow with the third power of a length factor: a factor of 2 multiplies a volume by 8.
float cube(float u) { return u * u * u; }

// The array holds x, y, z in turn, so i % 3 is the axis: element 4 is the second vertex's y and is
// multiplied by s[1].
std::vector<float> scaled(const std::vector<float>& vertices, const btVector3& s) {
  std::vector<float> out(vertices.size());
  for (std::size_t i = 0; i < vertices.size(); ++i) out[i] = vertices[i] * s[static_cast<int>(i % 3)];
  return out;
}

// Works on its own copy, so the caller keeps the uncentred points. Afterwards q is the origin.
std::vector<float> centred(std::vector<float> vertices, const btVector3& q) {
  for (std::size_t i = 0; i < vertices.size(); ++i) vertices[i] -= q[static_cast<int>(i % 3)];
  return vertices;
}

// A hull over the points, simplified by Bullet's hull builder, with the given margin.
std::unique_ptr<btConvexHullShape> simplifiedHull(const std::vector<float>& points, float margin) {
  const int count = static_cast<int>(points.size() / 3);
  // Bullet copies the points into the shape, so neither this array nor the hull builder's buffer
  // has to outlive the call.
  btConvexHullShape first(points.data(), count, 3 * sizeof(float));
  btShapeHull hull(&first);
  hull.buildHull(first.getMargin());
  // A flat or degenerate point set gives the builder no hull: the points serve as they are.
  auto shape = hull.numVertices() > 0
                   ? std::make_unique<btConvexHullShape>(reinterpret_cast<const btScalar*>(hull.getVertexPointer()),
                                                         hull.numVertices(), static_cast<int>(sizeof(btVector3)))
                   : std::make_unique<btConvexHullShape>(points.data(), count, 3 * sizeof(float));
  // The builder worked with the default margin of the first hull, and the new shape starts from
  // the default too, so the wanted margin is set here.
  shape->setMargin(margin);
  return shape;
}

}  // namespace

// The first three rows are the node's axes, and their lengths are its scale. Rows of length 2, 1,
// 1 with a scale factor of 0.5 give (1, 0.5, 0.5). A length has no sign, so mirroring does not
// show in the result.
btVector3 ScriptWorld::axisScale(const ObjectRows& M) const {
  return btVector3(M[0].length(), M[1].length(), M[2].length()) * settings_.scaleFactor;
}

// Shapes are built around their own centre, and offset is that centre as seen from the node,
// already scaled but not rotated. Turning it by the basis and adding the position puts the shape
// where the mesh is. Unrotated at (10, 0, 0) with a factor of 1, an offset of (0, 0, 5) gives (10,
// 0, 5).
btTransform ScriptWorld::startTransform(const ObjectRows& M, const btVector3& offset) const {
  const ObjectRows R = rotationOnly(M);
  // The basis's columns are the node's unit axes.
  const btMatrix3x3 basis(R[0].x(), R[1].x(), R[2].x(), R[0].y(), R[1].y(), R[2].y(), R[0].z(), R[1].z(), R[2].z());
  return btTransform(basis, M[3] * settings_.scaleFactor + basis * offset);
}

// Takes ownership of the shape and its children and stores the finished body under the handle. The
// volume serves as the mass of dynamic and sleeping bodies, in step with the density of 1 recorded
// below; other types get mass 0.
void ScriptWorld::finishBody(NodeHandle h, BodyType type, std::unique_ptr<btCollisionShape> shape,
                             std::vector<std::unique_ptr<btCollisionShape>> children, const ObjectRows& M,
                             const btVector3& offset, float volume, const btVector3& gravity0) {
  const btScalar mass = (type == BodyType::Dynamic || type == BodyType::Sleeping) ? volume : 0.0f;
  btVector3 inertia(0, 0, 0);
  // Bullet treats mass 0 as immovable, so the inertia stays zero. A dynamic body whose volume came
  // out as 0 ends up the same way.
  if (mass != 0) shape->calculateLocalInertia(mass, inertia);
  auto motion = std::make_unique<btDefaultMotionState>(startTransform(M, offset));
  btRigidBody::btRigidBodyConstructionInfo info(mass, motion.get(), shape.get(), inertia);
  auto body = std::make_unique<btRigidBody>(info);
  // Bullet reads a kinematic body's pose from its motion state. If the body could fall asleep,
  // Bullet would stop picking up new poses.
  if (type == BodyType::Kinematic) {
    body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    body->forceActivationState(DISABLE_DEACTIVATION);
  }
  // The body holds raw pointers to its shape and motion state. Moving the owners into the record
  // does not move the objects, so the record must keep them as long as the body exists.
  BodyRecord& r = records_[h];
  r.handle = h;
  r.shape = std::move(shape);
  r.childShapes = std::move(children);
  r.motionState = std::move(motion);
  r.body = std::move(body);
  r.offset = offset;
  r.creationRows = M;
  r.volume = volume;
  r.density = 1.0f;
  r.type = type;
  r.nodeGravity = gravity0;
  // The body points back at its record, so the record must stay at this address while the body
  // lives.
  r.body->setUserPointer(&r);
  if (type == BodyType::Sleeping) r.body->forceActivationState(WANTS_DEACTIVATION);
  readd(r);
}

// A node that already has a body keeps it. Scaled corners (0, 0, 0) and (2, 4, 6) give half
// extents and an offset of (1, 2, 3), and a volume of 48 before the unit factors.
void ScriptWorld::addBox(NodeHandle h, BodyType type, const ObjectRows& M, const btVector3& min, const btVector3& max,
                         float U) {
  if (hasBody(h)) return;
  const btVector3 gravity0 = world_->getGravity();
  const btVector3 s = axisScale(M);
  const btVector3 lo = min * s, hi = max * s;
  const btVector3 half = (hi - lo) / 2;
  const float volume = std::fabs(8 * half.x() * half.y() * half.z()) * kLitresPerCubicInch * cube(U);
  finishBody(h, type, std::make_unique<btBoxShape>(half), {}, M, (lo + hi) / 2, volume, gravity0);
}

void ScriptWorld::addSphere(NodeHandle h, BodyType type, const ObjectRows& M, const btVector3& min,
                            const btVector3& max, float U) {
  if (hasBody(h)) return;
  const btVector3 gravity0 = world_->getGravity();
  const btVector3 s = axisScale(M);
  const btVector3 lo = min * s, hi = max * s;
  const btVector3 size = hi - lo;
  // Half the mean of the three extents: 2, 4 and 6 give 12 / 6 = 2. A long mesh therefore sticks
  // out of its sphere.
  const float radius = (size.x() + size.y() + size.z()) / 6;
  // pi as 3.14: volumes (and so masses) scripts have come to expect.
  const float volume = 4.0f / 3.0f * 3.14f * cube(radius) * kLitresPerCubicInch * cube(U);
  finishBody(h, type, std::make_unique<btSphereShape>(radius), {}, M, (lo + hi) / 2, volume, gravity0);
}

void ScriptWorld::addConvex(NodeHandle h, BodyType type, const ObjectRows& M, const btVector3& min,
                            const btVector3& max, float U, const std::vector<float>& vertices,
                            const std::vector<int>& indices) {
  if (hasBody(h) || vertices.size() < 3) return;
  const btVector3 gravity0 = world_->getGravity();
  const btVector3 s = axisScale(M);
  const std::vector<float> points = scaled(vertices, s);
  // Bullet takes a shape's origin as its centre of mass, so the points are centred on the surface
  // centroid; the box centre is only the fallback. The volume below comes from the full mesh, not
  // from the simplified hull.
  const btVector3 q = meshSurfaceCentroid(points, indices, (min * s + max * s) / 2);
  const std::vector<float> local = centred(points, q);
  const float volume = std::fabs(signedVolume(local, indices)) * kLitresPerCubicInch * cube(U);
  finishBody(h, type, simplifiedHull(local, effectiveMargin()), {}, M, q, volume, gravity0);
}

void ScriptWorld::addConcave(NodeHandle h, BodyType type, const ObjectRows& M, const btVector3& min,
                             const btVector3& max, float U, const std::vector<float>& vertices,
                             const std::vector<int>& indices) {
  if (hasBody(h) || vertices.size() < 3) return;
  // The test runs on unscaled vertices, so the tolerance is in object units. A convex mesh needs
  // no decomposition and gets a single hull.
  if (isConvex(vertices, indices, 0.001f)) {
    addConvex(h, type, M, min, max, U, vertices, indices);
    return;
  }
  const btVector3 gravity0 = world_->getGravity();
  const btVector3 s = axisScale(M);
  const std::vector<float> points = scaled(vertices, s);
  const HullSet hulls = decomposeHACD(points, indices);
  if (hulls.points.empty()) {
    // HACD found no part: the mesh's hull stands in rather than no body.
    addConvex(h, type, M, min, max, U, vertices, indices);
    return;
  }
  std::vector<float> perHull;
  const float total = hullVolumes(hulls.points, hulls.triangles, perHull);
  const float volume = std::fabs(total) * kLitresPerCubicInch * cube(U);
  const btVector3 q = compoundCentre(hulls.points, hulls.triangles, perHull, (min * s + max * s) / 2);
  auto compound = std::make_unique<btCompoundShape>(true, 0);
  std::vector<std::unique_ptr<btCollisionShape>> children;
  const float margin = effectiveMargin();
  for (const std::vector<float>& hullPoints : hulls.points) {
    auto child = std::make_unique<btConvexHullShape>(hullPoints.data(), static_cast<int>(hullPoints.size() / 3),
                                                     3 * sizeof(float));
    child->setMargin(margin);
    // The hull points are still in mesh coordinates, so each child is shifted by -q to put the
    // compound's centre at its origin. The compound keeps only raw pointers to the children, whose
    // owners go into the record.
    compound->addChildShape(btTransform(btMatrix3x3::getIdentity(), -q), child.get());
    children.push_back(std::move(child));
  }
  compound->setMargin(0);
  finishBody(h, type, std::move(compound), std::move(children), M, q, volume, gravity0);
}

// Makes a body of mass 0 in every case, so it takes no type and computes no volume. It fills the
// record itself because the triangle data must be kept as well.
void ScriptWorld::addTriangleMesh(NodeHandle h, const ObjectRows& M, const btVector3& min, const btVector3& max,
                                  const std::vector<float>& vertices, const std::vector<int>& indices) {
  if (hasBody(h) || indices.size() < 3) return;
  const btVector3 s = axisScale(M);
  const std::vector<float> points = scaled(vertices, s);
  const btVector3 q = (min * s + max * s) / 2;
  auto mesh = std::make_unique<btTriangleMesh>(true, false);
  auto at = [&](int i) {
    const std::size_t k = 3 * static_cast<std::size_t>(i);
    return btVector3(points[k], points[k + 1], points[k + 2]) - q;
  };
  for (std::size_t f = 0; f + 2 < indices.size(); f += 3)
    mesh->addTriangle(at(indices[f]), at(indices[f + 1]), at(indices[f + 2]), false);
  // The shape reads the triangles in place through a pointer, so the record has to own the mesh
  // for as long as the shape.
  auto shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true, true);
  auto motion = std::make_unique<btDefaultMotionState>(startTransform(M, q));
  btRigidBody::btRigidBodyConstructionInfo info(0, motion.get(), shape.get(), btVector3(0, 0, 0));
  auto body = std::make_unique<btRigidBody>(info);
  BodyRecord& r = records_[h];
  r.handle = h;
  r.meshData = std::move(mesh);
  r.shape = std::move(shape);
  r.motionState = std::move(motion);
  r.body = std::move(body);
  r.offset = q;
  r.creationRows = M;
  r.density = 1.0f;
  r.type = BodyType::TriangleMesh;
  r.body->setUserPointer(&r);
  world_->addRigidBody(r.body.get());
}

}  // namespace Quarvex
