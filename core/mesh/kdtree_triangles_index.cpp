#include "mesh/kdtree_triangles_index.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "base/parallel.h"
#include "mesh/qvmesh.h"

namespace Quarvex {

namespace {

constexpr std::size_t kPoolBlockBytes = 8192;
constexpr int kMaxSamples = 101;

// The split-axis generator: the classic C runtime's linear congruential
// generator, seeded per build so the tree depends only on the mesh.
class SplitRandom {
public:
  explicit SplitRandom(uint32_t seed) : state_(seed) {}
  int next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFFu);
  }

private:
  uint32_t state_;
};

// Corner coordinates of every face, nine floats per face, gathered once so
// the splits read them without going through the face and vertex arrays. The
// array is left unset until the parallel fill writes it, so its pages are
// first touched on all workers.
class TriangleCoords {
public:
  explicit TriangleCoords(const QVMesh& mesh) : coords_(new float[std::size_t(mesh.getNumFaces()) * 9]) {
    const int nf = mesh.getNumFaces();
    const int nv = mesh.getNumVerts();
    parallelFor(0, nf, kGrainCheap, [&](const QVRange& r) {
      for (int f = r.begin(); f < r.end(); ++f) {
        const QVFace& face = *mesh.getFace(f);
        float* out = &coords_[std::size_t(f) * 9];
        for (int k = 0; k < 3; ++k) {
          const int v = face.v[k];
          // A corner outside the vertex array (a face not yet filled in)
          // sits at the origin rather than reading past the array.
          const Point3 p = (v >= 0 && v < nv) ? mesh.getVert(v)->pos : Point3(0.0f, 0.0f, 0.0f);
          out[k * 3 + 0] = p.x;
          out[k * 3 + 1] = p.y;
          out[k * 3 + 2] = p.z;
        }
      }
    });
  }
  float at(int face, int corner, int axis) const { return coords_[std::size_t(face) * 9 + corner * 3 + axis]; }
  bool allAtMost(int face, int axis, float v) const {
    return at(face, 0, axis) <= v && at(face, 1, axis) <= v && at(face, 2, axis) <= v;
  }
  bool anyBelow(int face, int axis, float v) const {
    return at(face, 0, axis) < v || at(face, 1, axis) < v || at(face, 2, axis) < v;
  }

private:
  std::unique_ptr<float[]> coords_;
};

struct Split {
  int axis = 0;
  int lim = 0;
  float lowerHigh = 0.0f;
  float upperLow = 0.0f;
};

// Two-index partition of tri[begin, end): entries passing test first. Returns
// the index of the first entry that fails.
template <class Test>
int partition(int* tri, int begin, int end, const Test& test) {
  int left = begin;
  int right = end - 1;
  for (;;) {
    while (left <= right && test(tri[left])) ++left;
    while (left <= right && !test(tri[right])) --right;
    if (left > right) break;
    std::swap(tri[left], tri[right]);
    ++left;
    --right;
  }
  return left;
}

// A node's generator seed: the face count and the node's run of the
// triangle list, mixed so that neighbouring runs draw unrelated axes.
uint32_t nodeSeed(int count, int left, int right) {
  uint32_t h = static_cast<uint32_t>(count);
  for (uint32_t v : {static_cast<uint32_t>(left), static_cast<uint32_t>(right)}) {
    h ^= v + 0x9E3779B9u + (h << 6) + (h >> 2);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
  }
  return h;
}

