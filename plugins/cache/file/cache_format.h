#pragma once
// Byte layout of the cache file (.qvc): little-endian, packed, no field
// aligned. Sections in file order: a 256-byte header block, the node block
// at 256 (node records, then meshes, then map channels), the animation block
// (S samples of N 49-byte records) and, in version 3, the deformation
// section. Offsets, counts and sizes are signed 32-bit values, so a file
// holds at most 2^31 - 1 bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace QuarvexTools {

inline constexpr char kCacheMagic[7] = {'Q', 'V', 'C', 'A', 'C', 'H', 'E'};
inline constexpr int kCacheHeaderBlockSize = 256;
// The header fields the writer fills; the rest of the block stays zero.
inline constexpr int kCacheHeaderSize = 46;
// The header fields with the version-3 deformation offsets at 46 and 50.
inline constexpr int kCacheHeaderCopy = 54;
inline constexpr int kCacheNodeBlockOffset = 256;
inline constexpr int kCacheRecordSize = 49;
inline constexpr int kCacheFaceRecordV1 = 32;
inline constexpr int kCacheFaceRecord = 56;
inline constexpr std::int64_t kCacheMaxFileSize = 0x7fffffff;

// Header field offsets.
namespace hdr {
inline constexpr int kMagic = 0;
inline constexpr int kVersion = 7;
inline constexpr int kReserved = 8;
inline constexpr int kStart = 9;
inline constexpr int kEnd = 13;
inline constexpr int kStep = 17;
inline constexpr int kFrameRate = 21;
inline constexpr int kNodeCount = 25;
inline constexpr int kSampleCount = 29;
inline constexpr int kBytesPerSample = 33;
inline constexpr int kNodeBlock = 37;
inline constexpr int kAnimBlock = 41;
inline constexpr int kHasVisibility = 45;
inline constexpr int kDeformOffset = 46;
inline constexpr int kDeformOffset2 = 50;
}  // namespace hdr

// The face record size of a file version (32 in version 1, else 56).
inline int cacheFaceRecordSize(int version) { return version == 1 ? kCacheFaceRecordV1 : kCacheFaceRecord; }

inline std::int32_t loadI32(const std::uint8_t* p) {
  std::uint32_t v = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                    (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  std::int32_t out;
  std::memcpy(&out, &v, 4);
  return out;
}
inline void storeI32(std::uint8_t* p, std::int32_t v) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}
inline float loadF32(const std::uint8_t* p) {
  const std::int32_t v = loadI32(p);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}
inline void storeF32(std::uint8_t* p, float f) {
  std::int32_t v;
  std::memcpy(&v, &f, 4);
  storeI32(p, v);
}

// The ten header rules, in order: magic, version 1..3, end >= start,
// step > 0, frame rate > 0, N >= 0, S >= 0, bytes per sample > 0, node block
// at 256, animation block after 256. header holds kCacheHeaderSize bytes.
bool isValidCacheHeader(const std::uint8_t* header);

// S for a range: (end + step - start) / step, in 64 bits so that no range
// wraps; 0 for step <= 0 or end < start.
std::int64_t cacheSampleCount(std::int64_t start, std::int64_t end, std::int64_t step);

}  // namespace QuarvexTools
