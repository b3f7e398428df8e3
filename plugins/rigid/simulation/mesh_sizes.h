#pragma once
// The sizes of a mesh record at one time of a simulation. Demolitions only
// append to the current mesh, so cutting it back to earlier sizes undoes them.
#include <cstddef>
#include <map>
#include <vector>

#include "simulation/mesh_record.h"

namespace Quarvex {

struct QV_BT_MeshSizes {
  int vertexCount = 0;
  int faceIndexCount = 0;  // three per face
  std::map<int, QV_BT_ChannelSizes> channelSizes;

  static QV_BT_MeshSizes of(const QV_BT_Mesh& mesh);

  // Byte form: int32 vertex count, int32 face-index count, int32 channel
  // count k, then k triples (channel number, face-index count, value count)
  // in ascending channel number.
  void serialize(std::vector<char>& buffer) const;
  // Replaces the sizes by the form in exactly size bytes; false, changing
  // nothing, for a short or overlong form, a negative count, a face-index
  // count that is no multiple of 3, or channels out of order.
  bool deserialize(const char* bytes, std::size_t size);

  bool operator==(const QV_BT_MeshSizes&) const = default;
};

// Shortens mesh to the sizes: vertices, faces with their records, and each
// channel listed. A mesh already smaller in some part keeps that part.
void CutMeshToSizes(QV_BT_Mesh& mesh, const QV_BT_MeshSizes& sizes);

}  // namespace Quarvex
