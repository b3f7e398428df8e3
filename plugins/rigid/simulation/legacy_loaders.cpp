/*
 * Decodes the binary blocks of an old simulation and turns them into the records a controller
 * keeps as pending. ConvertLegacyBodies drives the work: it reads the face lists and fragments,
 * then the cluster ids that link fragments to the body they came from, and builds pieces,
 * compounds, vertex sets and body records from them. The cluster step needs the fragments already
 * read, since it checks its ids against their number. Each stage fills local data and hands it
 * over only on success. DecodeLegacySettings stands apart and reads three values at fixed offsets.
 */
#include "simulation/legacy_loaders.h"

#include <cmath>
#include <new>
#include <set>

#include "simulation/byte_form.h"
#include "simulation/mesh_controller.h"

namespace Quarvex {

namespace {

// Offsets within a fragment record.
constexpr std::size_t kRecordFixedBytes = 112;
// Counted from the start of a record. The transform at 48 takes 64 bytes and so ends the fixed
// part at 112.
constexpr std::size_t kPresentAfter = 12;
constexpr std::size_t kPresentBefore = 16;
constexpr std::size_t kStartFrame = 28;
constexpr std::size_t kOwnsPieceShapes = 44;
constexpr std::size_t kTransform = 48;
// p = 0 and q = 0.
constexpr std::size_t kSmallestRecordBytes = 120;
// Two unused float triples, then the transform.
constexpr std::size_t kKeyBytes = 88;
constexpr std::size_t kKeyUnusedBytes = 24;
// Only the first four bytes of a pair are used, as the id.
constexpr std::size_t kClusterPairBytes = 8;
constexpr std::size_t kFractionTypeAt = 304;
constexpr std::size_t kRigidTypeAt = 328;
constexpr std::size_t kMeshTypeAt = 336;

// Sixteen floats, four columns of four; the fourth of each is not used.
glm::mat4 StoredTransform(const char* bytes) {
  // Starting from the identity keeps the fourth row at 0, 0, 0, 1 whatever the block holds there.
  // Column 3, row 1 is read from byte 4 * (12 + 1) = 52.
  glm::mat4 m(1.0f);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 3; ++r) m[c][r] = ReadFloat32(bytes + 4 * (4 * c + r));
  return m;
}

bool FiniteTransform(const glm::mat4& m) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (!std::isfinite(m[c][r])) return false;
  return true;
}

// Reads one record: fixed part, list indices, then keys. The fixed fields are picked by offset
// from the record's start, and the reader moves past them only afterwards, which puts it on the
// first count.
LegacyReadResult ReadFragment(ByteReader& reader, QV_BT_LegacyFragment& fragment, std::size_t listCount) {
  if (reader.remaining() < kSmallestRecordBytes) return LegacyReadResult::Truncated;
  const char* record = reader.current();
  fragment.presentAfter = ReadInt32(record + kPresentAfter) != 0;
  fragment.presentBefore = ReadInt32(record + kPresentBefore) != 0;
  fragment.startFrame = ReadFloat32(record + kStartFrame);
  fragment.ownsPieceShapes = ReadInt32(record + kOwnsPieceShapes);
  fragment.transform = StoredTransform(record + kTransform);
  if (!FiniteTransform(fragment.transform)) return LegacyReadResult::NotFinite;
  reader.skip(kRecordFixedBytes);
  std::int32_t p = 0, q = 0;
  if (!reader.readCount(p, 4) || !reader.readInts(fragment.listIndices, static_cast<std::size_t>(p)))
    return LegacyReadResult::Truncated;
  // Checked here because ConvertLegacyBodies later uses these numbers to index the face lists
  // directly.
  for (int list : fragment.listIndices)
    if (list < 0 || static_cast<std::size_t>(list) >= listCount) return LegacyReadResult::BadIndex;
  if (!reader.readCount(q, kKeyBytes)) return LegacyReadResult::Truncated;
  // The keys fall on the frames after the start, one apart: past 2^24 those
  // round together and the track's times would no longer ascend.
  constexpr float kLastWholeFrame = 16777216.0f;
  // A start of 16777200 with 10 keys passes, with 20 it is refused. NaN needs its own test, as it
  // would slip through the comparison.
  if (!std::isfinite(fragment.startFrame) || std::fabs(fragment.startFrame) + static_cast<float>(q) > kLastWholeFrame)
    return LegacyReadResult::BadFrame;
  fragment.keys.reserve(static_cast<std::size_t>(q));
  // The loop does no bounds checks of its own; it relies on q having been accepted at kKeyBytes
  // for each key.
  for (std::int32_t k = 0; k < q; ++k) {
    reader.skip(kKeyUnusedBytes);
    fragment.keys.push_back(StoredTransform(reader.current()));
    if (!FiniteTransform(fragment.keys.back())) return LegacyReadResult::NotFinite;
    reader.skip(kKeyBytes - kKeyUnusedBytes);
  }
  return LegacyReadResult::Ok;
}

