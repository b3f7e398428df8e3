#pragma once
// The last stages of a trace: the shells of both regions with the final
// layout of material ids, the depths and offsets of the shell loops, the
// output scaled to width x length, and its face selection.
//
// Final material indices (the host shows each plus 1): 0 interior front,
// 1 interior back, 2 interior side walls, 3 exterior front, 4 exterior back,
// 5 exterior side walls, 6 band front, 7 band back, 8 side walls on the
// outer frame. Indices 18 and above stay as they are.
#include <vector>

#include "host/bitarray.h"
#include "host/mesh.h"
#include "stages/border_loops.h"
#include "stages/build_progress.h"
#include "stages/shell.h"

// The final index of a material index of the stages before the shell stage.
int FinalMaterial(int stageMaterial);

// value plus or minus up to |var|, from a draw r of crt_rand (0..32767):
// t = |var| * (2/32767) * r, giving t - |var| for var >= 0, |var| - t below.
float Variation(float var, int r);

struct ShellStageOptions {
  // Shells switched on with an amount or a variation not 0.
  bool interior = false;
  bool exterior = false;
  // The band's amounts (all 0 without extension).
  float extendTop = 0.0f, extendLeft = 0.0f, extendBottom = 0.0f, extendRight = 0.0f;
};

// What the shell stage fills for the offsets stage and the placement.
struct ShellRecords {
  std::vector<BorderLoop> interiorLoops;
  std::vector<BorderLoop> exteriorLoops;
  std::vector<SideMapRecord> sideMaps;
  std::vector<CornerSideRecord> cornerSides;
};

// The shell stage on the shell mesh: empties the records, sets corners 4 to
// 7 to -1, builds the exterior's shell (faces of materials 1 to 5, with the
// frame corners and frameVerts) and then the interior's (material 0), and
// remaps every face to the final layout. Gives false on Esc (no remap).
bool BuildShellStage(Mesh& mesh, const ShellStageOptions& o, FrameCorners& corners, const BitArray& frameVerts,
                     ShellRecords& records, BuildProgress& progress);

struct ShellRegionDepth {
  float amount = 0.0f;
  float variation = 0.0f;
  // Offsets on (the shell is on with an offset or its variation not 0).
  bool offsets = false;
  float offset = 0.0f;
  float offsetVariation = 0.0f;
};

struct ShellDepthOptions {
  ShellRegionDepth interior;
  ShellRegionDepth exterior;
  float mapSize = 10.0f;
};

// The offsets stage on the shell mesh, in place; the caller seeds crt_rand.
// Two draws per loop, interior loops first: the loop's depth, then its
// offset. A positive depth puts the back at +depth, a negative one the
// front at depth; the offset lifts both. Side walls get v = (z - offset) /
// mapSize. Setting, not adding, so running it twice gives the same mesh.
void ApplyShellDepths(Mesh& mesh, const ShellDepthOptions& o, const ShellRecords& records);

// The object's mesh: a copy of the shell mesh scaled by (width, length, 1).
void ScaleOutput(const Mesh& shell, Mesh& out, float width, float length);

// The Output Selection: selectMask bits 1 interior front, 2 interior side,
// 4 interior back, 8 exterior front, 0x10 exterior side, 0x20 exterior back
// (the exterior's take the band and the outer frame walls). 0 clears every
// selection at the object level; otherwise the faces of the set classes
// are selected at the face level.
void SelectOutput(Mesh& mesh, int selectMask);
