// The vertex-neighbour table that relaxing and debris smoothing share: per
// vertex its distinct neighbours across faces, which of them a visible edge
// joins it to, how many face corners use it, and whether it was selected.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/dynamic_bitset.hpp>

#include "host/geom.h"
#include "host/interval.h"

namespace Quarvex {
class QVMesh;
}

namespace Quarvex::Shatter {

struct VertexNeighbours {
  // Each vertex's neighbours in order of first encounter: faces in index
  // order, corners in order, for each corner the next corner before the
  // previous one. One flat list: vertex v's block starts at slot[v], has room
  // for two neighbours per corner and holds count[v] of them.
  std::vector<int> list;
  // Parallel to list: 1 when some face joins the two by a visible edge.
  std::vector<unsigned char> visible;
  std::vector<int> slot;
  std::vector<std::uint32_t> count;
  // Face corners using the vertex; fewer corners than neighbours marks an open border.
  std::vector<std::uint32_t> cornerCount;
  boost::dynamic_bitset<> selected;  // the vertex selection when built
  std::int32_t numVerts = 0;
  std::int32_t numFaces = 0;
  // FOREVER after a build; the stages set it to NEVER when they change the topology.
  Interval valid;

  // Rebuilds the table from the live faces of mesh.
  void build(const QVMesh& mesh);
  // The plain average of the visibly joined neighbours' positions in pos;
  // false when no neighbour is visibly joined.
  bool visibleAverage(int v, const std::vector<Point3>& pos, Point3& out) const;
  // Not on an open border and not isolated.
  bool isInterior(int v) const {
    const std::size_t n = count[static_cast<std::size_t>(v)];
    return n > 0 && cornerCount[static_cast<std::size_t>(v)] >= n;
  }
};

}  // namespace Quarvex::Shatter
