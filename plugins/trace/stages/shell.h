#pragma once
// The shell of a region of a traced mesh: back faces copied from the
// region's faces and flipped, side walls along the region's open borders
// with their map coordinates, and one record per shelled element listing
// its front and back vertices. No vertex moves here: the offsets stage
// gives the shell its depth from the records.
//
// Material ids are the pipeline's before its final remap: front faces 0
// (interior), 1 (exterior) and 2 to 5 (the extension's sides). Back copies
// of 2..5 get 10, 12, 14, 16; side walls at a frame corner 11, 13, 15, 17
// for frame sides 0 to 3 (top, left, bottom, right).
#include <array>
#include <vector>

#include "host/bitarray.h"
#include "host/mesh.h"
#include "stages/border_loops.h"
#include "stages/build_progress.h"

// A side wall's map vertex pair at one border vertex: the back vertex and
// its map vertex (v = 0), the front vertex and its map vertex (v = 1).
struct SideMapRecord {
  int back, backMap, front, frontMap;
};

// The map vertex pairs of a side wall at a frame corner, each as front (v =
// 1) and back (v = 0) map vertex, -1 where unset, and the frame side (0..3)
// or -1.
struct CornerSideRecord {
  int aFront = -1, aBack = -1, bFront = -1, bBack = -1, side = -1;
};

// The trace object's frame corners: 0 top left, 1 bottom left, 2 bottom
// right, 3 top right (set by the extension), 4..7 their back copies; -1 unset.
using FrameCorners = std::array<int, 8>;

struct ShellOptions {
  // Amounts of the extension's sides (0 each without extension).
  float extendTop = 0.0f, extendLeft = 0.0f, extendBottom = 0.0f, extendRight = 0.0f;
  int backMaterial = 0;
  int sideMaterial = 0;
  DWORD backSmoothing = 0;
  DWORD sideSmoothing = 0;
};

// What the exterior's shell reads and fills at the frame; none for the interior.
struct ShellFrame {
  FrameCorners* corners = nullptr;
  // The vertices on the outer border of the extended mesh.
  const BitArray* frameVerts = nullptr;
  std::vector<CornerSideRecord>* cornerSides = nullptr;
};

// faceSet: the region's faces (resized to the new face count, its bits
// kept); loops and sideMaps are filled (loops emptied first, sideMaps
// appended to). All side faces, map vertices and map faces go in through one
// mesh delta. Gives false on Esc (progress.cancelled set): the back faces
// are made, no side wall is, and the loops keep their edges.
bool BuildShell(Mesh& mesh, BitArray& faceSet, std::vector<BorderLoop>& loops, std::vector<SideMapRecord>& sideMaps,
                const ShellOptions& o, const ShellFrame* frame, BuildProgress& progress);
