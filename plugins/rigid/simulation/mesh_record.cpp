/*
 * Cuts, joins, moves and checks triangle meshes held in flat vectors. A mesh cut runs extractFaces
 * with one face list over the geometry and over each channel, so face i stays the same face in the
 * geometry, the records and the channels, while each part numbers its vertices independently. The
 * cutting and moving code indexes directly and relies on the invariants that isConsistent tests.
 */
#include "simulation/mesh_record.h"

#include <unordered_map>

#include <glm/mat3x3.hpp>
#include <glm/vec4.hpp>

namespace Quarvex {

void QV_BT_MeshData::extractFaces(const QV_BT_MeshData& source, const std::vector<int>& faceIds,
                                  QV_BT_MeshData& target) {
  // The target is emptied before the source is read, so the two must be different objects.
  target.faces.clear();
  target.verts.clear();
  target.faces.reserve(3 * faceIds.size());
  // Pieces are small against the mesh: a map of used vertices costs the
  // piece, not the whole vertex count.
  std::unordered_map<int, int> renumbered;
  renumbered.reserve(3 * faceIds.size());
  std::vector<int> order;
  for (int face : faceIds) {
    for (int corner = 0; corner < 3; ++corner) {
      const int vertex = source.faces[3 * face + corner];
      // The next free number is the count of vertices seen so far, and a vertex already in the map
      // keeps its first one. Faces (7, 3, 9) and (9, 3, 4) become (0, 1, 2) and (2, 1, 3), with
      // order 7, 3, 9, 4.
      auto [it, isNew] = renumbered.try_emplace(vertex, static_cast<int>(order.size()));
      if (isNew) order.push_back(vertex);
      target.faces.push_back(it->second);
    }
  }
  target.verts.resize(3 * order.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    for (int k = 0; k < 3; ++k) target.verts[3 * i + k] = source.verts[3 * order[i] + k];
}

int QV_BT_MeshData::appendTo(const QV_BT_MeshData& source, QV_BT_MeshData& target) {
  const int oldFaceCount = target.faceCount();
  // Must be read before the insert below: with 4 old vertices, source index 2 becomes 6.
  const int oldVertexCount = target.vertexCount();
  target.verts.insert(target.verts.end(), source.verts.begin(), source.verts.end());
  target.faces.reserve(target.faces.size() + source.faces.size());
  for (int index : source.faces) target.faces.push_back(index + oldVertexCount);
  return oldFaceCount;
}

void QV_BT_Mesh::assign(const QV_BT_MeshData& newGeometry, const std::vector<QV_BT_FaceInfo>& newFaceInfo,
                        const std::map<int, QV_BT_MapChannel>& newChannels) {
  // Copy assignment leaves a part given as itself alone.
  geometry = newGeometry;
  faceInfo = newFaceInfo;
  channels = newChannels;
}

void QV_BT_Mesh::appendFaces(QV_BT_Mesh& target, const std::vector<int>& faceIds) const {
  // Earlier contents of target are dropped, not extended, so target must not be this mesh.
  target.faceInfo.clear();
  target.faceInfo.reserve(faceIds.size());
  for (int face : faceIds) target.faceInfo.push_back(faceInfo[face]);
  QV_BT_MeshData::extractFaces(geometry, faceIds, target.geometry);
  target.channels.clear();
  for (const auto& [key, channel] : channels) QV_BT_MeshData::extractFaces(channel, faceIds, target.channels[key]);
}

void QV_BT_Mesh::transformVertices(const glm::mat4& M) {
  std::vector<float>& v = geometry.verts;
  for (std::size_t i = 0; i + 2 < v.size(); i += 3) {
    const glm::vec4 p = M * glm::vec4(v[i], v[i + 1], v[i + 2], 1.0f);
    v[i] = p.x;
    v[i + 1] = p.y;
    v[i + 2] = p.z;
  }
}

void QV_BT_Mesh::transformPiece(const glm::mat4& M, const std::set<int>& vertexIds, const std::set<int>& normalIds,
                                bool collapse) {
  std::vector<float>& v = geometry.verts;
  // The ids come as a set, so a vertex shared by several faces is moved once rather than once per
  // face.
  for (int id : vertexIds) {
    float* p = &v[3 * id];
    // glm stores columns, so M[3] is the translation and all listed vertices land on that one
    // point.
    const glm::vec4 q = collapse ? M[3] : M * glm::vec4(p[0], p[1], p[2], 1.0f);
    p[0] = q.x;
    p[1] = q.y;
    p[2] = q.z;
  }
  if (collapse) return;
  const auto normals = channels.find(kNormalsChannel);
  if (normals == channels.end()) return;
  // Leaves out the translation, which must not shift directions. Lengths are not restored: a scale
  // of 2 doubles a normal. The normalIds index the values of channel -1, not the geometry's
  // vertices.
  const glm::mat3 linear(M);
  std::vector<float>& n = normals->second.verts;
  for (int id : normalIds) {
    float* p = &n[3 * id];
    const glm::vec3 q = linear * glm::vec3(p[0], p[1], p[2]);
    p[0] = q.x;
    p[1] = q.y;
    p[2] = q.z;
  }
}

std::map<int, QV_BT_ChannelSizes> QV_BT_Mesh::getChannelSizes() const {
  std::map<int, QV_BT_ChannelSizes> sizes;
  for (const auto& [key, channel] : channels)
    sizes.emplace(key, QV_BT_ChannelSizes{static_cast<int>(channel.faces.size()),
                                          static_cast<int>(channel.verts.size())});
  return sizes;
}

namespace {

bool IndicesBelow(const std::vector<int>& indices, std::size_t count) {
  for (int index : indices)
    if (index < 0 || static_cast<std::size_t>(index) >= count) return false;
  return true;
}

bool IsConsistentData(const QV_BT_MeshData& data) {
  return data.faces.size() % 3 == 0 && data.verts.size() % 3 == 0 && IndicesBelow(data.faces, data.verts.size() / 3);
}

}  // namespace

bool QV_BT_Mesh::isConsistent() const {
  // The geometry is checked first because its face count is the measure for the records and
  // channels. A channel without values passes only when the mesh has no faces.
  if (!IsConsistentData(geometry) || faceInfo.size() != geometry.faces.size() / 3) return false;
  for (const auto& entry : channels)
    if (entry.second.faces.size() != geometry.faces.size() || !IsConsistentData(entry.second)) return false;
  return true;
}

}  // namespace Quarvex
