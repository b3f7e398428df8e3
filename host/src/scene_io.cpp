/*
 * Reads and writes a byte buffer organised as nested chunks. A chunk starts with a 2-byte id and a
 * 4-byte length, low byte first; the length includes this header, and its top bit says that the
 * chunk holds other chunks. The writer keeps a stack of open chunks and fills in a length on
 * closing; the reader keeps a similar stack of positions in the caller's bytes. The reader also
 * collects pointer patches and callbacks, to be run once the objects exist.
 */
#include "host/scene_io.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::uint32_t kContainerBit = 0x80000000u;
constexpr std::size_t kHeader = 6;
}  // namespace

ISave::~ISave() = default;

// Stores UTF-16, low byte first, with a closing zero unit; null is written like an empty string.
// The text AB becomes 41 00 42 00 00 00.
IOResult ISave::WriteWString(const wchar_t* str) {
  const std::u16string u = host::wide_to_utf16(str ? str : L"");
  std::vector<std::uint8_t> b;
  b.reserve((u.size() + 1) * 2);
  for (char16_t c : u) {
    b.push_back(static_cast<std::uint8_t>(c & 0xff));
    b.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  b.push_back(0);
  b.push_back(0);
  ULONG nb = 0;
  return Write(b.data(), static_cast<ULONG>(b.size()), &nb);
}

IOResult ISave::WriteCString(const char* str) {
  const char* s = str ? str : "";
  ULONG nb = 0;
  return Write(s, static_cast<ULONG>(std::strlen(s) + 1), &nb);
}

PostLoadCallback::~PostLoadCallback() = default;
int PostLoadCallback::Priority() { return 5; }

ILoad::~ILoad() = default;

// Consumes the rest of the chunk, including what follows the first zero unit, so it suits a chunk
// holding one string. On failure out is left unchanged.
IOResult ILoad::ReadWStringChunk(MSTR& out) {
  const ULONG n = BytesLeftInChunk();
  if (n % 2) return IO_ERROR;
  std::vector<std::uint8_t> b(n);
  ULONG nb = 0;
  if (n && Read(b.data(), n, &nb) != IO_OK) return IO_ERROR;
  std::u16string u;
  for (ULONG i = 0; i + 1 < n; i += 2) {
    const char16_t c = static_cast<char16_t>(b[i] | (b[i + 1] << 8));
    if (c == 0) break;
    u += c;
  }
  out = MSTR(host::utf16_to_wide(u));
  return IO_OK;
}

IOResult ILoad::ReadCStringChunk(std::string& out) {
  const ULONG n = BytesLeftInChunk();
  std::string s(n, '\0');
  ULONG nb = 0;
  if (n && Read(s.data(), n, &nb) != IO_OK) return IO_ERROR;
  const auto z = s.find('\0');
  if (z != std::string::npos) s.resize(z);
  out = s;
  return IO_OK;
}

// Stops right after the zero unit, so several strings can follow one another in a chunk. Without a
// terminator it runs into the error Read gives at the chunk's end.
IOResult ILoad::ReadWString(MSTR& out) {
  std::u16string u;
  for (;;) {
    std::uint8_t b[2];
    ULONG nb = 0;
    if (Read(b, 2, &nb) != IO_OK) return IO_ERROR;
    const char16_t c = static_cast<char16_t>(b[0] | (b[1] << 8));
    if (c == 0) break;
    u += c;
  }
  out = MSTR(host::utf16_to_wide(u));
  return IO_OK;
}

namespace host {

// ---------------------------------------------------------------- MemorySave

MemorySave::MemorySave() = default;
MemorySave::~MemorySave() = default;

void MemorySave::BeginChunk(USHORT id) {
  if (!open_.empty()) {
    // The enclosing chunk holds chunks.
    const std::size_t at = open_.back() + 2;
    // This is the high byte of the parent's length, whose top bit is the container mark. EndChunk
    // reads the mark back before writing the length over it.
    bytes_[at + 3] |= 0x80;
  }
  open_.push_back(bytes_.size());
  bytes_.push_back(static_cast<std::uint8_t>(id & 0xff));
  bytes_.push_back(static_cast<std::uint8_t>(id >> 8));
  for (int i = 0; i < 4; ++i) bytes_.push_back(0);
}

void MemorySave::EndChunk() {
  if (open_.empty()) return;
  const std::size_t start = open_.back();
  open_.pop_back();
  // The length counts the header, so an empty chunk gets 6; a container of 64 bytes is stored as
  // 0x80000040.
  const std::uint32_t len = static_cast<std::uint32_t>(bytes_.size() - start);
  const std::uint32_t flag = bytes_[start + 5] & 0x80 ? kContainerBit : 0;
  const std::uint32_t v = (len & ~kContainerBit) | flag;
  for (int i = 0; i < 4; ++i) bytes_[start + 2 + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xff);
}

int MemorySave::CurChunkDepth() { return static_cast<int>(open_.size()); }

IOResult MemorySave::Write(const void* buf, ULONG nbytes, ULONG* nwrit) {
  if (nwrit) *nwrit = 0;
  if (open_.empty() || (nbytes && !buf)) return IO_ERROR;
  const auto* p = static_cast<const std::uint8_t*>(buf);
  bytes_.insert(bytes_.end(), p, p + nbytes);
  if (nwrit) *nwrit = nbytes;
  return IO_OK;
}

// The result is -1 for null and for an object not in the list; RunBackpatches turns that number
// into null.
int MemorySave::GetRefID(void* ptarg) {
  if (!ptarg) return -1;
  for (std::size_t i = 0; i < ids_.size(); ++i)
    if (ids_[i] == ptarg) return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------- MemoryLoad

MemoryLoad::MemoryLoad(const std::uint8_t* data, std::size_t size) : data_(data), size_(data ? size : 0) {
  // The bottom frame treats the whole buffer as a container, so top-level chunks open like nested
  // ones. CloseChunk refuses to pop it.
  frames_.push_back(Frame{0, true, 0, size_, 0});
}

MemoryLoad::~MemoryLoad() = default;

void MemoryLoad::Fail(const wchar_t* what) {
  if (error_.isNull()) error_ = what;
}

IOResult MemoryLoad::OpenChunk() {
  Frame& f = frames_.back();
  if (!f.container) return IO_END;
  if (f.pos == f.end) return IO_END;
  if (f.end - f.pos < kHeader) {
    Fail(L"a chunk header is cut short");
    return IO_ERROR;
  }
  const std::uint8_t* h = data_ + f.pos;
  const USHORT id = static_cast<USHORT>(h[0] | (h[1] << 8));
  const std::uint32_t raw = static_cast<std::uint32_t>(h[2]) | (static_cast<std::uint32_t>(h[3]) << 8) |
                            (static_cast<std::uint32_t>(h[4]) << 16) | (static_cast<std::uint32_t>(h[5]) << 24);
  const std::size_t len = raw & ~kContainerBit;
  // A length of 0 would leave the position where it is and repeat the same chunk forever.
  // Comparing with the bytes that remain avoids an addition that could overflow.
  if (len < kHeader || len > f.end - f.pos) {
    Fail(L"a chunk's length runs past its enclosing chunk");
    return IO_ERROR;
  }
  const std::size_t begin = f.pos + kHeader;
  const std::size_t end = f.pos + len;
  // The parent moves past the whole child at once, so a reader may close a chunk without reading
  // all of it.
  f.pos = end;
  frames_.push_back(Frame{id, (raw & kContainerBit) != 0, begin, end, begin});
  return IO_OK;
}

IOResult MemoryLoad::CloseChunk() {
  if (frames_.size() <= 1) return IO_ERROR;
  frames_.pop_back();
  return IO_OK;
}

USHORT MemoryLoad::CurChunkID() { return frames_.back().id; }
ChunkType MemoryLoad::CurChunkType() { return frames_.back().container ? CONTAINER_CHUNK : DATA_CHUNK; }
ULONG MemoryLoad::CurChunkLength() { return static_cast<ULONG>(frames_.back().end - frames_.back().begin); }
int MemoryLoad::CurChunkDepth() { return static_cast<int>(frames_.size()) - 1; }
ULONG MemoryLoad::BytesLeftInChunk() {
  const Frame& f = frames_.back();
  return frames_.size() <= 1 || f.container ? 0 : static_cast<ULONG>(f.end - f.pos);
}

IOResult MemoryLoad::Read(void* buf, ULONG nbytes, ULONG* nread) {
  if (nread) *nread = 0;
  Frame& f = frames_.back();
  if (frames_.size() <= 1 || f.container) {
    Fail(L"data was read outside a data chunk");
    return IO_ERROR;
  }
  // A short chunk is an error, not a partial read: with 3 bytes left, a request for 4 copies
  // nothing and leaves the position alone.
  if (nbytes > f.end - f.pos || (nbytes && !buf)) {
    Fail(L"a chunk holds less data than its reader expects");
    return IO_ERROR;
  }
  std::memcpy(buf, data_ + f.pos, nbytes);
  f.pos += nbytes;
  if (nread) *nread = nbytes;
  return IO_OK;
}

void MemoryLoad::RecordBackpatch(int imaker, void** patchThis, DWORD) {
  // The address is kept and written through in RunBackpatches, so the pointer must stay in the
  // same place until then.
  if (patchThis) patches_.emplace_back(imaker, patchThis);
}

void* MemoryLoad::GetAddr(int imaker) {
  return imaker >= 0 && static_cast<std::size_t>(imaker) < addrs_.size() ? addrs_[imaker] : nullptr;
}

void MemoryLoad::RegisterPostLoadCallback(PostLoadCallback* cb) {
  if (cb) post_.push_back(cb);
}

void MemoryLoad::ReportError(const MSTR& message) {
  if (error_.isNull()) error_ = message.isNull() ? MSTR(L"a post-load step failed") : message;
}

bool MemoryLoad::RunBackpatches() {
  for (auto& [id, p] : patches_) {
    if (id == -1) {
      *p = nullptr;
      continue;
    }
    void* a = GetAddr(id);
    if (!a) {
      Fail(L"a saved pointer names no object of the scene");
      return false;
    }
    *p = a;
  }
  patches_.clear();
  return true;
}

void MemoryLoad::RunPostLoad() {
  // The list is moved out so that a callback registering another does not change the vector being
  // walked; the newcomer is not run by this call. Equal priorities keep their registration order:
  // 5, 1, 5 runs the second, first, then third.
  auto cbs = std::move(post_);
  post_.clear();
  std::stable_sort(cbs.begin(), cbs.end(), [](PostLoadCallback* a, PostLoadCallback* b) {
    return a->Priority() < b->Priority();
  });
  for (PostLoadCallback* cb : cbs) cb->proc(this);
}

}  // namespace host
