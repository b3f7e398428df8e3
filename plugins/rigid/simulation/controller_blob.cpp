// The controller's scene blob of form version 2.3: settings, meshes, recorded
// sizes, node transform, and one record per piece shape, compound shape and
// body. Reading leaves the shapes and bodies as pending records.
#include <cmath>
#include <cstdint>
#include <map>
#include <new>
#include <unordered_map>

#include "simulation/byte_form.h"
#include "simulation/mesh_controller.h"

namespace Quarvex {

namespace {

// Both sizes must follow the Append functions below. A key is 16 transform floats (64 bytes), two
// velocities (24) and the age (4), together 92. A body record is two one-byte flags, 28 four-byte
// numbers and the start key: 2 + 112 + 92 = 206.
constexpr std::size_t kKeyBytes = 92;
// A body record without track keys.
constexpr std::size_t kBodyRecordBytes = 206;

// Sizes are stored under whole frames; a time beyond the int range (or NaN)
// is held at its end instead of overflowing.
std::int32_t TruncatedTime(float t) {
  // NaN is the one value unequal to itself. It has to go first, since both range tests below are
  // false for it and converting it to an integer is undefined.
  if (!(t == t)) return 0;
  // 2147483520 is the largest float below 2^31; the next one, 2147483648, no longer fits an int32.
  if (t >= 2147483520.0f) return INT32_MAX;
  if (t <= -2147483648.0f) return INT32_MIN;
  // The cast drops the fraction toward zero, so 12.9 becomes 12 and -0.5 becomes 0. Ascending
  // times therefore stay in non-descending order, which ReadBlob insists on.
  return static_cast<std::int32_t>(t);
}

// Writes an int32 byte length and then the bytes, the form ByteReader::readSection takes apart.
// The content goes to a scratch buffer first because its length has to stand in front of it and is
// known only afterwards.
template <typename Write>
void AppendSection(std::vector<char>& buffer, Write write) {
  std::vector<char> scratch;
  write(scratch);
  AppendInt32(buffer, static_cast<std::int32_t>(scratch.size()));
  buffer.insert(buffer.end(), scratch.begin(), scratch.end());
}

void AppendVec3(std::vector<char>& buffer, const float* v) { AppendFloats(buffer, v, 3); }

// The transform goes out column by column, as glm stores it. ReadKey takes the same fields in the
// same order, so the two change together, along with kKeyBytes.
void AppendKey(std::vector<char>& buffer, const QV_BT_TrackKey& key) {
  for (int c = 0; c < 4; ++c) AppendFloats(buffer, &key.transform[c][0], 4);
  AppendVec3(buffer, &key.linearVelocity[0]);
  AppendVec3(buffer, &key.angularVelocity[0]);
  AppendInt32(buffer, key.age);
}

// The order of these calls is the format: ReadBodyRecord reads the fields back in exactly this
// sequence, and a field added here also changes kBodyRecordBytes. The fourth components of
// previousPosition and impactPoint are not stored.
void AppendBodyRecord(std::vector<char>& buffer, const QV_BT_Body_Data& body, bool ownsPieceShapes) {
  AppendInt32(buffer, ownsPieceShapes ? 1 : 0);
  AppendInt32(buffer, body.demolitionDepth);
  AppendFloat32(buffer, body.variation);
  AppendBool(buffer, body.isNew);
  AppendInt32(buffer, body.age);
  AppendInt32(buffer, body.fragmented);
  AppendVec3(buffer, &body.forceVelocity[0]);
  AppendBool(buffer, body.continuityFlag);
  AppendVec3(buffer, &body.previousPosition[0]);
  AppendInt32(buffer, static_cast<std::int32_t>(body.rigidType));
  AppendFloat32(buffer, body.impulseTotal);
  AppendVec3(buffer, &body.impactPoint[0]);
  AppendFloat32(buffer, body.lifeStart);
  AppendFloat32(buffer, body.lifeEnd);
  AppendInt32(buffer, body.stateBefore);
  AppendInt32(buffer, body.stateAfter);
  AppendFloat32(buffer, body.savedLife.lifeStart);
  AppendFloat32(buffer, body.savedLife.lifeEnd);
  AppendInt32(buffer, body.savedLife.stateBefore);
  AppendInt32(buffer, body.savedLife.stateAfter);
  AppendInt32(buffer, body.noStartKey ? 1 : 0);
  AppendKey(buffer, body.startKey);
  AppendInt32(buffer, static_cast<std::int32_t>(body.track.size()));
  for (const auto& [time, key] : body.track) {
    AppendFloat32(buffer, time);
    AppendKey(buffer, key);
  }
  // These two indices come from the body itself, so serialize must have set them before it calls
  // this function.
  AppendInt32(buffer, body.shapeIndex);
  AppendInt32(buffer, body.parentIndex);
}

// Everything a blob holds, read and checked before any of it replaces the
// controller's state.
struct LoadedBlob {
  QV_BT_Settings<int> intSettings;
  QV_BT_Settings<float> floatSettings;
  QV_BT_Mesh inputMesh, currentMesh, capturedMesh;
  std::map<float, QV_BT_MeshSizes> meshSizeTrack;
  QV_BT_MeshSizes startSizes;
  glm::mat4 nodeTransform{1.0f};
  std::vector<QV_BT_PendingPiece> pieces;
  // Each entry lists indices into pieces. compoundVertices and compoundNormals run parallel to
  // this vector, and a body's shapeIndex points into it.
  std::vector<std::vector<int>> compounds;
  std::vector<QV_BT_PendingCompoundVertices> compoundVertices;
  std::vector<std::set<int>> compoundNormals;
  std::vector<QV_BT_PendingBody> bodies;
};

// An empty range counts as finite, so a mesh without vertices passes.
bool Finite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

bool FiniteKey(const QV_BT_TrackKey& key) {
  return Finite(&key.transform[0][0], 16) && Finite(&key.linearVelocity[0], 3) && Finite(&key.angularVelocity[0], 3);
}

// A body record's every position, velocity, impulse and time is a number:
// one NaN or infinity would move its piece anywhere on playback. The life
// times are FLT_MAX at most, never infinite.
bool FiniteRecord(const QV_BT_Body_Data& body) {
  // Track keys are not covered here: they are read after this check, and ReadBodyRecord tests each
  // one as it arrives.
  const float times[] = {body.variation, body.impulseTotal, body.lifeStart, body.lifeEnd, body.savedLife.lifeStart,
                         body.savedLife.lifeEnd};
  return Finite(times, 6) && Finite(&body.forceVelocity[0], 3) && Finite(&body.previousPosition[0], 3) &&
         Finite(&body.impactPoint[0], 3) && FiniteKey(body.startKey);
}

bool FiniteMesh(const QV_BT_Mesh& mesh) {
  if (!Finite(mesh.geometry.verts.data(), static_cast<int>(mesh.geometry.verts.size()))) return false;
  for (const auto& [channel, map] : mesh.channels)
    if (!Finite(map.verts.data(), static_cast<int>(map.verts.size()))) return false;
  return true;
}

template <typename T>
BlobReadResult ReadSettingsSection(ByteReader& reader, QV_BT_Settings<T>& settings) {
  ByteReader section(nullptr, 0);
  if (!reader.readSection(section)) return BlobReadResult::Truncated;
  // The form is exactly 4 + 9n bytes; anything else is not a map this writer made.
  ByteReader count = section;
  std::int32_t n = 0;
  // The count was read through a copy of the reader, so section still stands at its start for
  // deserialize. Two settings must fill 4 + 18 = 22 bytes; a section of 21 or 23 is refused.
  if (!count.readInt32(n) || n < 0 || section.remaining() != 4 + 9 * static_cast<std::size_t>(n))
    return BlobReadResult::BadSettings;
  if (settings.deserialize(section.current(), section.remaining()) != SettingsReadResult::Ok)
    return BlobReadResult::BadSettings;
  return BlobReadResult::Ok;
}

BlobReadResult ReadMeshSection(ByteReader& reader, QV_BT_Mesh& mesh) {
  ByteReader section(nullptr, 0);
  if (!reader.readSection(section)) return BlobReadResult::Truncated;
  if (mesh.deserialize(section.current(), section.remaining()) != MeshReadResult::Ok) return BlobReadResult::BadMesh;
  // A mesh that deserializes can still hold a NaN or infinite coordinate, which is reported apart
  // from a damaged one.
  return FiniteMesh(mesh) ? BlobReadResult::Ok : BlobReadResult::NotFinite;
}

BlobReadResult ReadSizesSection(ByteReader& reader, QV_BT_MeshSizes& sizes) {
  ByteReader section(nullptr, 0);
  if (!reader.readSection(section)) return BlobReadResult::Truncated;
  return sizes.deserialize(section.current(), section.remaining()) ? BlobReadResult::Ok : BlobReadResult::BadSizes;
}

// Stops at the first failed read, which leaves the key partly filled. Callers that have already
// checked for kKeyBytes may ignore the result.
bool ReadKey(ByteReader& reader, QV_BT_TrackKey& key) {
  for (int c = 0; c < 4; ++c)
    if (!reader.readFloats(&key.transform[c][0], 4)) return false;
  return reader.readFloats(&key.linearVelocity[0], 3) && reader.readFloats(&key.angularVelocity[0], 3) &&
         reader.readInt32(key.age);
}

// Reads what AppendBodyRecord wrote. On failure the body may be half filled, which does no harm
// because the whole LoadedBlob is then dropped. compoundCount and bodyCount bound the two indices
// at the record's end.
BlobReadResult ReadBodyRecord(ByteReader& reader, QV_BT_PendingBody& body, std::size_t compoundCount,
                              std::size_t bodyCount) {
  if (reader.remaining() < kBodyRecordBytes) return BlobReadResult::Truncated;
  // The record's fixed part is there: its reads cannot fail.
  std::int32_t rigidType = 0, noStartKey = 0, keyCount = 0;
  reader.readInt32(body.ownsPieceShapes);
  reader.readInt32(body.demolitionDepth);
  reader.readFloat32(body.variation);
  reader.skip(1);  // isNew loads as false
  reader.readInt32(body.age);
  reader.readInt32(body.fragmented);
  reader.readFloats(&body.forceVelocity[0], 3);
  reader.skip(1);  // continuityFlag loads as false
  reader.readFloats(&body.previousPosition[0], 3);
  reader.readInt32(rigidType);
  reader.readFloat32(body.impulseTotal);
  reader.readFloats(&body.impactPoint[0], 3);
  reader.readFloat32(body.lifeStart);
  reader.readFloat32(body.lifeEnd);
  reader.readInt32(body.stateBefore);
  reader.readInt32(body.stateAfter);
  reader.readFloat32(body.savedLife.lifeStart);
  reader.readFloat32(body.savedLife.lifeEnd);
  reader.readInt32(body.savedLife.stateBefore);
  reader.readInt32(body.savedLife.stateAfter);
  reader.readInt32(noStartKey);
  ReadKey(reader, body.startKey);
  // Checked while still plain integers, before the cast to the enum and the conversion to bool,
  // which would turn any other number into a valid-looking value.
  if (rigidType < 0 || rigidType > 3 || (noStartKey != 0 && noStartKey != 1)) return BlobReadResult::BadBody;
  if (!FiniteRecord(body)) return BlobReadResult::NotFinite;
  body.rigidType = static_cast<QV_BT_RigidType>(rigidType);
  body.noStartKey = noStartKey == 1;
  // Each key takes 4 bytes of time and 92 of key, so a count is accepted only if that many 96-byte
  // units are left. With 200 bytes left, 2 keys pass and 3 do not; the reads in the loop therefore
  // cannot run short.
  if (!reader.readCount(keyCount, 4 + kKeyBytes)) return BlobReadResult::Truncated;
  for (std::int32_t k = 0; k < keyCount; ++k) {
    float time = 0.0f;
    QV_BT_TrackKey key;
    reader.readFloat32(time);
    ReadKey(reader, key);
    // Keys are written in ascending time; a NaN time would break the track's order.
    if (!std::isfinite(time) || !FiniteKey(key)) return BlobReadResult::NotFinite;
    // Times must rise strictly. That refuses duplicates too, and makes the hint at the track's end
    // the right one.
    if (!body.track.empty() && !(time > body.track.rbegin()->first)) return BlobReadResult::BadBody;
    body.track.emplace_hint(body.track.end(), time, key);
  }
  // Unlike the fixed part, these reads can fail: the size check at the top counted no keys, and
  // the keys may have used up the bytes it found.
  if (!reader.readInt32(body.shapeIndex) || !reader.readInt32(body.parentIndex)) return BlobReadResult::Truncated;
  // -1 stands for no shape or no parent. The parent is checked against the total number of bodies,
  // so it may be a record that has not been read yet.
  if (body.shapeIndex < -1 || body.shapeIndex >= static_cast<std::int64_t>(compoundCount) || body.parentIndex < -1 ||
      body.parentIndex >= static_cast<std::int64_t>(bodyCount))
    return BlobReadResult::BadBody;
  return BlobReadResult::Ok;
}

// Reads the sections in the order serialize writes them and stops at the first fault. Pieces come
// before compounds and compounds before bodies, so that each index can be checked against a list
// whose size is already known.
BlobReadResult ReadBlob(ByteReader& reader, LoadedBlob& blob) {
  BlobReadResult result;
  if ((result = ReadSettingsSection(reader, blob.intSettings)) != BlobReadResult::Ok) return result;
  if ((result = ReadSettingsSection(reader, blob.floatSettings)) != BlobReadResult::Ok) return result;
  if ((result = ReadMeshSection(reader, blob.inputMesh)) != BlobReadResult::Ok) return result;
  if ((result = ReadMeshSection(reader, blob.currentMesh)) != BlobReadResult::Ok) return result;
  if ((result = ReadMeshSection(reader, blob.capturedMesh)) != BlobReadResult::Ok) return result;

  std::int32_t count = 0;
  // The smallest entry is a 4-byte time and the 4-byte length of its sizes section.
  if (!reader.readCount(count, 8)) return BlobReadResult::Truncated;
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t time = 0;
    QV_BT_MeshSizes sizes;
    if (!reader.readInt32(time)) return BlobReadResult::Truncated;
    if ((result = ReadSizesSection(reader, sizes)) != BlobReadResult::Ok) return result;
    // Whole frames in the order written; two times of one frame keep the later.
    const float key = static_cast<float>(time);
    // Equal keys pass: sizes recorded at 10.2 and 10.7 are both written as 10, and the entry for
    // 10.7 replaces the other. A key below the last one cannot come from the ordered map that
    // serialize walks.
    if (!blob.meshSizeTrack.empty() && key < blob.meshSizeTrack.rbegin()->first) return BlobReadResult::BadSizes;
    blob.meshSizeTrack.insert_or_assign(key, std::move(sizes));
  }
  if ((result = ReadSizesSection(reader, blob.startSizes)) != BlobReadResult::Ok) return result;
  for (int c = 0; c < 4; ++c)
    if (!reader.readFloats(&blob.nodeTransform[c][0], 4)) return BlobReadResult::Truncated;
  if (!Finite(&blob.nodeTransform[0][0], 16)) return BlobReadResult::NotFinite;

