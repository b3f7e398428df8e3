#pragma once
// The simulation's own triangle mesh: flat vectors that are cheap to copy,
// cut, append to and save. Map channels are keyed by the host's channel
// number (0 to 99); channel -1 holds the specified normals.
//
// Invariants: faces.size() is a multiple of 3 and every index is below
// verts.size() / 3; faceInfo has one record per face; every channel has the
// geometry's face count and indices below its value count / 3.
#include <map>
#include <set>
#include <vector>

#include <glm/mat4x4.hpp>

namespace Quarvex {

struct QV_BT_FaceInfo {
  int edgeVisibility[3] = {0, 0, 0};  // host flag bits 1, 2 and 4 as stored: non-zero is visible
  int materialId = 0;
  int smoothingGroups = 0;
};
static_assert(sizeof(QV_BT_FaceInfo) == 20);

// Three indices per face into three floats per vertex. A map channel has the
// same layout, its values (normal vectors for channel -1) in verts.
struct QV_BT_MeshData {
  std::vector<int> faces;
  std::vector<float> verts;

  int faceCount() const { return static_cast<int>(faces.size() / 3); }
  int vertexCount() const { return static_cast<int>(verts.size() / 3); }

  // target = the listed faces of source, its vertices renumbered in order of
  // first use (faces in list order, corners in order).
  static void extractFaces(const QV_BT_MeshData& source, const std::vector<int>& faceIds,
                           QV_BT_MeshData& target);
  // Appends source to target, its indices raised by target's old vertex
  // count; returns target's old face count.
  static int appendTo(const QV_BT_MeshData& source, QV_BT_MeshData& target);
};

using QV_BT_MapChannel = QV_BT_MeshData;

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
};

}  // namespace Quarvex
