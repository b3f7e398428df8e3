#include "stages/classify.h"

#include <algorithm>
#include <cmath>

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
  for (int p = 0; p < pixels; ++p) {
    const bool in = IsInterior(grid.colours[static_cast<std::size_t>(p)], o);
    BitArray& set = in ? grid.interiorFaces : grid.exteriorFaces;
    for (int f = 2 * p; f < 2 * p + 2; ++f) {
      set.Set(f);
      m.faces[static_cast<std::size_t>(f)].setMatID(in ? 0 : 1);
    }
    if (!PollCancel(progress)) return false;
  }
  return true;
}
