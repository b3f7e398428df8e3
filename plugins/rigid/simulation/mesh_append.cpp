/*
 * Joins two meshes whose channel sets may differ, keeping the channels' face lists as long as the
 * mesh's own. AppendMesh first extends the channels only target has, then appends source's
 * channels, and joins face records and geometry last. Padding makes the filler for whichever side
 * lacks a channel.
 */
#include "simulation/mesh_append.h"

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

namespace Quarvex {

namespace {

// A channel for the faces of geometry: per face its normal, or one shared zero value.
QV_BT_MapChannel Padding(const QV_BT_MeshData& geometry, bool normals) {
  QV_BT_MapChannel channel;
  const int faceCount = geometry.faceCount();
  if (faceCount == 0) return channel;
  if (!normals) {
    channel.verts = {0.0f, 0.0f, 0.0f};
    // One zero index per face corner: two faces give six entries, all naming the single value
    // pushed above.
    channel.faces.assign(geometry.faces.size(), 0);
    return channel;
  }
  auto vertex = [&](int i) {
    return glm::vec3(geometry.verts[3 * i], geometry.verts[3 * i + 1], geometry.verts[3 * i + 2]);
  };
  for (int f = 0; f < faceCount; ++f) {
    const glm::vec3 a = vertex(geometry.faces[3 * f]), b = vertex(geometry.faces[3 * f + 1]),
                    c = vertex(geometry.faces[3 * f + 2]);
    const glm::vec3 n = glm::cross(b - a, c - a);
    const float length = glm::length(n);
    // A face without area has a zero cross product, and dividing by its length would give NaN, so
    // it takes +Z.
    const glm::vec3 unit = length > 0.0f ? n / length : glm::vec3(0.0f, 0.0f, 1.0f);
    channel.verts.insert(channel.verts.end(), {unit.x, unit.y, unit.z});
    channel.faces.insert(channel.faces.end(), {f, f, f});
  }
  return channel;
}

}  // namespace

int AppendMesh(QV_BT_Mesh& target, const QV_BT_Mesh& source) {
  // The geometry goes last: until then target.geometry is the old one the padding covers.
  for (auto& [number, channel] : target.channels)
    if (!source.channels.count(number))
      QV_BT_MeshData::appendTo(Padding(source.geometry, number == QV_BT_Mesh::kNormalsChannel), channel);
  for (const auto& [number, channel] : source.channels) {
    // A channel new to target must first cover target's old faces, or source's entries would line
    // up with the wrong ones.
    auto [entry, inserted] = target.channels.try_emplace(number);
    if (inserted) entry->second = Padding(target.geometry, number == QV_BT_Mesh::kNormalsChannel);
    QV_BT_MeshData::appendTo(channel, entry->second);
  }
  target.faceInfo.insert(target.faceInfo.end(), source.faceInfo.begin(), source.faceInfo.end());
  return QV_BT_MeshData::appendTo(source.geometry, target.geometry);
}

}  // namespace Quarvex
