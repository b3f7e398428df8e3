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
// pixel of every region, each pair both ways.
class RegionNeighbours {
 public:
  RegionNeighbours(const std::vector<std::vector<PixelRecord>>& pixels, int W, int H, int regions) {
    std::vector<std::uint64_t> pairs;
    for (int r = 0; r < H; ++r)
      for (int c = 0; c < W; ++c) {
        const int a = pixels[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].region;
        if (a < 0) continue;
        for (int k = 0; k < 8; ++k) {
          const int nc = c + kDc[k], nr = r + kDr[k];
          if (nc < 0 || nr < 0 || nc >= W || nr >= H) continue;
          const int b = pixels[static_cast<std::size_t>(nr)][static_cast<std::size_t>(nc)].region;
          if (b >= 0 && b != a) pairs.push_back(static_cast<std::uint64_t>(a) << 32 | static_cast<std::uint32_t>(b));
        }
      }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    start_.assign(static_cast<std::size_t>(regions) + 1, 0);
    for (std::uint64_t p : pairs) ++start_[static_cast<std::size_t>(p >> 32) + 1];
    for (std::size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
    ids_.reserve(pairs.size());
    for (std::uint64_t p : pairs) ids_.push_back(static_cast<int>(p & 0xffffffffu));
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
  BitArray free(faces);
  std::vector<int> seeds;
  for (int i = 0; i < H; ++i)
    for (int j = 0; j < W; ++j) {
      PixelRecord& px = pixels[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
      px.region = -1;
      const int f = 2 * (i * W + j);
      if (f < interior.GetSize() && interior[f]) {
        free.Set(f);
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
    free.Clear(2 * p);
    free.Clear(2 * p + 1);
    members.push_back(p);
    --remaining;
  };
  for (int p : seeds) {
    if (free[2 * p]) {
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
            if (free[2 * np]) join(np, id);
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

  const RegionNeighbours neighbours(pixels, W, H, regions);
  regionStart.push_back(members.size());
  std::vector<int> group(static_cast<std::size_t>(regions), -1);
  std::vector<int> chosen;
  for (int i = 0; i < regions; ++i) {
    if (group[static_cast<std::size_t>(i)] >= 0) continue;
    group[static_cast<std::size_t>(i)] = i;
    chosen.assign(1, i);
    for (int j = i + 1; j < regions; ++j) {
      if (group[static_cast<std::size_t>(j)] >= 0) continue;
      if (neighbours.Any(j, [&](int n) { return group[static_cast<std::size_t>(n)] == i; })) continue;
      group[static_cast<std::size_t>(j)] = i;
      chosen.push_back(j);
    }
    BitArray set(faces);
    for (int r : chosen)
      for (std::size_t k = regionStart[static_cast<std::size_t>(r)]; k < regionStart[static_cast<std::size_t>(r) + 1]; ++k) {
        set.Set(2 * members[k]);
        set.Set(2 * members[k] + 1);
      }
    DetachFacesAsElement(mesh, set);
  }
  return regions;
}
