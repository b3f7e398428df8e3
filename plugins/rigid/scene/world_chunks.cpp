/*
 * Saves the world's settings as a version, a size and a blob chunk, and reads them back. Saving
 * works on a copy, so the live world and its changed flags stay untouched. Loading gathers
 * everything in locals and applies the blob after the last chunk; the size chunk must come before
 * the blob chunk, which is checked against it.
 */
#include "scene/world_chunks.h"

#include <cstdint>
#include <vector>

namespace {

// The chunk is closed before the result is judged, so a failed write leaves none open. A short
// write counts as IO_ERROR.
template <class T>
IOResult WriteChunk(ISave* isave, USHORT id, const T* data, ULONG bytes) {
  isave->BeginChunk(id);
  ULONG written = 0;
  const IOResult r = isave->Write(data, bytes, &written);
  isave->EndChunk();
  return r != IO_OK ? r : written == bytes ? IO_OK : IO_ERROR;
}

template <class T>
IOResult ReadValue(ILoad* iload, T& value) {
  ULONG read = 0;
  const IOResult r = iload->Read(&value, sizeof(T), &read);
  return r != IO_OK ? r : read == sizeof(T) ? IO_OK : IO_ERROR;
}

}  // namespace

IOResult SaveWorldChunks(ISave* isave, const Quarvex::QV_BT_World& world) {
  // A load clears every changed flag, so the blob stores them clear: a
  // loaded scene saves to the bytes it was read from.
  Quarvex::QV_BT_World stored;
  // Only the three groups of settings are copied; whatever else the world serializes comes from a
  // newly made one.
  stored.intSettings = world.intSettings;
  stored.floatSettings = world.floatSettings;
  stored.vectorSettings = world.vectorSettings;
  stored.intSettings.setAllChanged(false);
  stored.floatSettings.setAllChanged(false);
  for (auto& entry : stored.vectorSettings) entry.second.changed = false;
  std::vector<char> blob;
  stored.serialize(blob);
  const std::int32_t size = static_cast<std::int32_t>(blob.size());
  if (IOResult r = WriteChunk(isave, kWorldVersionChunk, &kWorldVersion, sizeof(float)); r != IO_OK) return r;
  if (IOResult r = WriteChunk(isave, kWorldBlobSizeChunk, &size, sizeof(size)); r != IO_OK) return r;
  return WriteChunk(isave, kWorldBlobChunk, blob.data(), static_cast<ULONG>(blob.size()));
}

IOResult LoadWorldChunks(ILoad* iload, Quarvex::QV_BT_World& world) {
  float version = 0.0f;
  std::int32_t size = 0;
  std::vector<char> blob;
  bool blobFits = false;
  while (iload->OpenChunk() == IO_OK) {
    IOResult r = IO_OK;
    switch (iload->CurChunkID()) {
      case kWorldVersionChunk:
        r = ReadValue(iload, version);
        break;
      case kWorldBlobSizeChunk:
        r = ReadValue(iload, size);
        break;
      case kWorldBlobChunk:
        // The stored length must be the chunk's own: a stale or damaged N
        // never sizes a buffer.
        blob.clear();
        // The sign is tested before the cast, which would turn -1 into a huge length. With a
        // stored size of 120 and a chunk of 100 bytes the blob is skipped, and that is no read
        // error.
        blobFits = size > 0 && static_cast<ULONG>(size) == iload->CurChunkLength();
        if (blobFits) {
          blob.resize(static_cast<std::size_t>(size));
          ULONG read = 0;
          r = iload->Read(blob.data(), static_cast<ULONG>(size), &read);
          if (r == IO_OK && read != static_cast<ULONG>(size)) r = IO_ERROR;
        }
        break;
      default:
        break;
    }
    // Closing comes before the error return, so the chunk level is left in order either way.
    iload->CloseChunk();
    if (r != IO_OK) return r;
  }
  // Testing the version after the loop lets its chunk stand anywhere among the three. If it is
  // absent the version stays 0 and the blob is not applied.
  if (version >= kWorldVersion && blobFits && !blob.empty()) world.deserialize(blob);
  return IO_OK;
}
