/*
 * Decodes PNG, JPEG and binary PPM bytes into 16-bit RGBA pixels. DecodeImage picks a decoder by
 * the leading bytes; each decoder has SizeFits approve the dimensions before it sizes its pixel
 * buffers, then scales the samples to the range 0 to 65535. The PNG and JPEG decoders are split in
 * two: an outer function owns the state and cleans up, and an inner reader is left by longjmp when
 * the library reports an error. A failure returns false with a message in error and an empty image
 * in out.
 */
#include "host/image_decode.h"

#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <jpeglib.h>
#include <png.h>

#include "host/strings.h"

namespace host {
namespace {

// Maps each byte to the character of the same value, so no byte can fail to convert; a null
// pointer gives an empty string.
std::wstring Widen(const char* s) {
  std::wstring w;
  for (; s && *s; ++s) w += static_cast<wchar_t>(static_cast<unsigned char>(*s));
  return w;
}

bool SizeFits(std::uint64_t w, std::uint64_t h, std::uint64_t maxPixels, std::wstring& error) {
  if (w == 0 || h == 0) {
    error = L"the image has no pixels";
    return false;
  }
  // Tested before the product below, so w * h only multiplies sides already within the limit.
  if (w > kMaxImageSide || h > kMaxImageSide) {
    error = L"the image is " + std::to_wstring(w) + L" x " + std::to_wstring(h) +
            L" pixels; at most " + std::to_wstring(kMaxImageSide) + L" pixels a side are read";
    return false;
  }
  if (w * h > maxPixels) {
    error = L"the image has more pixels than this reader takes";
    return false;
  }
  return true;
}

// ---- PNG ----

struct PngState {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
  char message[200] = {};
  std::uint64_t maxPixels = 0;
  DecodedImage* out = nullptr;
  std::vector<std::uint8_t> rows;
  std::vector<png_bytep> rowPtrs;
  // Set when SizeFits refuses the image. DecodePng prefers it to message, which is still empty
  // then because libpng itself reported nothing.
  std::wstring sizeError;
};

void PngRead(png_structp png, png_bytep data, png_size_t n) {
  auto* s = static_cast<PngState*>(png_get_io_ptr(png));
  // pos never passes the size, so the subtraction cannot wrap, whereas a test on pos + n could
  // overflow. png_error does not return, so the copy below runs only when all n bytes are there.
  if (n > s->bytes.size() - s->pos) png_error(png, "the file ends early");
  std::memcpy(data, s->bytes.data() + s->pos, n);
  s->pos += n;
}

// libpng does not allow an error handler to return. The text is saved in the state first, then
// control jumps to the setjmp in ReadPng.
void PngError(png_structp png, png_const_charp msg) {
  auto* s = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(s->message, sizeof(s->message), "%s", msg ? msg : "unknown error");
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Holds no object with a destructor: libpng leaves it by longjmp, so all its
// state lives in s.
bool ReadPng(PngState& s, png_structp png, png_infop info) {
  // Has to precede the libpng calls below, as their errors jump back to this point and make the
  // function return false.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &s, PngRead);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  if (!SizeFits(w, h, s.maxPixels, s.sizeError)) return false;
  const int depth = png_get_bit_depth(png, info);
  const int type = png_get_color_type(png, info);
  // Turns palette images into RGB, low-depth grey into 8 bits and a transparency chunk into alpha.
  // Together with the grey-to-RGB and filler steps this brings the colour types to four channels,
  // the layout the pixel loop reads.
  png_set_expand(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  const bool wide = depth == 16;
  // Adds an opaque fourth channel where the image has no alpha; existing alpha is left as it is.
  png_set_filler(png, wide ? 0xffff : 0xff, PNG_FILLER_AFTER);
  // PNG stores 16-bit samples high byte first. Swapping puts the low byte first, which is the
  // order the pixel loop assembles.
  if (wide) png_set_swap(png);
  // Like the other transforms, this must be requested before png_read_update_info settles the row
  // layout. png_read_image then merges the passes of an interlaced image into whole rows.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  const std::size_t channelBytes = wide ? 2 : 1;
  // A row 10 pixels wide must take 40 bytes at 8 bits and 80 at 16. Any other size would make the
  // fixed strides in the pixel loop read the wrong bytes.
  if (rowBytes != static_cast<std::size_t>(w) * 4 * channelBytes) {
    std::snprintf(s.message, sizeof(s.message), "unexpected row layout");
    return false;
  }
  s.rows.resize(rowBytes * h);
  s.rowPtrs.resize(h);
  // The row pointers lead into one unpadded buffer, so the loop below can find pixel i at byte i *
  // 4 or i * 8 without regard to rows.
  for (png_uint_32 y = 0; y < h; ++y) s.rowPtrs[y] = s.rows.data() + rowBytes * y;
  png_read_image(png, s.rowPtrs.data());
  png_read_end(png, nullptr);
  s.out->width = static_cast<int>(w);
  s.out->height = static_cast<int>(h);
  s.out->pixels.resize(static_cast<std::size_t>(w) * h);
  for (std::size_t i = 0; i < s.out->pixels.size(); ++i) {
    BMM_Color_64& px = s.out->pixels[i];
    if (wide) {
      const std::uint8_t* p = s.rows.data() + i * 8;
      px.r = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
      px.g = static_cast<std::uint16_t>(p[2] | (p[3] << 8));
      px.b = static_cast<std::uint16_t>(p[4] | (p[5] << 8));
      px.a = static_cast<std::uint16_t>(p[6] | (p[7] << 8));
    } else {
      const std::uint8_t* p = s.rows.data() + i * 4;
      // Multiplying by 257 repeats the byte in both halves, so the full range is reached: 0 stays
      // 0, 128 becomes 32896 and 255 becomes 65535.
      px.r = static_cast<std::uint16_t>(p[0] * 257);
      px.g = static_cast<std::uint16_t>(p[1] * 257);
      px.b = static_cast<std::uint16_t>(p[2] * 257);
      px.a = static_cast<std::uint16_t>(p[3] * 257);
    }
  }
  return true;
}

bool DecodePng(std::span<const std::uint8_t> bytes, DecodedImage& out, std::wstring& error,
               std::uint64_t maxPixels) {
  PngState s;
  s.bytes = bytes;
  s.maxPixels = maxPixels;
  s.out = &out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, PngError, PngWarning);
  if (!png) {
    error = L"the PNG reader could not start";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = L"the PNG reader could not start";
    return false;
  }
  const bool ok = ReadPng(s, png, info);
  // Reached on success and failure alike, since the error jump ends inside ReadPng.
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) {
    error = !s.sizeError.empty() ? s.sizeError : L"the PNG file is damaged or truncated: " + Widen(s.message);
    return false;
  }
  return true;
}

// ---- JPEG ----

struct JpegError {
  // Must stay the first member: cinfo->err points at mgr, and JpegExit casts that pointer to the
  // whole JpegError.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
};

void JpegExit(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->jump, 1);
}

void JpegQuiet(j_common_ptr, int) {}

struct JpegState {
  std::span<const std::uint8_t> bytes;
  std::uint64_t maxPixels = 0;
  DecodedImage* out = nullptr;
  std::vector<std::uint8_t> rows;
  std::wstring ownError;
};

// Holds no object with a destructor: libjpeg leaves it by longjmp, so all its
// state lives in s.
bool ReadJpeg(JpegState& s, jpeg_decompress_struct& cinfo, JpegError& err) {
  if (setjmp(err.jump)) return false;
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, s.bytes.data(), static_cast<unsigned long>(s.bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  if (!SizeFits(cinfo.image_width, cinfo.image_height, s.maxPixels, s.ownError)) return false;
  // libjpeg converts grey and YCbCr to RGB but has no such conversion for CMYK, so other colour
  // spaces are refused here with a clear message.
  if (cinfo.jpeg_color_space != JCS_GRAYSCALE && cinfo.jpeg_color_space != JCS_YCbCr &&
      cinfo.jpeg_color_space != JCS_RGB) {
    s.ownError = L"the JPEG file's colour space (CMYK or other) is not supported";
    return false;
  }
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const std::size_t w = cinfo.output_width, h = cinfo.output_height;
  if (cinfo.output_components != 3) {
    s.ownError = L"the JPEG file's colour space is not supported";
    return false;
  }
  s.rows.resize(w * h * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    // jpeg_read_scanlines advances output_scanline, which therefore also gives the row's place in
    // the buffer: row 2 of an image 10 pixels wide starts at byte 2 * 10 * 3 = 60.
    JSAMPROW row = s.rows.data() + static_cast<std::size_t>(cinfo.output_scanline) * w * 3;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
      s.ownError = L"the JPEG file ends early";
      return false;
    }
  }
  jpeg_finish_decompress(&cinfo);
  s.out->width = static_cast<int>(w);
  s.out->height = static_cast<int>(h);
  s.out->pixels.resize(w * h);
  for (std::size_t i = 0; i < w * h; ++i) {
    const std::uint8_t* p = s.rows.data() + i * 3;
    s.out->pixels[i] = BMM_Color_64{static_cast<std::uint16_t>(p[0] * 257), static_cast<std::uint16_t>(p[1] * 257),
                                    static_cast<std::uint16_t>(p[2] * 257), 65535};
  }
  return true;
}

bool DecodeJpeg(std::span<const std::uint8_t> bytes, DecodedImage& out, std::wstring& error,
                std::uint64_t maxPixels) {
  JpegState s;
  s.bytes = bytes;
  s.maxPixels = maxPixels;
  s.out = &out;
  // Zeroed so that, if jpeg_create_decompress fails at once, jpeg_destroy_decompress finds a null
  // memory manager and has nothing to release.
  jpeg_decompress_struct cinfo{};
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  // Set after jpeg_std_error, which would overwrite it. The default error_exit ends the process
  // instead of returning to ReadJpeg.
  err.mgr.error_exit = JpegExit;
  err.mgr.emit_message = JpegQuiet;
  const bool ok = ReadJpeg(s, cinfo, err);
  jpeg_destroy_decompress(&cinfo);
  if (!ok) {
    error = !s.ownError.empty() ? s.ownError : L"the JPEG file is damaged or truncated: " + Widen(err.message);
    return false;
  }
  // A corrupt stream that libjpeg recovered from still counts as damaged.
  if (err.mgr.num_warnings > 0) {
    error = L"the JPEG file is damaged or truncated";
    return false;
  }
  return true;
}

// ---- PPM (P6) ----

class PpmCursor {
 public:
  explicit PpmCursor(std::span<const std::uint8_t> b) : b_(b) {}
  // The next header number, after white space and comments.
  bool Number(std::uint64_t& v) {
    // A comment may be followed by white space or by another comment, so the two are skipped in
    // turn until neither is found.
    for (;;) {
      while (pos_ < b_.size() && std::isspace(b_[pos_])) ++pos_;
      if (pos_ < b_.size() && b_[pos_] == '#') {
        while (pos_ < b_.size() && b_[pos_] != '\n') ++pos_;
        continue;
      }
      break;
    }
    if (pos_ >= b_.size() || !std::isdigit(b_[pos_])) return false;
    v = 0;
    while (pos_ < b_.size() && std::isdigit(b_[pos_])) {
      v = v * 10 + (b_[pos_++] - '0');
      // Stops a long run of digits before v can overflow: v is at most 1000000000 ahead of each
      // step, so ten times that plus 9 fits easily.
      if (v > 1000000000ull) return false;
    }
    return true;
  }
  // The single white-space byte that ends the header.
  bool EndOfHeader() {
    // Takes exactly one byte, because the first pixel byte may itself have the value of a
    // white-space character, such as 10.
    if (pos_ >= b_.size() || !std::isspace(b_[pos_])) return false;
    ++pos_;
    return true;
  }
  std::size_t Pos() const { return pos_; }

