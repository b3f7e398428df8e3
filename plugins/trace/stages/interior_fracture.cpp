#include "stages/interior_fracture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "common/parallel_loop.h"
#include "host/crt.h"
#include "stages/region_edits.h"

int RoundHalfAway(float x) {
  return x > 0.0f ? static_cast<int>(std::floor(x + 0.5f)) : static_cast<int>(std::ceil(x - 0.5f));
}

namespace {

// Each pixel's state on a grid with a one-cell frame that is never free, so
// that a neighbour needs no test against the edges: kFree while the pixel is
// interior and in no region yet (the free set), kOutside for the frame and
// the pixels that are not interior, else the pixel's region.
constexpr int kFree = -1, kOutside = -2;

struct FramedGrid {
  FramedGrid(int W, int H)
      : W(W), H(H), stride(static_cast<std::size_t>(W) + 2),
        cells(new int[stride * (static_cast<std::size_t>(H) + 2)]) {
    // The eight neighbours in visiting order: left, upper left, up, upper
    // right, right, lower right, down, lower left.
    const std::ptrdiff_t s = static_cast<std::ptrdiff_t>(stride);
    const std::ptrdiff_t o[8] = {-1, -s - 1, -s, -s + 1, 1, s + 1, s, s - 1};
    std::copy(o, o + 8, around);
  }
  std::size_t Cell(int row, int column) const {
    return (static_cast<std::size_t>(row) + 1) * stride + static_cast<std::size_t>(column) + 1;
  }
  int W, H;
  std::size_t stride;
  std::unique_ptr<int[]> cells;
  std::ptrdiff_t around[8];
};

// Which regions touch which (across an edge or at a corner), from every
// pixel of every region; since touching goes both ways, each pair is found
// from both of its regions. One list of distinct ids per region, the
// regions' lists found on all workers.
class RegionNeighbours {
 public:
  // Region r's cells are members[start[r]] .. members[start[r + 1] - 1].
  RegionNeighbours(const FramedGrid& grid, const std::vector<std::size_t>& members,
                   const std::vector<std::size_t>& start) {
    const int regions = static_cast<int>(start.size()) - 1;
    constexpr int kRegionsPerChunk = 256;
    const int chunks = (regions + kRegionsPerChunk - 1) / kRegionsPerChunk;
    std::vector<std::vector<int>> chunkIds(static_cast<std::size_t>(chunks));
    std::vector<std::size_t> counts(static_cast<std::size_t>(regions));
    ParallelLoop(chunks, 1, [&](int chunk) {
      std::vector<int>& ids = chunkIds[static_cast<std::size_t>(chunk)];
      const int last = std::min(regions, (chunk + 1) * kRegionsPerChunk);
      for (int r = chunk * kRegionsPerChunk; r < last; ++r) {
        const std::size_t first = ids.size();
        int previous = -1;
        for (std::size_t k = start[static_cast<std::size_t>(r)]; k < start[static_cast<std::size_t>(r) + 1]; ++k) {
          const int* at = grid.cells.get() + members[k];
          for (std::ptrdiff_t d : grid.around) {
            const int b = at[d];
            if (b < 0 || b == r || b == previous) continue;
            previous = b;
            if (std::find(ids.begin() + static_cast<std::ptrdiff_t>(first), ids.end(), b) == ids.end())
              ids.push_back(b);
          }
        }
        counts[static_cast<std::size_t>(r)] = ids.size() - first;
      }
    });
    start_.assign(static_cast<std::size_t>(regions) + 1, 0);
    for (int r = 0; r < regions; ++r)
      start_[static_cast<std::size_t>(r) + 1] = start_[static_cast<std::size_t>(r)] + counts[static_cast<std::size_t>(r)];
    ids_.reserve(start_.back());
    for (const std::vector<int>& ids : chunkIds) ids_.insert(ids_.end(), ids.begin(), ids.end());
  }
  template <class F>
  bool Any(int region, F&& pred) const {
    for (std::size_t k = start_[static_cast<std::size_t>(region)]; k < start_[static_cast<std::size_t>(region) + 1]; ++k)
      if (pred(ids_[k])) return true;
    return false;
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
  FramedGrid grid(W, H);
  int* cells = grid.cells.get();
  // The frame rows and the pixels' states on all workers, then the seeds in
  // row order (each row's seeds placed after the rows above).
  std::fill(cells, cells + grid.stride, kOutside);
  std::fill(cells + grid.Cell(H, -1), cells + grid.Cell(H, -1) + grid.stride, kOutside);
  std::vector<int> rowSeeds(static_cast<std::size_t>(H) + 1, 0);
  ParallelLoop(H, 16, [&](int i) {
    int* row = cells + grid.Cell(i, 0);
    row[-1] = row[W] = kOutside;
    int n = 0;
    for (int j = 0; j < W; ++j) {
      const int f = 2 * (i * W + j);
      const bool in = f < interior.GetSize() && interior[f];
      row[j] = in ? kFree : kOutside;
      n += in ? 1 : 0;
    }
    rowSeeds[static_cast<std::size_t>(i) + 1] = n;
  });
  for (int i = 0; i < H; ++i) rowSeeds[static_cast<std::size_t>(i) + 1] += rowSeeds[static_cast<std::size_t>(i)];
  const std::size_t seedCount = static_cast<std::size_t>(rowSeeds.back());
  std::unique_ptr<std::size_t[]> seeds(new std::size_t[seedCount]);
  ParallelLoop(H, 16, [&](int i) {
    std::size_t k = static_cast<std::size_t>(rowSeeds[static_cast<std::size_t>(i)]);
    const std::size_t c0 = grid.Cell(i, 0);
    for (int j = 0; j < W; ++j)
      if (cells[c0 + static_cast<std::size_t>(j)] == kFree) seeds[k++] = c0 + static_cast<std::size_t>(j);
  });
  // Seeded from the parameter, so that a rebuild, a render and a reloaded
  // scene give the same fragments.
  std::mt19937 shuffle(seed);
  std::shuffle(seeds.get(), seeds.get() + seedCount, shuffle);

  // Regions grow one after another, so each one's cells are a run of members.
  std::vector<std::size_t> members;
  members.reserve(seedCount);
  std::vector<std::size_t> regionStart;
  int remaining = static_cast<int>(seedCount);
  int sincePoll = 0;
  for (std::size_t s = 0; s < seedCount; ++s) {
    const std::size_t p = seeds[s];
    if (cells[p] == kFree) {
      const int id = static_cast<int>(regionStart.size());
      regionStart.push_back(members.size());
      cells[p] = id;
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
          const std::size_t q = members[k];
          for (std::ptrdiff_t d : grid.around) {
            const std::size_t n = q + static_cast<std::size_t>(d);
            if (cells[n] == kFree) {
              cells[n] = id;
              members.push_back(n);
              --remaining;
            }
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
  const int regions = static_cast<int>(regionStart.size());
  std::vector<int> group;
  int groups = 0;
  if (!progress.cancelled && regions > 0) {
    regionStart.push_back(members.size());
    const RegionNeighbours neighbours(grid, members, regionStart);
    // Greedy groups of regions that touch no other member of their group,
    // each opened by the first region left and filled in region order. A
    // region can meet only the groups of its neighbours before it, so it
    // lands in the first group none of those is in.
    group.assign(static_cast<std::size_t>(regions), -1);
    std::vector<int> blockedFor;
    for (int j = 0; j < regions; ++j) {
      neighbours.Any(j, [&](int n) {
        if (n < j) blockedFor[static_cast<std::size_t>(group[static_cast<std::size_t>(n)])] = j;
        return false;
      });
      int g = 0;
      while (g < groups && blockedFor[static_cast<std::size_t>(g)] == j) ++g;
      if (g == groups) {
        ++groups;
        blockedFor.push_back(-1);
      }
      group[static_cast<std::size_t>(j)] = g;
    }
  }
  // Each pixel's region into its record (also after Esc), and each face's
  // group for the detach, on all workers.
  const bool detach = groups > 0;
  std::unique_ptr<int[]> faceGroup(detach ? new int[static_cast<std::size_t>(faces)] : nullptr);
  ParallelLoop(H, 16, [&](int i) {
    const int* row = cells + grid.Cell(i, 0);
    std::vector<PixelRecord>& records = pixels[static_cast<std::size_t>(i)];
    for (int j = 0; j < W; ++j) {
      const int r = row[j] >= 0 ? row[j] : -1;
      records[static_cast<std::size_t>(j)].region = r;
      if (detach) {
        const std::size_t f = 2 * (static_cast<std::size_t>(i) * static_cast<std::size_t>(W) + static_cast<std::size_t>(j));
        faceGroup[f] = faceGroup[f + 1] = r >= 0 ? group[static_cast<std::size_t>(r)] : -1;
      }
    }
  });
  if (!detach) return regions;
  std::fill(faceGroup.get() + 2 * static_cast<std::size_t>(W) * static_cast<std::size_t>(H), faceGroup.get() + faces, -1);
  DetachGroupsAsElements(mesh, std::span<const int>(faceGroup.get(), static_cast<std::size_t>(faces)), groups);
  return regions;
}