bool meanSplit(const TriangleCoords& tc, int* tri, int count, SplitRandom& rnd, Split& out) {
  const int n = std::min(count, kMaxSamples);
  float mean[3] = {0.0f, 0.0f, 0.0f};
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k)
      for (int a = 0; a < 3; ++a) mean[a] += tc.at(tri[i], k, a);
  for (float& m : mean) m /= float(3 * n);
  float var[3] = {0.0f, 0.0f, 0.0f};
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k)
      for (int a = 0; a < 3; ++a) {
        const float d = tc.at(tri[i], k, a) - mean[a];
        var[a] += d * d;
      }

  // Axes by decreasing variance; ties keep the lower axis first.
  int order[3] = {0, 1, 2};
  for (int i = 1; i < 3; ++i)
    for (int j = i; j > 0 && var[order[j]] > var[order[j - 1]]; --j) std::swap(order[j], order[j - 1]);

  const int r = rnd.next();
  const int axis = order[(r * 3) / 32768];
  const float cutval = mean[axis];

  const int lim1 = partition(tri, 0, count, [&](int t) { return tc.allAtMost(t, axis, cutval); });
  const int lim2 = partition(tri, lim1, count, [&](int t) { return tc.anyBelow(t, axis, cutval); });

  out.axis = axis;
  if (lim1 == lim2) {
    if (lim1 == 0 || lim1 == count) return false;
    out.lim = lim1;
    out.lowerHigh = out.upperLow = cutval;
    return true;
  }
  if (lim1 == 0 && lim2 == count) return false;
  if (lim1 > 0) {
    // Straddling triangles go up; the upper region reaches down to them.
    float low = cutval;
    for (int i = lim1; i < lim2; ++i)
      for (int k = 0; k < 3; ++k) low = std::min(low, tc.at(tri[i], k, axis));
    out.lim = lim1;
    out.lowerHigh = cutval;
    out.upperLow = low;
  } else {
    float high = cutval;
    for (int i = lim1; i < lim2; ++i)
      for (int k = 0; k < 3; ++k) high = std::max(high, tc.at(tri[i], k, axis));
    out.lim = lim2;
    out.lowerHigh = high;
    out.upperLow = cutval;
  }
  return true;
}

}  // namespace

// Nodes come from blocks of 8192 bytes and are released all at once.
class KDTreeTrianglesIndex::NodePool {
public:
  static constexpr std::size_t kNodesPerBlock = kPoolBlockBytes / sizeof(Node);

  Node* allocate() {
    if (blocks_.empty() || used_ == kNodesPerBlock) {
      blocks_.push_back(std::make_unique<Node[]>(kNodesPerBlock));
      used_ = 0;
    }
    Node* n = &blocks_.back()[used_++];
    *n = Node();
    return n;
  }
  std::size_t bytes() const { return blocks_.size() * kPoolBlockBytes; }

private:
  std::vector<std::unique_ptr<Node[]>> blocks_;
  std::size_t used_ = 0;
};

KDTreeTrianglesIndex::KDTreeTrianglesIndex(const KDTreeTrianglesIndexParams& params)
    : leafMaxSize_(params.leaf_max_size), pool_(std::make_unique<NodePool>()) {}

KDTreeTrianglesIndex::KDTreeTrianglesIndex(const KDTreeTrianglesIndex& other)
    : mesh_(nullptr),
      leafMaxSize_(other.leafMaxSize_),
      triangles_(other.triangles_),
      pool_(std::make_unique<NodePool>()) {
  root_ = copyTree(other.root_);
}

KDTreeTrianglesIndex& KDTreeTrianglesIndex::operator=(const KDTreeTrianglesIndex& other) {
  if (this != &other) {
    KDTreeTrianglesIndex copy(other);
    const QVMesh* owner = mesh_;
    *this = std::move(copy);
    mesh_ = owner;
  }
  return *this;
}

KDTreeTrianglesIndex::KDTreeTrianglesIndex(KDTreeTrianglesIndex&& other) noexcept
    : mesh_(other.mesh_),
      leafMaxSize_(other.leafMaxSize_),
      triangles_(std::move(other.triangles_)),
      root_(other.root_),
      pool_(std::move(other.pool_)),
      nodeCount_(other.nodeCount_) {
  other.root_ = nullptr;
  other.nodeCount_ = 0;
  other.pool_ = std::make_unique<NodePool>();
}

KDTreeTrianglesIndex& KDTreeTrianglesIndex::operator=(KDTreeTrianglesIndex&& other) noexcept {
  if (this != &other) {
    mesh_ = other.mesh_;
    leafMaxSize_ = other.leafMaxSize_;
    triangles_ = std::move(other.triangles_);
    root_ = other.root_;
    pool_ = std::move(other.pool_);
    nodeCount_ = other.nodeCount_;
    other.root_ = nullptr;
    other.nodeCount_ = 0;
    other.pool_ = std::make_unique<NodePool>();
  }
  return *this;
}

