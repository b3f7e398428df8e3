#pragma once
// Chunked scene streams. A chunk is a 16-bit id and a 32-bit length (the top
// bit marks a chunk that holds chunks, the rest counts the 6 header bytes
// too), then either data or sub-chunks. Values are little-endian; wide text
// is UTF-16LE ending in a zero character, narrow text UTF-8 ending in a zero
// byte. A reader never reads past the chunk it is in: a short or damaged
// chunk reads as IO_ERROR.
#include <cstdint>
#include <string>
#include <vector>

#include "host/ref.h"
#include "host/strings.h"

enum ChunkType { NEW_CHUNK = 0, CONTAINER_CHUNK = 1, DATA_CHUNK = 2 };

class ISave {
 public:
  virtual ~ISave();
  virtual void BeginChunk(USHORT id) = 0;
  virtual void EndChunk() = 0;
  virtual int CurChunkDepth() = 0;
  virtual IOResult Write(const void* buf, ULONG nbytes, ULONG* nwrit) = 0;
  virtual IOResult WriteWString(const wchar_t* str);
  virtual IOResult WriteCString(const char* str);
  // The scene-wide number of an object that is saved with this scene (-1 when
  // it is not), for pointers that are not references.
  virtual int GetRefID(void* ptarg) = 0;

  template <class T>
  IOResult WriteValue(const T& v) {
    ULONG nb = 0;
    return Write(&v, sizeof(T), &nb);
  }
};

class ILoad;

class PostLoadCallback {
 public:
  virtual ~PostLoadCallback();
  virtual void proc(ILoad* iload) = 0;
  virtual int Priority();
};

class ILoad {
 public:
  virtual ~ILoad();
  // Enters the next chunk of the current one; IO_END when there is none.
  virtual IOResult OpenChunk() = 0;
  virtual IOResult CloseChunk() = 0;
  virtual USHORT CurChunkID() = 0;
  virtual ChunkType CurChunkType() = 0;
  // Bytes of the current chunk's data (without its header).
  virtual ULONG CurChunkLength() = 0;
  virtual int CurChunkDepth() = 0;
  // Bytes of the current chunk not read yet.
  virtual ULONG BytesLeftInChunk() = 0;
  // Bytes of the whole file: bounds counts whose entries are stored in other
  // chunks (every reference costs four bytes in its maker's reference list).
  virtual std::uint64_t FileLength() = 0;
  virtual IOResult Read(void* buf, ULONG nbytes, ULONG* nread) = 0;
  // Reads the rest of the current chunk as one string.
  virtual IOResult ReadWStringChunk(MSTR& out);
  virtual IOResult ReadCStringChunk(std::string& out);
  // Reads one zero-terminated string.
  virtual IOResult ReadWString(MSTR& out);

  // Pointers to other objects of the scene: *patchThis receives object
  // imaker once every object exists.
  virtual void RecordBackpatch(int imaker, void** patchThis, DWORD flags = 0) = 0;
  virtual void* GetAddr(int imaker) = 0;
  virtual void RegisterPostLoadCallback(PostLoadCallback* cb) = 0;
  // Makes the whole load fail with this message (a check that only a
  // post-load step can make).
  virtual void ReportError(const MSTR& message) = 0;

  template <class T>
  IOResult ReadValue(T& v) {
    ULONG nb = 0;
    return Read(&v, sizeof(T), &nb);
  }
};

namespace host {

// ISave into memory.
class MemorySave : public ISave {
 public:
  MemorySave();
  ~MemorySave() override;
  void BeginChunk(USHORT id) override;
  void EndChunk() override;
  int CurChunkDepth() override;
  IOResult Write(const void* buf, ULONG nbytes, ULONG* nwrit) override;
  int GetRefID(void* ptarg) override;

  // Numbers for GetRefID.
  void SetRefIDs(std::vector<void*> objects) { ids_ = std::move(objects); }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  // True when every chunk was closed.
  bool Balanced() const { return open_.empty(); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<std::size_t> open_;
  std::vector<void*> ids_;
};

// ILoad over memory. Backpatches and post-load callbacks are kept for the
// caller to run (RunBackpatches, RunPostLoad).
class MemoryLoad : public ILoad {
 public:
  MemoryLoad(const std::uint8_t* data, std::size_t size);
  explicit MemoryLoad(const std::vector<std::uint8_t>& bytes) : MemoryLoad(bytes.data(), bytes.size()) {}
  ~MemoryLoad() override;

  IOResult OpenChunk() override;
  IOResult CloseChunk() override;
  USHORT CurChunkID() override;
  ChunkType CurChunkType() override;
  ULONG CurChunkLength() override;
  int CurChunkDepth() override;
  ULONG BytesLeftInChunk() override;
  std::uint64_t FileLength() override { return size_; }
  IOResult Read(void* buf, ULONG nbytes, ULONG* nread) override;
  void RecordBackpatch(int imaker, void** patchThis, DWORD flags = 0) override;
  void* GetAddr(int imaker) override;
  void RegisterPostLoadCallback(PostLoadCallback* cb) override;
  void ReportError(const MSTR& message) override;

  void SetAddresses(std::vector<void*> objects) { addrs_ = std::move(objects); }
  // Fills every recorded backpatch; false (with Error set) for a number that
  // names no object.
  bool RunBackpatches();
  void RunPostLoad();
  // First error met: a damaged chunk, a bad reference or a reported one.
  const MSTR& Error() const { return error_; }
  bool Failed() const { return !error_.isNull(); }

 private:
  struct Frame {
    USHORT id;
    bool container;
    std::size_t begin, end, pos;
  };
  void Fail(const wchar_t* what);
  const std::uint8_t* data_;
  std::size_t size_;
  std::vector<Frame> frames_;
  std::vector<std::pair<int, void**>> patches_;
  std::vector<PostLoadCallback*> post_;
  std::vector<void*> addrs_;
  MSTR error_;
};

}  // namespace host