  const QV_BT_MeshData& current = blob.currentMesh.geometry;
  const std::int64_t faceCount = current.faceCount();
  // A piece takes at least its kind and its face count, 8 bytes. The bound also keeps a damaged
  // count from making the resize below allocate far more than the data could fill.
  if (!reader.readCount(count, 8)) return BlobReadResult::Truncated;
  blob.pieces.resize(static_cast<std::size_t>(count));
  for (QV_BT_PendingPiece& piece : blob.pieces) {
    std::int32_t n = 0;
    if (!reader.readInt32(piece.kind) || !reader.readCount(n, 4) ||
        !reader.readInts(piece.faceIds, static_cast<std::size_t>(n)))
      return BlobReadResult::Truncated;
    // The vertex lookup at the end of this function uses these ids as positions in the face list
    // without a further check.
    for (int f : piece.faceIds)
      if (f < 0 || f >= faceCount) return BlobReadResult::BadPieceFace;
  }

  // A compound takes at least 16 bytes: three floats of centre and its child count. With 1000
  // bytes left, at most 62 compounds are accepted.
  if (!reader.readCount(count, 16)) return BlobReadResult::Truncated;
  blob.compounds.resize(static_cast<std::size_t>(count));
  blob.compoundVertices.resize(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < blob.compounds.size(); ++i) {
    std::int32_t m = 0;
    if (!reader.readFloats(&blob.compoundVertices[i].centre[0], 3) || !reader.readCount(m, 4) ||
        !reader.readInts(blob.compounds[i], static_cast<std::size_t>(m)))
      return BlobReadResult::Truncated;
    if (!Finite(&blob.compoundVertices[i].centre[0], 3)) return BlobReadResult::NotFinite;
    // Children are positions in blob.pieces, which is complete by now.
    for (int s : blob.compounds[i])
      if (s < 0 || static_cast<std::size_t>(s) >= blob.pieces.size()) return BlobReadResult::BadCompoundChild;
  }

