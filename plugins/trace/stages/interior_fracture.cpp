#include "stages/interior_fracture.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <random>
#include <span>

#include <tbb/task_group.h>

#include "common/parallel_loop.h"
#include "host/crt.h"
#include "stages/region_edits.h"

int RoundHalfAway(float x) {
  return x > 0.0f ? static_cast<int>(std::floor(x + 0.5f)) : static_cast<int>(std::ceil(x - 0.5f));
}

namespace {

// The free set, a bit per pixel on a grid with a one-cell frame that is
// never free, so that a neighbour needs no test against the edges. Cells
// are numbered row by row over the framed grid.
class FreeCells {
 public:
  FreeCells(int W, int H)
      : stride_(static_cast<std::uint32_t>(W) + 2),
        words_((static_cast<std::size_t>(stride_) * (static_cast<std::size_t>(H) + 2) + 63) / 64, 0) {
    // The eight neighbours in visiting order: left, upper left, up, upper
    // right, right, lower right, down, lower left.
    const std::int64_t s = stride_;
    const std::int64_t o[8] = {-1, -s - 1, -s, -s + 1, 1, s + 1, s, s - 1};
    for (int n = 0; n < 8; ++n) around[n] = static_cast<std::uint32_t>(o[n]);  // wraps; sums stay in range
  }
  std::uint32_t Cell(int row, int column) const {
    return (static_cast<std::uint32_t>(row) + 1) * stride_ + static_cast<std::uint32_t>(column) + 1;
  }
  int Row(std::uint32_t cell) const { return static_cast<int>(cell / stride_) - 1; }
  int Column(std::uint32_t cell) const { return static_cast<int>(cell % stride_) - 1; }
  // Frees the pixels of row i for which in(j) holds; rows are freed on all
  // workers, and a word can span two rows. Gives the number freed.
  template <class In>
  std::size_t FreeRow(int i, int W, const In& in) {
    std::size_t n = 0;
    std::uint64_t bits = 0;
    std::uint32_t word = Cell(i, 0) >> 6;
    auto flush = [&] {
      if (bits) std::atomic_ref<std::uint64_t>(words_[word]).fetch_or(bits, std::memory_order_relaxed);
      bits = 0;
    };
    for (int j = 0; j < W; ++j) {
      if (!in(j)) continue;
      const std::uint32_t cell = Cell(i, j);
      if (cell >> 6 != word) {
        flush();
        word = cell >> 6;
      }
      bits |= std::uint64_t{1} << (cell & 63);
      ++n;
    }
    flush();
    return n;
  }
  // Calls f(cell) for every free cell of row i, left to right.
  template <class F>
  void ForEachFree(int i, int W, const F& f) const {
    const std::uint32_t first = Cell(i, 0), end = Cell(i, W - 1) + 1;
    for (std::uint32_t w = first >> 6; w <= (end - 1) >> 6; ++w) {
      std::uint64_t bits = words_[w];
      if (w == first >> 6) bits &= ~std::uint64_t{0} << (first & 63);
      if (w == (end - 1) >> 6) bits &= ~std::uint64_t{0} >> (63 - ((end - 1) & 63));
      for (; bits != 0; bits &= bits - 1) f(64 * w + static_cast<std::uint32_t>(std::countr_zero(bits)));
    }
  }
  // Takes the cell out of the free set; false when it was not in it.
  bool Take(std::uint32_t cell) {
    std::uint64_t& w = words_[cell >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (cell & 63);
    if ((w & bit) == 0) return false;
    w &= ~bit;
    return true;
  }
  std::uint32_t around[8];

 private:
  std::uint32_t stride_;
  std::vector<std::uint64_t> words_;
};

// Which regions touch which (across an edge or at a corner), from every
// pixel: each touching pair is listed under the later of its two regions,
// which is all the grouping asks. The rows are scanned on all workers, each
// pixel against its right, lower left, lower and lower right neighbours, so
// every touching pair of pixels is met once; a list may name a region more
// than once.
class EarlierNeighbours {
 public:
  EarlierNeighbours(const std::vector<std::vector<PixelRecord>>& pixels, int W, int H, int regions) {
    constexpr int kRowsPerChunk = 8;
    const int chunks = (H + kRowsPerChunk - 1) / kRowsPerChunk;
    struct Pair {
      int later, earlier;
    };
    std::vector<std::vector<Pair>> chunkPairs(static_cast<std::size_t>(chunks));
    ParallelLoop(chunks, 1, [&](int chunk) {
      std::vector<Pair>& pairs = chunkPairs[static_cast<std::size_t>(chunk)];
      auto meet = [&](int a, int b) {
        if (b < 0 || b == a) return;
        const Pair p{std::max(a, b), std::min(a, b)};
        if (!pairs.empty() && pairs.back().later == p.later && pairs.back().earlier == p.earlier) return;
        pairs.push_back(p);
      };
      const int last = std::min(H, (chunk + 1) * kRowsPerChunk);
      for (int i = chunk * kRowsPerChunk; i < last; ++i) {
        const PixelRecord* row = pixels[static_cast<std::size_t>(i)].data();
        const PixelRecord* below = i + 1 < H ? pixels[static_cast<std::size_t>(i) + 1].data() : nullptr;
        for (int j = 0; j < W; ++j) {
          const int a = row[j].region;
          if (a < 0) continue;
          if (j + 1 < W) meet(a, row[j + 1].region);
          if (!below) continue;
          if (j > 0) meet(a, below[j - 1].region);
          meet(a, below[j].region);
          if (j + 1 < W) meet(a, below[j + 1].region);
        }
      }
    });
    start_.assign(static_cast<std::size_t>(regions) + 1, 0);
    for (const std::vector<Pair>& pairs : chunkPairs)
      for (const Pair& p : pairs) ++start_[static_cast<std::size_t>(p.later) + 1];
    for (int r = 0; r < regions; ++r) start_[static_cast<std::size_t>(r) + 1] += start_[static_cast<std::size_t>(r)];
    ids_.resize(start_.back());
    std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
    for (const std::vector<Pair>& pairs : chunkPairs)
      for (const Pair& p : pairs) ids_[fill[static_cast<std::size_t>(p.later)]++] = p.earlier;
  }
  template <class F>
  void ForEach(int region, F&& f) const {
    for (std::size_t k = start_[static_cast<std::size_t>(region)]; k < start_[static_cast<std::size_t>(region) + 1]; ++k)
      f(ids_[k]);
  }

