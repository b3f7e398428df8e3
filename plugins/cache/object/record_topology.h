#pragma once
// Topology recording: a node whose mesh changes its faces during the
// recording becomes one entry per stretch of constant topology, each with
// its own range, so that every entry keeps one mesh.
#include <vector>

#include "file/record_ranges.h"
#include "host/node.h"

namespace QuarvexTools {

// The ranges of constant topology of node sampled from frame a while g < b
// in steps of x frames (single precision): a new range opens at a sampled
// frame whose mesh differs from the mesh one step before it in face count
// or in a face's vertex indices (positions, smoothing and maps do not
// count); the change into the first frame opens none. The first range
// starts at tick(a), the last ends at tick(b). False, with nothing added,
// when a mesh of the node cannot be taken.
bool splitNodeByTopology(INode* node, float a, float b, float x, std::vector<TimeValue>& firstTicks,
                         std::vector<TimeValue>& lastTicks);

// Replaces table by its nodes once per range of constant topology, in
// order, and fills ranges to match; a node whose mesh cannot be taken is
// left out.
void buildTopologyRanges(INodeTab& table, qvCacheRecordRanges& ranges, float a, float b, float x);

}  // namespace QuarvexTools
