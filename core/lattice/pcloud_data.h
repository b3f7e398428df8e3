// Point-cloud lattice data: the seed points and the cells of the point-cloud
// lattice (VoroData, Voronoi cells computed with voro++) and of the brick
// lattice (BrickData, one size per point). Point i is the seed of cell i;
// cells refer back to the data that holds them.
//
// No accessor checks its index; callers stay below getNumPoints/getNumCells.
#pragma once

#include <cstdint>
#include <vector>

#include "base/fresh_pages.h"
#include "lattice/lattice_cell.h"
#include "lattice/random_gen.h"
#include "host/interval.h"
#include "math/qvbbox.h"
#include "math/qvmatrix4.h"

namespace Quarvex {
class QVMesh;
}

namespace Quarvex::Shatter {

// The radial point cloud's settings as the parameters hold them; out-of-range
// values are clamped (percentages to 0..100, the twist to +-180 degrees, at
// least two rings and two rays).
struct RadialPoints {
  float radius = 0.0f;
  float divergence = 0.0f;  // random offset per point, growing with the radius
  bool flat = false;        // the offsets stay in the plane z = 0
  int rings = 2;
  float focus = 0.0f;       // percent of the radius where rings crowd
  float strength = 0.0f;    // percent pull of the rings towards the focus
  float ringRandom = 0.0f;  // percent
  int rays = 2;
  float rayRandom = 0.0f;   // percent
  float twist = 0.0f;       // degrees at the outer ring
  int seed = 0;
};

template <class TCell>
class PCloudData {
public:
  PCloudData() = default;
  // Copies bounds and points; every cell is copied into a cell of this data.
  PCloudData(const PCloudData& o) : bounds_(o.bounds_), points_(o.points_) {
    cells_.reserve(o.cells_.size());
    for (const TCell& c : o.cells_) {
      cells_.emplace_back(static_cast<typename TCell::Owner*>(this));
      cells_.back().copyFrom(c);
    }
  }
  PCloudData& operator=(const PCloudData&) = delete;
  virtual ~PCloudData() = default;

  virtual int getNumPoints() const { return static_cast<int>(points_.size()); }
  virtual int getNumCells() const { return static_cast<int>(cells_.size()); }
  virtual TCell* getCell(unsigned i) { return &cells_[i]; }
  virtual std::vector<TCell>& getCells() { return cells_; }
  virtual const Point3* getPoint(unsigned i) const { return &points_[i]; }
  virtual Point3* getPoint(unsigned i) { return &points_[i]; }
  virtual std::vector<Point3>& getPoints() { return points_; }
  const std::vector<Point3>& getPoints() const { return points_; }
  virtual void clearPoints() {
    points_.clear();
    points_.shrink_to_fit();
  }
  virtual void clearCells() {
    cells_.clear();
    cells_.shrink_to_fit();
  }
  virtual void clear() {
    clearPoints();
    clearCells();
  }
  virtual void setPoint(unsigned i, float x, float y, float z) { points_[i] = Point3(x, y, z); }
  virtual void setPoint(unsigned i, const Point3& p) { points_[i] = p; }
  virtual void setPointAndGrow(unsigned i, const Point3& p) {
    setPoint(i, p);
    bounds_.extend(p);
  }
  virtual void setBounds(const QVBBox& b) { bounds_ = b; }
  virtual void setNumCells(unsigned n) {
    if (n < cells_.size()) {
      cells_.erase(cells_.begin() + n, cells_.end());
    } else {
      reserveFresh(cells_, n);
      while (cells_.size() < n) cells_.emplace_back(static_cast<typename TCell::Owner*>(this));
    }
  }
  virtual void setNumPoints(unsigned n) { points_.resize(n); }
  virtual void computeCells(const QVBBox& extra) = 0;

  const QVBBox& getBounds() const { return bounds_; }
  const std::vector<Point3>& points() const { return points_; }
  const std::vector<TCell>& cells() const { return cells_; }

protected:
  QVBBox bounds_;
  std::vector<Point3> points_;
  std::vector<TCell> cells_;
};

class VoroData : public PCloudData<VoroCell> {
public:
  // voro++ keeps every particle of a block in one array it may not grow
  // beyond this many entries; larger clouds are refused before it is asked.
  static constexpr int kMaxPoints = 1 << 24;

  VoroData();
  // The generator restarts from the stored seed and is advanced by one draw
  // per point; the mesh pointer is not copied and the matrix starts zero.
  VoroData(const VoroData& o);

  // Points, cells and candidate faces go; the mesh and noise type are
  // forgotten so that the next prepareGenerator starts afresh.
  void clear() override;
  void clearPoints() override;
  // Voronoi cell of every point inside the box of the points merged with extra.
  void computeCells(const QVBBox& extra) override;

  void setSeed(int s) {
    seed = s;
    generator.seed(static_cast<std::uint32_t>(s));
  }
  std::int32_t nextRandom() { return generator.nextInt(2147483648LL, 0); }
  // The generator seeds of points [from, to): one draw of the cloud's
  // generator per point, a draw that repeats an earlier point's skipped, as
  // two points of one seed would fall on one spot and one would make no
  // cell. Replayed from the stored seed, so the first points keep their
  // seeds however many follow; the generator is left after the last one.
  std::vector<std::uint32_t> pointSeeds(int from, int to);
  void setMatrix(const QVMatrix4& m) { matrix = m; }
  Point3 getCentre() const { return Point3(matrix(3, 0), matrix(3, 1), matrix(3, 2)); }

  // Resets the random source and the candidate faces when any input differs
  // from the stored ones; otherwise keeps the points as they are.
  void prepareGenerator(const QVMesh& mesh, const QVBBox& bounds, int seed, float bias,
                        const QVMatrix4& m, int noiseType, float frequency, float roughness,
                        float low, float high);

  // Replaces the points by rings and rays around the origin.
  void makeRadialPoints(const RadialPoints& settings, const QVBBox& bounds);

  const QVMesh* mesh = nullptr;  // not owned
  float bias = 0.0f;
  QVMatrix4 matrix{false};
  std::int32_t seed = 0;
  std::int32_t noiseType = -1;
  float noiseFrequency = 0.0f;
  float noiseRoughness = 0.0f;
  float noiseLow = 0.0f;
  float noiseHigh = 0.0f;
  RandomGen generator{0u};
  std::vector<std::int32_t> faceList;
};

class BrickData : public PCloudData<BrickCell> {
public:
  BrickData() = default;
  BrickData(const BrickData&) = default;

  void setNumPoints(unsigned n) override {
    points_.resize(n);
    sizes.resize(n);
  }
  void clearPoints() override {
    PCloudData::clearPoints();
    sizes.clear();
    sizes.shrink_to_fit();
  }
  void computeCells(const QVBBox& extra) override;
  Point3& getSize(int i) { return sizes[static_cast<std::size_t>(i)]; }

  std::vector<Point3> sizes;
};

}  // namespace Quarvex::Shatter