 private:
  std::span<const std::uint8_t> b_;
  // Starts behind the two-byte P6 mark, which DecodeImage has already matched.
  std::size_t pos_ = 2;
};

bool DecodePpm(std::span<const std::uint8_t> bytes, DecodedImage& out, std::wstring& error,
               std::uint64_t maxPixels) {
  PpmCursor c(bytes);
  std::uint64_t w = 0, h = 0, maxval = 0;
  if (!c.Number(w) || !c.Number(h) || !c.Number(maxval) || !c.EndOfHeader()) {
    error = L"the PPM file's header is damaged or truncated";
    return false;
  }
  if (maxval == 0 || maxval > 65535) {
    error = L"the PPM file's maximum value " + std::to_wstring(maxval) + L" is not between 1 and 65535";
    return false;
  }
  if (!SizeFits(w, h, maxPixels, error)) return false;
  // Samples take one byte up to a maximum of 255 and two bytes, high byte first, from 256 on. A 4
  // x 2 image with maximum 1023 thus needs 4 * 2 * 3 * 2 = 48 bytes.
  const std::uint64_t sample = maxval < 256 ? 1 : 2;
  const std::uint64_t need = w * h * 3 * sample;
  // Pos never exceeds the size, so the subtraction cannot wrap. Bytes beyond the needed ones are
  // ignored.
  if (bytes.size() - c.Pos() < need) {
    error = L"the PPM file ends early: " + std::to_wstring(need) + L" bytes of pixels expected, " +
            std::to_wstring(bytes.size() - c.Pos()) + L" found";
    return false;
  }
  const std::uint8_t* p = bytes.data() + c.Pos();
  auto channel = [&](std::size_t k) -> std::uint16_t {
    const std::uint32_t v = sample == 1 ? p[k] : static_cast<std::uint32_t>((p[2 * k] << 8) | p[2 * k + 1]);
    // Samples above the stated maximum count as the maximum; otherwise the scaled result could
    // exceed 65535 and wrap in the cast.
    const std::uint32_t clamped = v > maxval ? static_cast<std::uint32_t>(maxval) : v;
    // Adding half of maxval rounds to the nearest value: 512 of 1023 gives (33553920 + 511) / 1023
    // = 32800. The largest sum, 65535 * 65535 + 32767, still fits in 32 bits.
    return static_cast<std::uint16_t>((clamped * 65535u + static_cast<std::uint32_t>(maxval / 2)) / maxval);
  };
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  out.pixels.resize(w * h);
  for (std::size_t i = 0; i < w * h; ++i)
    out.pixels[i] = BMM_Color_64{channel(3 * i), channel(3 * i + 1), channel(3 * i + 2), 65535};
  return true;
}

}  // namespace

bool DecodeImage(std::span<const std::uint8_t> bytes, DecodedImage& out, std::wstring& error,
                 std::uint64_t maxPixels) {
  out = DecodedImage{};
  error.clear();
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  bool ok = false;
  // Each branch tests the length before it looks at the bytes, so input too short for a signature
  // falls through to the error message.
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0)
    ok = DecodePng(bytes, out, error, maxPixels);
  else if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff)
    ok = DecodeJpeg(bytes, out, error, maxPixels);
  else if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == '6')
    ok = DecodePpm(bytes, out, error, maxPixels);
  else
    error = bytes.empty() ? L"the image file is empty" : L"the file is not a PNG, JPEG or binary PPM image";
  if (!ok) out = DecodedImage{};
  return ok;
}

bool ReadImageFile(const std::wstring& path, DecodedImage& out, std::wstring& error) {
  out = DecodedImage{};
  std::ifstream f(host::wide_to_utf8(path), std::ios::binary);
  if (!f) {
    error = L"cannot open the image file " + path;
    return false;
  }
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) {
    error = L"cannot read the image file " + path;
    return false;
  }
  return DecodeImage(bytes, out, error);
}

}  // namespace host
