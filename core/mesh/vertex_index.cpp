/*
 * Answers radius and nearest-neighbour queries on mesh vertices through a FLANN kd-tree built over
 * a flat xyz copy of their positions. The tree holds raw pointers into that float array, so the
 * two must stay in step through building, copying, moving and clearing. A search before a build,
 * or after a build from no vertices, finds nothing.
 */
#include "mesh/vertex_index.h"

#include <flann/flann.hpp>

namespace Quarvex {

// FLANN's tree keeps pointers to the rows it was built over; a copied tree is
// pointed at its new owner's positions.
class QVVertexIndex::Tree : public flann::KDTreeSingleIndex<flann::L2<float>> {
public:
  using Base = flann::KDTreeSingleIndex<flann::L2<float>>;
  Tree(const flann::Matrix<float>& data, int leafMaxSize)
      : Base(data, flann::KDTreeSingleIndexParams(leafMaxSize, true)) {}
  Tree(const Tree&) = default;

  void rebind(float* data) {
    using Root = flann::NNIndex<flann::L2<float>>;
    std::vector<float*>& rows = this->Root::points_;
    // Row i starts at float i * veclen_, so with three coordinates row 2 points at data + 6.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = data + i * this->Root::veclen_;
  }
};

QVVertexIndex::QVVertexIndex() = default;
QVVertexIndex::~QVVertexIndex() = default;
// Moving a vector hands over its buffer, so the tree's row pointers stay valid without a rebind.
QVVertexIndex::QVVertexIndex(QVVertexIndex&& o) noexcept = default;
QVVertexIndex& QVVertexIndex::operator=(QVVertexIndex&& o) noexcept = default;

QVVertexIndex::QVVertexIndex(const QVVertexIndex& o) : points_(o.points_) {
  if (o.tree_) {
    tree_ = std::make_unique<Tree>(*o.tree_);
    tree_->rebind(points_.data());
  }
}

QVVertexIndex& QVVertexIndex::operator=(const QVVertexIndex& o) {
  if (this != &o) {
    // The copy is finished before this index changes, so an exception while copying leaves it as
    // it was.
    QVVertexIndex copy(o);
    *this = std::move(copy);
  }
  return *this;
}

void QVVertexIndex::build(const std::vector<QVVertex>& verts, int leafMaxSize) {
  clear();
  if (verts.empty()) return;
  points_.resize(verts.size() * 3);
  for (std::size_t i = 0; i < verts.size(); ++i) {
    points_[3 * i] = verts[i].pos.x;
    points_[3 * i + 1] = verts[i].pos.y;
    points_[3 * i + 2] = verts[i].pos.z;
  }
  // points_ has its final size by now; a later reallocation would leave the tree's rows dangling.
  tree_ = std::make_unique<Tree>(flann::Matrix<float>(points_.data(), verts.size(), 3), leafMaxSize);
  tree_->buildIndex();
}

void QVVertexIndex::clear() {
  tree_.reset();
  points_.clear();
  points_.shrink_to_fit();
}

int QVVertexIndex::size() const { return tree_ ? static_cast<int>(tree_->size()) : 0; }

namespace {
int copyResults(const std::vector<std::vector<size_t>>& idx, const std::vector<std::vector<float>>& dst,
                std::vector<int>& indices, std::vector<float>& distsSquared) {
  indices.assign(idx[0].begin(), idx[0].end());
  distsSquared = dst[0];
  return static_cast<int>(indices.size());
}
}  // namespace

// FLANN's L2 distance is squared, so a radius of 2 is passed as 4.
int QVVertexIndex::radiusSearch(const Point3& p, float radiusSquared, std::vector<int>& indices,
                                std::vector<float>& distsSquared) const {
  indices.clear();
  distsSquared.clear();
  if (!tree_) return 0;
  float query[3] = {p.x, p.y, p.z};
  std::vector<std::vector<size_t>> idx;
  std::vector<std::vector<float>> dst;
  flann::SearchParams params;
  params.sorted = true;
  tree_->radiusSearch(flann::Matrix<float>(query, 1, 3), idx, dst, radiusSquared, params);
  return copyResults(idx, dst, indices, distsSquared);
}

int QVVertexIndex::knnSearch(const Point3& p, int k, std::vector<int>& indices,
                             std::vector<float>& distsSquared) const {
  indices.clear();
  distsSquared.clear();
  // k is checked while still signed; cast to size_t, -1 would become a huge count.
  if (!tree_ || k <= 0) return 0;
  float query[3] = {p.x, p.y, p.z};
  std::vector<std::vector<size_t>> idx;
  std::vector<std::vector<float>> dst;
  flann::SearchParams params;
  params.sorted = true;
  tree_->knnSearch(flann::Matrix<float>(query, 1, 3), idx, dst, static_cast<size_t>(k), params);
  return copyResults(idx, dst, indices, distsSquared);
}

}  // namespace Quarvex
