#pragma once
// Sorting the pixels of the grid into the interior (material 0), whose
// colour is close to the interior colour, and the exterior (material 1).
#include <vector>

#include "host/bitarray.h"
#include "host/mesh.h"
#include "stages/build_progress.h"
#include "stages/pixel_grid.h"

struct ClassifyOptions {
  PixelHsv interior;  // the interior colour
  bool useHue = false;
  bool useSaturation = false;
  float hueThreshold = 0.2f;
  float saturationThreshold = 0.2f;
  float valueThreshold = 0.4f;
  // Off (the object disabled): the grid is one exterior rectangle.
  bool enabled = true;
};

// Whether a pixel of colour c is interior: every difference that is switched
// on (value always) is at most its threshold; hue distances go round the
// circle (0.95 and 0.05 are 0.1 apart).
bool IsInterior(const PixelHsv& c, const ClassifyOptions& o);

// Sizes interior and exterior to the grid's faces and fills them, giving
// both faces of every pixel their material. Disabled, or without colours,
// faces 0 and 1 are the exterior. Polls progress after every 256 pixels;
// gives false (with progress.cancelled) when Esc stopped it, the sets and
// materials then holding the pixels up to that poll. Uses TBB's workers,
// with the same result on one worker as on many.
bool ClassifyPixels(PixelGrid& grid, const ClassifyOptions& o, BuildProgress& progress);
