#pragma once
// The cache writer: turns a list of scene nodes into one version-2 (or 1)
// cache file. Nodes are added with a mesh snapshot each; write() merges
// their materials into one, gives every node the union of the map channels,
// writes the node block, the animation block in large buffers and the
// header last, so that a failed or cancelled write leaves a zero header
// that no reader accepts.
#include <cstdint>
#include <memory>
#include <vector>

#include "file/cache_base.h"
#include "file/record_ranges.h"
#include "host/matrix3.h"
#include "host/mesh.h"
#include "host/mtl.h"
#include "host/render_view.h"

class INode;

namespace QuarvexTools {

// The view handed to render-mesh requests: identity world-to-view, a 640 by
// 480 screen, view-to-screen keeping x and y.
class NullView : public View {
 public:
  NullView();
  Point2 ViewToScreen(Point3 p) override;
};

struct qvCacheWriterNode {
  INode* node = nullptr;
  std::unique_ptr<Mesh> mesh;
  int matIdOffset = 0;
};

// The node's mesh at tick t as the writer records it: a geometry object's
// render mesh, a shape's render mesh or conversion as its rendering settings
// say, with isolated (map) vertices removed. Null when the node has no
// object, no geometry or an empty mesh.
std::unique_ptr<Mesh> getNodeMeshAtTime(INode* node, TimeValue t);

// Sizes of one recording, in 64 bits so that nothing wraps.
struct qvCacheSizes {
  std::int64_t nodeBlockBytes = 0;  // node records, meshes and map channels
  std::int64_t animationBytes = 0;  // N x S x 49
  std::int64_t fileBytes = 0;       // 256 + both
  bool fits = false;                // the file stays within 2^31 - 1 bytes
};
// N nodes, S samples and the node block's size: a file that passes the
// format's limit, or whose N x 49 or S x N x 49 would, does not fit.
qvCacheSizes cacheFileSizes(std::int64_t nodeBlockBytes, std::int64_t nodeCount, std::int64_t sampleCount);

class qvCacheWriter : public qvCacheBase {
 public:
  // The recording range runs from start to end (on the sample grid) in steps
  // of step ticks; objectTM (the inverse of the cache object's node
  // transform) is applied after every recorded transform.
  qvCacheWriter(const MSTR& fileName, const Matrix3& objectTM, TimeValue start, TimeValue end, int step,
                int version = 2);
  ~qvCacheWriter() override;

  // Takes the node's mesh at t; false (node not recorded) without one.
  bool addNode(INode* node, TimeValue t);
  // Writes the whole file; the file is closed on return. False with the
  // error set (1, 2, 4, 5, 7), or with no nodes and the error unchanged.
  bool write(const qvCacheRecordRanges& ranges);
  // The combined material after write(); null when no node had one. Not
  // owned by the writer.
  Mtl* getMaterial() const { return material_; }

  int numNodes() const { return static_cast<int>(nodes_.size()); }
  const qvCacheWriterNode& node(int i) const { return *nodes_[static_cast<std::size_t>(i)]; }
  // The node block's size for the nodes as they are now.
  std::int64_t nodeBlockBytes() const;

  // Animation records per buffer write: 53,498 of 49 bytes.
  static constexpr int kAnimationBufferBytes = 2621402;

 private:
  void mergeMaterials();
  std::vector<int> channelUnion() const;
  void fillMissingChannels(const std::vector<int>& channels);
  bool writeBytes(const void* data, std::size_t n);
  bool writeI32(std::int32_t v);
  bool writeNodeRecord(const qvCacheWriterNode& n);
  bool writeMesh(const qvCacheWriterNode& n);
  bool writeChannel(const qvCacheWriterNode& n, int channel);
  bool writeAnimation(const qvCacheRecordRanges& ranges, std::uint8_t* header, std::int64_t animOffset,
                      std::int64_t samples);
  bool fail();

  std::vector<std::unique_ptr<qvCacheWriterNode>> nodes_;
  Matrix3 objectTM_;
  Mtl* material_ = nullptr;
};

}  // namespace QuarvexTools
