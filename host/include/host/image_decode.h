#pragma once
// Decoding image files into the host's 64-bit pixels. The format is taken
// from the content, not the file name: PNG (libpng), JPEG (libjpeg-turbo) and
// binary PPM ("P6", maxval 1 to 65535). Channels are widened to 16 bits (8-bit
// values times 257, PPM values scaled from their maxval); grey, palette and
// missing alpha are expanded (alpha 65535 where the file has none). Values are
// taken as stored: no gamma correction is applied, so the pixels are the
// file's own (display) values.
//
// The bytes are outside input: a truncated, damaged or unsupported file, or
// one wider or higher than kMaxImageSide, gives false and an error text and
// leaves the output empty, never a partly read image.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/bmm_color.h"

namespace host {

inline constexpr int kMaxImageSide = 16384;

struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<BMM_Color_64> pixels;  // width * height, row 0 at the top
};

// maxPixels bounds width * height on top of the side limit (the fuzz target
// keeps its memory small with it).
bool DecodeImage(std::span<const std::uint8_t> bytes, DecodedImage& out, std::wstring& error,
                 std::uint64_t maxPixels = static_cast<std::uint64_t>(kMaxImageSide) * kMaxImageSide);
// Reads the file at path (UTF-8 on this platform) and decodes it.
bool ReadImageFile(const std::wstring& path, DecodedImage& out, std::wstring& error);

}  // namespace host
