#include "mesh/kdtree_triangles_index.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/fresh_array.h"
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

// Runs at least this long split on all workers, one node at a time, while
// a level holds fewer nodes than there are workers.
constexpr int kWideSplitMin = 1 << 16;

// The partition above on all workers, to the same order: the two-index
// partition swaps the k-th failing entry left of the final boundary with the
// k-th passing entry counted from the right end, and leaves every other
// entry where it is. So count the passing entries to find the boundary, list
// both kinds of misplaced entry in their order, and swap the pairs.
template <class Test>
int partitionWide(int* tri, int begin, int end, const Test& test) {
  const int n = end - begin;
  const int workers = std::max(1, schedulerInit().maxConcurrency());
  const int block = std::max(4096, n / (4 * workers) + 1);
  const int blocks = (n + block - 1) / block;
  FreshArray<unsigned char> pass(static_cast<std::size_t>(n));
  std::vector<int> passing(static_cast<std::size_t>(blocks), 0);
  parallelFor(0, blocks, kGrainCostly, [&](const QVRange& r) {
    for (int b = r.begin(); b < r.end(); ++b) {
      int c = 0;
      for (int i = b * block, e = std::min(n, i + block); i < e; ++i) {
        pass[std::size_t(i)] = test(tri[begin + i]) ? 1 : 0;
        c += pass[std::size_t(i)];
      }
      passing[std::size_t(b)] = c;
    }
  });
  int lim = 0;
  for (int c : passing) lim += c;
  // Per block: failing entries left of lim, passing ones from lim on.
  std::vector<int> wrongLow(static_cast<std::size_t>(blocks), 0), wrongHigh(static_cast<std::size_t>(blocks), 0);
  parallelFor(0, blocks, kGrainCostly, [&](const QVRange& r) {
    for (int b = r.begin(); b < r.end(); ++b) {
      int lo = 0, hi = 0;
      for (int i = b * block, e = std::min(n, i + block); i < e; ++i) {
        if (i < lim) lo += 1 - pass[std::size_t(i)];
        else hi += pass[std::size_t(i)];
      }
      wrongLow[std::size_t(b)] = lo;
      wrongHigh[std::size_t(b)] = hi;
    }
  });
  // Ranks: failing ones from the left, passing ones from the right.
  int pairs = 0;
  for (int& c : wrongLow) {
    const int k = c;
    c = pairs;
    pairs += k;
  }
  int fromRight = 0;
  for (int b = blocks - 1; b >= 0; --b) {
    const int k = wrongHigh[std::size_t(b)];
    wrongHigh[std::size_t(b)] = fromRight;
    fromRight += k;
  }
  if (pairs == 0) return begin + lim;
  FreshArray<int> low(static_cast<std::size_t>(pairs)), high(static_cast<std::size_t>(pairs));
  parallelFor(0, blocks, kGrainCostly, [&](const QVRange& r) {
    for (int b = r.begin(); b < r.end(); ++b) {
      const int first = b * block, e = std::min(n, first + block);
      int lo = wrongLow[std::size_t(b)];
      for (int i = first; i < std::min(e, lim); ++i)
        if (!pass[std::size_t(i)]) low[std::size_t(lo++)] = i;
      int hi = wrongHigh[std::size_t(b)];
      for (int i = e - 1; i >= std::max(first, lim); --i)
        if (pass[std::size_t(i)]) high[std::size_t(hi++)] = i;
    }
  });
  parallelFor(0, pairs, kGrainCheap, [&](const QVRange& r) {
    for (int k = r.begin(); k < r.end(); ++k) std::swap(tri[begin + low[std::size_t(k)]], tri[begin + high[std::size_t(k)]]);
  });
  return begin + lim;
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

// wide: partition on all workers (a long run split alone).
bool meanSplit(const TriangleCoords& tc, int* tri, int count, SplitRandom& rnd, bool wide, Split& out) {
  const int n = std::min(count, kMaxSamples);
  // One sum per axis in registers, each taking the corners in the same
  // order as a loop over an array of three would (the same roundings).
  float m0 = 0.0f, m1 = 0.0f, m2 = 0.0f;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      m0 += tc.at(tri[i], k, 0);
      m1 += tc.at(tri[i], k, 1);
      m2 += tc.at(tri[i], k, 2);
    }
  const float mean[3] = {m0 / float(3 * n), m1 / float(3 * n), m2 / float(3 * n)};
  float v0 = 0.0f, v1 = 0.0f, v2 = 0.0f;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      const float d0 = tc.at(tri[i], k, 0) - mean[0];
      const float d1 = tc.at(tri[i], k, 1) - mean[1];
      const float d2 = tc.at(tri[i], k, 2) - mean[2];
      v0 += d0 * d0;
      v1 += d1 * d1;
      v2 += d2 * d2;
    }
  const float var[3] = {v0, v1, v2};

  // Axes by decreasing variance; ties keep the lower axis first.
  int order[3] = {0, 1, 2};
  for (int i = 1; i < 3; ++i)
    for (int j = i; j > 0 && var[order[j]] > var[order[j - 1]]; --j) std::swap(order[j], order[j - 1]);

  const int r = rnd.next();
  const int axis = order[(r * 3) / 32768];
  const float cutval = mean[axis];

  const auto lower = [&](int t) { return tc.allAtMost(t, axis, cutval); };
  const auto straddles = [&](int t) { return tc.anyBelow(t, axis, cutval); };
  const int lim1 = wide ? partitionWide(tri, 0, count, lower) : partition(tri, 0, count, lower);
  const int lim2 = wide ? partitionWide(tri, lim1, count, straddles) : partition(tri, lim1, count, straddles);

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

  // Each node is made as it is handed out: a block's pages are touched only
  // as far as it is used.
  Node* allocate() {
    if (blocks_.empty() || used_ == kNodesPerBlock) {
      blocks_.emplace_back(static_cast<Node*>(::operator new(kNodesPerBlock * sizeof(Node))));
      used_ = 0;
    }
    return ::new (static_cast<void*>(blocks_.back().get() + used_++)) Node();
  }
  std::size_t bytes() const { return blocks_.size() * kPoolBlockBytes; }
  // Takes over o's blocks; the nodes stay where they are. New nodes then
  // start a block of their own.
  void adopt(NodePool& o) {
    for (auto& b : o.blocks_) blocks_.push_back(std::move(b));
    o.blocks_.clear();
    used_ = kNodesPerBlock;
  }

