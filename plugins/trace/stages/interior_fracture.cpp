#include "stages/interior_fracture.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "host/crt.h"
#include "stages/region_edits.h"

int RoundHalfAway(float x) {
  return x > 0.0f ? static_cast<int>(std::floor(x + 0.5f)) : static_cast<int>(std::ceil(x - 0.5f));
}

namespace {

// The eight neighbours in visiting order: left, upper left, up, upper right,
// right, lower right, down, lower left.
constexpr int kDc[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr int kDr[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// Which regions touch which (across an edge or at a corner), from every
// pixel of every region; since touching goes both ways, each pair is found
// from both of its regions. One list of distinct ids per region.
class RegionNeighbours {
 public:
  // Region r's pixels are members[start[r]] .. members[start[r + 1] - 1];
  // regionOf holds each pixel's region, negative for none.
  RegionNeighbours(const std::vector<int>& regionOf, int W, int H, const std::vector<int>& members,
                   const std::vector<std::size_t>& start) {
    const std::size_t regions = start.size() - 1;
    start_.assign(regions + 1, 0);
    std::vector<int> seenBy(regions, -1);
    for (std::size_t r = 0; r < regions; ++r) {
      start_[r] = ids_.size();
      for (std::size_t k = start[r]; k < start[r + 1]; ++k) {
        const int p = members[k], c = p % W, row = p / W;
        for (int n = 0; n < 8; ++n) {
          const int nc = c + kDc[n], nr = row + kDr[n];
          if (nc < 0 || nr < 0 || nc >= W || nr >= H) continue;
          const int b = regionOf[static_cast<std::size_t>(nr) * static_cast<std::size_t>(W) + static_cast<std::size_t>(nc)];
          if (b < 0 || b == static_cast<int>(r) || seenBy[static_cast<std::size_t>(b)] == static_cast<int>(r)) continue;
          seenBy[static_cast<std::size_t>(b)] = static_cast<int>(r);
          ids_.push_back(b);
        }
      }
    }
    start_[regions] = ids_.size();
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

}  // namespace

int FractureInterior(Mesh& mesh, const BitArray& interior, std::vector<std::vector<PixelRecord>>& pixels, int W,
                     int H, int size, int variation, std::uint32_t seed, BuildProgress& progress) {
  const int faces = mesh.getNumFaces();
  if (W < 1 || H < 1 || static_cast<int>(pixels.size()) < H || 2 * W * H > faces) return 0;
  // Each pixel's region in one flat array beside the records, which the
  // growth and the neighbour search read: kFree while the pixel is interior
  // and in no region yet (the free set), kOutside when it is not interior.
  constexpr int kFree = -1, kOutside = -2;
  std::vector<int> regionOf(static_cast<std::size_t>(W) * static_cast<std::size_t>(H), kOutside);
  std::vector<int> seeds;
  for (int i = 0; i < H; ++i)
    for (int j = 0; j < W; ++j) {
      PixelRecord& px = pixels[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
      px.region = -1;
      const int f = 2 * (i * W + j);
      if (f < interior.GetSize() && interior[f]) {
        regionOf[static_cast<std::size_t>(i * W + j)] = kFree;
        seeds.push_back(i * W + j);
      }
    }
  // Seeded from the parameter, so that a rebuild, a render and a reloaded
  // scene give the same fragments.
  std::mt19937 shuffle(seed);
  std::shuffle(seeds.begin(), seeds.end(), shuffle);

  auto record = [&](int p) -> PixelRecord& {
    return pixels[static_cast<std::size_t>(p / W)][static_cast<std::size_t>(p % W)];
  };
  // Regions grow one after another, so each one's pixels are a run of members.
  std::vector<int> members;
  members.reserve(seeds.size());
  std::vector<std::size_t> regionStart;
  int remaining = static_cast<int>(seeds.size());
  auto join = [&](int p, int id) {
    record(p).region = id;
    regionOf[static_cast<std::size_t>(p)] = id;
    members.push_back(p);
    --remaining;
  };
  for (int p : seeds) {
    if (regionOf[static_cast<std::size_t>(p)] == kFree) {
      const int id = static_cast<int>(regionStart.size());
      regionStart.push_back(members.size());
      join(p, id);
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
          const int q = members[k], c = q % W, r = q / W;
          for (int n = 0; n < 8; ++n) {
            const int nc = c + kDc[n], nr = r + kDr[n];
            if (nc < 0 || nr < 0 || nc >= W || nr >= H) continue;
            const int np = nr * W + nc;
            if (regionOf[static_cast<std::size_t>(np)] == kFree) join(np, id);
          }
        }
        if (members.size() == layerEnd) break;
        layerStart = layerEnd;
        if (remaining < 2) target = 0;
        if (!PollCancel(progress)) break;
      }
    }
    if (progress.cancelled || !PollCancel(progress)) break;
  }
  const int regions = static_cast<int>(regionStart.size());
  if (progress.cancelled || regions == 0) return regions;

  regionStart.push_back(members.size());
  const RegionNeighbours neighbours(regionOf, W, H, members, regionStart);
  // Greedy groups of regions that touch no other member of their group;
  // each group becomes one element.
  std::vector<int> group(static_cast<std::size_t>(regions), -1);
  int groups = 0;
  for (int i = 0; i < regions; ++i) {
    if (group[static_cast<std::size_t>(i)] >= 0) continue;
    const int g = groups++;
    group[static_cast<std::size_t>(i)] = g;
    for (int j = i + 1; j < regions; ++j) {
      if (group[static_cast<std::size_t>(j)] >= 0) continue;
      if (neighbours.Any(j, [&](int n) { return group[static_cast<std::size_t>(n)] == g; })) continue;
      group[static_cast<std::size_t>(j)] = g;
    }
  }
  std::vector<int> faceGroup(static_cast<std::size_t>(faces), -1);
  for (int r = 0; r < regions; ++r)
    for (std::size_t k = regionStart[static_cast<std::size_t>(r)]; k < regionStart[static_cast<std::size_t>(r) + 1]; ++k) {
      faceGroup[2 * static_cast<std::size_t>(members[k])] = group[static_cast<std::size_t>(r)];
      faceGroup[2 * static_cast<std::size_t>(members[k]) + 1] = group[static_cast<std::size_t>(r)];
    }
  DetachGroupsAsElements(mesh, faceGroup, groups);
  return regions;
}
