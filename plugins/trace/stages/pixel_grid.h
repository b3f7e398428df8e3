#pragma once
// The first stage of a trace: the source image as a flat grid mesh with one
// quad (two triangles) per pixel, the table of pixels and their colours in
// HSV, and the set of vertices on the image's frame.
//
// Grid layout for a W x H image: vertex (i, j), row i in 0..H and column j
// in 0..W, has index i*(W+1) + j and lies at x = j/W - 0.5 (0.5 for j = W),
// y = 0.5 - i/H (-0.5 for i = H), z = 0: the unit square centred at the
// origin, row 0 of the image at the top (y = 0.5). Pixel p = i*W + j has faces
// 2p = (TL, BL, BR) and 2p+1 = (BR, TR, TL), both facing +z with the diagonal
// TL-BR hidden, smoothing group 0 and material 0.
#include <cstdint>
#include <memory>
#include <vector>

#include "host/bitarray.h"
#include "host/bitmap.h"
#include "host/mesh.h"
#include "host/mesh_adjacency.h"
#include "stages/build_progress.h"

// One pixel of the grid: five 32-bit ints, as the later stages index them.
struct PixelRecord {
  std::int32_t firstFace;   // 2 * pixelIndex; the second face is firstFace + 1
  std::int32_t pixelIndex;  // row * W + column
  std::int32_t column;      // 0..W-1, left to right
  std::int32_t row;         // 0..H-1, top to bottom
  std::int32_t region;      // fracture region, -1 for none
};
static_assert(sizeof(PixelRecord) == 20, "pixel records are five packed ints");

// A colour in hue, saturation and value, each in [0, 1].
struct PixelHsv {
  double h = 0.0;
  double s = 0.0;
  double v = 0.0;
};

// r, g and b in [0, 1]; the arithmetic is in double.
PixelHsv RgbToHsv(float r, float g, float b);

// What the source stage builds and every later stage reads.
struct PixelGrid {
  // The current source image's size; null when there is no source.
  std::unique_ptr<BitmapInfo> sourceInfo;
  int width = 1;   // W
  int height = 1;  // H
  Mesh mesh;
  // The grid's edges, built after a successful load for the border chains.
  std::unique_ptr<AdjEdgeList> edges;
  BitArray frameVerts;
  // H rows of W records, row 0 the top of the image.
  std::vector<std::vector<PixelRecord>> pixels;
  // W * H colours in pixel-index order; empty without a source.
  std::vector<PixelHsv> colours;
  // Filled by the classification.
  BitArray interiorFaces;
  BitArray exteriorFaces;
};

// Clears the frame vertex set and the interior and exterior sets, drops the
// source info, the pixel table and the colours.
void ResetGridData(PixelGrid& g);
// Empties the grid mesh and drops its edges.
void ResetGridMesh(PixelGrid& g);

// Builds mesh, frame vertex set, pixel table and colours of g. With noSource
// the image is ignored and a 1 x 1 grid without colours is built. Otherwise
// the size is g.sourceInfo's (the image's when there is none) and image
// supplies the colours; a row it cannot give (a smaller bitmap) reads black.
// The source build polls progress once per row and stops on Esc: it then
// gives false with progress.cancelled set, and the grid is partial (the
// caller resets it). The pixel table, colours and mesh are sized once.
bool BuildPixelGrid(PixelGrid& g, const Bitmap* image, bool noSource, BuildProgress& progress);