 private:
  std::vector<std::size_t> start_;
  std::vector<int> ids_;
};

// Esc is polled after every kPollSeeds seeds, taken or not: a poll costs
// more than skipping a taken seed, and a stop still comes within
// microseconds. The growth polls after every layer.
constexpr int kPollSeeds = 256;

}  // namespace

int FractureInterior(Mesh& mesh, const BitArray& interior, std::vector<std::vector<PixelRecord>>& pixels, int W,
                     int H, int size, int variation, std::uint32_t seed, BuildProgress& progress) {
  const int faces = mesh.getNumFaces();
  if (W < 1 || H < 1 || static_cast<int>(pixels.size()) < H || 2 * W * H > faces) return 0;
  // The records cleared, the free set and the seeds in row order (each
  // row's seeds after the rows above), on all workers.
  FreeCells cells(W, H);
  auto isInterior = [&](int i, int j) {
    const int f = 2 * (i * W + j);
    return f < interior.GetSize() && interior[f];
  };
  std::vector<std::size_t> rowSeeds(static_cast<std::size_t>(H) + 1, 0);
  ParallelLoop(H, 16, [&](int i) {
    for (PixelRecord& px : std::span<PixelRecord>(pixels[static_cast<std::size_t>(i)].data(), static_cast<std::size_t>(W)))
      px.region = -1;
    rowSeeds[static_cast<std::size_t>(i) + 1] = cells.FreeRow(i, W, [&](int j) { return isInterior(i, j); });
  });
  for (int i = 0; i < H; ++i) rowSeeds[static_cast<std::size_t>(i) + 1] += rowSeeds[static_cast<std::size_t>(i)];
  std::vector<std::uint32_t> seeds(rowSeeds.back());
  ParallelLoop(H, 16, [&](int i) {
    std::size_t k = rowSeeds[static_cast<std::size_t>(i)];
    cells.ForEachFree(i, W, [&](std::uint32_t cell) { seeds[k++] = cell; });
  });
  // Room for the clones is made while the regions grow, which never read
  // the mesh: the vertices move to a larger block on a worker, since filling
  // new pages costs about what the growth does. The block is taken here, on
  // the caller's thread, so that the allocator keeps it with the mesh's.
  // The room is an estimate, a region's border growing with the square root
  // of its size (about 3 clones per pixel at size 1); too little only costs
  // a second move.
  const double clonesPerSeed = 4.0 / std::sqrt(static_cast<double>(std::max(size, 1)));
  std::vector<Point3> roomy;
  roomy.reserve(mesh.verts.size() + static_cast<std::size_t>(clonesPerSeed * static_cast<double>(seeds.size())));
  tbb::task_group background;
  background.run([&] {
    roomy.insert(roomy.end(), mesh.verts.begin(), mesh.verts.end());
    mesh.verts.swap(roomy);
    std::vector<Point3>().swap(roomy);
  });
  // Seeded from the parameter, so that a rebuild, a render and a reloaded
  // scene give the same fragments.
  std::mt19937 shuffle(seed);
  std::shuffle(seeds.begin(), seeds.end(), shuffle);

  // Regions grow one after another, so each one's cells are a run of members.
  std::vector<std::uint32_t> members;
  members.reserve(seeds.size());
  std::vector<std::size_t> regionStart;
  int remaining = static_cast<int>(seeds.size());
  int sincePoll = 0;
  for (const std::uint32_t p : seeds) {
    if (cells.Take(p)) {
      regionStart.push_back(members.size());
      members.push_back(p);
      --remaining;
      int target = size;
      if (variation >= 1) {
        const float x = static_cast<float>(variation) * 0.01f * static_cast<float>(size);
        const int offset = RoundHalfAway(static_cast<float>(host::crt_rand()) * (x * 6.1037019e-05f) - x);
        target = std::max(1, size + offset);
      }
      std::size_t layerStart = regionStart.back();
      while (members.size() - regionStart.back() < static_cast<std::size_t>(target)) {
        const std::size_t layerEnd = members.size();
        for (std::size_t k = layerStart; k < layerEnd; ++k) {
          const std::uint32_t q = members[k];
          for (const std::uint32_t d : cells.around)
            if (cells.Take(q + d)) {
              members.push_back(q + d);
              --remaining;
            }
        }
        if (members.size() == layerEnd) break;
        layerStart = layerEnd;
        if (remaining < 2) target = 0;
        if (!PollCancel(progress)) break;
      }
    }
    if (progress.cancelled) break;
    if (++sincePoll == kPollSeeds) {
      sincePoll = 0;
      if (!PollCancel(progress)) break;
    }
  }
  // Each region's pixels get its id in their records (also after Esc), on
  // all workers.
  const int regions = static_cast<int>(regionStart.size());
  regionStart.push_back(members.size());
  ParallelLoop(regions, 64, [&](int r) {
    for (std::size_t k = regionStart[static_cast<std::size_t>(r)]; k < regionStart[static_cast<std::size_t>(r) + 1]; ++k)
      pixels[static_cast<std::size_t>(cells.Row(members[k]))][static_cast<std::size_t>(cells.Column(members[k]))].region = r;
  });
  if (progress.cancelled || regions == 0) {
    background.wait();
    return regions;
  }

  const EarlierNeighbours neighbours(pixels, W, H, regions);
  // Greedy groups of regions that touch no other member of their group,
  // each opened by the first region left and filled in region order. A
  // region can meet only the groups of its neighbours before it, so it
  // lands in the first group none of those is in.
  std::vector<int> group(static_cast<std::size_t>(regions), -1);
  int groups = 0;
  {
    std::vector<int> blockedFor;
    for (int j = 0; j < regions; ++j) {
      neighbours.ForEach(j, [&](int n) { blockedFor[static_cast<std::size_t>(group[static_cast<std::size_t>(n)])] = j; });
      int g = 0;
      while (g < groups && blockedFor[static_cast<std::size_t>(g)] == j) ++g;
      if (g == groups) {
        ++groups;
        blockedFor.push_back(-1);
      }
      group[static_cast<std::size_t>(j)] = g;
    }
  }
  // Each pixel's group for the detach, on all workers: a byte per pixel
  // while the groups fit one.
  auto groupAt = [&](int i, int j) {
    const int r = pixels[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)].region;
    return r >= 0 ? group[static_cast<std::size_t>(r)] : -1;
  };
  background.wait();
  if (groups <= kNoPixelGroup) {
    std::vector<std::uint8_t> pixelGroup(static_cast<std::size_t>(W) * static_cast<std::size_t>(H));
    ParallelLoop(H, 16, [&](int i) {
      for (int j = 0; j < W; ++j) {
        const int g = groupAt(i, j);
        pixelGroup[static_cast<std::size_t>(i) * static_cast<std::size_t>(W) + static_cast<std::size_t>(j)] =
            g >= 0 ? static_cast<std::uint8_t>(g) : kNoPixelGroup;
      }
    });
    DetachPixelGroupsAsElements(mesh, pixelGroup, groups);
  } else {
    std::vector<int> faceGroup(static_cast<std::size_t>(faces), -1);
    ParallelLoop(H, 16, [&](int i) {
      for (int j = 0; j < W; ++j)
        faceGroup[2 * (static_cast<std::size_t>(i) * static_cast<std::size_t>(W) + static_cast<std::size_t>(j))] =
            faceGroup[2 * (static_cast<std::size_t>(i) * static_cast<std::size_t>(W) + static_cast<std::size_t>(j)) + 1] =
                groupAt(i, j);
    });
    DetachGroupsAsElements(mesh, faceGroup, groups);
  }
  return regions;
}