KDTreeTrianglesIndex::~KDTreeTrianglesIndex() = default;

std::unique_ptr<QVTriangleIndex> KDTreeTrianglesIndex::cloneFor(const QVMesh& owner) const {
  auto copy = std::make_unique<KDTreeTrianglesIndex>(*this);
  copy->setMesh(&owner);
  return copy;
}

std::size_t KDTreeTrianglesIndex::usedMemory() const {
  return (pool_ ? pool_->bytes() : 0) + 4 * triangles_.size();
}

KDTreeTrianglesIndex::Node* KDTreeTrianglesIndex::newNode() {
  ++nodeCount_;
  return pool_->allocate();
}

KDTreeTrianglesIndex::Node* KDTreeTrianglesIndex::copyTree(const Node* src) {
  if (!src) return nullptr;
  // Iterative, so a deep tree cannot exhaust a worker's stack.
  Node* rootCopy = newNode();
  *rootCopy = *src;
  std::vector<Node*> work{rootCopy};
  while (!work.empty()) {
    Node* n = work.back();
    work.pop_back();
    if (n->child1) {
      Node* c1 = newNode();
      *c1 = *n->child1;
      Node* c2 = newNode();
      *c2 = *n->child2;
      n->child1 = c1;
      n->child2 = c2;
      work.push_back(c2);
      work.push_back(c1);
    }
  }
  return rootCopy;
}

void KDTreeTrianglesIndex::freeIndex() {
  root_ = nullptr;
  nodeCount_ = 0;
  pool_ = std::make_unique<NodePool>();
}

void KDTreeTrianglesIndex::buildIndex() {
  freeIndex();
  buildIndexImpl();
}

void KDTreeTrianglesIndex::buildIndexImpl() {
  if (!mesh_) throw std::logic_error("KDTreeTrianglesIndex::buildIndex: the index has no mesh");
  const int count = mesh_->getNumFaces();
  triangles_.resize(std::size_t(count));
  for (int i = 0; i < count; ++i) triangles_[std::size_t(i)] = i;
  const TriangleCoords tc(*mesh_);

  // Level by level: the nodes of one level own disjoint runs of the
  // triangle list, so they split in parallel; the nodes are made after each
  // level on this thread.
  struct Pending {
    Node* node;
    int left;
    int right;
  };
  root_ = newNode();
  std::vector<Pending> level{{root_, 0, count}}, next;
  std::vector<Split> splits;
  std::vector<char> split;
  while (!level.empty()) {
    const int n = static_cast<int>(level.size());
    splits.assign(level.size(), Split());
    split.assign(level.size(), 0);
    // The first levels hold few nodes of many triangles each.
    parallelFor(0, n, n < 1024 ? kGrainCostly : kGrainModerate, [&](const QVRange& r) {
      for (int i = r.begin(); i < r.end(); ++i) {
        const Pending& p = level[std::size_t(i)];
        if (p.right - p.left <= leafMaxSize_) continue;
        SplitRandom rnd(nodeSeed(count, p.left, p.right));
        split[std::size_t(i)] =
            meanSplit(tc, triangles_.data() + p.left, p.right - p.left, rnd, splits[std::size_t(i)]) ? 1 : 0;
      }
    });
    next.clear();
    for (int i = 0; i < n; ++i) {
      const Pending& p = level[std::size_t(i)];
      Node* node = p.node;
      if (!split[std::size_t(i)]) {
        node->left = p.left;
        node->right = p.right;
        continue;
      }
      const Split& sp = splits[std::size_t(i)];
      node->divfeat = sp.axis;
      node->divlow = sp.lowerHigh;
      node->divhigh = sp.upperLow;
      node->child1 = newNode();
      node->child2 = newNode();
      next.push_back({node->child1, p.left, p.left + sp.lim});
      next.push_back({node->child2, p.left + sp.lim, p.right});
    }
    level.swap(next);
  }
}

}  // namespace Quarvex
