// Image files from anywhere: each decodes to a whole image of its stated
// size, within the side limit, or is refused with an error and no image.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "host/image_decode.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "image reader: %s\n", what);
  std::abort();
}

// Enough for every seed and small mutants; a claim of a huge image is refused
// by the same path as one above the side limit.
constexpr std::uint64_t kMaxPixels = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  host::DecodedImage img;
  std::wstring error;
  const bool ok = host::DecodeImage(std::span<const std::uint8_t>(data, size), img, error, kMaxPixels);
  if (ok) {
    if (!error.empty()) Fail("an error text with an image");
    if (img.width < 1 || img.height < 1 || img.width > host::kMaxImageSide || img.height > host::kMaxImageSide)
      Fail("an image size outside the limits");
    if (img.pixels.size() != static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height))
      Fail("pixels out of step with the size");
  } else {
    if (error.empty()) Fail("a refusal without a message");
    if (img.width != 0 || img.height != 0 || !img.pixels.empty()) Fail("a partly read image");
  }
  return 0;
}
