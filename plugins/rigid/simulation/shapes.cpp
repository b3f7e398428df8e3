/*
 * Builds hulls and compounds whose geometry is stored relative to a centre in mesh space. A hull
 * is made only when its faces enclose enough signed volume about their centroid. A concave piece
 * is decomposed into parts, each part goes through the same hull path, and the compound step then
 * merges their volumes and centres and places them. Children must be pending before that step
 * runs. A plain compound leaves its children to others, while a concave one deletes its parts.
 */
#include "simulation/shapes.h"

#include <cmath>

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <LinearMath/btConvexHullComputer.h>
#include <glm/geometric.hpp>

#include "simulation/convex_decompose.h"
#include "simulation/mesh_pieces.h"

namespace Quarvex {

namespace {

constexpr float kMinimumHullVolume = 1e-6f;

glm::vec3 Vertex(const std::vector<float>& verts, int index) {
  return glm::vec3(verts[3 * index], verts[3 * index + 1], verts[3 * index + 2]);
}

}  // namespace

// The extension is a sibling base of the Bullet class, so only a dynamic cast can cross over to
// it; it yields null when the shape has no extension.
QV_BT_Shape_Extension_Interface* ShapeExtension(btCollisionShape* shape) {
  return dynamic_cast<QV_BT_Shape_Extension_Interface*>(shape);
}
const QV_BT_Shape_Extension_Interface* ShapeExtension(const btCollisionShape* shape) {
  return dynamic_cast<const QV_BT_Shape_Extension_Interface*>(shape);
}

// The stride is that of btVector3 because the hull computer returns its vertices in that type,
// with a fourth scalar as padding.
QV_BT_ConvexShape::QV_BT_ConvexShape(const btScalar* points, int pointCount)
    : btConvexHullShape(points, pointCount, sizeof(btVector3)) {
  // The cached box was made with the default margin.
  setMargin(0.0f);
  recalcLocalAabb();
}

std::unique_ptr<QV_BT_ConvexShape> QV_BT_ConvexShape::create(const std::vector<float>& verts,
                                                             const std::vector<int>& faces,
                                                             const std::vector<int>& faceIds, bool flipWinding) {
  std::vector<int> triangles;
  triangles.reserve(3 * faceIds.size());
  for (int f : faceIds) {
    const int* corner = &faces[3 * f];
    if (flipWinding) {
      // Swapping two corners reverses the face and so flips the sign of its volume, while the set
      // of points stays the same.
      triangles.insert(triangles.end(), {corner[1], corner[0], corner[2]});
    } else {
      triangles.insert(triangles.end(), {corner[0], corner[1], corner[2]});
    }
  }
  const glm::vec3 centre(SurfaceCentroid(verts, triangles));

  // Each triangle spans a tetrahedron with the centre, of volume p . (q x r) / 6. Corners at
  // (1,0,0), (0,1,0), (0,0,1) from the centre add 1/6; with the first two swapped they add -1/6.
  double signedVolume = 0.0;
  for (std::size_t i = 0; i + 2 < triangles.size(); i += 3) {
    const glm::vec3 p = Vertex(verts, triangles[i]) - centre;
    const glm::vec3 q = Vertex(verts, triangles[i + 1]) - centre;
    const glm::vec3 r = Vertex(verts, triangles[i + 2]) - centre;
    signedVolume += glm::dot(p, glm::cross(q, r)) * (1.0f / 6.0f);
  }
  // Inward winding sums negative: no shape, the caller tries flipped. Points
  // so far out that the volume or centre overflow make no usable body either.
  const float volume = std::fabs(static_cast<float>(std::max(0.0, signedVolume)));
  if (!(volume >= kMinimumHullVolume) || !std::isfinite(volume) || !std::isfinite(centre.x) ||
      !std::isfinite(centre.y) || !std::isfinite(centre.z))
    return nullptr;

  // Shared corners are repeated, so a cube of 12 triangles passes 36 points; the hull computer
  // reduces them to the hull's own vertices.
  std::vector<float> points;
  points.reserve(3 * triangles.size());
  for (int index : triangles) {
    const glm::vec3 p = Vertex(verts, index) - centre;
    points.insert(points.end(), {p.x, p.y, p.z});
  }
  btConvexHullComputer hull;
  hull.compute(points.data(), 3 * sizeof(float), static_cast<int>(triangles.size()), 0.0f, 0.0f);
  if (hull.vertices.size() == 0) return nullptr;

  std::unique_ptr<QV_BT_ConvexShape> shape(
      new QV_BT_ConvexShape(&hull.vertices[0][0], hull.vertices.size()));
  shape->vertexIds.insert(triangles.begin(), triangles.end());
  // This is the volume enclosed by the faces, not by the hull, which is larger if the piece is
  // slightly concave.
  shape->volume = volume;
  shape->centre = centre;
  shape->faceIds = faceIds;
  return shape;
}

QV_BT_CompoundShape::QV_BT_CompoundShape() : btCompoundShape(true, 0) {}

// Two passes are needed: every offset depends on the final centre, which is known only after all
// volumes are summed.
void QV_BT_CompoundShape::buildChildren() {
  auto isVolumeShape = [](const btCollisionShape* child) {
    const int type = child->getShapeType();
    return (type == CONVEX_HULL_SHAPE_PROXYTYPE || type == COMPOUND_SHAPE_PROXYTYPE) && ShapeExtension(child);
  };
  for (btCollisionShape* child : pendingChildren) {
    if (!isVolumeShape(child)) continue;
    const QV_BT_Shape_Extension_Interface* part = ShapeExtension(child);
    const float total = volume + part->volume;
    // A child without volume has no weight and no defined share of the centre.
    if (part->volume == 0.0f || !(total != 0.0f) || !std::isfinite(total)) continue;
    // A running weighted mean, so centre must be updated before volume. Volume 1 at x = 0, then
    // volume 3 at x = 4, gives 0.25 * 0 + 0.75 * 4 = 3, and the offsets become -3 and 1.
    centre = (volume / total) * centre + (part->volume / total) * part->centre;
    volume = total;
  }
  // Children passed over in the sum are still added; one that is not a hull or compound with an
  // extension sits at the identity offset.
  for (btCollisionShape* child : pendingChildren) {
    btTransform offset;
    offset.setIdentity();
    if (isVolumeShape(child)) {
      const glm::vec3 d = ShapeExtension(child)->centre - centre;
      offset.setOrigin(btVector3(d.x, d.y, d.z));
    }
    addChildShape(offset, child);
  }
  pendingChildren.clear();
  setMargin(0.0f);
}

std::unique_ptr<QV_BT_ConcaveShape> QV_BT_ConcaveShape::create(const std::vector<float>& verts,
                                                               const std::vector<int>& faces,
                                                               const std::vector<int>& faceIds, bool highQuality) {
  std::vector<std::vector<float>> partPoints;
  std::vector<std::vector<int>> partTriangles;
  ConvexDecompose(verts, faces, faceIds, partPoints, partTriangles, highQuality ? kHACDHighQuality : kHACDLowQuality);

  std::unique_ptr<QV_BT_ConcaveShape> shape(new QV_BT_ConcaveShape());
  for (std::size_t k = 0; k < partPoints.size(); ++k) {
    std::vector<int> partFaces(partTriangles[k].size() / 3);
    // The hull path expects a list of face numbers, so the part names all of its own: 0, 1, 2 and
    // so on.
    for (std::size_t f = 0; f < partFaces.size(); ++f) partFaces[f] = static_cast<int>(f);
    std::unique_ptr<QV_BT_ConvexShape> part = QV_BT_ConvexShape::create(partPoints[k], partTriangles[k], partFaces, false);
    if (!part) part = QV_BT_ConvexShape::create(partPoints[k], partTriangles[k], partFaces, true);
    if (!part) continue;
    // These ids count within the part's own points and triangles, and would be mistaken for mesh
    // indices if kept.
    part->vertexIds.clear();
    part->faceIds.clear();
    // The compound stores plain pointers, so ownership passes to the destructor below.
    if (part->volume > 0.0f) shape->pendingChildren.push_back(part.release());
  }
  shape->buildChildren();
  shape->faceIds = faceIds;
  for (int f : faceIds)
    for (int k = 0; k < 3; ++k) shape->vertexIds.insert(faces[3 * f + k]);
  return shape;
}

QV_BT_ConcaveShape::~QV_BT_ConcaveShape() {
  // The parts were made for this shape alone.
  for (int i = getNumChildShapes() - 1; i >= 0; --i) {
    btCollisionShape* part = getChildShape(i);
    removeChildShapeByIndex(i);
    delete part;
  }
}

}  // namespace Quarvex
