/*
 * Converts text between wide strings, UTF-8 and UTF-16, and formats it with the host platform's
 * printf rules. A wide character is treated as one whole code point, so characters above U+FFFF
 * need a 32-bit wchar_t. Malformed text becomes U+FFFD, except in wide_to_code_page, which refuses
 * it. The formatters translate the format string and then call the C library, and the string class
 * methods and bounded-buffer calls at the end are thin layers over them.
 */
#include "host/strings.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace host {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Surrogates, 0xD800 to 0xDFFF, are halves of UTF-16 pairs and no characters of their own.
bool valid_code_point(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Rewrites a format of the host platform into the C library's: the wide
// printf of the host takes %s as a wide string, glibc's as a narrow one.
template <class Ch>
bool is_flag_or_width(Ch c) {
  return c == Ch('-') || c == Ch('+') || c == Ch(' ') || c == Ch('#') || c == Ch('.') || c == Ch('*') ||
         (c >= Ch('0') && c <= Ch('9'));
}

// The argument wide tells which family the format belongs to. In a wide format %s becomes %ls, %S
// and %hs become %s, and %I64d becomes %lld; in a narrow format %s stays and %S becomes %ls. A
// null format gives an empty one.
template <class Ch>
std::basic_string<Ch> translate_format(const Ch* fmt, bool wide) {
  std::basic_string<Ch> out;
  if (!fmt) return out;
  for (const Ch* p = fmt; *p; ++p) {
    if (*p != Ch('%')) {
      out += *p;
      continue;
    }
    // Copies the percent sign and steps to what follows it, so that a doubled percent is passed
    // through whole.
    out += *p++;
    if (*p == Ch('%')) {
      out += *p;
      continue;
    }
    while (*p && is_flag_or_width(*p)) out += *p++;
    std::basic_string<Ch> len;
    if (p[0] == Ch('I') && p[1] == Ch('6') && p[2] == Ch('4')) {
      len = {Ch('l'), Ch('l')};
      p += 3;
    } else if (p[0] == Ch('I') && p[1] == Ch('3') && p[2] == Ch('2')) {
      // The I32 prefix is dropped because a plain int conversion already takes 32 bits.
      p += 3;
    } else if (p[0] == Ch('I')) {
      len = {Ch('z')};
      ++p;
    }
    while (*p == Ch('h') || *p == Ch('l') || *p == Ch('L') || *p == Ch('z') || *p == Ch('j') || *p == Ch('t') ||
           *p == Ch('w') || *p == Ch('q')) {
      len += *p++;
    }
    // The format ended inside a conversion; this also stops the outer loop from stepping past the
    // terminator.
    if (!*p) break;
    const Ch conv = *p;
    if (conv == Ch('s') || conv == Ch('c') || conv == Ch('S') || conv == Ch('C')) {
      const bool upper = conv == Ch('S') || conv == Ch('C');
      bool wide_arg;
      if (len == std::basic_string<Ch>{Ch('h')}) {
        wide_arg = false;
      } else if (len == std::basic_string<Ch>{Ch('l')} || len == std::basic_string<Ch>{Ch('w')}) {
        wide_arg = true;
      } else {
        // With no h, l or w to decide it, a lower-case conversion takes the format's own width and
        // an upper-case one takes the other.
        wide_arg = wide ? !upper : upper;
      }
      if (wide_arg) out += Ch('l');
      // The l prefix now carries the width, so the letter itself can go to lower case.
      out += upper ? (conv == Ch('S') ? Ch('s') : Ch('c')) : conv;
    } else {
      out += len;
      out += conv;
    }
  }
  return out;
}

}  // namespace

// On a bad sequence only the lead byte is consumed, so the text after it survives: the bytes C3 41
// give U+FFFD and then A.
std::wstring utf8_to_wide(std::string_view s) {
  std::wstring out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int len = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      out += static_cast<wchar_t>(c);
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      // A lead byte keeps only its payload bits, and each continuation byte adds six more.
      cp = c & 0x07;
    } else {
      // Neither ASCII nor a lead byte, for instance a continuation byte with no lead before it.
      out += static_cast<wchar_t>(kReplacement);
      ++i;
      continue;
    }
    // The sequence would run past the end of the input; testing this first keeps the loop below
    // inside the string.
    if (i + len > s.size()) {
      out += static_cast<wchar_t>(kReplacement);
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      // For E2 82 AC, cp goes from 0x2 to 0x82 and then to 0x20AC.
      cp = (cp << 6) | (d & 0x3F);
    }
    // Indexed by sequence length, this gives the least value that needs that many bytes. It
    // refuses overlong forms: C0 80 decodes to 0, which is below 0x80.
    const char32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!ok || cp < min_for_len[len] || !valid_code_point(cp)) {
      out += static_cast<wchar_t>(kReplacement);
      ++i;
      continue;
    }
    out += static_cast<wchar_t>(cp);
    i += len;
  }
  return out;
}

std::string wide_to_utf8(std::wstring_view s) {
  std::string out;
  out.reserve(s.size());
  for (wchar_t wc : s) {
    char32_t c = static_cast<char32_t>(wc);
    if (!valid_code_point(c)) c = kReplacement;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // U+00E9 gives C3 A9: the top bits go into the lead byte and the low six into the
      // continuation byte.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

bool wide_to_code_page(std::wstring_view s, std::string& out) {
  // The whole text is checked before out is written, so a refusal leaves out as it was.
  for (wchar_t wc : s)
    if (!valid_code_point(static_cast<char32_t>(wc))) return false;
  out = wide_to_utf8(s);
  return true;
}

std::u16string wide_to_utf16(std::wstring_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (wchar_t wc : s) {
    char32_t c = static_cast<char32_t>(wc);
    if (!valid_code_point(c)) c = kReplacement;
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      // U+1F600 leaves 0xF600 here; its upper ten bits give D83D and its lower ten DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
  }
  return out;
}

std::wstring utf16_to_wide(std::u16string_view s) {
  std::wstring out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    // Both halves must be present and in order to be joined, and the second is then skipped. A
    // half without its partner becomes U+FFFD below.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      out += static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      out += static_cast<wchar_t>(kReplacement);
    } else {
      out += static_cast<wchar_t>(c);
    }
  }
  return out;
}

