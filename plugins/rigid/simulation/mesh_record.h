#pragma once
// The simulation's own triangle mesh: flat vectors that are cheap to copy,
// cut, append to and save. Map channels are keyed by the host's channel
// number (0 to 99); channel -1 holds the specified normals.
//
// Invariants: faces.size() is a multiple of 3 and every index is below
// verts.size() / 3; faceInfo has one record per face; every channel has the
// geometry's face count and indices below its value count / 3.
#include <cstddef>
#include <map>
#include <set>
#include <vector>

#include <glm/mat4x4.hpp>

namespace Quarvex {

struct QV_BT_FaceInfo {
  int edgeVisibility[3] = {0, 0, 0};  // host flag bits 1, 2 and 4 as stored: non-zero is visible
  int materialId = 0;
  int smoothingGroups = 0;
  bool operator==(const QV_BT_FaceInfo&) const = default;
};
static_assert(sizeof(QV_BT_FaceInfo) == 20);

// Three indices per face into three floats per vertex. A map channel has the
// same layout, its values (normal vectors for channel -1) in verts.
struct QV_BT_MeshData {
  std::vector<int> faces;
  std::vector<float> verts;

  int faceCount() const { return static_cast<int>(faces.size() / 3); }
  int vertexCount() const { return static_cast<int>(verts.size() / 3); }
  bool operator==(const QV_BT_MeshData&) const = default;

  // target = the listed faces of source, its vertices renumbered in order of
  // first use (faces in list order, corners in order).
  static void extractFaces(const QV_BT_MeshData& source, const std::vector<int>& faceIds,
                           QV_BT_MeshData& target);
  // Appends source to target, its indices raised by target's old vertex
  // count; returns target's old face count.
  static int appendTo(const QV_BT_MeshData& source, QV_BT_MeshData& target);
};

using QV_BT_MapChannel = QV_BT_MeshData;

// The sizes of one map channel: its face indices (three per face) and its
// values (three floats per channel vertex).
struct QV_BT_ChannelSizes {
  int faceIndexCount = 0;
  int valueCount = 0;
  bool operator==(const QV_BT_ChannelSizes&) const = default;
};

enum class MeshReadResult {
  Ok,
  Truncated,         // a count or its items run past the end of the bytes
  TrailingBytes,     // bytes left after the channels
  BadChannelNumber,  // outside -1..99, or not ascending
  Inconsistent,      // counts or indices that break the mesh's invariants
};
const char* DescribeMeshRead(MeshReadResult result);

struct QV_BT_Mesh {
  static constexpr int kNormalsChannel = -1;

  std::vector<QV_BT_FaceInfo> faceInfo;
  QV_BT_MeshData geometry;
  std::map<int, QV_BT_MapChannel> channels;

  // Replaces each part by a copy of the given one.
  void assign(const QV_BT_MeshData& newGeometry, const std::vector<QV_BT_FaceInfo>& newFaceInfo,
              const std::map<int, QV_BT_MapChannel>& newChannels);
  // target = the listed faces with their records and every channel of this
  // mesh (each renumbered on its own); an empty list keeps the channel keys.
  void appendFaces(QV_BT_Mesh& target, const std::vector<int>& faceIds) const;
  // Every vertex through M; channel values, normals included, untouched.
  void transformVertices(const glm::mat4& M);
  // The listed vertices through M, or onto M's translation with collapse;
  // without collapse the listed normals are multiplied by M's upper 3x3.
  void transformPiece(const glm::mat4& M, const std::set<int>& vertexIds, const std::set<int>& normalIds,
                      bool collapse);
  void removeNormalsChannel() { channels.erase(kNormalsChannel); }
  bool operator==(const QV_BT_Mesh&) const = default;

  // Per channel number: its face-index and value counts.
  std::map<int, QV_BT_ChannelSizes> getChannelSizes() const;

  // Byte form, little-endian 4-byte numbers: face records (int32 n, then
  // five int32 each); int32 face-index count and the indices; int32 value
  // count and the x, y, z floats; int32 channel count and per channel in
  // ascending number its number, face-index count and indices, value count
  // and values.
  void serialize(std::vector<char>& buffer) const;
  // Replaces the mesh by the form in the size bytes at bytes, which must
  // hold exactly one form of a mesh that keeps the invariants above. On any
  // other content the mesh is left as it was.
  MeshReadResult deserialize(const char* bytes, std::size_t size);
  // Whether the invariants above hold.
  bool isConsistent() const;
};

}  // namespace Quarvex
