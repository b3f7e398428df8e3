/*
 * Writes a mesh as a flat run of counts and values and reads it back. serialize and deserialize
 * must keep the same order: face records, geometry, then the channels by rising number, with
 * AppendData and ReadData handling geometry and channels alike. Reading fills a separate mesh that
 * replaces this one only after the last check, so a failed read leaves the mesh as it was.
 */
#include <cstdint>

#include "simulation/byte_form.h"
#include "simulation/mesh_record.h"

namespace Quarvex {

namespace {

constexpr int kLowestChannel = QV_BT_Mesh::kNormalsChannel;
constexpr int kHighestChannel = 99;

// Both counts are of single numbers, not of faces or vertices: one triangle writes 3 and its
// indices, then 9 and its coordinates.
void AppendData(std::vector<char>& buffer, const QV_BT_MeshData& data) {
  AppendInt32(buffer, static_cast<std::int32_t>(data.faces.size()));
  AppendInts(buffer, data.faces);
  AppendInt32(buffer, static_cast<std::int32_t>(data.verts.size()));
  AppendFloats(buffer, data.verts.data(), data.verts.size());
}

bool ReadData(ByteReader& reader, QV_BT_MeshData& data) {
  std::int32_t count = 0;
  if (!reader.readCount(count, 4) || !reader.readInts(data.faces, static_cast<std::size_t>(count))) return false;
  if (!reader.readCount(count, 4)) return false;
  // The count was held against the bytes left before this, so a damaged one cannot ask for a huge
  // array.
  data.verts.resize(static_cast<std::size_t>(count));
  return reader.readFloats(data.verts.data(), data.verts.size());
}

}  // namespace

const char* DescribeMeshRead(MeshReadResult result) {
  switch (result) {
    case MeshReadResult::Ok: return "mesh read";
    case MeshReadResult::Truncated: return "mesh: a stored count runs past the end of its bytes";
    case MeshReadResult::TrailingBytes: return "mesh: bytes are left after its last channel";
    case MeshReadResult::BadChannelNumber: return "mesh: a channel number is outside -1 to 99 or out of order";
    case MeshReadResult::Inconsistent: return "mesh: its faces, vertices and channels do not fit together";
  }
  return "mesh: unknown read result";
}

void QV_BT_Mesh::serialize(std::vector<char>& buffer) const {
  AppendInt32(buffer, static_cast<std::int32_t>(faceInfo.size()));
  for (const QV_BT_FaceInfo& info : faceInfo) {
    for (int edge : info.edgeVisibility) AppendInt32(buffer, edge);
    AppendInt32(buffer, info.materialId);
    AppendInt32(buffer, info.smoothingGroups);
  }
  AppendData(buffer, geometry);
  AppendInt32(buffer, static_cast<std::int32_t>(channels.size()));
  for (const auto& [key, channel] : channels) {
    AppendInt32(buffer, key);
    AppendData(buffer, channel);
  }
}

MeshReadResult QV_BT_Mesh::deserialize(const char* bytes, std::size_t size) {
  ByteReader reader(bytes, size);
  QV_BT_Mesh loaded;
  std::int32_t count = 0;
  if (!reader.readCount(count, sizeof(QV_BT_FaceInfo))) return MeshReadResult::Truncated;
  loaded.faceInfo.resize(static_cast<std::size_t>(count));
  for (QV_BT_FaceInfo& info : loaded.faceInfo) {
    std::int32_t fields[5];
    for (std::int32_t& field : fields) reader.readInt32(field);  // the count checked that all are there
    info = QV_BT_FaceInfo{{fields[0], fields[1], fields[2]}, fields[3], fields[4]};
  }
  if (!ReadData(reader, loaded.geometry)) return MeshReadResult::Truncated;
  // A channel takes at least 12 bytes: its number and the counts of two empty arrays, 4 each.
  if (!reader.readCount(count, 12)) return MeshReadResult::Truncated;
  // Starting at -2 lets channel -1 pass the rising-order test below. Since each number must exceed
  // the one before, a duplicate is refused too.
  int previousKey = kLowestChannel - 1;
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t key = 0;
    if (!reader.readInt32(key)) return MeshReadResult::Truncated;
    if (key < kLowestChannel || key > kHighestChannel || key <= previousKey) return MeshReadResult::BadChannelNumber;
    previousKey = key;
    if (!ReadData(reader, loaded.channels[key])) return MeshReadResult::Truncated;
  }
  if (!reader.atEnd()) return MeshReadResult::TrailingBytes;
  if (!loaded.isConsistent()) return MeshReadResult::Inconsistent;
  *this = std::move(loaded);
  return MeshReadResult::Ok;
}

}  // namespace Quarvex
