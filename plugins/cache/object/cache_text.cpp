/*
 * Builds each text from its argument alone, with no shared state: the name functions edit a
 * wide-string copy and return a new WStr, and the size function walks a unit table that has to
 * stay ordered from largest to smallest.
 */
#include "object/cache_text.h"

#include <string>

namespace QuarvexTools {

WStr makeDefaultCacheName(const WStr& base) {
  std::wstring out = base.str();
  for (wchar_t& c : out)
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'))) c = L'_';
  out += L".qvc";
  return WStr(out.c_str());
}

WStr incrementCacheFileName(const WStr& name) {
  std::wstring stem = name.str(), extension;
  // The dot may be at most fourth from the end, so ".qvc" counts as an extension while "a.cache"
  // has none and becomes "a.cache01".
  const std::size_t from = stem.size() > 4 ? stem.size() - 4 : 0;
  const std::size_t dot = stem.find(L'.', from);
  if (dot != std::wstring::npos) {
    extension = stem.substr(dot);
    stem.resize(dot);
  }
  const auto digit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
  const std::size_t n = stem.size();
  if (n > 2 && digit(stem[n - 2]) && digit(stem[n - 1])) {
    // "shot09.qvc" gives 10 and so "shot10.qvc"; 99 gives 100, and the name grows by one
    // character.
    const int next = (stem[n - 2] - L'0') * 10 + (stem[n - 1] - L'0') + 1;
    WStr tail;
    tail.printf(L"%02d", next);
    stem.resize(n - 2);
    stem += tail.str();
  } else {
    stem += L"01";
  }
  return WStr((stem + extension).c_str());
}

WStr formatByteSize(std::uint64_t bytes) {
  struct Unit {
    std::uint64_t size;
    const wchar_t* name;
  };
  static const Unit units[] = {{1ull << 40, L"TB"}, {1ull << 30, L"GB"}, {1ull << 20, L"MB"}, {1ull << 10, L"KB"}, {1, L"B"}};
  WStr text;
  // Zero is below even the 1-byte unit, so the loop would leave the text empty.
  if (bytes == 0) {
    text.printf(L"%I64u %s", static_cast<unsigned long long>(0), L"B");
    return text;
  }
  for (const Unit& u : units) {
    if (bytes < u.size) continue;
    if (bytes % u.size == 0)
      text.printf(L"%I64u %s", static_cast<unsigned long long>(bytes / u.size), u.name);
    else
      text.printf(L"%.2f %s", static_cast<double>(static_cast<float>(bytes) / static_cast<float>(u.size)), u.name);
    return text;
  }
  return text;
}

}  // namespace QuarvexTools
