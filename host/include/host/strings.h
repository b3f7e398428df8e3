#pragma once
// The host's character and string types. Host text is wide (MCHAR, TCHAR are
// wchar_t); MSTR/TSTR/WStr is the host's wide string and CStr its narrow one.
// printf-style formatting follows the host platform's rules: in a wide format
// %s takes a wide string and %S a narrow one, %c a wide and %C a narrow
// character, and %I64d/%I64u are 64-bit integers.
#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

using MCHAR = wchar_t;
using TCHAR = wchar_t;
using WCHAR = wchar_t;

#ifndef _T
#define _T(x) L##x
#endif
#ifndef _M
#define _M(x) L##x
#endif
#ifndef _W
#define _W(x) L##x
#endif

namespace host {

// UTF-8 <-> wide text. Bad UTF-8 sequences and code points outside Unicode
// become U+FFFD, so any byte string converts.
std::wstring utf8_to_wide(std::string_view s);
std::string wide_to_utf8(std::wstring_view s);
// UTF-16 (the host's on-disk wide form) <-> wide text; unpaired surrogates
// become U+FFFD.
std::u16string wide_to_utf16(std::wstring_view s);
std::wstring utf16_to_wide(std::u16string_view s);

// To the system's narrow code page (UTF-8 on this host). False, with out
// left as it was, for text the code page cannot hold: an unpaired surrogate
// or a value past U+10FFFF.
bool wide_to_code_page(std::wstring_view s, std::string& out);

// Formats with the host platform's printf rules (see above).
std::wstring vformat_wide(const wchar_t* fmt, std::va_list args);
std::wstring format_wide(const wchar_t* fmt, ...);
std::string vformat_narrow(const char* fmt, std::va_list args);
std::string format_narrow(const char* fmt, ...);

}  // namespace host

class CStr;

// The host's wide string.
class WStr {
 public:
  WStr() = default;
  WStr(const wchar_t* s) : s_(s ? s : L"") {}  // NOLINT: implicit as on the host
  WStr(const std::wstring& s) : s_(s) {}       // NOLINT
  WStr(std::wstring&& s) : s_(std::move(s)) {} // NOLINT
  WStr(const wchar_t* s, std::size_t n) : s_(s ? std::wstring(s, n) : std::wstring()) {}
  // Narrow text is taken as UTF-8.
  explicit WStr(const char* s);

  const wchar_t* data() const { return s_.c_str(); }
  wchar_t* dataForWrite() { return s_.data(); }
  operator const wchar_t*() const { return s_.c_str(); }  // NOLINT: as on the host
  const std::wstring& str() const { return s_; }
  std::wstring& str() { return s_; }

  int Length() const { return static_cast<int>(s_.size()); }
  int length() const { return Length(); }
  bool isNull() const { return s_.empty(); }
  void Resize(int n) { s_.resize(n > 0 ? static_cast<std::size_t>(n) : 0); }
  WStr Substr(int start, int nchars) const;
  int first(wchar_t c) const;
  int last(wchar_t c) const;
  void toUpper();
  void toLower();
  WStr& remove(int pos, int n);

  wchar_t& operator[](int i) { return s_[static_cast<std::size_t>(i)]; }
  wchar_t operator[](int i) const { return s_[static_cast<std::size_t>(i)]; }

  WStr& operator=(const wchar_t* s) { s_ = s ? s : L""; return *this; }
  WStr& operator+=(const WStr& o) { s_ += o.s_; return *this; }
  WStr& operator+=(const wchar_t* o) { if (o) s_ += o; return *this; }
  WStr& operator+=(wchar_t c) { s_ += c; return *this; }
  WStr& append(const WStr& o) { return *this += o; }
  friend WStr operator+(const WStr& a, const WStr& b) { return WStr(a.s_ + b.s_); }
  friend WStr operator+(const WStr& a, const wchar_t* b) { return WStr(a.s_ + (b ? b : L"")); }
  friend WStr operator+(const wchar_t* a, const WStr& b) { return WStr(std::wstring(a ? a : L"") + b.s_); }

  bool operator==(const WStr& o) const { return s_ == o.s_; }
  bool operator==(const wchar_t* o) const { return s_ == (o ? o : L""); }
  bool operator!=(const WStr& o) const { return s_ != o.s_; }
  bool operator<(const WStr& o) const { return s_ < o.s_; }
  int Compare(const WStr& o, bool caseSensitive = true) const;

  // printf with the host's rules; returns the new length.
  int printf(const wchar_t* fmt, ...);
  int vprintf(const wchar_t* fmt, std::va_list args);

  // Narrow copies: ToUTF8 is the encoding used where text meets Linux; ToCStr
  // and ToMCStr give the same bytes (the stand-in's system code page is UTF-8).
  CStr ToUTF8() const;
  CStr ToCStr() const;
  static WStr FromUTF8(const char* s);
  static WStr FromCStr(const char* s) { return FromUTF8(s); }

 private:
  std::wstring s_;
};

// The host's narrow string.
class CStr {
 public:
  CStr() = default;
  CStr(const char* s) : s_(s ? s : "") {}  // NOLINT
  CStr(const std::string& s) : s_(s) {}    // NOLINT
  const char* data() const { return s_.c_str(); }
  operator const char*() const { return s_.c_str(); }  // NOLINT
  const std::string& str() const { return s_; }
  int Length() const { return static_cast<int>(s_.size()); }
  bool isNull() const { return s_.empty(); }
  bool operator==(const CStr& o) const { return s_ == o.s_; }
  bool operator<(const CStr& o) const { return s_ < o.s_; }
  CStr& operator+=(const CStr& o) { s_ += o.s_; return *this; }
  int printf(const char* fmt, ...);
  WStr ToWStr() const { return WStr::FromUTF8(s_.c_str()); }

 private:
  std::string s_;
};

using MSTR = WStr;
using TSTR = WStr;
using M_STD_STRING = std::wstring;

// Windows runtime formatting into a caller's buffer; always terminates and
// returns the number of characters written, or -1 when the text was cut.
int swprintf_s(wchar_t* buf, std::size_t count, const wchar_t* fmt, ...);
int _snwprintf_s(wchar_t* buf, std::size_t count, std::size_t max_count, const wchar_t* fmt, ...);
template <std::size_t N>
int swprintf_s(wchar_t (&buf)[N], const wchar_t* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  const std::wstring s = host::vformat_wide(fmt, args);
  va_end(args);
  const std::size_t n = s.size() < N ? s.size() : N - 1;
  s.copy(buf, n);
  buf[n] = L'\0';
  return n == s.size() ? static_cast<int>(n) : -1;
}

// Splits a path into its folder (with the trailing separator), its name and
// its extension (with the dot); any output may be null. Both '\\' and '/'
// separate folders; the extension starts at the last dot of the name part.
void SplitFilename(const MSTR& name, MSTR* path, MSTR* filename, MSTR* ext);
// Wildcard match of the whole text: '*' any run of characters, '?' one.
bool MatchPattern(const MSTR& s, const MSTR& pattern, bool ignoreCase = true);