private:
  static_assert(std::is_trivially_destructible_v<Node>, "blocks are freed without destroying their nodes");
  struct Free {
    void operator()(Node* p) const { ::operator delete(p); }
  };
  std::vector<std::unique_ptr<Node, Free>> blocks_;
  std::size_t used_ = 0;
};

KDTreeTrianglesIndex::KDTreeTrianglesIndex(const KDTreeTrianglesIndexParams& params)
    : leafMaxSize_(params.leaf_max_size), pool_(std::make_unique<NodePool>()) {}

KDTreeTrianglesIndex::KDTreeTrianglesIndex(const KDTreeTrianglesIndex& other)
    : mesh_(nullptr),
      leafMaxSize_(other.leafMaxSize_),
      triangles_(other.triangles_),
      planes_(other.planes_.data(), other.planes_.size()),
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
      planes_(std::move(other.planes_)),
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
    planes_ = std::move(other.planes_);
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
  return (pool_ ? pool_->bytes() : 0) + 4 * triangles_.size() + sizeof(FacePlane) * planes_.size();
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
  planes_ = FreshArray<FacePlane>();
  root_ = nullptr;
  nodeCount_ = 0;
  pool_ = std::make_unique<NodePool>();
}

void KDTreeTrianglesIndex::buildIndex() {
  freeIndex();
  buildIndexImpl();
  buildPlanes();
}

void KDTreeTrianglesIndex::buildPlanes() {
  const int count = static_cast<int>(triangles_.size());
  const int nv = mesh_->getNumVerts();
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  planes_ = FreshArray<FacePlane>(triangles_.size());
  parallelFor(0, count, kGrainCheap, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      const QVFace& f = *mesh_->getFace(i);
      FacePlane& out = planes_[std::size_t(i)];
      const bool corners = f.v[0] >= 0 && f.v[0] < nv && f.v[1] >= 0 && f.v[1] < nv && f.v[2] >= 0 && f.v[2] < nv;
      if (corners && mesh_->getFaceNormal(f, kPlaneEps, out.n)) {
        out.d = out.n % mesh_->getVert(f.v[0])->pos;
      } else {
        out.n = Point3(nan, nan, nan);
        out.d = nan;
      }
    }
  });
}

