#include "stages/classify.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "common/parallel_loop.h"

bool IsInterior(const PixelHsv& c, const ClassifyOptions& o) {
  if (o.useSaturation && std::fabs(c.s - o.interior.s) > o.saturationThreshold) return false;
  if (std::fabs(c.v - o.interior.v) > o.valueThreshold) return false;
  if (o.useHue) {
    const double H = o.interior.h, h = c.h;
    const double d = h >= H ? std::min(H + 1.0 - h, h - H) : std::min(h + 1.0 - H, H - h);
    if (d > o.hueThreshold) return false;
  }
  return true;
}

bool ClassifyPixels(PixelGrid& grid, const ClassifyOptions& o, BuildProgress& progress) {
  Mesh& m = grid.mesh;
  const int faces = m.getNumFaces();
  grid.interiorFaces.SetSize(faces);
  grid.interiorFaces.ClearAll();
  grid.exteriorFaces.SetSize(faces);
  grid.exteriorFaces.ClearAll();
  if (!o.enabled || grid.colours.empty()) {
    for (int f = 0; f < std::min(2, faces); ++f) {
      grid.exteriorFaces.Set(f);
      m.faces[static_cast<std::size_t>(f)].setMatID(1);
    }
    return true;
  }
  const int pixels = std::min(static_cast<int>(grid.colours.size()), faces / 2);
  // The colour tests and the materials on all workers; the sets take each
  // run of like pixels at once.
  std::vector<std::uint8_t> inside(static_cast<std::size_t>(pixels));
  ParallelLoop(pixels, 16384, [&](int p) {
    inside[static_cast<std::size_t>(p)] = IsInterior(grid.colours[static_cast<std::size_t>(p)], o) ? 1 : 0;
  });
  auto addRuns = [&](BitArray& set, int begin, int end, std::uint8_t in) {
    for (int p = begin; p < end;) {
      if (inside[static_cast<std::size_t>(p)] != in) {
        ++p;
        continue;
      }
      const int start = p;
      while (p < end && inside[static_cast<std::size_t>(p)] == in) ++p;
      set.SetRange(2 * start, 2 * (p - start));
    }
  };
  // Esc is polled after every kPollPixels pixels: a poll per pixel would
  // cost more than the pixel's test, and a stop still comes within
  // microseconds, the interior set then holding the pixels done.
  constexpr int kPollPixels = 256;
  int done = 0;
  bool stopped = false;
  while (done < pixels && !stopped) {
    const int end = std::min(pixels, done + kPollPixels);
    addRuns(grid.interiorFaces, done, end, 1);
    done = end;
    stopped = !PollCancel(progress);
  }
  // A face already of its material is left clean: a reclassification
  // writes only the pixels that changed.
  ParallelLoop(done, 16384, [&](int p) {
    const MtlID id = inside[static_cast<std::size_t>(p)] ? 0 : 1;
    for (Face& f : std::span<Face>(m.faces.data() + 2 * static_cast<std::size_t>(p), 2))
      if (f.getMatID() != id) f.setMatID(id);
  });
  if (done == pixels && 2 * pixels == faces)
    grid.exteriorFaces = ~grid.interiorFaces;
  else
    addRuns(grid.exteriorFaces, 0, done, 0);
  return !stopped;
}
