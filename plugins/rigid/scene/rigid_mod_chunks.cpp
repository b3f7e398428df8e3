// The Rigid modifier's simulation in the scene: the controller's blob with
// its version (chunks 9, 21, 22), or the separate chunks 10 to 20 of scenes
// saved in the older 2.0 form, kept in that form until their records are
// restored into live bodies. Damaged chunks give no results; the scene still
// loads.
#include "scene/rigid_mod_chunks.h"

#include "host/triobj.h"
#include "scene/mesh_transfer.h"
#include "simulation/legacy_loaders.h"

using namespace Quarvex;

namespace {

// These ids are the stored format, so changing one would make existing scenes unreadable. The
// numbers 16 and 17 lie inside the range but are not used, and ReadChunk treats them as foreign.
enum : USHORT {
  kVersionChunk = 9,
  kOldMeshChunk = 10,
  kOldFragmentsSizeChunk = 11,
  kOldFragmentsChunk = 12,
  kOldSettingsSizeChunk = 13,
  kOldSettingsChunk = 14,
  kOldTransformChunk = 15,
  kOldValueChunk = 18,
  kOldClustersSizeChunk = 19,
  kOldClustersChunk = 20,
  kBlobSizeChunk = 21,
  kBlobChunk = 22,
};

// Written with every freshly serialized blob, and also the threshold at which LoadRigidModChunks
// takes the blob instead of the old blocks.
constexpr float kCurrentVersion = 2.3f;
constexpr float kOldVersion = 2.0f;

// An empty block still gets its chunk, only without a Write call, so it reads back as a block of
// length 0. The chunk is closed before the result is returned, also after a failed write.
IOResult WriteChunk(ISave* isave, USHORT id, const void* bytes, std::size_t size) {
  isave->BeginChunk(id);
  ULONG written = 0;
  const IOResult result = size ? isave->Write(bytes, static_cast<ULONG>(size), &written) : IO_OK;
  isave->EndChunk();
  return result;
}

// Stores the value's bytes as they lie in memory. T must be plain data, and its size is part of
// the format, since ReadExact refuses a chunk of any other size.
template <typename T>
IOResult WriteValueChunk(ISave* isave, USHORT id, const T& value) {
  return WriteChunk(isave, id, &value, sizeof(T));
}

// The size goes first because ReadBlock compares the block's chunk with a size already read.
IOResult WriteSizedBlock(ISave* isave, USHORT sizeId, USHORT blockId, const std::vector<char>& block) {
  const IOResult result = WriteValueChunk(isave, sizeId, static_cast<std::int32_t>(block.size()));
  if (result != IO_OK) return result;
  return WriteChunk(isave, blockId, block.data(), block.size());
}

// A block's bytes must be the size its size chunk gave before it.
bool ReadBlock(ILoad* iload, std::int32_t size, std::vector<char>& block) {
  // The comparison comes before the resize, so a damaged size never decides an allocation. When
  // the size chunk is absent the size is still 0, and a block that holds bytes is refused.
  if (size < 0 || iload->CurChunkLength() != static_cast<ULONG>(size)) return false;
  block.resize(static_cast<std::size_t>(size));
  ULONG read = 0;
  return size == 0 || iload->Read(block.data(), static_cast<ULONG>(size), &read) == IO_OK;
}

template <typename T>
bool ReadExact(ILoad* iload, T& value) {
  if (iload->CurChunkLength() != sizeof(T)) return false;
  ULONG read = 0;
  return iload->Read(&value, sizeof(T), &read) == IO_OK;
}

// False means that one of the simulation's chunks broke its form. A foreign id gives true with
// nothing read, so other chunks of the same object do no harm.
bool ReadChunk(ILoad* iload, RigidModChunks& in) {
  const USHORT id = iload->CurChunkID();
  const bool mine = id >= kVersionChunk && id <= kBlobChunk && id != 16 && id != 17;
  // The mesh holds chunks of its own; every other chunk of ours holds data.
  if (mine && (iload->CurChunkType() == DATA_CHUNK) != (id != kOldMeshChunk)) return false;
  switch (id) {
    case kVersionChunk: return ReadExact(iload, in.version);
    case kBlobSizeChunk: return ReadExact(iload, in.blobSize);
    case kBlobChunk: return ReadBlock(iload, in.blobSize, in.blob);
    case kOldMeshChunk: {
      // The host mesh is read into a temporary, so a failed read leaves the collected mesh as it
      // was.
      Mesh mesh;
      if (host::LoadMesh(iload, mesh) != IO_OK) return false;
      MeshToBTMesh(mesh, in.mesh.geometry, in.mesh.faceInfo, in.mesh.channels);
      // The old form's pieces never carried their normals along.
      in.mesh.removeNormalsChannel();
      return true;
    }
    case kOldFragmentsSizeChunk: return ReadExact(iload, in.sizes[0]);
    case kOldSettingsSizeChunk: return ReadExact(iload, in.sizes[1]);
    case kOldClustersSizeChunk: return ReadExact(iload, in.sizes[2]);
    case kOldFragmentsChunk: return ReadBlock(iload, in.sizes[0], in.legacy.fragments);
    case kOldSettingsChunk: return ReadBlock(iload, in.sizes[1], in.legacy.settings);
    case kOldClustersChunk: return ReadBlock(iload, in.sizes[2], in.legacy.clusters);
    case kOldTransformChunk: return ReadExact(iload, in.legacy.transform);
    case kOldValueChunk: return ReadExact(iload, in.legacy.value);
    default: return true;
  }
}

}  // namespace

