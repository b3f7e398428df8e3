/*
 * Splits file names into parts and matches text against wildcard patterns.
 */
#include <cwctype>

#include "host/strings.h"

// "C:\a\b.max" gives "C:\a\", "b" and ".max". A dot before the last separator belongs to a folder,
// so it starts no extension. Null outputs are skipped.
void SplitFilename(const MSTR& name, MSTR* path, MSTR* filename, MSTR* ext) {
  const std::wstring& s = name.str();
  const std::size_t sep = s.find_last_of(L"\\/");
  const std::size_t base = sep == std::wstring::npos ? 0 : sep + 1;
  std::size_t dot = s.find_last_of(L'.');
  if (dot == std::wstring::npos || dot < base) dot = s.size();
  if (path) *path = MSTR(s.substr(0, base));
  if (filename) *filename = MSTR(s.substr(base, dot - base));
  if (ext) *ext = MSTR(s.substr(dot));
}

bool MatchPattern(const MSTR& s, const MSTR& pattern, bool ignoreCase) {
  const std::wstring& t = s.str();
  const std::wstring& p = pattern.str();
  auto same = [ignoreCase](wchar_t a, wchar_t b) {
    return ignoreCase ? std::towlower(static_cast<wint_t>(a)) == std::towlower(static_cast<wint_t>(b)) : a == b;
  };
  // Greedy match with one back-track point: the last '*' seen.
  std::size_t i = 0, j = 0, star = std::wstring::npos, mark = 0;
  while (i < t.size()) {
    if (j < p.size() && (p[j] == L'?' || (p[j] != L'*' && same(p[j], t[i])))) {
      ++i;
      ++j;
    } else if (j < p.size() && p[j] == L'*') {
      // Let the star match nothing at first. With "abcbd" against "a*bd", the try at the first b
      // fails on c, so mark moves on until the second b fits.
      star = j++;
      mark = i;
    } else if (star != std::wstring::npos) {
      j = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (j < p.size() && p[j] == L'*') ++j;
  return j == p.size();
}
