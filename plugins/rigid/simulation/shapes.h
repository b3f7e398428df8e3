#pragma once
// Collision shapes of mesh pieces: a convex hull per convex piece, a compound
// of HACD parts per concave piece, and compounds that group pieces into one
// body. Each carries the mesh bookkeeping of the extension interface.
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <glm/vec3.hpp>

namespace Quarvex {

enum class QV_BT_ShapeKind : int { Convex = 0, Compound = 1, Concave = 2 };

class QV_BT_Shape_Extension_Interface {
 public:
  virtual QV_BT_ShapeKind getShapeKind() const = 0;

  glm::vec3 centre{0.0f};     // the mesh-space point the shape's origin stands for
  float volume = 0.0f;        // the shape's mass before density
  std::set<int> vertexIds;    // current-mesh vertices the shape covers
  std::vector<int> faceIds;   // current-mesh faces that make the shape, in the order given
  std::set<int> normalIds;    // specified normals of those faces, filled by the mesh build
  // For a piece shape: the serial of the body it was made for, which takes
  // it along when it goes (a fragment's piece); kNoOwner for the pieces the
  // controller cut from its input or shares between bodies.
  static constexpr std::uint64_t kNoOwner = UINT64_MAX;
  std::uint64_t ownerSerial = kNoOwner;

 protected:
  ~QV_BT_Shape_Extension_Interface() = default;
};

// The convex hull of a piece, its points relative to centre; margin 0.
class QV_BT_ConvexShape : public btConvexHullShape, public QV_BT_Shape_Extension_Interface {
 public:
  // The hull of the given faces, or null when the piece has no volume: its
  // signed volume about its centre is below 1e-6, as for a flat piece or one
  // whose faces wind inward. flipWinding swaps the first two corners of every
  // face.
  static std::unique_ptr<QV_BT_ConvexShape> create(const std::vector<float>& verts, const std::vector<int>& faces,
                                                   const std::vector<int>& faceIds, bool flipWinding);

  QV_BT_ShapeKind getShapeKind() const override { return QV_BT_ShapeKind::Convex; }

 private:
  QV_BT_ConvexShape(const btScalar* points, int pointCount);
};

// A compound that does not own its children; pendingChildren collects them
// until buildChildren adds them.
class QV_BT_CompoundShape : public btCompoundShape, public QV_BT_Shape_Extension_Interface {
 public:
  QV_BT_CompoundShape();

  QV_BT_ShapeKind getShapeKind() const override { return QV_BT_ShapeKind::Compound; }

  // Adds the pending children, each at its centre relative to the compound's
  // volume-weighted centre, and empties the list. A child of volume 0 leaves
  // centre and volume as they were.
  void buildChildren();

  std::vector<btCollisionShape*> pendingChildren;
};

// A concave piece as the compound of its HACD parts, which it owns. Its
// faceIds and vertexIds are the whole piece's; the parts' are empty.
class QV_BT_ConcaveShape : public QV_BT_CompoundShape {
 public:
  static std::unique_ptr<QV_BT_ConcaveShape> create(const std::vector<float>& verts, const std::vector<int>& faces,
                                                    const std::vector<int>& faceIds, bool highQuality);
  ~QV_BT_ConcaveShape() override;

  QV_BT_ShapeKind getShapeKind() const override { return QV_BT_ShapeKind::Concave; }
};

// The extension of a shape of this layer, or null for any other shape.
QV_BT_Shape_Extension_Interface* ShapeExtension(btCollisionShape* shape);
const QV_BT_Shape_Extension_Interface* ShapeExtension(const btCollisionShape* shape);

}  // namespace Quarvex
