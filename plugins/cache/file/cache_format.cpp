/*
 * Decides whether the leading bytes of a cache file describe a usable layout, and derives how many
 * samples a time range holds, which the reader compares with the count stored in the header.
 */
#include "file/cache_format.h"

namespace QuarvexTools {

bool isValidCacheHeader(const std::uint8_t* h) {
  if (std::memcmp(h + hdr::kMagic, kCacheMagic, sizeof kCacheMagic) != 0) return false;
  const int version = h[hdr::kVersion];
  if (version < 1 || version > 3) return false;
  if (loadI32(h + hdr::kEnd) < loadI32(h + hdr::kStart)) return false;
  if (loadI32(h + hdr::kStep) <= 0) return false;
  if (loadI32(h + hdr::kFrameRate) <= 0) return false;
  if (loadI32(h + hdr::kNodeCount) < 0) return false;
  if (loadI32(h + hdr::kSampleCount) < 0) return false;
  if (loadI32(h + hdr::kBytesPerSample) <= 0) return false;
  if (loadI32(h + hdr::kNodeBlock) != kCacheNodeBlockOffset) return false;
  if (loadI32(h + hdr::kAnimBlock) <= kCacheNodeBlockOffset) return false;
  return true;
}

std::int64_t cacheSampleCount(std::int64_t start, std::int64_t end, std::int64_t step) {
  if (step <= 0 || end < start) return 0;
  // Both ends count: 0 to 1600 by 160 gives 1760 / 160 = 11.
  return (end + step - start) / step;
}

}  // namespace QuarvexTools
