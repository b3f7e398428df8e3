// Vertex, edge and face records of QVMesh and their flag bits.
//
// Edge visibility and selection live in the edge record and are mirrored into
// the faces that use the edge (face bits kFaceEdgeVis << side and
// kFaceEdgeSel << side).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "host/geom.h"
#include "host/mesh.h"
#include "mesh/face_data.h"

namespace Quarvex {

class QVMesh;

// Three indices: the corners of a face or of a map face.
using QVTriple = std::array<int32_t, 3>;

// Vertex flags.
inline constexpr int32_t kVertSelected = 0x2;
inline constexpr int32_t kVertPositive = 0x4;  // positive side of the cutting plane
inline constexpr int32_t kVertNegative = 0x8;  // negative side of the cutting plane
inline constexpr int32_t kVertDeleted = 0x10;
inline constexpr int32_t kVertMadeByCut = 0x40;  // cut vertex or tessellation midpoint
inline constexpr int32_t kVertOnPlane = 0x80;

// Edge flags.
inline constexpr int32_t kEdgeVisible = 0x1;
inline constexpr int32_t kEdgeSelected = 0x2;
inline constexpr int32_t kEdgeSplit = 0x4;  // split by tessellation; dead while slicing
inline constexpr int32_t kEdgeCrossing = 0x8;  // crosses the cutting plane

// Face flags. Bits 16 to 31 hold the material id.
inline constexpr uint32_t kFaceSplit = 0x1;  // piece of a cut face or made by tessellation
inline constexpr uint32_t kFaceSelected = 0x2;
inline constexpr uint32_t kFaceDeleted = 0x4;
inline constexpr uint32_t kFaceEdgeVis = 0x8;  // side 0; kFaceEdgeVis << side
inline constexpr uint32_t kFaceEdgeVisMask = 0x38;
inline constexpr uint32_t kFaceCrossing = 0x40;  // beside an edge that crosses the plane
inline constexpr uint32_t kFaceEdgeSel = 0x80;  // side 0; kFaceEdgeSel << side
inline constexpr uint32_t kFaceEdgeSelMask = 0x380;
inline constexpr uint32_t kFaceInner = 0x8000;  // closes a cut
inline constexpr int kFaceMatIDShift = 16;
// The face word's halves: flags below, the material id above.
inline constexpr uint32_t kFaceFlagBits = 0xFFFFu;
inline constexpr uint32_t kFaceMatIDBits = 0xFFFF0000u;
// Material ids keep 16 bits.
inline constexpr uint32_t kFaceMatIDMax = 0xFFFFu;

struct QVVertex {
  Point3 pos{0.0f, 0.0f, 0.0f};
  int32_t flags = 0;
  int32_t index = -1;  // working index of compaction, deletion and welding

  QVVertex() = default;
  explicit QVVertex(const Point3& p) : pos(p) {}
  QVVertex(const Point3& p, int32_t f, int32_t i) : pos(p), flags(f), index(i) {}
};

struct QVEdge {
  int32_t v0 = -1;
  int32_t v1 = -1;
  int32_t face0 = -1;
  int16_t side0 = -1;
  int32_t face1 = -1;  // -1 for an open border edge
  int16_t side1 = -1;
  int32_t flags = 0;

  QVEdge() = default;
  QVEdge(int32_t a, int32_t b) : v0(a), v1(b) {}

  // Visibility and selection, mirrored into the faces of the edge.
  void setVis(QVMesh& mesh);
  void clearVis(QVMesh& mesh);
  void clearSel(QVMesh& mesh);
};

struct QVFace {
  QVTriple v{-1, -1, -1};
  QVTriple e{-1, -1, -1};  // edge of side i (v[i] to v[(i + 1) % 3])
  int32_t poly = -1;
  uint32_t flags = 0;
  int32_t smGroup = -1;
  std::unique_ptr<QVFaceDataMap> data;  // null when the face carries none

  QVFace() = default;
  QVFace(int32_t v0, int32_t v1, int32_t v2, int32_t smoothing) : v{v0, v1, v2}, smGroup(smoothing) {}
  explicit QVFace(const QVTriple& corners) : v(corners) {}
  // Corners, smoothing group and material id of a host face; no other host bits.
  explicit QVFace(const Face& f);
  QVFace(const QVFace& o);
  QVFace& operator=(const QVFace& o);
  QVFace(QVFace&&) noexcept = default;
  QVFace& operator=(QVFace&&) noexcept = default;
  ~QVFace() = default;

  uint32_t matID() const { return flags >> kFaceMatIDShift; }
  void setMatID(uint32_t id) { flags = (flags & kFaceFlagBits) | (id << kFaceMatIDShift); }
  bool isDeleted() const { return (flags & kFaceDeleted) != 0; }

  void setEdgeVis(int side, bool visible) {
    if (visible)
      flags |= kFaceEdgeVis << side;
    else
      flags &= ~(kFaceEdgeVis << side);
  }
  void setEdgesVis(bool e0, bool e1, bool e2) {
    flags = (flags & ~kFaceEdgeVisMask) | (uint32_t(e0) << 3) | (uint32_t(e1) << 4) | (uint32_t(e2) << 5);
  }
  bool getEdgeVis(int side) const { return (flags & (kFaceEdgeVis << side)) != 0; }
};

}  // namespace Quarvex