// Expects the number of face lists, each list with its own count, the number of fragments, then
// the records. Face lists come first so that their number is known when the records' list indices
// are checked.
LegacyReadResult ReadFragmentBlock(ByteReader& reader, QV_BT_LegacyData& data, int faceCount) {
  std::int32_t n = 0;
  if (!reader.readCount(n, 4)) return LegacyReadResult::Truncated;
  data.faceLists.resize(static_cast<std::size_t>(n));
  for (std::vector<int>& list : data.faceLists) {
    std::int32_t m = 0;
    if (!reader.readCount(m, 4) || !reader.readInts(list, static_cast<std::size_t>(m))) return LegacyReadResult::Truncated;
    for (int f : list)
      if (f < 0 || f >= faceCount) return LegacyReadResult::BadIndex;
  }
  std::int32_t k = 0;
  if (!reader.readCount(k, kSmallestRecordBytes)) return LegacyReadResult::Truncated;
  data.fragments.resize(static_cast<std::size_t>(k));
  for (QV_BT_LegacyFragment& fragment : data.fragments) {
    const LegacyReadResult result = ReadFragment(reader, fragment, data.faceLists.size());
    if (result != LegacyReadResult::Ok) return result;
  }
  // Leftover bytes mean the layout was not what was assumed, so even records that read well are
  // refused.
  return reader.atEnd() ? LegacyReadResult::Ok : LegacyReadResult::TrailingBytes;
}

}  // namespace

const char* DescribeLegacyRead(LegacyReadResult result) {
  switch (result) {
    case LegacyReadResult::Ok: return "old simulation read";
    case LegacyReadResult::Truncated: return "old simulation: a block ends early";
    case LegacyReadResult::TrailingBytes: return "old simulation: bytes are left after the last fragment";
    case LegacyReadResult::BadIndex: return "old simulation: a face, face list or cluster outside its list";
    case LegacyReadResult::BadFrame: return "old simulation: a fragment starts at no usable frame";
    case LegacyReadResult::NotFinite: return "old simulation: a fragment's position or rotation is not a number";
  }
  return "old simulation: unknown read result";
}

LegacyReadResult ReadLegacyFragmentLists(QV_BT_LegacyData* data, const std::vector<char>& block, int faceCount) {
  if (!data || block.empty()) return LegacyReadResult::Ok;
  // Read into a separate object so that a failure halfway leaves the caller's data alone.
  QV_BT_LegacyData read;
  ByteReader reader(block.data(), block.size());
  const LegacyReadResult result = ReadFragmentBlock(reader, read, faceCount);
  if (result == LegacyReadResult::Ok) *data = std::move(read);
  return result;
}

LegacyReadResult ReadLegacyClusterIds(QV_BT_LegacyData* data, const std::vector<char>& block) {
  if (!data || block.empty()) return LegacyReadResult::Ok;
  const std::size_t count = data->fragments.size();
  // Dividing the size avoids the overflow that multiplying the count could bring. For 3 fragments,
  // 20 bytes hold just 2 pairs and are refused; surplus bytes are ignored.
  if (block.size() / kClusterPairBytes < count) return LegacyReadResult::Truncated;
  std::vector<int> ids(count, -1);
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t id = ReadInt32(block.data() + kClusterPairBytes * i);
    // A fragment naming itself is its own root and keeps -1 here. Stored ids 0, 0, 2 become -1, 0,
    // -1.
    if (id == static_cast<std::int64_t>(i)) continue;
    if (id < 0 || static_cast<std::size_t>(id) >= count) return LegacyReadResult::BadIndex;
    ids[i] = id;
  }
  // Applied in a second pass, once no id can be refused any more, so a bad block changes no
  // fragment.
  for (std::size_t i = 0; i < count; ++i)
    if (ids[i] >= 0) data->fragments[i].clusterId = ids[i];
  return LegacyReadResult::Ok;
}

bool DecodeLegacySettings(QV_BT_LegacySettings& settings, const std::vector<char>& block) {
  // The mesh type lies furthest in, so 340 bytes are enough for all three values.
  if (block.size() < kMeshTypeAt + 4) return false;
  settings.meshType = ReadInt32(block.data() + kMeshTypeAt);
  settings.rigidType = ReadInt32(block.data() + kRigidTypeAt);
  settings.fractionType = ReadInt32(block.data() + kFractionTypeAt);
  return true;
}

