/*
 * Splits the recording range of each node wherever its face list changes and rebuilds the node
 * table and the ranges in step, so entry i of one belongs to entry i of the other.
 */
#include "object/record_topology.h"

#include <memory>

#include "file/cache_writer.h"

namespace QuarvexTools {

namespace {

// Indices are compared corner by corner, so a face that turns from 0,1,2 to 1,2,0 counts as a
// change.
bool sameTopology(const Mesh& p, const Mesh& q) {
  if (p.getNumFaces() != q.getNumFaces()) return false;
  for (int f = 0; f < p.getNumFaces(); ++f) {
    const Face& u = p.faces[static_cast<std::size_t>(f)];
    const Face& v = q.faces[static_cast<std::size_t>(f)];
    if (u.v[0] != v.v[0] || u.v[1] != v.v[1] || u.v[2] != v.v[2]) return false;
  }
  return true;
}

}  // namespace

bool splitNodeByTopology(INode* node, float a, float b, float x, std::vector<TimeValue>& firstTicks,
                         std::vector<TimeValue>& lastTicks) {
  std::vector<float> frames;
  if (x > 0.0f)
    for (float g = a; g < b; g += x) {
      if (!frames.empty() && g == frames.back()) break;  // a step lost to rounding would never end
      frames.push_back(g);
    }
  // With a = 0, b = 10, x = 1 and a change at frame 4, firsts becomes the ticks of 0 and 4 and
  // lasts those of 3 and 10. A step of zero or less samples nothing and gives the single range a
  // to b.
  std::vector<TimeValue> firsts{recordFrameToTicks(a)};
  std::vector<TimeValue> lasts;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const float g = frames[k];
    // For the first frame this samples before a; the mesh is not compared, but failing to get it
    // still rejects the node.
    const std::unique_ptr<Mesh> before = getNodeMeshAtTime(node, recordFrameToTicks(g - x));
    const std::unique_ptr<Mesh> now = getNodeMeshAtTime(node, recordFrameToTicks(g));
    if (!before || !now) return false;
    if (k > 0 && !sameTopology(*before, *now)) {
      lasts.push_back(recordFrameToTicks(frames[k - 1]));
      firsts.push_back(recordFrameToTicks(g));
    }
  }
  lasts.push_back(recordFrameToTicks(b));
  firstTicks.insert(firstTicks.end(), firsts.begin(), firsts.end());
  lastTicks.insert(lastTicks.end(), lasts.begin(), lasts.end());
  return true;
}

// The results are built in locals because table is read throughout the loop.
void buildTopologyRanges(INodeTab& table, qvCacheRecordRanges& ranges, float a, float b, float x) {
  INodeTab split;
  qvCacheRecordRanges out;
  for (int i = 0; i < table.Count(); ++i) {
    std::vector<TimeValue> firsts, lasts;
    if (!splitNodeByTopology(table[i], a, b, x, firsts, lasts)) continue;
    for (std::size_t r = 0; r < firsts.size(); ++r) {
      split.AppendNode(table[i], true);
      out.add(firsts[r], lasts[r]);
    }
  }
  table = split;
  ranges = out;
}

}  // namespace QuarvexTools
