#pragma once
// The ordered border loops of a region of a traced mesh, which the side
// walls of its shell follow.
//
// A border edge is a visible edge with its face in the region: an open one,
// or (unless openOnly) one with exactly one of its two faces in the region.
// Loops are walked from the border edges in index order, forward from the
// edge's second vertex and backward from its first, each vertex taking the
// first border edge of its edge list not walked yet. Where two borders
// touch at a vertex (four open edges there), a walk takes an edge only when
// its face and the face it comes from have a neighbour in common, so each
// loop keeps to its own region.
#include <set>
#include <vector>

#include "host/bitarray.h"
#include "host/mesh.h"

struct LoopEdge {
  int face;  // the region's face that owns the edge
  int from;
  int to;
};

struct BorderLoop {
  // In walking order, each edge's to the next edge's from.
  std::vector<LoopEdge> edges;
  // The region lies to the right of the walking direction seen from +z.
  bool reversed = false;
  // The edge that leaves the vertex of the sharpest turn (the edge count
  // when it is the closing turn, so edge 0 modulo the count).
  int startIndex = 0;
  // Filled by BuildShell: the vertices of the element's front and back faces.
  std::set<int> frontVerts;
  std::set<int> backVerts;
};

// Fills loops (emptied first) with the loops along the border of faceSet
// and returns their number.
int ExtractBorderLoops(const Mesh& mesh, const BitArray& faceSet, std::vector<BorderLoop>& loops, bool openOnly);

// Removes the loops at the given indices, keeping the others in order.
void RemoveLoopsAt(std::vector<BorderLoop>& loops, const std::vector<int>& indices);