void KDTreeTrianglesIndex::buildIndexImpl() {
  if (!mesh_) throw std::logic_error("KDTreeTrianglesIndex::buildIndex: the index has no mesh");
  const int count = mesh_->getNumFaces();
  triangles_.resize(std::size_t(count));
  parallelFor(0, count, kGrainCheap, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) triangles_[std::size_t(i)] = i;
  });
  const TriangleCoords tc(*mesh_);

  // A node splits from its own run of the triangle list and its own
  // generator, so the tree is the same in any order of building. The first
  // levels hold few nodes of many triangles each: they are built level by
  // level, the nodes of a level splitting in parallel (a long run of a level
  // narrower than the workers splitting alone, on all). Once a level holds
  // enough nodes to keep every worker busy, each node's subtree is built
  // depth first on one worker, whose run then stays in its cache, with nodes
  // from a pool of its own that the index takes over afterwards.
  struct Pending {
    Node* node;
    int left;
    int right;
  };
  // Splits p's node, or makes it a leaf; false for a leaf.
  auto split = [&](const Pending& p, bool wide, Split& sp) {
    if (p.right - p.left <= leafMaxSize_) return false;
    SplitRandom rnd(nodeSeed(count, p.left, p.right));
    return meanSplit(tc, triangles_.data() + p.left, p.right - p.left, rnd, wide, sp);
  };
  auto finish = [](const Pending& p, bool splitIt, const Split& sp, Node* child1, Node* child2) {
    Node* node = p.node;
    if (!splitIt) {
      node->left = p.left;
      node->right = p.right;
      return;
    }
    node->divfeat = sp.axis;
    node->divlow = sp.lowerHigh;
    node->divhigh = sp.upperLow;
    node->child1 = child1;
    node->child2 = child2;
  };
  const std::size_t workers = std::size_t(std::max(1, schedulerInit().maxConcurrency()));
  const std::size_t wide = 8 * workers;
  root_ = newNode();
  std::vector<Pending> level{{root_, 0, count}}, next;
  std::vector<Split> splits;
  std::vector<char> splitFlags, alone;
  while (!level.empty() && level.size() < wide) {
    const int n = static_cast<int>(level.size());
    splits.assign(level.size(), Split());
    splitFlags.assign(level.size(), 0);
    // While the level is narrower than the workers, its long runs split one
    // after the other, each on all workers; the rest split side by side.
    // Only worth it when this build's loops can run in parallel at all.
    alone.assign(level.size(), 0);
    if (level.size() < workers && schedulerInit().isActive() &&
        !parallelSectionActive.load(std::memory_order_acquire))
      for (int i = 0; i < n; ++i)
        if (level[std::size_t(i)].right - level[std::size_t(i)].left >= kWideSplitMin) {
          alone[std::size_t(i)] = 1;
          splitFlags[std::size_t(i)] = split(level[std::size_t(i)], true, splits[std::size_t(i)]) ? 1 : 0;
        }
    parallelFor(0, n, kGrainCostly, [&](const QVRange& r) {
      for (int i = r.begin(); i < r.end(); ++i)
        if (!alone[std::size_t(i)])
          splitFlags[std::size_t(i)] = split(level[std::size_t(i)], false, splits[std::size_t(i)]) ? 1 : 0;
    });
    next.clear();
    for (int i = 0; i < n; ++i) {
      const Pending& p = level[std::size_t(i)];
      if (!splitFlags[std::size_t(i)]) {
        finish(p, false, Split(), nullptr, nullptr);
        continue;
      }
      const Split& sp = splits[std::size_t(i)];
      Node* c1 = newNode();
      Node* c2 = newNode();
      finish(p, true, sp, c1, c2);
      next.push_back({c1, p.left, p.left + sp.lim});
      next.push_back({c2, p.left + sp.lim, p.right});
    }
    level.swap(next);
  }
  if (level.empty()) return;

  // Subtrees of the longest runs first, so that no long one starts last.
  const int n = static_cast<int>(level.size());
  std::vector<int> byLength(level.size());
  for (int i = 0; i < n; ++i) byLength[std::size_t(i)] = i;
  std::sort(byLength.begin(), byLength.end(), [&](int a, int b) {
    const int la = level[std::size_t(a)].right - level[std::size_t(a)].left;
    const int lb = level[std::size_t(b)].right - level[std::size_t(b)].left;
    return la != lb ? la > lb : a < b;
  });
  std::vector<NodePool> pools(level.size());
  std::vector<std::size_t> made(level.size(), 0);
  parallelForEach(0, n, [&](int k) {
    const int i = byLength[std::size_t(k)];
    NodePool& pool = pools[std::size_t(i)];
    std::vector<Pending> work{level[std::size_t(i)]};
    while (!work.empty()) {
      const Pending p = work.back();
      work.pop_back();
      Split sp;
      if (!split(p, false, sp)) {
        finish(p, false, sp, nullptr, nullptr);
        continue;
      }
      Node* c1 = pool.allocate();
      Node* c2 = pool.allocate();
      made[std::size_t(i)] += 2;
      finish(p, true, sp, c1, c2);
      work.push_back({c2, p.left + sp.lim, p.right});
      work.push_back({c1, p.left, p.left + sp.lim});
    }
  });
  for (int i = 0; i < n; ++i) {
    pool_->adopt(pools[std::size_t(i)]);
    nodeCount_ += made[std::size_t(i)];
  }
}

}  // namespace Quarvex