std::wstring vformat_wide(const wchar_t* fmt, std::va_list args) {
  const std::wstring f = translate_format<wchar_t>(fmt, true);
  std::vector<wchar_t> buf(256);
  for (;;) {
    // The C library uses up the list it is given, so each attempt works on a fresh copy of args.
    std::va_list copy;
    va_copy(copy, args);
    const int n = std::vswprintf(buf.data(), buf.size(), f.c_str(), copy);
    va_end(copy);
    if (n >= 0 && static_cast<std::size_t>(n) < buf.size()) return std::wstring(buf.data(), static_cast<std::size_t>(n));
    // vswprintf reports -1 both for a short buffer and for bad input; give up
    // at a size no host text reaches.
    if (buf.size() > (1u << 24)) return std::wstring();
    buf.resize(buf.size() * 4);
  }
}

std::wstring format_wide(const wchar_t* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  std::wstring s = vformat_wide(fmt, args);
  va_end(args);
  return s;
}

std::string vformat_narrow(const char* fmt, std::va_list args) {
  const std::string f = translate_format<char>(fmt, false);
  std::va_list copy;
  va_copy(copy, args);
  // The first call only measures, and the second writes into a buffer of that size. Since it uses
  // args itself, the caller cannot read the list again afterwards.
  const int n = std::vsnprintf(nullptr, 0, f.c_str(), copy);
  va_end(copy);
  if (n < 0) return std::string();
  // One char more for the terminator that vsnprintf writes; the resize below drops it again.
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), f.c_str(), args);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string format_narrow(const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  std::string s = vformat_narrow(fmt, args);
  va_end(args);
  return s;
}

}  // namespace host

WStr::WStr(const char* s) : s_(host::utf8_to_wide(s ? s : "")) {}

WStr WStr::Substr(int start, int nchars) const {
  // A negative start counts as 0, and a length past the end is cut: 10 characters from index 3 of
  // "Hello" give "lo".
  if (start < 0) start = 0;
  if (start >= Length() || nchars <= 0) return WStr();
  return WStr(s_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(nchars)));
}

int WStr::first(wchar_t c) const {
  const auto p = s_.find(c);
  return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

int WStr::last(wchar_t c) const {
  const auto p = s_.rfind(c);
  return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

void WStr::toUpper() {
  // Maps one character at a time by the current C locale, so the length never changes.
  for (auto& c : s_) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
}

void WStr::toLower() {
  for (auto& c : s_) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

// A position outside the string changes nothing, and a count past the end removes the rest.
WStr& WStr::remove(int pos, int n) {
  if (pos >= 0 && pos < Length() && n > 0) s_.erase(static_cast<std::size_t>(pos), static_cast<std::size_t>(n));
  return *this;
}

int WStr::Compare(const WStr& o, bool caseSensitive) const {
  if (caseSensitive) return s_.compare(o.s_) < 0 ? -1 : (s_ == o.s_ ? 0 : 1);
  // Both copies are lowered and compared case-sensitively, so the call recurses only once.
  WStr a(*this), b(o);
  a.toLower();
  b.toLower();
  return a.Compare(b, true);
}

int WStr::printf(const wchar_t* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  // The new text is complete before s_ is replaced, so an argument may point into this string's
  // own characters.
  s_ = host::vformat_wide(fmt, args);
  va_end(args);
  return Length();
}

int WStr::vprintf(const wchar_t* fmt, std::va_list args) {
  s_ = host::vformat_wide(fmt, args);
  return Length();
}

CStr WStr::ToUTF8() const { return CStr(host::wide_to_utf8(s_)); }
CStr WStr::ToCStr() const { return ToUTF8(); }
WStr WStr::FromUTF8(const char* s) { return WStr(s); }

int CStr::printf(const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  s_ = host::vformat_narrow(fmt, args);
  va_end(args);
  return Length();
}

namespace {
// Keeps one place for the terminator and returns -1 if the text was cut: "abcdef" into a buffer of
// 4 leaves "abc". A null buffer or zero count also gives -1, with nothing written.
int copy_out(const std::wstring& s, wchar_t* buf, std::size_t count, std::size_t max_count) {
  if (!buf || count == 0) return -1;
  const std::size_t limit = std::min(count - 1, max_count);
  const std::size_t n = std::min(s.size(), limit);
  s.copy(buf, n);
  buf[n] = L'\0';
  return n == s.size() ? static_cast<int>(n) : -1;
}
}  // namespace

int swprintf_s(wchar_t* buf, std::size_t count, const wchar_t* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  const std::wstring s = host::vformat_wide(fmt, args);
  va_end(args);
  // Passing count as the maximum leaves count - 1, the buffer's own size, as the limit.
  return copy_out(s, buf, count, count);
}

int _snwprintf_s(wchar_t* buf, std::size_t count, std::size_t max_count, const wchar_t* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  const std::wstring s = host::vformat_wide(fmt, args);
  va_end(args);
  return copy_out(s, buf, count, max_count);
}