// The first failure sticks: later chunks are no longer read, and LoadRigidModChunks then refuses
// the whole set.
void ReadRigidModChunk(ILoad* iload, RigidModChunks& chunks) {
  if (!chunks.damaged && !ReadChunk(iload, chunks)) chunks.damaged = true;
}

IOResult SaveRigidModChunks(ISave* isave, QV_BT_MeshController& c) {
  IOResult result;
  // Pending records decide the form first. The loaded blob's bytes are looked at only while
  // records are pending; without such bytes the records came from the old form.
  if (c.pendingBodies.empty()) {
    std::vector<char> blob;
    c.serialize(blob);
    if ((result = WriteValueChunk(isave, kVersionChunk, kCurrentVersion)) != IO_OK) return result;
    return WriteSizedBlock(isave, kBlobSizeChunk, kBlobChunk, blob);
  }
  if (!c.blobBytes.empty()) {
    // A loaded blob whose records were never restored goes back as it came.
    if ((result = WriteValueChunk(isave, kVersionChunk, c.blobVersion)) != IO_OK) return result;
    if ((result = WriteValueChunk(isave, kBlobSizeChunk, static_cast<std::int32_t>(c.blobBytes.size()))) != IO_OK)
      return result;
    return WriteChunk(isave, kBlobChunk, c.blobBytes.data(), c.blobBytes.size());
  }
  // Version 2.0 sends the next load to the old blocks, as 2.3 - 2.0 is well above the tolerance
  // tested there.
  if ((result = WriteValueChunk(isave, kVersionChunk, kOldVersion)) != IO_OK) return result;
  Mesh mesh;
  BTMeshToMesh(mesh, c.currentMesh.geometry, c.currentMesh.faceInfo, c.currentMesh.channels);
  // The mesh writes chunks of its own inside this one, which is why it bypasses WriteChunk and why
  // ReadChunk expects a container here, not data.
  isave->BeginChunk(kOldMeshChunk);
  result = host::SaveMesh(isave, mesh);
  isave->EndChunk();
  if (result != IO_OK) return result;
  if ((result = WriteSizedBlock(isave, kOldFragmentsSizeChunk, kOldFragmentsChunk, c.legacy.fragments)) != IO_OK)
    return result;
  if ((result = WriteSizedBlock(isave, kOldSettingsSizeChunk, kOldSettingsChunk, c.legacy.settings)) != IO_OK)
    return result;
  if ((result = WriteValueChunk(isave, kOldTransformChunk, c.legacy.transform)) != IO_OK) return result;
  if ((result = WriteValueChunk(isave, kOldValueChunk, c.legacy.value)) != IO_OK) return result;
  return WriteSizedBlock(isave, kOldClustersSizeChunk, kOldClustersChunk, c.legacy.clusters);
}

bool LoadRigidModChunks(QV_BT_MeshController& c, RigidModChunks chunks) {
  if (chunks.damaged) return false;
  const float version = chunks.version;
  std::vector<char>& blob = chunks.blob;
  // The version starts at -1, so a negative one means that no version chunk was read. Having
  // nothing to load is a success, and the controller stays as it is.
  if (version < 0.0f) return true;
  // 2.3 and every later version read as the current form.
  if (kCurrentVersion - version < 0.0001f) {
    if (blob.empty()) return true;
    // The raw bytes are kept only after the controller accepted them, so that SaveRigidModChunks
    // can write them back unchanged while the records are pending.
    if (c.deserialize(blob.data(), blob.size()) != BlobReadResult::Ok) return false;
    c.blobVersion = version;
    // The size has to be taken before the blob is moved away in the next step.
    c.blobSize = static_cast<int>(blob.size());
    c.blobBytes = std::move(blob);
    return true;
  }
  // An old scene without fragments has no bodies to restore, which also counts as success.
  if (chunks.legacy.fragments.empty()) return true;
  return LoadLegacyBodies(c, chunks.mesh, std::move(chunks.legacy));
}

// The conversion takes its input from the controller, so the new mesh and block are put in place
// first and the former ones held aside. A refusal moves both back. The mesh given must not be the
// controller's own current mesh, which is moved out before the copy.
bool LoadLegacyBodies(QV_BT_MeshController& c, const QV_BT_Mesh& mesh, QV_BT_LegacyBlock legacy) {
  QV_BT_Mesh oldCurrent = std::move(c.currentMesh);
  QV_BT_LegacyBlock oldLegacy = std::move(c.legacy);
  c.currentMesh = mesh;
  c.legacy = std::move(legacy);
  if (ConvertLegacyBodies(c) == LegacyReadResult::Ok) {
    c.blobVersion = kOldVersion;
    return true;
  }
  c.currentMesh = std::move(oldCurrent);
  c.legacy = std::move(oldLegacy);
  return false;
}

