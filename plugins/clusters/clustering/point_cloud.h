#pragma once
// The seed points of the clusters and the gizmo they lie in, a box or a
// sphere. All points are in the space of the modifier's mesh copy. Every
// filler first reseeds the runtime's rand with the cloud's seed, so the same
// seed, shape and element order give the same points.
#include <cstddef>
#include <vector>

#include "clustering/mesh_element.h"
#include "host/geom.h"
#include "host/matrix3.h"
#include "host/tab.h"

namespace Kzt::Max::Core2::P3KDTree {

// What a kd-tree reads of a point set: the count, coordinates and squared
// distances. Not deleted through this interface.
template <class P, class T>
class ICloud {
 public:
  virtual P GetPoint(std::size_t i) const = 0;
  virtual const P& PointAt(std::size_t i) const = 0;
  virtual std::size_t Size() const = 0;
  // Squared Euclidean distance from query (3 coordinates) to point i.
  virtual T DistanceSq(const T* query, std::size_t i) const = 0;
  // Coordinate d (0, 1, 2) of point i.
  virtual T Coord(std::size_t i, int d) const = 0;

 protected:
  ~ICloud() = default;
};

// An ICloud over a vector of points that it owns.
template <class P, class T>
class SimpleCloud : public ICloud<P, T> {
 public:
  // A point's index is its seed index, and the id of the cluster around it.
  std::vector<P> points;

  P GetPoint(std::size_t i) const override { return points[i]; }
  const P& PointAt(std::size_t i) const override { return points[i]; }
  std::size_t Size() const override { return points.size(); }
  // Summed over y, x and z in that order.
  T DistanceSq(const T* query, std::size_t i) const override {
    const P& p = points[i];
    const T dx = query[0] - p[0], dy = query[1] - p[1], dz = query[2] - p[2];
    return dy * dy + dx * dx + dz * dz;
  }
  T Coord(std::size_t i, int d) const override { return points[i][d]; }

 protected:
  ~SimpleCloud() = default;
};

}  // namespace Kzt::Max::Core2::P3KDTree

namespace Kzt::Max {

class PointCloud final : public Core2::P3KDTree::SimpleCloud<Point3, float> {
 public:
  // Maps the unit shape (the cube [-1, 1]^3 or the unit ball) onto the gizmo.
  Matrix3 placement;
  // Maps the gizmo's frame into mesh space, without the size scale.
  Matrix3 gizmo;
  Matrix3 gizmoInverse;
  bool isBox = true;
  // Sphere only.
  float radiusSq = 0.0f;
  // Box only: minus and plus half the box size in the gizmo frame.
  Point3 boxMin = kEmptyBoxMin;
  Point3 boxMax = kEmptyBoxMax;
  // The seed of every filler's draws.
  int seed = 0;

  // size is (width, length, height).
  void SetBox(const Matrix3& placementTM, const Matrix3& gizmoTM, const Point3& size);
  void SetSphere(const Matrix3& placementTM, const Matrix3& gizmoTM, float radius);

  // count points spread evenly over the shape, placed by placement; a count
  // below 1 leaves the cloud empty.
  void GenerateUniform(int count);
  // One random point in the box of each of the first min(count, elements)
  // elements, kept when it lies in the gizmo; an element whose point falls
  // outside gets none.
  void GeneratePerElement(int count, const std::vector<MeshElement>& elements);
  // The given points in table order, neither transformed nor tested.
  void SetCustom(const Tab<Point3>& custom);

  // A mesh-space point lies in the gizmo: up to 1e-6 outside a box face, or
  // within the sphere's radius.
  bool Contains(const Point3& p) const;
};

}  // namespace Kzt::Max
