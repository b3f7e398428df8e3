/*
 * Records how large a mesh is, stores those counts as bytes and later cuts the mesh back to them.
 * The sizes must be taken before the appends that are to be undone. Vertices are counted as
 * points, but channel values as single floats, so only the former are multiplied by 3 when
 * cutting.
 */
#include "simulation/mesh_sizes.h"

#include <algorithm>
#include <cstdint>

#include "simulation/byte_form.h"

namespace Quarvex {

QV_BT_MeshSizes QV_BT_MeshSizes::of(const QV_BT_Mesh& mesh) {
  return QV_BT_MeshSizes{mesh.geometry.vertexCount(), static_cast<int>(mesh.geometry.faces.size()),
                         mesh.getChannelSizes()};
}

void QV_BT_MeshSizes::serialize(std::vector<char>& buffer) const {
  AppendInt32(buffer, vertexCount);
  AppendInt32(buffer, faceIndexCount);
  AppendInt32(buffer, static_cast<std::int32_t>(channelSizes.size()));
  for (const auto& [key, sizes] : channelSizes) {
    AppendInt32(buffer, key);
    AppendInt32(buffer, sizes.faceIndexCount);
    AppendInt32(buffer, sizes.valueCount);
  }
}

bool QV_BT_MeshSizes::deserialize(const char* bytes, std::size_t size) {
  ByteReader reader(bytes, size);
  QV_BT_MeshSizes loaded;
  std::int32_t count = 0;
  // One channel triple takes 12 bytes, three int32.
  if (!reader.readInt32(loaded.vertexCount) || !reader.readInt32(loaded.faceIndexCount) ||
      !reader.readCount(count, 12))
    return false;
  if (loaded.vertexCount < 0 || loaded.faceIndexCount < 0 || loaded.faceIndexCount % 3 != 0) return false;
  // Starts at -2 so that channel -1 is accepted first. Keys must strictly rise, so -1, 2, 2 fails
  // on the duplicate.
  int previousKey = QV_BT_Mesh::kNormalsChannel - 1;
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t key = 0;
    QV_BT_ChannelSizes channel;
    reader.readInt32(key);  // the count checked that the triples are there
    reader.readInt32(channel.faceIndexCount);
    reader.readInt32(channel.valueCount);
    if (key <= previousKey || channel.faceIndexCount < 0 || channel.valueCount < 0) return false;
    previousKey = key;
    loaded.channelSizes.emplace(key, channel);
  }
  if (!reader.atEnd()) return false;
  *this = std::move(loaded);
  return true;
}

namespace {

template <typename T>
void ShortenTo(std::vector<T>& values, long long count) {
  // Never lengthens, and a negative count leaves the vector alone.
  if (count >= 0 && static_cast<unsigned long long>(count) < values.size())
    values.resize(static_cast<std::size_t>(count));
}

}  // namespace

void CutMeshToSizes(QV_BT_Mesh& mesh, const QV_BT_MeshSizes& sizes) {
  // 3LL widens the product before it can overflow an int.
  ShortenTo(mesh.geometry.verts, 3LL * sizes.vertexCount);
  ShortenTo(mesh.geometry.faces, sizes.faceIndexCount);
  // One record per three indices: 12 indices keep 4 records.
  ShortenTo(mesh.faceInfo, sizes.faceIndexCount / 3);
  for (const auto& [key, channelSizes] : sizes.channelSizes) {
    const auto channel = mesh.channels.find(key);
    // Looked up with find, so a listed channel the mesh lacks is skipped, not created.
    if (channel == mesh.channels.end()) continue;
    ShortenTo(channel->second.faces, channelSizes.faceIndexCount);
    ShortenTo(channel->second.verts, channelSizes.valueCount);
  }
}

}  // namespace Quarvex
