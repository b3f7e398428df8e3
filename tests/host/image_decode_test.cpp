// Decoding image files: PNG, JPEG and binary PPM by content, widened to 16
// bits a channel, and a clear error, with no image, for every bad file.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "host/image_decode.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Called by libpng for each piece of output. The io pointer is the Bytes that Png gave to
// png_set_write_fn, so the file grows in memory, and that vector must outlive the writing.
void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// A flush has nothing to do, as the bytes are already in the vector.
void PngFlush(png_structp) {}

// A PNG of w x h with rows of raw samples (big-endian for 16 bits).
Bytes Png(int w, int h, int colorType, int depth, const Bytes& samples, const std::vector<png_color>& palette = {}) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, since no error handler was given. The
  // half-written file is dropped and the caller gets empty Bytes, which a test can tell from a
  // real PNG.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), depth, colorType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_write_info(png, info);
  // The row length comes from the samples themselves, so they must hold h equal rows already
  // packed for the colour type and depth, and h must not be 0. Two RGB pixels in one row make 6 /
  // 1 = 6 bytes.
  const std::size_t row = samples.size() / static_cast<std::size_t>(h);
  for (int y = 0; y < h; ++y) png_write_row(png, const_cast<png_bytep>(samples.data() + row * y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A JPEG of one flat colour (three components, or one for grey).
Bytes Jpeg(int w, int h, int components, std::uint8_t value) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // With a null buffer jpeg_mem_dest allocates its own and may replace it as it grows. The final
  // pointer and size are there only after jpeg_finish_compress, so the copy is made after that
  // call, and the buffer is left to the caller to free.
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  // Top quality keeps the flat colour within a level or two of the value asked for, which the
  // tolerance in PpmAndJpeg relies on.
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(w * components), value);
  while (c.next_scanline < c.image_height) {
    // The library takes an array of row pointers. The same row is handed over each time, and
    // next_scanline moves on by itself until the height is reached.
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  Bytes out(mem, mem + size);
  jpeg_destroy_compress(&c);
  free(mem);
  return out;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Ppm(const std::string& header, const Bytes& samples) {
  Bytes out = Text(header);
  out.insert(out.end(), samples.begin(), samples.end());
  return out;
}

struct Decoded {
  bool ok;
  host::DecodedImage image;
  std::wstring error;
};

// Starts from a new Decoded each time, so whatever the image holds afterwards came from this one
// call and nothing is carried over between cases.
Decoded Decode(const Bytes& b) {
  Decoded d;
  d.ok = host::DecodeImage(b, d.image, d.error);
  return d;
}

// The index runs along the rows from the top left, and at() throws on an image with too few pixels
// instead of reading past its end.
void ExpectPixel(const host::DecodedImage& img, int i, std::uint16_t r, std::uint16_t g, std::uint16_t b,
                 std::uint16_t a) {
  const BMM_Color_64& p = img.pixels.at(static_cast<std::size_t>(i));
  EXPECT_EQ(p.r, r) << "pixel " << i;
  EXPECT_EQ(p.g, g) << "pixel " << i;
  EXPECT_EQ(p.b, b) << "pixel " << i;
  EXPECT_EQ(p.a, a) << "pixel " << i;
}

TEST(ImageDecode, PngKindsWidenAndExpand) {
  // 8-bit RGB, 2 x 1: red, then (1, 2, 3).
  Decoded rgb = Decode(Png(2, 1, PNG_COLOR_TYPE_RGB, 8, {255, 0, 0, 1, 2, 3}));
  ASSERT_TRUE(rgb.ok) << std::string(rgb.error.begin(), rgb.error.end());
  EXPECT_EQ(rgb.image.width, 2);
  EXPECT_EQ(rgb.image.height, 1);
  // An 8-bit sample is widened by 257, which maps 255 to exactly 65535 and 1, 2, 3 to 257, 514,
  // 771. A file without alpha comes out fully opaque.
  ExpectPixel(rgb.image, 0, 65535, 0, 0, 65535);
  ExpectPixel(rgb.image, 1, 257, 514, 771, 65535);
  // 16-bit RGBA keeps every bit.
  Decoded wide = Decode(Png(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {0x12, 0x34, 0xAB, 0xCD, 0x00, 0x01, 0x80, 0x00}));
  ASSERT_TRUE(wide.ok);
  // Each pair of bytes is one sample, high byte first, so 0x12, 0x34 must come back as 0x1234.
  // Swapped bytes or a cut to 8 bits would show in these values.
  ExpectPixel(wide.image, 0, 0x1234, 0xABCD, 0x0001, 0x8000);
  // Grey, grey with alpha and a palette expand to RGB.
  Decoded grey = Decode(Png(1, 2, PNG_COLOR_TYPE_GRAY, 8, {10, 200}));
  ASSERT_TRUE(grey.ok);
  ExpectPixel(grey.image, 0, 2570, 2570, 2570, 65535);
  ExpectPixel(grey.image, 1, 51400, 51400, 51400, 65535);
  Decoded greyAlpha = Decode(Png(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {100, 50}));
  ASSERT_TRUE(greyAlpha.ok);
  // Alpha is widened like the colour, 50 * 257 = 12850, and the grey is not multiplied by it.
  ExpectPixel(greyAlpha.image, 0, 25700, 25700, 25700, 12850);
  Decoded palette = Decode(Png(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {{0, 0, 255}, {255, 128, 0}}));
  ASSERT_TRUE(palette.ok);
  // The samples are palette indices 1 and 0, so the second entry comes first: 128 * 257 = 32896 in
  // green.
  ExpectPixel(palette.image, 0, 65535, 32896, 0, 65535);
  ExpectPixel(palette.image, 1, 0, 0, 65535, 65535);
  // Rows come top first.
  Decoded rows = Decode(Png(1, 2, PNG_COLOR_TYPE_RGB, 8, {0, 0, 0, 255, 255, 255}));
  ASSERT_TRUE(rows.ok);
  ExpectPixel(rows.image, 0, 0, 0, 0, 65535);
}

TEST(ImageDecode, PpmAndJpeg) {
  Decoded ppm = Decode(Ppm("P6\n# comment\n2 1\n255\n", {255, 0, 0, 1, 2, 3}));
  ASSERT_TRUE(ppm.ok);
  ExpectPixel(ppm.image, 0, 65535, 0, 0, 65535);
  ExpectPixel(ppm.image, 1, 257, 514, 771, 65535);
  // A maxval above 255 means two bytes a sample, high byte first. The header here is parted by
  // spaces alone, where the one above uses line ends and a comment.
  Decoded ppm16 = Decode(Ppm("P6 1 1 65535\n", {0x12, 0x34, 0xFF, 0xFF, 0x00, 0x00}));
  ASSERT_TRUE(ppm16.ok);
  ExpectPixel(ppm16.image, 0, 0x1234, 65535, 0, 65535);
  // A small maxval scales to the full range.
  Decoded ppm15 = Decode(Ppm("P6 1 1 15\n", {15, 0, 5}));
  ASSERT_TRUE(ppm15.ok);
  // Samples scale by 65535 / maxval: 5 * 65535 / 15 = 21845.
  ExpectPixel(ppm15.image, 0, 65535, 0, 21845, 65535);
  for (int components : {1, 3}) {
    Decoded jpeg = Decode(Jpeg(8, 8, components, 200));
    ASSERT_TRUE(jpeg.ok) << std::string(jpeg.error.begin(), jpeg.error.end());
    EXPECT_EQ(jpeg.image.width, 8);
    EXPECT_EQ(jpeg.image.height, 8);
    for (const BMM_Color_64& p : jpeg.image.pixels) {
      // JPEG is lossy, so two 8-bit levels of error are allowed, but red and green must still
      // agree because the source is grey.
      EXPECT_NEAR(p.r, 200 * 257, 2 * 257);
      EXPECT_EQ(p.r, p.g);
      EXPECT_EQ(p.a, 65535);
    }
  }
}

TEST(ImageDecode, BadFilesGiveAnErrorAndNoImage) {
  const Bytes png = Png(4, 4, PNG_COLOR_TYPE_RGB, 8, Bytes(48, 90));
  Bytes damaged = png;
  // The last 12 bytes are the closing chunk and the 4 before them the data chunk's checksum, so 20
  // from the end falls in the last 4 bytes of the data itself.
  damaged[damaged.size() - 20] ^= 0xFF;  // inside the image data: its checksum no longer holds
  Bytes wideHeader = Png(1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3});
  // IHDR width 16385 (the chunk's checksum is what a reader checks next, so
  // a plausible header must fail on its size or its checksum, never be read).
  wideHeader[16] = 0x00;
  // The width is stored high byte first at bytes 16 to 19, after the 8-byte signature and the
  // chunk's 4-byte length and 4-byte type. 0x4001 is 16385, one above the limit.
  wideHeader[17] = 0x00;
  wideHeader[18] = 0x40;
  wideHeader[19] = 0x01;
  const Bytes jpeg = Jpeg(16, 16, 3, 100);
  // Each case breaks one thing. The truncated PPM, for instance, needs 2 * 2 * 3 = 12 sample bytes
  // and has 11.
  const struct {
    const char* what;
    Bytes bytes;
    std::wstring error;  // the start of the message
  } cases[] = {
      {"empty", {}, L"the image file is empty"},
      {"text", Text("hello, world"), L"the file is not a PNG, JPEG or binary PPM image"},
      {"ascii ppm", Text("P3 1 1 255 0 0 0"), L"the file is not a PNG, JPEG or binary PPM image"},
      {"truncated png", Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2)),
       L"the PNG file is damaged or truncated"},
      {"png signature only", Bytes(png.begin(), png.begin() + 8), L"the PNG file is damaged or truncated"},
      {"damaged png", damaged, L"the PNG file is damaged or truncated"},
      {"png wider than the limit", wideHeader, L"the PNG file is damaged or truncated"},
      {"truncated jpeg", Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2)),
       L"the JPEG file is damaged or truncated"},
      {"jpeg marker only", Bytes{0xFF, 0xD8, 0xFF}, L"the JPEG file is damaged or truncated"},
      {"truncated ppm", Ppm("P6 2 2 255\n", Bytes(11, 0)), L"the PPM file ends early"},
      {"ppm without size", Text("P6\n"), L"the PPM file's header is damaged or truncated"},
      {"ppm maxval 0", Ppm("P6 1 1 0\n", Bytes(3, 0)), L"the PPM file's maximum value 0"},
      {"ppm maxval 70000", Ppm("P6 1 1 70000\n", Bytes(6, 0)), L"the PPM file's maximum value 70000"},
      {"ppm wider than the limit", Ppm("P6 16385 1 255\n", Bytes(3, 0)), L"the image is 16385 x 1 pixels"},
      {"ppm of no pixels", Ppm("P6 0 5 255\n", {}), L"the image has no pixels"},
      {"ppm huge header numbers", Text("P6 99999999999 1 255\n"), L"the PPM file's header"},
  };
  for (const auto& c : cases) {
    Decoded d = Decode(c.bytes);
    EXPECT_FALSE(d.ok) << c.what;
    // rfind from position 0 can match only at the start, so this is a prefix test and the rest of
    // the message may vary.
    EXPECT_EQ(d.error.rfind(c.error, 0), 0u) << c.what << ": " << std::string(d.error.begin(), d.error.end());
    EXPECT_EQ(d.image.width, 0) << c.what;
    EXPECT_TRUE(d.image.pixels.empty()) << c.what;
  }
  // A correctly checksummed PNG above the side limit is refused by its size.
  const Bytes tall = Png(1, 16385, PNG_COLOR_TYPE_GRAY, 8, Bytes(16385, 0));
  // Png returns empty Bytes when libpng fails, and without this check the decoder would then be
  // refusing an empty file rather than a tall one.
  ASSERT_FALSE(tall.empty());
  Decoded d = Decode(tall);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.error.rfind(L"the image is 1 x 16385 pixels; at most 16384 pixels a side are read", 0), 0u)
      << std::string(d.error.begin(), d.error.end());
  // The pixel bound of a caller.
  host::DecodedImage img;
  std::wstring error;
  // The file is whole and has 16 pixels against a bound of 15, so the bound alone can refuse it.
  EXPECT_FALSE(host::DecodeImage(Ppm("P6 4 4 255\n", Bytes(48, 0)), img, error, 15));
  EXPECT_EQ(error, L"the image has more pixels than this reader takes");
}

TEST(ImageDecode, FilesByPath) {
  host::DecodedImage img;
  std::wstring error;
  EXPECT_FALSE(host::ReadImageFile(L"/nonexistent/dir/none.png", img, error));
  EXPECT_EQ(error, L"cannot open the image file /nonexistent/dir/none.png");
  const std::string path = ::testing::TempDir() + "decode_test.ppm";
  {
    // The inner block closes the file before ReadImageFile opens it; until then the bytes may
    // still sit in the stream's buffer.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const Bytes b = Ppm("P6 1 1 255\n", {9, 8, 7});
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
  }
  // The path is widened byte by byte, which holds only while the temporary directory's name is
  // plain ASCII.
  ASSERT_TRUE(host::ReadImageFile(std::wstring(path.begin(), path.end()), img, error));
  ExpectPixel(img, 0, 9 * 257, 8 * 257, 7 * 257, 65535);
  std::remove(path.c_str());
}

}  // namespace
