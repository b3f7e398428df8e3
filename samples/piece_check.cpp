/*
 * Splits a triangle mesh into pieces connected through shared vertices, then tests each piece for
 * closure and sums its signed volume. FindPieces joins vertices in a concurrent union-find and
 * numbers the pieces; MeasurePieces needs that numbering and fills in the rest. CheckBeside runs
 * both on its own thread and opens a latch between them, so a caller can use the numbering while
 * measuring goes on.
 */
#include "piece_check.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <numeric>

namespace demo {
namespace {

// Vertices or faces per parallel task, and also the fixed block size by which FindPieces numbers
// the pieces.
constexpr int kGrain = 4096;

// A sixth of a · (b × c): the signed volume of the tetrahedron from the origin to the face.
// Corners (1,0,0), (0,1,0), (0,0,1) give 1/6, and swapping two of them gives -1/6. Over a closed
// surface the origin's share cancels out.
double FaceVolume(const Mesh& m, int f) {
  const Face& face = m.faces[f];
  const Point3& a = m.verts[face.v[0]];
  const Point3& b = m.verts[face.v[1]];
  const Point3& c = m.verts[face.v[2]];
  return (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
          double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
         6.0;
}

// A union-find that many threads join at once: every link points from a
// root to a smaller index, so the sets, though not the order of linking,
// are those of joining one face after another.
int FindRoot(std::vector<int>& parent, int i) {
  for (;;) {
    int p = std::atomic_ref<int>(parent[i]).load(std::memory_order_relaxed);
    if (p == i) return i;
    const int g = std::atomic_ref<int>(parent[p]).load(std::memory_order_relaxed);
    // Halves the path by pointing i at its grandparent. A failed exchange does no harm, since it
    // only leaves the path longer.
    if (g != p) std::atomic_ref<int>(parent[i]).compare_exchange_weak(p, g, std::memory_order_relaxed);
    i = g;
  }
}

void Join(std::vector<int>& parent, int a, int b) {
  for (;;) {
    a = FindRoot(parent, a);
    b = FindRoot(parent, b);
    if (a == b) return;
    // The larger root always goes under the smaller, so no cycle can form and a set's final root
    // is its lowest vertex.
    if (a < b) std::swap(a, b);
    int expected = a;
    // Succeeds only while a is still a root. If another thread has linked it meanwhile, the loop
    // looks up both roots again.
    if (std::atomic_ref<int>(parent[a]).compare_exchange_weak(expected, b, std::memory_order_relaxed)) return;
  }
}

// Closed: every side meets exactly one side running the other way, and no
// third. Each side is counted under its ends, lower first, once for its
// direction, in a table of its own; then every pair of ends must have been
// run once each way. A side from a vertex to itself runs both ways.
struct SideTable {
  std::vector<std::uint64_t> ends;
  std::vector<std::uint8_t> ways;  // forward count in bits 0-1, backward in bits 2-3, each at most 2
};

bool IsClosed(const Mesh& m, const int* faces, std::size_t count, SideTable& t) {
  constexpr std::uint64_t kEmpty = ~std::uint64_t(0);
  // A piece has at most 3 * count different sides, so a free slot always remains and the probing
  // ends. For 12 faces that is 64 slots for at most 36 sides.
  const std::size_t size = std::bit_ceil(std::max<std::size_t>(16, 4 * count));
  t.ends.assign(size, kEmpty);
  t.ways.assign(size, 0);
  // Stops at 2, which already fails the test, so a count never spills into the other direction's
  // bits.
  const auto add = [](std::uint8_t& w, int shift) {
    if (((w >> shift) & 3) < 2) w = static_cast<std::uint8_t>(w + (1 << shift));
  };
  for (std::size_t i = 0; i < count; ++i) {
    const Face& f = m.faces[faces[i]];
    for (int k = 0; k < 3; ++k) {
      const std::uint64_t a = f.v[k], b = f.v[(k + 1) % 3];
      const std::uint64_t key = std::min(a, b) << 32 | std::max(a, b);
      // Low bits of a product depend only on the key's low bits, so the slot is taken from higher
      // ones. The mask needs size to be a power of two.
      std::size_t slot = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & (size - 1);
      while (t.ends[slot] != key && t.ends[slot] != kEmpty) slot = (slot + 1) & (size - 1);
      t.ends[slot] = key;
      if (a <= b) add(t.ways[slot], 0);
      if (a >= b) add(t.ways[slot], 2);
    }
  }
  // Sides 3 to 7 and 7 to 3 share a key and add 1 and 4, giving the 5 wanted here. Two sides both
  // running 3 to 7 give 2 and fail.
  for (std::size_t slot = 0; slot < size; ++slot)
    if (t.ends[slot] != kEmpty && t.ways[slot] != (1 | 1 << 2)) return false;
  return true;
}

}  // namespace

std::size_t ExpectedResultBytes(int inputFaces, std::size_t cells) {
  // 1000 input faces and 50 cells give 120 * (1000 + 4000) = 600000 bytes.
  return 120 * (static_cast<std::size_t>(std::max(inputFaces, 0)) + 80 * cells);
}

double SignedVolume(const Mesh& m) {
  double v = 0.0;
  for (int f = 0; f < m.getNumFaces(); ++f) v += FaceVolume(m, f);
  return v;
}

PieceCheck FindPieces(const Mesh& m) {
  const int nf = m.getNumFaces();
  const int nv = m.getNumVerts();
  std::vector<int> parent(static_cast<std::size_t>(nv));
  tbb::parallel_for(tbb::blocked_range<int>(0, nv, kGrain), [&](const tbb::blocked_range<int>& r) {
    std::iota(parent.begin() + r.begin(), parent.begin() + r.end(), r.begin());
  });
  tbb::parallel_for(tbb::blocked_range<int>(0, nf, kGrain), [&](const tbb::blocked_range<int>& r) {
    for (int f = r.begin(); f < r.end(); ++f)
      for (int k = 1; k < 3; ++k) Join(parent, static_cast<int>(m.faces[f].v[0]), static_cast<int>(m.faces[f].v[k]));
  });
  // Each face's root, and each root's first face.
  std::vector<int> rootOf(static_cast<std::size_t>(nf));
  // nf means no face yet; it stays so for vertices that are not roots.
  std::vector<int> firstFace(static_cast<std::size_t>(nv), nf);
  tbb::parallel_for(tbb::blocked_range<int>(0, nf, kGrain), [&](const tbb::blocked_range<int>& r) {
    for (int f = r.begin(); f < r.end(); ++f) {
      const int root = FindRoot(parent, static_cast<int>(m.faces[f].v[0]));
      rootOf[f] = root;
      std::atomic_ref<int> first(firstFace[root]);
      int seen = first.load(std::memory_order_relaxed);
      // An atomic minimum: a failed exchange reloads seen, and the loop ends once an equal or
      // lower face is stored.
      while (f < seen && !first.compare_exchange_weak(seen, f, std::memory_order_relaxed)) {
      }
    }
  });
  // Pieces numbered in order of their first faces: the first faces counted
  // per block of faces, then numbered from each block's first number.
  PieceCheck out;
  std::vector<int> pieceOfRoot(static_cast<std::size_t>(nv), -1);
  const int blocks = (nf + kGrain - 1) / kGrain;
  std::vector<int> blockFirst(static_cast<std::size_t>(blocks) + 1, 0);
  // Each block counts into the entry after its own, so the running sum turns counts 2, 0, 3 into
  // 0, 2, 2, 5: the third block numbers from 2, and the last entry is the total.
  tbb::parallel_for(tbb::blocked_range<int>(0, blocks, 1), [&](const tbb::blocked_range<int>& r) {
    for (int b = r.begin(); b < r.end(); ++b)
      for (int f = b * kGrain; f < std::min(nf, (b + 1) * kGrain); ++f) blockFirst[b + 1] += firstFace[rootOf[f]] == f;
  });
  std::partial_sum(blockFirst.begin(), blockFirst.end(), blockFirst.begin());
  out.pieces = blockFirst.back();
  tbb::parallel_for(tbb::blocked_range<int>(0, blocks, 1), [&](const tbb::blocked_range<int>& r) {
    for (int b = r.begin(); b < r.end(); ++b) {
      int next = blockFirst[b];
      for (int f = b * kGrain; f < std::min(nf, (b + 1) * kGrain); ++f)
        if (firstFace[rootOf[f]] == f) pieceOfRoot[rootOf[f]] = next++;
    }
  });
  out.faceGroups.resize(static_cast<std::size_t>(nf));
  // Needs a pass of its own, as a piece's first face may lie in another block than its later
  // faces.
  tbb::parallel_for(tbb::blocked_range<int>(0, nf, kGrain), [&](const tbb::blocked_range<int>& r) {
    for (int f = r.begin(); f < r.end(); ++f) out.faceGroups[f] = pieceOfRoot[rootOf[f]];
  });
  return out;
}

void MeasurePieces(const Mesh& m, PieceCheck& out) {
  const int nf = m.getNumFaces();
  std::vector<int> sizes(static_cast<std::size_t>(out.pieces), 0);
  tbb::parallel_for(tbb::blocked_range<int>(0, nf, kGrain), [&](const tbb::blocked_range<int>& r) {
    for (int f = r.begin(); f < r.end(); ++f)
      std::atomic_ref<int>(sizes[out.faceGroups[f]]).fetch_add(1, std::memory_order_relaxed);
  });
  // Faces by piece, each piece's in face order.
  std::vector<int> start(sizes.size() + 1, 0);
  // Sizes 4, 6, 4 give starts 0, 4, 10, 14; piece p owns the range from start[p] up to start[p +
  // 1].
  std::partial_sum(sizes.begin(), sizes.end(), start.begin() + 1);
  // Where each piece's faces follow one another in piece order (as Explode
  // leaves them), that is the faces in their own order.
  std::vector<int> byPiece(static_cast<std::size_t>(nf));
  std::atomic<bool> interleaved{false};
  tbb::parallel_for(tbb::blocked_range<int>(0, nf, kGrain), [&](const tbb::blocked_range<int>& r) {
    // Each range also compares its first face with the one before it, so no break between ranges
    // is missed.
    for (int f = std::max(r.begin(), 1); f < r.end(); ++f)
      if (out.faceGroups[f] < out.faceGroups[f - 1]) interleaved.store(true, std::memory_order_relaxed);
    std::iota(byPiece.begin() + r.begin(), byPiece.begin() + r.end(), r.begin());
  });
  if (interleaved) {
    // A stable counting sort: groups 0, 1, 0 give the face order 0, 2, 1.
    std::vector<int> at(start.begin(), start.end() - 1);
    for (int f = 0; f < nf; ++f) byPiece[at[out.faceGroups[f]]++] = f;
  }
  std::vector<double> volumes(sizes.size(), 0.0);
  std::atomic<int> open{0};
  tbb::parallel_for(tbb::blocked_range<int>(0, out.pieces, 16), [&](const tbb::blocked_range<int>& r) {
    // One table serves all pieces of a range, which saves allocating it anew for each.
    SideTable sides;
    int openHere = 0;
    for (int p = r.begin(); p < r.end(); ++p) {
      const int* faces = byPiece.data() + start[p];
      const std::size_t count = static_cast<std::size_t>(start[p + 1] - start[p]);
      double v = 0.0;
      for (std::size_t i = 0; i < count; ++i) v += FaceVolume(m, faces[i]);
      volumes[p] = v;
      openHere += !IsClosed(m, faces, count, sides);
    }
    open += openHere;
  });
  out.open = open.load();
  out.volume = 0.0;
  // Added on one thread, because the rounding of a floating-point sum depends on its order.
  for (double v : volumes) out.volume += v;
}

// The thread starts inside the initializer and uses the other members at once, so thread_ must
// stay the last one declared.
CheckBeside::CheckBeside(const Mesh& m)
    : thread_([this, &m] {
        const auto start = std::chrono::steady_clock::now();
        try {
          check_ = FindPieces(m);
          names_.resize(static_cast<std::size_t>(check_.pieces));
          for (int i = 0; i < check_.pieces; ++i) names_[static_cast<std::size_t>(i)] = "fragment_" + std::to_string(i);
        } catch (...) {
          findFailed_ = std::current_exception();
        }
        findSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Comes after the catch, so that a failed search also releases groups() instead of leaving
        // it waiting. From here on faceGroups and names_ must not change, as the caller may be
        // reading them.
        found_.count_down();
        if (findFailed_) return;
        try {
          MeasurePieces(m, check_);
        } catch (...) {
          measureFailed_ = std::current_exception();
        }
      }) {}

CheckBeside::~CheckBeside() {
  // Destroying a joinable std::thread would end the program, for instance when an exception skips
  // result().
  if (thread_.joinable()) thread_.join();
}

// The spans point into this object's own vectors and are valid only while it lives.
std::pair<std::span<const int>, std::span<const std::string>> CheckBeside::groups() {
  found_.wait();
  if (findFailed_) std::rethrow_exception(findFailed_);
  return {check_.faceGroups, names_};
}

const PieceCheck& CheckBeside::result() {
  if (thread_.joinable()) thread_.join();
  if (findFailed_) std::rethrow_exception(findFailed_);
  if (measureFailed_) std::rethrow_exception(measureFailed_);
  return check_;
}

PieceCheck CheckPieces(const Mesh& m) {
  PieceCheck check = FindPieces(m);
  MeasurePieces(m, check);
  return check;
}

}  // namespace demo
