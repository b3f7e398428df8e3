#pragma once
// The margin a trace can have outside its image frame: a band of triangles
// along each extended side, from the exterior's vertices on the frame to
// outer corner vertices, built in unit-square coordinates; and its
// placement once the output is scaled, which moves the outer corners out by
// the sides' amounts and continues the image's mapping linearly past [0, 1].
//
// Sides: 0 top (y = 0.5), 1 left (x = -0.5), 2 bottom, 3 right. Corner k
// lies between side k and side k + 1: 0 top left, 1 bottom left, 2 bottom
// right, 3 top right. Band faces get material side + 2 (2 to 5).
#include <vector>

#include "host/bitarray.h"
#include "host/mesh.h"
#include "stages/build_progress.h"
#include "stages/shell.h"

struct ExtensionOptions {
  bool extend = false;
  // 0 Separate Element (the band gets its own copies of the frame
  // vertices), 1 Attach to Exterior (it shares them).
  int mode = 0;
  float top = 0.0f, left = 0.0f, bottom = 0.0f, right = 0.0f;
  // Whether side s is extended: extend on and its amount above 0.
  bool Extended(int side) const;
};

// The extension stage: appends the band's vertices and faces, sets corners
// 0 to 3 (the outer corner of each used corner, -1 otherwise; 4 to 7 are
// left alone) and frameVerts (sized to the vertices: the outer border's),
// and maps channel 1 planar over the unit square (u = x + 0.5, v = y + 0.5,
// map vertex i for vertex i), with or without a band.
void ExtendFrame(Mesh& mesh, const ExtensionOptions& o, FrameCorners& corners, BitArray& frameVerts);

// The placement on the output mesh, scaled to width x length: each side's
// outer corners (front 0..3 and back 4..7) move out by its amount, with map
// coordinates past [0, 1] by amount / width or length (0 for a size of 0);
// the corner side walls of the shell get the same u. Polls progress after
// each corner record and gives false on Esc.
bool PlaceExtension(Mesh& mesh, float width, float length, const ExtensionOptions& o, const FrameCorners& corners,
                    const std::vector<CornerSideRecord>& cornerSides, BuildProgress& progress);