  if (!reader.readCount(count, kBodyRecordBytes)) return BlobReadResult::Truncated;
  blob.bodies.resize(static_cast<std::size_t>(count));
  for (QV_BT_PendingBody& body : blob.bodies)
    if ((result = ReadBodyRecord(reader, body, blob.compounds.size(), blob.bodies.size())) != BlobReadResult::Ok)
      return result;
  // Bytes left over mean that writer and reader disagree about the layout, so the blob is refused
  // although every record in it was readable.
  if (!reader.atEnd()) return BlobReadResult::TrailingBytes;

  // The vertices and specified normals each compound's pieces cover, for
  // drawing the pending records.
  const auto normals = blob.currentMesh.channels.find(QV_BT_Mesh::kNormalsChannel);
  // Sized even when the mesh has no normals channel, so that it stays parallel to compounds; its
  // sets are then empty.
  blob.compoundNormals.resize(blob.compounds.size());
  for (std::size_t i = 0; i < blob.compounds.size(); ++i) {
    for (int s : blob.compounds[i]) {
      for (int f : blob.pieces[static_cast<std::size_t>(s)].faceIds) {
        // A face takes three consecutive corner entries, so face 4 covers entries 12 to 14. The
        // normals channel is indexed with the same offset and must therefore list its corners face
        // for face like the geometry. The sets merge corners that faces share.
        const std::size_t first = 3 * static_cast<std::size_t>(f);
        blob.compoundVertices[i].vertexIds.insert(current.faces.begin() + first, current.faces.begin() + first + 3);
        if (normals != blob.currentMesh.channels.end())
          blob.compoundNormals[i].insert(normals->second.faces.begin() + first, normals->second.faces.begin() + first + 3);
      }
    }
  }
  return BlobReadResult::Ok;
}

}  // namespace