// Shapes and bodies are paired by position: list i becomes piece i, and fragment i becomes both
// compound i and body i. That is why shapeIndex and parentIndex can be plain fragment numbers.
LegacyReadResult ConvertLegacyBodies(QV_BT_MeshController& controller) {
  QV_BT_LegacyData data;
  const QV_BT_MeshData& current = controller.currentMesh.geometry;
  LegacyReadResult result = ReadLegacyFragmentLists(&data, controller.legacy.fragments, current.faceCount());
  if (result == LegacyReadResult::Ok) result = ReadLegacyClusterIds(&data, controller.legacy.clusters);
  if (result != LegacyReadResult::Ok) return result;

  std::vector<QV_BT_PendingPiece> pieces;
  std::vector<std::vector<int>> compounds;
  std::vector<QV_BT_PendingCompoundVertices> vertices;
  std::vector<QV_BT_PendingBody> bodies;
  try {
    for (const std::vector<int>& list : data.faceLists) pieces.push_back(QV_BT_PendingPiece{1, list});
    for (const QV_BT_LegacyFragment& fragment : data.fragments) {
      compounds.push_back(fragment.listIndices);
      std::vector<int> faces;
      for (int list : fragment.listIndices)
        faces.insert(faces.end(), data.faceLists[static_cast<std::size_t>(list)].begin(),
                     data.faceLists[static_cast<std::size_t>(list)].end());
      // The translation column of the fragment's transform serves as the compound's centre.
      vertices.push_back(QV_BT_PendingCompoundVertices{CollectFaceVertices(faces, controller.currentMesh),
                                                       glm::vec4(glm::vec3(fragment.transform[3]), 0.0f)});
    }
    for (std::size_t i = 0; i < data.fragments.size(); ++i) {
      const QV_BT_LegacyFragment& fragment = data.fragments[i];
      QV_BT_PendingBody record;
      record.controller = &controller;
      record.shapeIndex = static_cast<int>(i);
      record.parentIndex = fragment.clusterId;
      record.ownsPieceShapes = fragment.ownsPieceShapes;
      record.lifeStart = fragment.startFrame;
      // Start 10 with 5 keys ends at 14, the frame of the last key. Without keys the end falls one
      // frame before the start.
      record.lifeEnd = fragment.startFrame + static_cast<float>(fragment.keys.size()) - 1.0f;
      // State 0 keeps the body present outside its life. The two absent states follow demolish: 1
      // where the products have faces of their own, 2 where they share those of the old body.
      const int gone = fragment.ownsPieceShapes == 1 ? 1 : 2;
      record.stateBefore = fragment.presentBefore ? 0 : gone;
      record.stateAfter = fragment.presentAfter ? 0 : gone;
      for (std::size_t n = 0; n < fragment.keys.size(); ++n) {
        QV_BT_TrackKey key;
        key.transform = fragment.keys[n];
        record.track.setKey(fragment.startFrame + static_cast<float>(n), key);
      }
      bodies.push_back(std::move(record));
    }
  } catch (const std::bad_alloc&) {
    return LegacyReadResult::Truncated;
  }
  // A separate pass, because a parent may stand later in the list than its child. If several
  // children name one parent, the last sets fragmented, while a stateAfter of 1 stays once set.
  for (const QV_BT_PendingBody& record : bodies) {
    if (record.parentIndex < 0) continue;
    QV_BT_Body_Data& parent = bodies[static_cast<std::size_t>(record.parentIndex)];
    parent.fragmented = record.ownsPieceShapes;
    if (record.ownsPieceShapes == 1) parent.stateAfter = 1;
  }
  // The controller is first changed here, after everything that can be refused has been built.
  controller.pendingPieces = std::move(pieces);
  controller.pendingCompounds = std::move(compounds);
  controller.pendingCompoundVertices = std::move(vertices);
  // Must follow the move of the compounds, whose number it takes; each compound gets an empty
  // entry.
  controller.pendingCompoundNormals.assign(controller.pendingCompounds.size(), {});
  controller.pendingBodies = std::move(bodies);
  controller.legacy.pending = true;
  return LegacyReadResult::Ok;
}

// The set removes duplicates and sorts: two triangles sharing an edge give 4 ids, not 6. The range
// test on f also keeps the iterators within the face array.
std::set<int> CollectFaceVertices(const std::vector<int>& faceIds, const QV_BT_Mesh& mesh) {
  std::set<int> ids;
  const std::vector<int>& faces = mesh.geometry.faces;
  for (int f : faceIds)
    if (f >= 0 && f < mesh.geometry.faceCount()) ids.insert(faces.begin() + 3 * f, faces.begin() + 3 * f + 3);
  return ids;
}

}  // namespace Quarvex