const char* DescribeBlobRead(BlobReadResult result) {
  switch (result) {
    case BlobReadResult::Ok: return "simulation read";
    case BlobReadResult::Truncated: return "simulation: the saved data ends early";
    case BlobReadResult::TrailingBytes: return "simulation: bytes are left after the last body";
    case BlobReadResult::BadSettings: return "simulation: a settings map is damaged";
    case BlobReadResult::BadMesh: return "simulation: a saved mesh is damaged";
    case BlobReadResult::BadSizes: return "simulation: the recorded mesh sizes are damaged";
    case BlobReadResult::BadPieceFace: return "simulation: a piece lists a face the mesh does not have";
    case BlobReadResult::BadCompoundChild: return "simulation: a compound lists a piece that was not saved";
    case BlobReadResult::BadBody: return "simulation: a body record is damaged";
    case BlobReadResult::NotFinite: return "simulation: a saved position, rotation, velocity or time is not a number";
    case BlobReadResult::OutOfMemory: return "simulation: not enough memory to read the saved data";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new result lacks its text.
  return "simulation: unknown read result";
}

// Appends to buffer without clearing it. Shapes and bodies refer to each other by pointer in
// memory and by list position in the blob, so each list gets a map from address to index before
// the next list is written.
void QV_BT_MeshController::serialize(std::vector<char>& buffer) {
  // The lists below come from pieceShapes, compoundShapes and bodies, not from the pending records
  // a deserialize leaves, so those have to be turned into live objects first.
  restorePendingBodies();
  AppendSection(buffer, [&](std::vector<char>& b) { intSettings.serialize(b); });
  AppendSection(buffer, [&](std::vector<char>& b) { floatSettings.serialize(b); });
  AppendSection(buffer, [&](std::vector<char>& b) { inputMesh.serialize(b); });
  AppendSection(buffer, [&](std::vector<char>& b) { currentMesh.serialize(b); });
  AppendSection(buffer, [&](std::vector<char>& b) { capturedMesh.serialize(b); });

  AppendInt32(buffer, static_cast<std::int32_t>(meshSizeTrack.size()));
  for (const auto& entry : meshSizeTrack) {
    AppendInt32(buffer, TruncatedTime(entry.first));
    AppendSection(buffer, [&](std::vector<char>& b) { entry.second.serialize(b); });
  }
  AppendSection(buffer, [&](std::vector<char>& b) { startSizes.serialize(b); });
  for (int c = 0; c < 4; ++c) AppendFloats(buffer, &nodeTransform[c][0], 4);

  std::unordered_map<const btCollisionShape*, int> pieceIndex;
  AppendInt32(buffer, static_cast<std::int32_t>(pieceShapes.size()));
  for (std::size_t i = 0; i < pieceShapes.size(); ++i) {
    const QV_BT_Shape_Extension_Interface* piece = ShapeExtension(pieceShapes[i]);
    pieceIndex.emplace(pieceShapes[i], static_cast<int>(i));
    // A shape without the extension still gets an entry, with kind 0 and no faces: leaving it out
    // would shift the index of every later piece.
    AppendInt32(buffer, piece ? static_cast<std::int32_t>(piece->getShapeKind()) : 0);
    AppendInt32(buffer, piece ? static_cast<std::int32_t>(piece->faceIds.size()) : 0);
    if (piece) AppendInts(buffer, piece->faceIds);
  }

  std::unordered_map<const btCollisionShape*, int> compoundIndex;
  AppendInt32(buffer, static_cast<std::int32_t>(compoundShapes.size()));
  for (std::size_t i = 0; i < compoundShapes.size(); ++i) {
    const QV_BT_CompoundShape& compound = *compoundShapes[i];
    compoundIndex.emplace(&compound, static_cast<int>(i));
    AppendVec3(buffer, &compound.centre[0]);
    std::vector<int> children;
    for (int c = 0; c < compound.getNumChildShapes(); ++c) {
      const auto found = pieceIndex.find(compound.getChildShape(c));
      // A child that is not in pieceShapes has no index and is left out. The count is therefore
      // written from the collected children, not from getNumChildShapes.
      if (found != pieceIndex.end()) children.push_back(found->second);
    }
    AppendInt32(buffer, static_cast<std::int32_t>(children.size()));
    AppendInts(buffer, children);
  }

  std::unordered_map<const QV_BT_Body*, int> bodyIndex;
  // Filled completely before any record is written, because a parent may stand later in the list
  // than its child.
  for (std::size_t i = 0; i < bodies.size(); ++i) bodyIndex.emplace(bodies[i], static_cast<int>(i));
  AppendInt32(buffer, static_cast<std::int32_t>(bodies.size()));
  for (QV_BT_Body* body : bodies) {
    const auto shape = compoundIndex.find(body->compound());
    body->shapeIndex = shape == compoundIndex.end() ? -1 : shape->second;
    // The parent is looked up by address and never dereferenced, so a null parent and one that is
    // not in bodies both become -1.
    const auto parent = bodyIndex.find(body->parent);
    body->parentIndex = parent == bodyIndex.end() ? -1 : parent->second;
    AppendBodyRecord(buffer, *body, ownsPieceShapes(*body));
  }
}

// All or nothing: the blob is read into a local LoadedBlob, and any failure returns before a
// member of the controller has changed. On success the pending lists are replaced, while
// pieceShapes, compoundShapes and bodies are not touched here.
BlobReadResult QV_BT_MeshController::deserialize(const char* bytes, std::size_t size) {
  LoadedBlob blob;
  BlobReadResult result;
  try {
    ByteReader reader(bytes, size);
    result = ReadBlob(reader, blob);
  } catch (const std::bad_alloc&) {
    // Running out of memory part way is reported like any other read failure; the partial blob is
    // released on return.
    return BlobReadResult::OutOfMemory;
  }
  if (result != BlobReadResult::Ok) return result;
  intSettings.swap(blob.intSettings);
  floatSettings.swap(blob.floatSettings);
  inputMesh = std::move(blob.inputMesh);
  currentMesh = std::move(blob.currentMesh);
  capturedMesh = std::move(blob.capturedMesh);
  meshSizeTrack = std::move(blob.meshSizeTrack);
  startSizes = std::move(blob.startSizes);
  nodeTransform = blob.nodeTransform;
  // The pending lists refer to each other by index, bodies to compounds and compounds to pieces,
  // so they have to be replaced together.
  pendingPieces = std::move(blob.pieces);
  pendingCompounds = std::move(blob.compounds);
  pendingCompoundVertices = std::move(blob.compoundVertices);
  pendingCompoundNormals = std::move(blob.compoundNormals);
  pendingBodies = std::move(blob.bodies);
  return BlobReadResult::Ok;
}

}  // namespace Quarvex
