// The OBJ reader: one pass over the text, in chunks. Files come from
// anywhere, so every number and index is checked and a refusal names the
// line; the text itself is never held whole. Each chunk is read from the
// file and parsed on a core of its own into a part of the mesh of its own
// (positions, triangles, ...) while the chunks before it are taken in, in
// file order: a chunk of plain lines whose indices all name what is known
// by then is kept as it was read, every other one is read again line by
// line, so the result and every refusal are those of reading line by
// line. At the end the parts are copied into the mesh's arrays (the
// positions and the faces' groups each laid out in turn on a core of its
// own, the faces and channels on the other cores) and polygons are cut
// into triangles.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <bit>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <filesystem>
#include <mutex>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "host/obj_io.h"

namespace host {
namespace {

constexpr DWORD kNoIndex = 0xFFFFFFFFu;

std::string Quoted(std::string_view s) {
  constexpr std::size_t kShown = 40;
  std::string out = "\"" + std::string(s.substr(0, kShown));
  if (s.size() > kShown) out += "...";
  return out + "\"";
}

[[gnu::always_inline]] inline bool IsBlank(char c) {
  constexpr std::uint64_t kBlanks = (1ull << ' ') | (1ull << '\t') | (1ull << '\r') | (1ull << '\f') | (1ull << '\v');
  const auto u = static_cast<unsigned char>(c);
  return u <= ' ' && ((kBlanks >> u) & 1) != 0;
}

// Splits a line into words separated by blanks.
class Words {
 public:
  explicit Words(std::string_view line) : rest_(line) {}
  std::optional<std::string_view> Next() {
    std::size_t b = 0;
    while (b < rest_.size() && IsBlank(rest_[b])) ++b;
    if (b == rest_.size()) {
      rest_ = {};
      return std::nullopt;
    }
    std::size_t e = b;
    while (e < rest_.size() && !IsBlank(rest_[e])) ++e;
    const std::string_view word = rest_.substr(b, e - b);
    rest_.remove_prefix(e);
    return word;
  }
  // What follows the words taken so far, without the blanks around it.
  std::string_view Rest() const {
    std::size_t b = 0, e = rest_.size();
    while (b < e && IsBlank(rest_[b])) ++b;
    while (e > b && IsBlank(rest_[e - 1])) --e;
    return rest_.substr(b, e - b);
  }

 private:
  std::string_view rest_;
};

// Triangulates polygon `poly` (positions of its corners) by ear clipping in
// the plane of its Newell normal. Always n - 2 triangles, each three corner
// numbers of poly.
std::vector<std::array<int, 3>> Triangulate(const std::vector<Point3>& poly) {
  const int n = static_cast<int>(poly.size());
  std::vector<std::array<int, 3>> tris;
  Point3 normal;
  for (int i = 0; i < n; ++i) {
    const Point3& a = poly[i];
    const Point3& b = poly[(i + 1) % n];
    normal += Point3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
  }
  const int drop = normal.MaxComponent();
  const int ax = drop == 0 ? 1 : 0, ay = drop == 2 ? 1 : 2;
  auto p2 = [&](int i) { return Point2(poly[i][ax], poly[i][ay]); };
  auto cross = [](const Point2& o, const Point2& a, const Point2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  // The outline's turning sense in the projection decides which corners are convex.
  float area = 0.0f;
  for (int i = 0; i < n; ++i) {
    const Point2 a = p2(i), b = p2((i + 1) % n);
    area += a.x * b.y - b.x * a.y;
  }
  const float orient = area < 0.0f ? -1.0f : 1.0f;
  std::vector<int> ring(n);
  for (int i = 0; i < n; ++i) ring[i] = i;
  while (ring.size() > 3) {
    bool clipped = false;
    const int m = static_cast<int>(ring.size());
    for (int i = 0; i < m; ++i) {
      const int a = ring[(i + m - 1) % m], b = ring[i], c = ring[(i + 1) % m];
      const Point2 pa = p2(a), pb = p2(b), pc = p2(c);
      if (orient * cross(pa, pb, pc) <= 0.0f) continue;  // reflex or flat
      bool inside = false;
      for (int j = 0; j < m && !inside; ++j) {
        const int q = ring[j];
        if (q == a || q == b || q == c) continue;
        const Point2 pq = p2(q);
        inside = orient * cross(pa, pb, pq) >= 0.0f && orient * cross(pb, pc, pq) >= 0.0f &&
                 orient * cross(pc, pa, pq) >= 0.0f;
      }
      if (inside) continue;
      tris.push_back({a, b, c});
      ring.erase(ring.begin() + i);
      clipped = true;
      break;
    }
    if (!clipped) break;
  }
  // What is left (a triangle, or a degenerate remainder) is fanned.
  for (std::size_t i = 1; i + 1 < ring.size(); ++i) tris.push_back({ring[0], ring[i], ring[i + 1]});
  return tris;
}

// One corner of an `f` line: 0-based indices, kNoIndex where absent.
struct Corner {
  DWORD v = kNoIndex, t = kNoIndex, n = kNoIndex;
};

// A number in its plain form, straight to float, so a shortest round-trip
// form reads back exactly; false for anything the full reading must judge.
bool PlainNumber(std::string_view word, float& out) {
  if (word.starts_with('+')) word.remove_prefix(1);
  float single = 0.0f;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), single);
  if (ec != std::errc() || end != word.data() + word.size() || word.empty() || !std::isfinite(single)) return false;
  out = single;
  return true;
}

// No byte below 0x20 but tab, line break, vertical tab, form feed and
// carriage return: eight bytes at a time, each byte judged on its own.
bool AllText(std::string_view text) {
  constexpr std::uint64_t kHigh = 0x8080808080808080ull, kLow7 = 0x7f7f7f7f7f7f7f7full;
  const auto bad = [](std::uint64_t x) {
    const std::uint64_t low = x & kLow7;
    const std::uint64_t from20 = (low + 0x6060606060606060ull) | x;  // high bit: 0x20 or above
    const std::uint64_t from9 = low + 0x7777777777777777ull, from14 = low + 0x7272727272727272ull;
    return ~from20 & ~(from9 & ~from14) & kHigh;
  };
  std::size_t at = 0;
  std::uint64_t found = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t x;
    std::memcpy(&x, text.data() + at, 8);
    found |= bad(x);
  }
  if (at < text.size()) {
    std::uint64_t x = 0x2020202020202020ull;
    std::memcpy(&x, text.data() + at, text.size() - at);
    found |= bad(x);
  }
  return found == 0;
}

[[gnu::always_inline]] inline const char* SkipBlanks(const char* p, const char* end) {
  while (p < end && IsBlank(*p)) ++p;
  return p;
}

[[gnu::always_inline]] inline const char* WordEnd(const char* p, const char* end) {
  while (p < end && !IsBlank(*p)) ++p;
  return p;
}

// A face's three vertex, texture-vertex or normal ids; kNoIndex where absent.
using Tri = std::array<DWORD, 3>;
constexpr Tri kNoTri{kNoIndex, kNoIndex, kNoIndex};

// The state the faces of a part take, up to its `end`-th face.
struct FaceRun {
  std::size_t end = 0;
  DWORD smoothing = 0;
  MtlID material = 0;
  int group = 0;
};

// A polygon of more than three corners: its n - 2 triangles, from face
// `first` of its part on, are cut once every position is known.
struct PartPolygon {
  std::size_t first = 0, corner = 0, count = 0;
};

// What a run of lines adds, in file order, and where it starts among all
// that the file adds. A part holds about a slice, so the mesh grows by
// parts and never holds an old and a new copy of itself.
struct Part {
  // Taken line by line; lines go on adding to it.
  bool serial = false;
  std::size_t positions0 = 0, texVerts0 = 0, normals0 = 0, faces0 = 0;
  std::vector<Point3> positions;
  std::vector<UVVert> texVerts;
  std::vector<Point3> normals;
  std::vector<Tri> tris;
  // One per face from the first face of the part that has them on.
  bool hasUV = false, hasNormals = false;
  std::vector<Tri> uv, nrm;
  std::vector<FaceRun> runs;
  std::vector<PartPolygon> polygons;
  std::vector<Corner> corners;
  // Indices counting back, which only the part's place in the file
  // resolves: the index relative to the part's first value of its kind, and
  // where it goes (a triangle's corner in tris, uv or nrm, or a polygon's).
  struct Back {
    long long relative = 0;
    std::uint32_t at = 0;
    std::uint8_t kind = 0;
    bool polygon = false;
  };
  std::vector<Back> backs;

  [[gnu::always_inline]] void AddFace(const Tri& v, const Tri& t, const Tri& n, bool anyT, bool anyN) {
    if (anyT && !hasUV) {
      uv.assign(tris.size(), kNoTri);
      hasUV = true;
    }
    if (anyN && !hasNormals) {
      nrm.assign(tris.size(), kNoTri);
      hasNormals = true;
    }
    tris.push_back(v);
    if (hasUV) uv.push_back(t);
    if (hasNormals) nrm.push_back(n);
  }
  // A polygon's corners, and n - 2 faces for its triangles.
  void AddPolygon(const std::vector<Corner>& polygon, bool anyT, bool anyN) {
    if (polygon.size() == 3) {
      const Corner &a = polygon[0], &b = polygon[1], &c = polygon[2];
      AddFace({a.v, b.v, c.v}, {a.t, b.t, c.t}, {a.n, b.n, c.n}, anyT, anyN);
      return;
    }
    polygons.push_back({tris.size(), corners.size(), polygon.size()});
    corners.insert(corners.end(), polygon.begin(), polygon.end());
    for (std::size_t i = 0; i + 2 < polygon.size(); ++i) AddFace(kNoTri, kNoTri, kNoTri, anyT, anyN);
  }
  // The faces added since the last run take this state.
  void Run(DWORD smoothing, MtlID material, int group) {
    if (!runs.empty()) {
      FaceRun& last = runs.back();
      if (last.smoothing == smoothing && last.material == material && last.group == group) {
        last.end = tris.size();
        return;
      }
    }
    runs.push_back({tris.size(), smoothing, material, group});
  }
  std::size_t Size() const { return std::max(tris.size(), positions.size() + texVerts.size() + normals.size()); }
};

// A g, o, usemtl or s line of a slice, taken in file order.
struct StateLine {
  std::uint32_t begin = 0, size = 0;  // within the block
  std::uint32_t line = 0;             // within the slice, from 0
  std::uint32_t facesBefore = 0;
};

// A slice of whole lines read on one core into a part of its own. A plain
// slice holds only v, vt, vn and f lines of the plain forms, blanks,
// comments and other statements, so it reads the same wherever it starts.
struct PreSlice {
  Part part;
  bool plain = true, anyT = false, anyN = false;
  std::size_t lines = 0;
  std::vector<StateLine> states;
  // How far an index runs past what the slice itself holds on its line
  // (positions, texture vertices, normals): a slice is taken as read when
  // what comes before it holds at least that many.
  long long ahead[3] = {std::numeric_limits<long long>::min(), std::numeric_limits<long long>::min(),
                        std::numeric_limits<long long>::min()};
  // How far an index counting back reaches before the slice's first value
  // of its kind (0 or less): what comes before must hold that many.
  long long back[3] = {0, 0, 0};
};

// The number at p, up to the next blank; p is left after it. A number of
// at most nine digits and no exponent, as writers mostly give them, is
// read here: its digits and its power of ten, both exact in a double, make
// one correctly rounded double, whose rounding to float is the float
// nearest the number (nine digits never come close enough to a midpoint
// between two floats to round twice wrong). Other forms go to
// PlainNumber; false for anything the full reading must judge.
bool PreNumber(const char*& p, const char* end, float& out) {
  static constexpr double kTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* const from = p;
  const bool minus = *p == '-';
  if (minus) ++p;
  std::uint64_t digits = 0;
  int count = 0, scale = 0;
  bool point = false, any = false;
  for (; p < end; ++p) {
    const auto d = static_cast<unsigned char>(*p - '0');
    if (d < 10) {
      any = true;
      digits = 10 * digits + d;
      count += digits != 0;
      scale += point;
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if ((p == end || IsBlank(*p)) && any && count <= 9 && scale <= 22) {
    const double value = static_cast<double>(digits) / kTen[scale];
    out = static_cast<float>(minus ? -value : value);
    return true;
  }
  p = WordEnd(p, end);
  return PlainNumber(std::string_view(from, static_cast<std::size_t>(p - from)), out);
}

// Up to three numbers of a v, vt or vn line, between min and max of them.
bool PreNumbers(const char* p, const char* end, std::size_t min, std::size_t max, std::array<float, 3>& x) {
  std::size_t count = 0;
  for (p = SkipBlanks(p, end); p < end && *p != '#'; p = SkipBlanks(p, end)) {
    float f = 0.0f;
    if (!PreNumber(p, end, f)) return false;
    if (count < 3) x[count] = f;
    ++count;
  }
  return count >= min && count <= max;
}

// A positive index of at most 18 digits at p, which is left after it;
// false for anything the full reading must judge.
[[gnu::always_inline]] inline bool PreIndex(const char*& p, const char* end, long long& out) {
  const char* from = p;
  // Unsigned, so that a long run of digits wraps harmlessly before it is refused.
  std::uint64_t k = 0;
  while (p < end && static_cast<unsigned char>(*p - '0') < 10) k = 10 * k + static_cast<unsigned char>(*p++ - '0');
  if (p == from || p - from > 18 || k == 0) return false;
  out = static_cast<long long>(k);
  return true;
}

// The corners of an f line, into the slice's part.
// The corners of an f line, into the slice's part.
bool PrePolygon(const char* p, const char* end, PreSlice& slice, std::vector<Corner>& polygon,
                std::vector<Part::Back>& backs) {
  Part& part = slice.part;
  const long long known[3] = {static_cast<long long>(part.positions.size()), static_cast<long long>(part.texVerts.size()),
                              static_cast<long long>(part.normals.size())};
  long long ahead[3] = {slice.ahead[0], slice.ahead[1], slice.ahead[2]};
  polygon.clear();
  bool anyT = false, anyN = false;
  // An index, or one counting back (a minus sign first).
  const auto index = [&p, end](long long& k) {
    if (p == end || *p != '-') return PreIndex(p, end, k);
    ++p;
    if (!PreIndex(p, end, k)) return false;
    k = -k;
    return true;
  };
  for (p = SkipBlanks(p, end); p < end && *p != '#'; p = SkipBlanks(p, end)) {
    long long v = 0, t = 0, n = 0;
    if (!index(v)) return false;
    if (p < end && *p == '/') {
      ++p;
      if (p < end && *p != '/' && !IsBlank(*p) && !index(t)) return false;
      if (p < end && *p == '/') {
        ++p;
        if (!index(n)) return false;
      }
    }
    if (p < end && !IsBlank(*p)) return false;
    // 0-based, noting how far past what the slice holds it reaches; one
    // counting back is noted, to be resolved where the slice is placed.
    bool fits = true;
    const auto id = [&](long long k, int kind) {
      if (k == 0) return kNoIndex;
      if (k < 0) [[unlikely]] {
        const long long relative = known[kind] + k;
        slice.back[kind] = std::min(slice.back[kind], relative);
        backs.push_back({relative, static_cast<std::uint32_t>(3 * polygon.size() + static_cast<std::size_t>(kind)),
                         static_cast<std::uint8_t>(kind), false});
        return DWORD{0};
      }
      fits = fits && k < static_cast<long long>(kNoIndex);
      ahead[kind] = std::max(ahead[kind], k - known[kind]);
      return static_cast<DWORD>(k - 1);
    };
    const Corner c{id(v, 0), id(t, 1), id(n, 2)};
    if (!fits) return false;
    anyT = anyT || t != 0;
    anyN = anyN || n != 0;
    polygon.push_back(c);
  }
  if (polygon.size() < 3) return false;
  for (int kind = 0; kind < 3; ++kind) slice.ahead[kind] = ahead[kind];
  slice.anyT = slice.anyT || anyT;
  slice.anyN = slice.anyN || anyN;
  const std::size_t face = part.tris.size(), corner = part.corners.size();
  part.AddPolygon(polygon, anyT, anyN);
  if (backs.empty()) [[likely]]
    return true;
  // Where each index counting back went: a corner of the triangle just
  // added, or of the polygon's corners.
  for (Part::Back b : backs) {
    const std::size_t c = b.at / 3;
    b.polygon = polygon.size() > 3;
    b.at = static_cast<std::uint32_t>(b.polygon ? corner + c : 3 * face + c);
    part.backs.push_back(b);
  }
  backs.clear();
  return true;
}

// The digits at p, up to eight of them, eight bytes at once: how many, and
// their value in `value`. Needs eight bytes at p.
[[gnu::always_inline]] inline int EightDigits(const char* p, std::uint32_t& value) {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  // A byte is a digit when its high half is 3 before and after adding 6.
  const std::uint64_t other = ((x & 0xF0F0F0F0F0F0F0F0ull) ^ 0x3030303030303030ull) |
                              (((x + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) ^ 0x3030303030303030ull);
  const std::uint64_t first = (((other & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | other) & 0x8080808080808080ull;
  const int n = first == 0 ? 8 : std::countr_zero(first) >> 3;
  if (n == 0) return 0;
  // The digits to the top, zeros before them, then pairs, fours and eight.
  std::uint64_t v = (x - 0x3030303030303030ull) << (8 * (8 - n));
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
       (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >> 32;
  value = static_cast<std::uint32_t>(v);
  return n;
}

// A number of at most nine digits in all, no sign but a minus and no
// exponent, up to a blank, a line break or the end; p is left after it.
// It is what PreNumber makes of it, digits and power of ten in one double;
// false for any other form, which PreNumber judges.
[[gnu::always_inline]] inline bool QuickNumber(const char*& p, const char* end, float& out) {
  static constexpr double kTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  static constexpr std::uint32_t kTens[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  const char* q = p;
  const bool minus = *q == '-';
  q += minus;
  std::uint64_t digits = 0;
  std::ptrdiff_t count = 0, scale = 0;
  std::uint32_t whole = 0, part = 0;
  int n = 0, m = 0;
  // Eight bytes at a time where the text holds them and the number ends
  // within; else one by one.
  if (end - q >= 17 && (n = EightDigits(q, whole)) < 8 && (q[n] != '.' || (m = EightDigits(q + n + 1, part)) < 8)) {
    digits = whole;
    if (q[n] == '.') {
      digits = static_cast<std::uint64_t>(whole) * kTens[m] + part;
      scale = m;
      q += n + 1 + m;
    } else {
      q += n;
    }
    count = n + m;
  } else {
    const char* const first = q;
    // Unsigned, so that a long run of digits wraps harmlessly before it is refused.
    while (q < end && static_cast<unsigned char>(*q - '0') < 10) digits = 10 * digits + static_cast<unsigned char>(*q++ - '0');
    const char* const point = q;
    if (q < end && *q == '.') {
      const char* const fraction = ++q;
      while (q < end && static_cast<unsigned char>(*q - '0') < 10) digits = 10 * digits + static_cast<unsigned char>(*q++ - '0');
      scale = q - fraction;
    }
    count = (point - first) + scale;
  }
  if (count == 0 || count > 9 || (q < end && !IsBlank(*q) && *q != '\n')) return false;
  const double value = static_cast<double>(digits) / kTen[scale];
  out = static_cast<float>(minus ? -value : value);
  p = q;
  return true;
}

// Where a line ends after its last word: its line break or the end; null
// when more follows.
[[gnu::always_inline]] inline const char* LineEnd(const char* p, const char* end) {
  p = SkipBlanks(p, end);
  return p == end || *p == '\n' ? p : nullptr;
}

// A v, vt or vn line of at least `least` and at most three numbers of that
// form, after its key, into `to` (missing ones 0); where the line ends, or
// null.
template <class V>
[[gnu::always_inline]] inline const char* QuickVector(const char* p, const char* end, int least, std::vector<V>& to) {
  float x[3] = {0.0f, 0.0f, 0.0f};
  int count = 0;
  for (p = SkipBlanks(p, end); count < 3 && p < end && *p != '\n'; p = SkipBlanks(p, end))
    if (!QuickNumber(p, end, x[count++])) return nullptr;
  const char* const lineEnd = count < least ? nullptr : LineEnd(p, end);
  if (lineEnd) to.emplace_back(x[0], x[1], x[2]);
  return lineEnd;
}

// An index of one to nine digits, not 0; p is left after it.
[[gnu::always_inline]] inline bool QuickIndex(const char*& p, const char* end, std::uint32_t& out) {
  if (end - p >= 8) {
    std::uint32_t k = 0;
    const int n = EightDigits(p, k);
    if (n < 8) {
      if (k == 0) return false;
      out = k;
      p += n;
      return true;
    }
  }
  const char* q = p;
  std::uint32_t k = 0;
  while (q < end && static_cast<unsigned char>(*q - '0') < 10) k = 10 * k + static_cast<unsigned char>(*q++ - '0');
  if (q == p || q - p > 9 || k == 0) return false;
  out = k;
  p = q;
  return true;
}

// A triangle's 1-based indices (0 where absent), into the slice's part.
[[gnu::always_inline]] inline void AddTriangle(const std::uint32_t (&k)[3][3], PreSlice& slice) {
  Part& part = slice.part;
  const long long known[3] = {static_cast<long long>(part.positions.size()), static_cast<long long>(part.texVerts.size()),
                              static_cast<long long>(part.normals.size())};
  // 0-based, an absent one (0) wrapping to kNoIndex; the furthest present
  // one notes how far past what the slice holds it reaches.
  Tri id[3];
  for (int kind = 0; kind < 3; ++kind) {
    const std::uint32_t a = k[0][kind], b = k[1][kind], c = k[2][kind];
    id[kind] = {a - 1, b - 1, c - 1};
    const std::uint32_t furthest = std::max(a, std::max(b, c));
    if (furthest != 0) slice.ahead[kind] = std::max(slice.ahead[kind], static_cast<long long>(furthest) - known[kind]);
  }
  const bool anyT = (k[0][1] | k[1][1] | k[2][1]) != 0, anyN = (k[0][2] | k[1][2] | k[2][2]) != 0;
  slice.anyT = slice.anyT || anyT;
  slice.anyN = slice.anyN || anyN;
  part.AddFace(id[0], id[1], id[2], anyT, anyN);
}

// An f line of just three corners (v, v/t, v/t/n or v//n) of such
// indices, after its key, into the slice's part as PrePolygon puts it;
// where the line ends, or null.
[[gnu::always_inline]] inline const char* QuickTriangle(const char* p, const char* end, PreSlice& slice) {
  std::uint32_t k[3][3] = {};
  for (auto& corner : k) {
    p = SkipBlanks(p, end);
    if (!QuickIndex(p, end, corner[0])) return nullptr;
    if (p < end && *p == '/') {
      ++p;
      if (p < end && *p != '/' && !QuickIndex(p, end, corner[1])) return nullptr;
      if (p < end && *p == '/' && !QuickIndex(++p, end, corner[2])) return nullptr;
    }
    if (p < end && !IsBlank(*p) && *p != '\n') return nullptr;
  }
  const char* const lineEnd = LineEnd(p, end);
  if (!lineEnd) return nullptr;
  AddTriangle(k, slice);
  return lineEnd;
}


#if defined(__SSE2__)
// The plain lines most writers give (one space between words, no sign but
// a minus, a line break right after the last word), read from the masks of
// a 32-byte window rather than byte after byte: where each word starts
// then no longer waits on the word before it. Each value is the one the
// quick forms above give; any other line goes to them.

// One bit per byte of the 32 at p, for what it is.
struct WindowMasks {
  std::uint32_t space, newline, digit, dot, minus;
};

[[gnu::always_inline]] inline WindowMasks Classify(const char* p) {
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  const auto bits = [](__m128i a, __m128i b) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(a)) | (static_cast<std::uint32_t>(_mm_movemask_epi8(b)) << 16);
  };
  const auto is = [&](char c) {
    const __m128i k = _mm_set1_epi8(c);
    return bits(_mm_cmpeq_epi8(lo, k), _mm_cmpeq_epi8(hi, k));
  };
  const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9);
  const __m128i dl = _mm_sub_epi8(lo, zero), dh = _mm_sub_epi8(hi, zero);
  return {is(' '), is('\n'), bits(_mm_cmpeq_epi8(_mm_min_epu8(dl, nine), dl), _mm_cmpeq_epi8(_mm_min_epu8(dh, nine), dh)),
          is('.'), is('-')};
}

// The value of the n digits (1 to 8) that end just before p; the eight
// bytes before p must be readable.
[[gnu::always_inline]] inline std::uint32_t DigitsBefore(const char* p, int n) {
  std::uint64_t x;
  std::memcpy(&x, p - 8, 8);
  // Only the digits' bytes, so that no byte before them borrows from them.
  const std::uint64_t keep = ~std::uint64_t{0} << (64 - 8 * n);
  std::uint64_t v = (x & keep) - (0x3030303030303030ull & keep);
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
       (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >> 32;
  return static_cast<std::uint32_t>(v);
}

// Bits [from, to) of a window.
[[gnu::always_inline]] inline std::uint32_t Bits(int from, int to) {
  return static_cast<std::uint32_t>((std::uint64_t{1} << to) - (std::uint64_t{1} << from));
}

// The number in bytes [s, e) of the window at p, as QuickNumber reads it;
// false where it would not.
[[gnu::always_inline]] inline bool WindowNumber(const char* p, const WindowMasks& m, int s, int e, float& out) {
  static constexpr double kTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  static constexpr std::uint32_t kTens[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  const int minus = static_cast<int>((m.minus >> s) & 1);
  const int ds = s + minus;
  const std::uint32_t range = Bits(ds, e), dots = m.dot & range;
  const int point = dots ? std::countr_zero(dots) : e;
  const int n = point - ds, f = dots ? e - point - 1 : 0;
  if ((m.digit & range) != (range & ~dots) || (dots & (dots - 1)) != 0 || n > 8 || f > 8 || n + f == 0 || n + f > 9)
    return false;
  // A single digit before the point, as most coordinates have, as it is.
  const std::uint32_t whole = n == 1 ? static_cast<std::uint32_t>(p[ds] - '0') : n ? DigitsBefore(p + point, n) : 0;
  const std::uint32_t part = f ? DigitsBefore(p + e, f) : 0;
  // A product with 1 / 10^f is within two units in the last place of the
  // quotient QuickNumber makes: it rounds to the same float unless it lies
  // that close to a midpoint between two floats, where the quotient is taken.
  static constexpr double kTenth[] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9};
  const double digits = static_cast<double>(static_cast<std::uint64_t>(whole) * kTens[f] + part);
  double value = digits * kTenth[f];
  if (((std::bit_cast<std::uint64_t>(value) + 4 - 0x10000000u) & 0x1FFFFFFFu) <= 8) [[unlikely]]
    value = digits / kTen[f];
  out = static_cast<float>(minus ? -value : value);
  return true;
}

// A v, vt or vn line whose key is `key` bytes, at line start p with 32
// bytes readable from p and 8 before it, ending before stop: its least to
// three numbers into `to` (missing ones 0); where the line ends, or null.
template <class V>
[[gnu::always_inline]] inline const char* WindowVector(const char* p, const char* stop, int key, int least, std::vector<V>& to) {
  const WindowMasks m = Classify(p);
  if (m.newline == 0) return nullptr;
  const int e = std::countr_zero(m.newline);
  if (p + e >= stop || e < key + 2) return nullptr;
  // An empty word between two spaces, or before or after them, is no number.
  const std::uint32_t spaces = m.space & Bits(key + 1, e);
  // Without a popcount instruction in the baseline, at most three words counted.
  const std::uint32_t second = spaces & (spaces - 1);
  if ((second & (second - 1)) != 0) return nullptr;
  const int count = 1 + (spaces != 0) + (second != 0);
  if (count < least) return nullptr;
  float x[3] = {0.0f, 0.0f, 0.0f};
  std::uint32_t ends = spaces | (std::uint32_t{1} << e);
  for (int k = 0, s = key + 1; k < count; ++k) {
    const int w = std::countr_zero(ends);
    ends &= ends - 1;
    if (!WindowNumber(p, m, s, w, x[k])) return nullptr;
    s = w + 1;
  }
  to.emplace_back(x[0], x[1], x[2]);
  return p + e;
}

// An f line of three plain vertex indices (one to eight digits, not 0) at
// line start p, read as QuickTriangle reads it, on the terms of
// WindowVector; where the line ends, or null.
[[gnu::always_inline]] inline const char* WindowTriangle(const char* p, const char* stop, PreSlice& slice) {
  const WindowMasks m = Classify(p);
  if (m.newline == 0) return nullptr;
  const int e = std::countr_zero(m.newline);
  if (p + e >= stop || e < 7) return nullptr;
  const std::uint32_t body = Bits(2, e), spaces = m.space & body;
  const std::uint32_t second = spaces & (spaces - 1);
  if (((m.digit | spaces) & body) != body || second == 0 || (second & (second - 1)) != 0 ||
      (spaces & ((spaces << 1) | (std::uint32_t{1} << 2) | (std::uint32_t{1} << (e - 1)))) != 0)
    return nullptr;
  const int a = std::countr_zero(spaces), b = std::countr_zero(second);
  if (a - 2 > 8 || b - a - 1 > 8 || e - b - 1 > 8) return nullptr;
  const std::uint32_t i = DigitsBefore(p + a, a - 2), j = DigitsBefore(p + b, b - a - 1), k = DigitsBefore(p + e, e - b - 1);
  if (i == 0 || j == 0 || k == 0) return nullptr;
  // As AddTriangle adds it, with no texture or normal ids.
  Part& part = slice.part;
  const long long past = static_cast<long long>(std::max(i, std::max(j, k))) - static_cast<long long>(part.positions.size());
  slice.ahead[0] = std::max(slice.ahead[0], past);
  part.AddFace({i - 1, j - 1, k - 1}, kNoTri, kNoTri, false, false);
  return p + e;
}

// One bit per byte of the 32 at p: where a word ends (a space or a line
// break), digits and slashes.
struct CornerMasks {
  std::uint32_t end, digit, slash;
};

[[gnu::always_inline]] inline CornerMasks ClassifyCorner(const char* p) {
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  const auto bits = [](__m128i a, __m128i b) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(a)) | (static_cast<std::uint32_t>(_mm_movemask_epi8(b)) << 16);
  };
  const __m128i space = _mm_set1_epi8(' '), newline = _mm_set1_epi8('\n'), slash = _mm_set1_epi8('/');
  const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9);
  const __m128i dl = _mm_sub_epi8(lo, zero), dh = _mm_sub_epi8(hi, zero);
  return {bits(_mm_or_si128(_mm_cmpeq_epi8(lo, space), _mm_cmpeq_epi8(lo, newline)),
               _mm_or_si128(_mm_cmpeq_epi8(hi, space), _mm_cmpeq_epi8(hi, newline))),
          bits(_mm_cmpeq_epi8(_mm_min_epu8(dl, nine), dl), _mm_cmpeq_epi8(_mm_min_epu8(dh, nine), dh)),
          bits(_mm_cmpeq_epi8(lo, slash), _mm_cmpeq_epi8(hi, slash))};
}

// An f line of three corners (v/t, v/t/n or v//n, or a plain v among them)
// of indices of one to eight digits, not 0, at line start p, read as
// QuickTriangle reads it: each corner from a window of its own, so that
// long indices fit. 96 bytes readable from p and 8 before it, the line
// ending before stop; where the line ends, or null.
[[gnu::always_inline]] inline const char* WindowCorners(const char* p, const char* stop, PreSlice& slice) {
  std::uint32_t k[3][3] = {};
  const char* q = p + 2;
  for (int corner = 0; corner < 3; ++corner) {
    const CornerMasks m = ClassifyCorner(q);
    if (m.end == 0) return nullptr;
    const int w = std::countr_zero(m.end);
    // Words end in one space, the last in the line break.
    if (q[w] != (corner == 2 ? '\n' : ' ')) return nullptr;
    const std::uint32_t word = (std::uint32_t{1} << w) - 1;
    if (((m.digit | m.slash) & word) != word) return nullptr;
    // An index, then up to two more after a slash each; the middle one may
    // be empty only before a second slash.
    std::uint32_t slashes = m.slash & word;
    for (int field = 0, from = 0; field < 3; ++field) {
      const int to = slashes ? std::countr_zero(slashes) : w;
      slashes &= slashes - 1;
      const int n = to - from;
      if (n > 8 || (n == 0 && (field != 1 || to == w))) return nullptr;
      if (n > 0 && (k[corner][field] = DigitsBefore(q + to, n)) == 0) return nullptr;
      if (to == w) break;
      if (field == 2) return nullptr;
      from = to + 1;
    }
    q += w + 1;
  }
  if (q - 1 >= stop) return nullptr;
  AddTriangle(k, slice);
  return q - 1;
}
#endif

// Reads the whole lines from byte `from` to byte `to` of the block (each
// ending in a line break but maybe the text's last); stops at the first
// line the slice cannot read as plain. Flattened, so that the growth of
// the part's arrays is inlined too.
[[gnu::flatten]] void PreRead(std::string_view block, std::size_t from, std::size_t to, PreSlice& slice) {
  Part& part = slice.part;
  std::vector<Corner> polygon;
  std::vector<Part::Back> backs;
  const char* const base = block.data();
  const char* const stop = base + to;
  while (from < to) {
    const char* const begin = base + from;
#if defined(__SSE2__)
    if (from >= 8 && block.size() - from >= 32) {
      const char* window = nullptr;
      if (begin[1] == ' ') {
        if (*begin == 'v') window = WindowVector(begin, stop, 1, 3, part.positions);
        else if (*begin == 'f') {
          window = WindowTriangle(begin, stop, slice);
          if (!window && block.size() - from >= 96) window = WindowCorners(begin, stop, slice);
        }
      } else if (*begin == 'v' && begin[2] == ' ') {
        if (begin[1] == 't') window = WindowVector(begin, stop, 2, 1, part.texVerts);
        else if (begin[1] == 'n') window = WindowVector(begin, stop, 2, 3, part.normals);
      }
      if (window) {
        ++slice.lines;
        from = static_cast<std::size_t>(window - base) + 1;
        continue;
      }
    }
#endif
    const char* const p = SkipBlanks(begin, stop);
    // The forms writers mostly give first, which find their line's end
    // themselves, then any other.
    if (stop - p > 3) {
      const char* quick = nullptr;
      if (IsBlank(p[1])) {
        if (*p == 'v') quick = QuickVector(p + 2, stop, 3, part.positions);
        else if (*p == 'f') quick = QuickTriangle(p + 2, stop, slice);
      } else if (*p == 'v' && IsBlank(p[2])) {
        if (p[1] == 't') quick = QuickVector(p + 3, stop, 1, part.texVerts);
        else if (p[1] == 'n') quick = QuickVector(p + 3, stop, 3, part.normals);
      }
      if (quick) {
        ++slice.lines;
        from = static_cast<std::size_t>(quick - base) + 1;
        continue;
      }
    }
    const char* const found = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(stop - p)));
    // The text's last line may end without a line break.
    const char* const end = found ? found : stop;
    from = static_cast<std::size_t>(end - base) + 1;
    const std::size_t line = slice.lines++;
    // The quick forms hold only text; any other line is checked.
    if (!AllText(std::string_view(p, static_cast<std::size_t>(end - p)))) {
      slice.plain = false;
      return;
    }
    if (p == end || *p == '#') continue;
    const char* const keyEnd = WordEnd(p, end);
    const std::string_view key(p, static_cast<std::size_t>(keyEnd - p));
    std::array<float, 3> x{};
    bool plain = true;
    if (key == "v") {
      plain = PreNumbers(keyEnd, end, 3, 7, x);
      if (plain) part.positions.emplace_back(x[0], x[1], x[2]);
    } else if (key == "vt") {
      plain = PreNumbers(keyEnd, end, 1, 3, x);
      if (plain) part.texVerts.emplace_back(x[0], x[1], x[2]);
    } else if (key == "vn") {
      plain = PreNumbers(keyEnd, end, 3, 3, x);
      if (plain) part.normals.emplace_back(x[0], x[1], x[2]);
    } else if (key == "f") {
      plain = PrePolygon(keyEnd, end, slice, polygon, backs);
    } else if (key == "g" || key == "o" || key == "usemtl" || key == "s") {
      slice.states.push_back({static_cast<std::uint32_t>(begin - base), static_cast<std::uint32_t>(end - begin),
                              static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(part.tris.size())});
    }
    if (!plain) {
      slice.plain = false;
      return;
    }
  }
}

// The largest index past what was known on its line, and that line.
using LateIndex = std::pair<std::uint64_t, std::size_t>;

// Fills the n - 2 triangles of a polygon (its corners) from face `first`
// of the mesh on, with their texture (when uv is given) and normal ids.
void PlaceTriangles(Mesh& mesh, std::size_t first, std::span<const Corner> corners, TVFace* uv, Tri* nrm) {
  const int count = static_cast<int>(corners.size());
  std::vector<Point3> outline(corners.size());
  for (std::size_t k = 0; k < corners.size(); ++k) outline[k] = mesh.verts[corners[k].v];
  const std::vector<std::array<int, 3>> tris = Triangulate(outline);
  for (std::size_t i = 0; i < tris.size(); ++i) {
    Face& f = mesh.faces[first + i];
    const std::array<int, 3>& t = tris[i];
    DWORD vis = 0;
    for (int k = 0; k < 3; ++k) {
      f.v[k] = corners[t[k]].v;
      if (uv) uv[first + i].t[k] = corners[t[k]].t;
      if (nrm) nrm[first + i][k] = corners[t[k]].n;
      // A side on the polygon's outline stays visible; a diagonal does not.
      const int a = t[k], b = t[(k + 1) % 3];
      if ((a + 1) % count == b || (b + 1) % count == a) vis |= EDGE_A << k;
    }
    f.flags = (f.flags & ~EDGE_ALL) | vis;
  }
}

// Room for bytes read, not cleared before use.
struct Buffer {
  std::unique_ptr<char[]> bytes;
  std::size_t room = 0;
  char* Room(std::size_t n) {
    if (n > room) {
      bytes.reset();
      bytes.reset(new char[n]);
      room = n;
    }
    return bytes.get();
  }
};

// Where the text comes from: any stretch of it, from any thread.
class Source {
 public:
  virtual ~Source() = default;
  virtual std::size_t Size() const = 0;
  // Bytes [at, at + n), fewer at the end; copied into buffer where they must be.
  virtual std::string_view Bytes(std::size_t at, std::size_t n, Buffer& buffer) const = 0;
};

class TextSource final : public Source {
 public:
  explicit TextSource(std::string_view text) : text_(text) {}
  std::size_t Size() const override { return text_.size(); }
  std::string_view Bytes(std::size_t at, std::size_t n, Buffer&) const override { return text_.substr(at, n); }

 private:
  std::string_view text_;
};

// A file read at any offset, so that each stretch is read on the core that
// parses it.
class FileSource final : public Source {
 public:
  FileSource(int fd, std::size_t size) : fd_(fd), size_(size) {}
  std::size_t Size() const override { return size_; }
  std::string_view Bytes(std::size_t at, std::size_t n, Buffer& buffer) const override {
    n = std::min(n, size_ - std::min(at, size_));
    char* const into = buffer.Room(n);
    for (std::size_t got = 0; got < n;) {
      const ssize_t r = ::pread(fd_, into + got, n - got, static_cast<off_t>(at + got));
      if (r < 0 && errno == EINTR) continue;
      // A file cut short while it is read cannot be read either.
      if (r <= 0) throw ObjError("the file cannot be read");
      got += static_cast<std::size_t>(r);
    }
    return {into, n};
  }

 private:
  const int fd_;
  const std::size_t size_;
};

// The lines that start within bytes [at, end) of the text, read and parsed
// on one core.
struct Chunk {
  std::size_t at = 0, end = 0;
  Buffer buffer;
  // What was read, from byte `base` of the text on, and the lines within it.
  std::string_view text;
  std::size_t base = 0, from = 0, to = 0;
  // No line starts within [at, end).
  bool none = false;
  PreSlice slice;
  std::exception_ptr error;
};

// What a byte of the text gave in the chunks taken last: positions,
// texture vertices, normals, faces, and faces with texture or normal ids.
// A chunk's part takes a little more room than that up front, so that its
// arrays seldom grow (each growth maps fresh pages and copies).
struct Density {
  std::atomic<float> of[6] = {};

  void Note(const Part& part, std::size_t bytes) {
    const std::size_t counts[6] = {part.positions.size(), part.texVerts.size(), part.normals.size(),
                                   part.tris.size(),      part.uv.size(),       part.nrm.size()};
    for (int k = 0; k < 6; ++k)
      of[k].store(static_cast<float>(static_cast<double>(counts[k]) / static_cast<double>(bytes)), std::memory_order_relaxed);
  }
  void Reserve(Part& part, std::size_t bytes) const {
    const auto room = [&](int k) {
      const float d = of[k].load(std::memory_order_relaxed);
      return d == 0.0f ? 0 : static_cast<std::size_t>(d * 1.125 * static_cast<double>(bytes)) + 16;
    };
    part.positions.reserve(room(0));
    part.texVerts.reserve(room(1));
    part.normals.reserve(room(2));
    part.tris.reserve(room(3));
    part.uv.reserve(room(4));
    part.nrm.reserve(room(5));
  }
};

bool IsUtf16(std::string_view text) {
  return text.size() >= 2 && ((text[0] == '\xff' && text[1] == '\xfe') || (text[0] == '\xfe' && text[1] == '\xff'));
}

constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

// Reads a chunk's lines: from the first line that starts within it (at
// the run's first byte, or after a line break) to the end of the last one,
// which may run past the chunk's end. That one is read further in growing
// steps until its line break, the text's end or a byte that is no text,
// which ends the reading there: the line is refused before its end is
// needed.
void Prepare(const Source& source, std::size_t runFrom, std::size_t margin, const Density& density, Chunk& c) {
  // Offsets within the text cut into 32 bits; a longer run is read line by line.
  constexpr std::size_t kMostParsed = std::size_t{1} << 28;
  const std::size_t lo = c.at == runFrom ? c.at : c.at - 1;
  for (;;) {
    c.base = lo;
    c.text = source.Bytes(lo, c.end + margin - lo, c.buffer);
    const std::string_view text = c.text;
    if (c.at == runFrom) {
      c.from = 0;
    } else {
      const std::size_t b = text.substr(0, c.end - 1 - lo).find('\n');
      if (b == std::string_view::npos) {
        c.none = true;
        return;
      }
      c.from = b + 1;
    }
    const std::size_t last = c.end - 1 - lo;
    const std::size_t e = text.find('\n', last);
    if (e != std::string_view::npos) {
      c.to = e + 1;
      break;
    }
    c.to = text.size();
    if (lo + text.size() >= source.Size()) break;
    const std::size_t lineStart = last == 0 ? 0 : text.substr(0, last).rfind('\n') + 1;
    if (!AllText(text.substr(std::max(lineStart, c.from)))) break;
    margin = 2 * margin + (text.size() - (c.end - lo));
  }
  if (c.at == 0) {
    if (IsUtf16(c.text)) {
      c.slice.plain = false;
      return;
    }
    if (c.text.substr(c.from, c.to - c.from).starts_with(kByteOrderMark)) c.from += kByteOrderMark.size();
  }
  if (c.to - c.from > kMostParsed) {
    c.slice.plain = false;
    return;
  }
  density.Reserve(c.slice.part, c.to - c.from);
  PreRead(c.text, c.from, c.to, c.slice);
}

class ObjParser {
 public:
  // A chunk's bytes at most, the bytes read with it for its last line, and
  // the first run: small chunks, so that a file that is no text is refused
  // before much of it is read.
  static constexpr std::size_t kChunkBytes = std::size_t{1} << 18;
  static constexpr std::size_t kMarginBytes = std::size_t{1} << 12;
  static constexpr std::size_t kFirstRunBytes = std::size_t{1} << 20;
  static constexpr std::size_t kFirstChunkBytes = std::size_t{1} << 16;

  // Reads the whole text: its first bytes, then the rest, in chunks.
  ObjScene Read(const Source& source, std::size_t firstRunBytes, std::size_t firstChunkBytes, std::size_t chunkBytes,
                std::size_t marginBytes) {
    const std::size_t size = source.Size();
    std::size_t at = 0;
    if (size > 0)
      at = Run(source, 0, std::min(size, firstRunBytes), firstChunkBytes, firstChunkBytes, marginBytes,
               firstRunBytes / firstChunkBytes);
    if (at < size) Run(source, at, size, firstChunkBytes, chunkBytes, marginBytes, Cores() + 2);
    return Finish();
  }

  ObjParser() = default;
  ObjParser(const ObjParser&) = delete;
  ObjParser& operator=(const ObjParser&) = delete;
  ~ObjParser() {
    try {
      growing_.wait();
    } catch (...) {
      // Refused or out of memory already: the growth no longer matters.
    }
  }

  // The text read line by line.
  ObjScene LineByLine(std::string_view text) {
    OneByOne(SkipByteOrderMark(text));
    return Finish();
  }

 private:
  ObjScene Finish() {
    CheckLateIndex(lateV_, positions_, "vertex");
    CheckLateIndex(lateT_, texVerts_, "texture vertex");
    CheckLateIndex(lateN_, normals_, "normal");
    if (faces_ == 0)
      throw ObjError("the file holds no faces (" + std::to_string(positions_) +
                     " vertices, no \"f\" lines): there is no mesh to read");
    return Build();
  }

  [[noreturn]] void Fail(const std::string& what) const {
    throw ObjError("line " + std::to_string(lineNo_) + ": " + what);
  }

  void OneByOne(std::string_view text) {
    while (!text.empty()) {
      const auto end = text.find('\n');
      Line(text.substr(0, end));
      if (end == std::string_view::npos) break;
      text.remove_prefix(end + 1);
    }
  }

  static std::size_t Cores() { return static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()); }

  // The lines that start within bytes [from, to) of the source, in chunks,
  // each read and parsed on a core of its own while the ones before it are
  // taken in, in file order; at most `tokens` chunks are held at once.
  // A chunk takes a share of what is left, so that the last ones end
  // together, from least to most bytes. Returns where the last line ends.
  std::size_t Run(const Source& source, std::size_t from, std::size_t to, std::size_t least, std::size_t most,
                  std::size_t margin, std::size_t tokens) {
    const std::size_t shares = 4 * Cores();
    std::mutex poolMutex;
    std::vector<std::unique_ptr<Chunk>> chunks;
    std::vector<Chunk*> unused;
    std::size_t next = from, end = from;
    tbb::parallel_pipeline(
        tokens,
        tbb::make_filter<void, Chunk*>(tbb::filter_mode::serial_in_order,
                                       [&](tbb::flow_control& flow) -> Chunk* {
                                         if (next >= to) {
                                           flow.stop();
                                           return nullptr;
                                         }
                                         Chunk* c = nullptr;
                                         {
                                           const std::lock_guard lock(poolMutex);
                                           if (unused.empty()) {
                                             chunks.push_back(std::make_unique<Chunk>());
                                             unused.push_back(chunks.back().get());
                                           }
                                           c = unused.back();
                                           unused.pop_back();
                                         }
                                         c->at = next;
                                         c->end = next = std::min(to, next + std::clamp((to - next) / shares, least, most));
                                         return c;
                                       }) &
            tbb::make_filter<Chunk*, Chunk*>(tbb::filter_mode::parallel,
                                             [&](Chunk* c) {
                                               try {
                                                 Prepare(source, from, margin, density_, *c);
                                               } catch (...) {
                                                 c->error = std::current_exception();
                                               }
                                               return c;
                                             }) &
            tbb::make_filter<Chunk*, void>(tbb::filter_mode::serial_in_order, [&](Chunk* c) {
              if (c->error) std::rethrow_exception(c->error);
              if (!c->none) {
                if (c->at == 0 && IsUtf16(c->text)) SkipByteOrderMark(c->text);
                if (c->slice.plain && c->to > c->from) density_.Note(c->slice.part, c->to - c->from);
                Take(c->text, c->slice, c->from, c->to);
                GrowFaces(source.Size() - (c->base + c->to));
                end = c->base + c->to;
              }
              c->slice = PreSlice();
              c->none = false;
              const std::lock_guard lock(poolMutex);
              unused.push_back(c);
            }));
    return end;
  }

  // A slice read on one core, in file order: as it was read when it is
  // plain and every index it names is known by now, else line by line,
  // which refuses it as a lone line would be.
  void Take(std::string_view text, PreSlice& slice, std::size_t from, std::size_t to) {
    Part& part = slice.part;
    const bool taken = slice.plain && slice.ahead[0] <= static_cast<long long>(positions_) &&
                       slice.ahead[1] <= static_cast<long long>(texVerts_) &&
                       slice.ahead[2] <= static_cast<long long>(normals_) &&
                       static_cast<long long>(positions_) + slice.back[0] >= 0 &&
                       static_cast<long long>(texVerts_) + slice.back[1] >= 0 &&
                       static_cast<long long>(normals_) + slice.back[2] >= 0 &&
                       faces_ + part.tris.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max());
    if (!taken) {
      parts_.emplace_back().serial = true;
      Begin(parts_.back());
      OneByOne(text.substr(from, to - from));
      return;
    }
    Begin(part);
    // The statements in file order, the triangles taking what is in force
    // where they stand.
    const std::size_t lines = lineNo_;
    std::size_t done = 0;
    for (std::size_t j = 0;; ++j) {
      const std::size_t upTo = j < slice.states.size() ? slice.states[j].facesBefore : part.tris.size();
      if (upTo > done) part.runs.push_back({upTo, smoothing_, material_, CurrentGroup()});
      done = upTo;
      if (j == slice.states.size()) break;
      const StateLine& state = slice.states[j];
      lineNo_ = lines + state.line;
      Line(text.substr(state.begin, state.size));
    }
    lineNo_ = lines + slice.lines;
    positions_ += part.positions.size();
    texVerts_ += part.texVerts.size();
    normals_ += part.normals.size();
    faces_ += part.tris.size();
    hasUV_ = hasUV_ || slice.anyT;
    hasNormals_ = hasNormals_ || slice.anyN;
    parts_.push_back(std::move(part));
  }

  // Grows the faces to those taken so far, when enough are new and the
  // last growth is done, within room for as many more as the rest of the
  // text gives at the rate of the chunks taken last; past that room they
  // are left to the end.
  void GrowFaces(std::size_t bytesLeft) {
    constexpr std::size_t kStep = std::size_t{1} << 16;
    if (faces_ < grown_ + kStep || growing_busy_.load(std::memory_order_acquire)) return;
    if (grown_ == 0)
      growRoom_ = faces_ + kStep +
                  static_cast<std::size_t>(1.25 * density_.of[3].load(std::memory_order_relaxed) * static_cast<double>(bytesLeft));
    if (faces_ > growRoom_) return;
    grown_ = faces_;
    growing_busy_.store(true, std::memory_order_relaxed);
    growing_.run([this, n = faces_, room = growRoom_] {
      ReserveMapped(faces_grown_, n, room);
      faces_grown_.resize(n);
      growing_busy_.store(false, std::memory_order_release);
    });
  }

  void Begin(Part& part) const {
    part.positions0 = positions_;
    part.texVerts0 = texVerts_;
    part.normals0 = normals_;
    part.faces0 = faces_;
  }

  // The part that lines taken one by one add to.
  Part& Serial() {
    constexpr std::size_t kPartSize = std::size_t{1} << 18;
    if (parts_.empty() || !parts_.back().serial || parts_.back().Size() >= kPartSize) {
      parts_.emplace_back().serial = true;
      Begin(parts_.back());
    }
    return parts_.back();
  }

  std::string_view SkipByteOrderMark(std::string_view bytes) {
    if (IsUtf16(bytes)) {
      lineNo_ = 1;
      Fail("the file is UTF-16 text; OBJ files are read as UTF-8 or ASCII");
    }
    if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
    return bytes;
  }

  void CheckText(std::string_view line) const {
    for (const char c : line) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x20 && c != '\t' && c != '\r' && c != '\f' && c != '\v') {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02x", u);
        Fail(std::string("byte ") + hex + " is not text: this is not an OBJ file");
      }
    }
  }

  void Line(std::string_view line) {
    ++lineNo_;
    CheckText(line);
    Words words(line);
    const std::optional<std::string_view> key = words.Next();
    if (!key || key->starts_with('#')) return;
    if (*key == "v") Position(words);
    else if (*key == "vt") TexVert(words);
    else if (*key == "vn") Normal(words);
    else if (*key == "f") Polygon(words);
    else if (*key == "g") Group(words);
    else if (*key == "o") NameGroup(words.Rest());
    else if (*key == "usemtl") Material(words);
    else if (*key == "s") Smoothing(words);
    // Other statements (mtllib, l, p, curves, ...) carry nothing a mesh keeps.
  }

  float Number(std::string_view word, const char* what) const {
    float single = 0.0f;
    if (PlainNumber(word, single)) return single;
    std::string_view digits = word;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (end != digits.data() + digits.size() || digits.empty() ||
        (ec != std::errc() && ec != std::errc::result_out_of_range))
      Fail(std::string(what) + " " + Quoted(word) + " is not a number");
    if (ec == std::errc::result_out_of_range) {
      // Too small for a double reads as zero; too large is refused below.
      const std::string copy(digits);
      value = std::strtod(copy.c_str(), nullptr);
    }
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
      Fail(std::string(what) + " " + Quoted(word) + " is not a finite single-precision number");
    return static_cast<float>(value);
  }

  // Between min and max numbers: the first three of them, missing ones 0.
  std::array<float, 3> Numbers(Words& words, std::size_t min, std::size_t max, const char* what) const {
    std::array<float, 3> out{};
    std::size_t count = 0;
    while (const std::optional<std::string_view> w = words.Next()) {
      if (w->starts_with('#')) break;
      const float f = Number(*w, what);
      if (count < out.size()) out[count] = f;
      ++count;
    }
    if (count < min || count > max)
      Fail(std::string(what) + " line has " + std::to_string(count) + " numbers; it takes " + std::to_string(min) +
           (min == max ? "" : " to " + std::to_string(max)));
    return out;
  }

  void Position(Words& words) {
    // x y z, then an optional w or a colour (r g b), which a mesh does not keep.
    const auto p = Numbers(words, 3, 7, "vertex coordinate");
    Serial().positions.emplace_back(p[0], p[1], p[2]);
    ++positions_;
  }
  void TexVert(Words& words) {
    const auto t = Numbers(words, 1, 3, "texture coordinate");
    Serial().texVerts.emplace_back(t[0], t[1], t[2]);
    ++texVerts_;
  }
  void Normal(Words& words) {
    const auto n = Numbers(words, 3, 3, "normal coordinate");
    Serial().normals.emplace_back(n[0], n[1], n[2]);
    ++normals_;
  }

  // An index as the file writes it (1-based, or negative counting back
  // from the last one so far), 0-based. One past the known count is noted
  // as late, with its line, and checked at the end.
  DWORD Index(std::string_view word, std::size_t known, const char* what, LateIndex& late) {
    long long k = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), k);
    if (word.empty() || end != word.data() + word.size() || ec != std::errc())
      Fail(std::string(what) + " index " + Quoted(word) + " is not a whole number");
    if (k == 0) Fail(std::string(what) + " index 0: indices count from 1");
    if (k < 0) {
      if (static_cast<unsigned long long>(-(k + 1)) >= known)
        Fail(std::string(what) + " index " + std::to_string(k) + " counts back past the first of the " +
             std::to_string(known) + " so far");
      return static_cast<DWORD>(static_cast<long long>(known) + k);
    }
    if (static_cast<unsigned long long>(k) >= kNoIndex)
      Fail("face refers to " + std::string(what) + " " + std::to_string(k) + ", beyond what a mesh can hold");
    if (static_cast<std::size_t>(k) > known && static_cast<std::uint64_t>(k) > late.first) late = {k, lineNo_};
    return static_cast<DWORD>(k - 1);
  }

  void CheckLateIndex(const LateIndex& late, std::size_t count, const char* what) {
    if (late.first <= count) return;
    lineNo_ = late.second;
    Fail("face refers to " + std::string(what) + " " + std::to_string(late.first) + ", but the file has " +
         std::to_string(count));
  }

  void Polygon(Words& words) {
    std::vector<Corner>& corners = cornerScratch_;
    corners.clear();
    while (const std::optional<std::string_view> w = words.Next()) {
      if (w->starts_with('#')) break;
      const std::string_view word = *w;
      const auto s1 = word.find('/');
      const auto s2 = s1 == std::string_view::npos ? s1 : word.find('/', s1 + 1);
      if (s2 != std::string_view::npos && word.find('/', s2 + 1) != std::string_view::npos)
        Fail("face corner " + Quoted(word) + " has more than three parts");
      Corner c;
      c.v = Index(word.substr(0, s1), positions_, "vertex", lateV_);
      if (s1 != std::string_view::npos) {
        const std::string_view t = word.substr(s1 + 1, s2 == std::string_view::npos ? s2 : s2 - s1 - 1);
        if (!t.empty()) c.t = Index(t, texVerts_, "texture vertex", lateT_);
        if (s2 != std::string_view::npos) c.n = Index(word.substr(s2 + 1), normals_, "normal", lateN_);
      }
      corners.push_back(c);
    }
    if (corners.size() < 3) {
      warnings_ += "line " + std::to_string(lineNo_) + ": Degenerated face found (fewer than three corners), skipped\n";
      return;
    }
    const std::size_t count = corners.size() - 2;
    if (faces_ + count > static_cast<std::size_t>(std::numeric_limits<int>::max()))
      Fail("more faces than a mesh can hold");
    const bool anyT = std::any_of(corners.begin(), corners.end(), [](const Corner& c) { return c.t != kNoIndex; });
    const bool anyN = std::any_of(corners.begin(), corners.end(), [](const Corner& c) { return c.n != kNoIndex; });
    hasUV_ = hasUV_ || anyT;
    hasNormals_ = hasNormals_ || anyN;
    // A polygon's triangles are cut at the end, once every position is known.
    Part& part = Serial();
    part.AddPolygon(corners, anyT, anyN);
    part.Run(smoothing_, material_, CurrentGroup());
    faces_ += count;
  }

  void Group(Words& words) {
    // Several names make one group, named by all of them.
    std::string name;
    while (const std::optional<std::string_view> w = words.Next()) {
      if (!name.empty()) name += ' ';
      name.append(*w);
    }
    NameGroup(name);
  }

  void NameGroup(std::string_view name) {
    groupName_ = name;
    group_ = -1;
  }

  // Groups count from their first face, so a name without faces makes none.
  int CurrentGroup() {
    if (group_ < 0) {
      auto [it, fresh] = groupIndex_.emplace(groupName_, static_cast<int>(groupNames_.size()));
      if (fresh) groupNames_.push_back(groupName_);
      group_ = it->second;
    }
    return group_;
  }

  void Material(Words& words) {
    // Only the first word names the material.
    const std::string_view name = words.Next().value_or(std::string_view());
    if (name.empty()) {
      material_ = 0;
      return;
    }
    auto [it, fresh] = materialIndex_.emplace(std::string(name), static_cast<int>(materialNames_.size()));
    if (fresh) {
      if (materialNames_.size() >= 0xFFFF) Fail("more than 65535 material names");
      materialNames_.emplace_back(name);
    }
    // 0 stands for no material until the names are known.
    material_ = static_cast<MtlID>(it->second + 1);
  }

  void Smoothing(Words& words) {
    const std::string_view w = words.Next().value_or(std::string_view("off"));
    if (w == "off") {
      smoothing_ = 0;
      return;
    }
    unsigned long long group = 0;
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), group);
    if (end != w.data() + w.size() || ec != std::errc())
      Fail("smoothing group " + Quoted(w) + " is not \"off\" or a whole number from 0");
    // Group N is bit N - 1, wrapping after 32.
    smoothing_ = group == 0 ? 0 : DWORD{1} << ((group - 1) % 32);
  }

  // Material ids: the names' own numbers when all are numbers, else the order of first use.
  std::vector<MtlID> MaterialIds(ObjScene& scene) const {
    std::vector<MtlID> id(materialNames_.size() + 1, 0);
    bool numeric = !materialNames_.empty();
    for (std::size_t i = 0; i < materialNames_.size() && numeric; ++i) {
      const std::string& s = materialNames_[i];
      unsigned v = 0;
      const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
      numeric = s.size() <= 5 && ec == std::errc() && p == s.data() + s.size() && v <= 0xFFFF;
      id[i + 1] = static_cast<MtlID>(v);
    }
    if (!numeric)
      for (std::size_t i = 0; i < materialNames_.size(); ++i) id[i + 1] = static_cast<MtlID>(i);
    for (std::size_t i = 0; i < materialNames_.size(); ++i) {
      if (id[i + 1] >= scene.materialNames.size()) scene.materialNames.resize(id[i + 1] + std::size_t{1});
      scene.materialNames[id[i + 1]] = materialNames_[i];
    }
    return id;
  }

  // Room for at least n elements (room of them when it must grow), the
  // fresh pages up to n first written on all cores: the kernel maps each
  // on its first write, which one thread would take in turn.
  template <class U>
  static void ReserveMapped(std::vector<U>& v, std::size_t n, std::size_t room = 0) {
    if (n <= v.size()) return;
    if (n > v.capacity()) v.reserve(std::max(n, room));
    const std::size_t used = v.size() * sizeof(U), fresh = n * sizeof(U) - used;
    constexpr std::size_t kPage = 4096;
    if (fresh < (std::size_t{1} << 20)) return;
    auto* bytes = reinterpret_cast<unsigned char*>(v.data()) + used;
    tbb::parallel_for(std::size_t{0}, (fresh + kPage - 1) / kPage,
                      [bytes](std::size_t page) { static_cast<volatile unsigned char*>(bytes)[page * kPage] = 0; });
  }

  // n elements, their pages first written on all cores.
  template <class U>
  static void Sized(std::vector<U>& v, std::size_t n) {
    v.clear();
    ReserveMapped(v, n);
    v.resize(n);
  }

  // Copies from into to from index at, on all cores.
  template <class T, class U>
  static void CopyInto(const std::vector<T>& from, std::vector<U>& to, std::size_t at) {
    EachRange(from.size(), [&](std::size_t b, std::size_t e) { std::copy(from.begin() + b, from.begin() + e, to.begin() + at + b); });
  }

  // Runs body(begin, end) over [0, n) in ranges on all cores.
  template <class Body>
  static void EachRange(std::size_t n, const Body& body) {
    constexpr std::size_t kGrain = 8192;
    if (n <= kGrain) {
      if (n > 0) body(0, n);
      return;
    }
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, kGrain),
                      [&](const tbb::blocked_range<std::size_t>& r) { body(r.begin(), r.end()); });
  }

  // The faces and channels of parts [from, to) into their place at faces,
  // freeing them as it goes; corners without a texture vertex point at one
  // extra vertex at the origin (missing is set when there are such).
  void PlaceFaces(std::size_t from, std::size_t to, Face* faces, MeshMap* map, std::vector<Point3>& normals,
                  std::vector<Tri>& normalFaces, const std::vector<MtlID>& materialId, bool renumber,
                  std::atomic<bool>& missing) {
    const DWORD nt = static_cast<DWORD>(texVerts_);
    tbb::parallel_for(from, to, [&](std::size_t i) {
      Part& part = parts_[i];
      for (const Part::Back& b : part.backs) {
        const std::size_t first = b.kind == 0 ? part.positions0 : b.kind == 1 ? part.texVerts0 : part.normals0;
        const auto id = static_cast<DWORD>(static_cast<long long>(first) + b.relative);
        if (b.polygon) {
          Corner& c = part.corners[b.at];
          (b.kind == 0 ? c.v : b.kind == 1 ? c.t : c.n) = id;
        } else {
          (b.kind == 0 ? part.tris : b.kind == 1 ? part.uv : part.nrm)[b.at / 3][b.at % 3] = id;
        }
      }
      if (map) CopyInto(part.texVerts, map->tv, part.texVerts0);
      if (hasNormals_) CopyInto(part.normals, normals, part.normals0);
      EachRange(part.tris.size(), [&](std::size_t b, std::size_t e) {
        auto run = std::upper_bound(part.runs.begin(), part.runs.end(), b,
                                    [](std::size_t f, const FaceRun& r) { return f < r.end; });
        bool noT = false;
        for (std::size_t k = b; k < e; ++k) {
          while (k >= run->end) ++run;
          const std::size_t at = part.faces0 + k;
          Face& f = faces[at];
          f.v[0] = part.tris[k][0];
          f.v[1] = part.tris[k][1];
          f.v[2] = part.tris[k][2];
          f.smGroup = run->smoothing;
          f.flags = EDGE_ALL;
          f.setMatID(renumber ? materialId[run->material] : run->material);
          if (map) {
            const Tri& t = part.hasUV ? part.uv[k] : kNoTri;
            for (int c = 0; c < 3; ++c) {
              noT = noT || t[c] == kNoIndex;
              map->tf[at].t[c] = t[c] == kNoIndex ? nt : t[c];
            }
          }
          if (hasNormals_) normalFaces[at] = part.hasNormals ? part.nrm[k] : kNoTri;
        }
        if (noT) missing = true;
      });
      // Positions and runs are another core's; polygons are cut later.
      part.tris = {};
      part.texVerts = {};
      part.normals = {};
      part.uv = {};
      part.nrm = {};
      part.backs = {};
    });
  }

  ObjScene Build() {
    ObjScene scene;
    scene.warnings = std::move(warnings_);
    scene.groupNames = std::move(groupNames_);
    const std::vector<MtlID> materialId = MaterialIds(scene);
    const bool renumber = !materialNames_.empty();

    Mesh& mesh = scene.mesh;
    const int nf = static_cast<int>(faces_);
    const DWORD nt = static_cast<DWORD>(texVerts_);
    mesh.setNumVerts(0);
    mesh.setNumFaces(0);
    MeshMap* map = nullptr;
    if (hasUV_) {
      mesh.setMapSupport(1);
      map = &mesh.Map(1);
      map->tv.clear();
      // Room for the extra vertex that corners without one point at.
      map->tv.reserve(texVerts_ + 1);
      Sized(map->tv, texVerts_);
      map->setNumFaces(0);
      Sized(map->tf, faces_);
    }
    std::vector<Point3> normals;
    std::vector<Tri> normalFaces;
    if (hasNormals_) {
      Sized(normals, normals_);
      Sized(normalFaces, faces_);
    }

    growing_.wait();
    if (faces_grown_.capacity() >= faces_) mesh.faces = std::move(faces_grown_);
    faces_grown_ = {};

    // The positions and the faces' groups are laid out in file order on a
    // core each, straight from the parts (not cleared first), while the
    // faces, which grew while the text was read, take the rest and every
    // part's faces and channels go into place on the other cores.
    std::atomic<bool> missing{false};
    tbb::parallel_invoke(
        [&] {
          ReserveMapped(mesh.verts, positions_);
          for (Part& part : parts_) {
            mesh.verts.insert(mesh.verts.end(), part.positions.begin(), part.positions.end());
            part.positions = {};
          }
        },
        [&] {
          ReserveMapped(scene.faceGroups, faces_);
          for (const Part& part : parts_) {
            std::size_t done = 0;
            for (const FaceRun& run : part.runs) {
              scene.faceGroups.insert(scene.faceGroups.end(), run.end - done, run.group);
              done = run.end;
            }
          }
        },
        [&] {
          // The parts within the faces grown so far go in while the rest grows.
          std::size_t within = 0;
          if (mesh.faces.capacity() >= faces_)
            while (within < parts_.size() && parts_[within].faces0 + parts_[within].tris.size() <= mesh.faces.size()) ++within;
          Face* const grown = mesh.faces.data();
          tbb::parallel_invoke(
              [&] {
                ReserveMapped(mesh.faces, faces_);
                mesh.faces.resize(faces_);
              },
              [&] { PlaceFaces(0, within, grown, map, normals, normalFaces, materialId, renumber, missing); });
          PlaceFaces(within, parts_.size(), mesh.faces.data(), map, normals, normalFaces, materialId, renumber, missing);
        });
    mesh.setNumVerts(static_cast<int>(positions_), true);
    mesh.setNumFaces(nf, true);
    // Polygons are cut now that every position is known.
    tbb::parallel_for(std::size_t{0}, parts_.size(), [&](std::size_t i) {
      const Part& part = parts_[i];
      bool noT = false;
      for (const PartPolygon& p : part.polygons) {
        const std::span<const Corner> corners(part.corners.data() + p.corner, p.count);
        PlaceTriangles(mesh, part.faces0 + p.first, corners, map ? map->tf.data() : nullptr,
                       hasNormals_ ? normalFaces.data() : nullptr);
        if (map)
          for (std::size_t k = part.faces0 + p.first; k < part.faces0 + p.first + p.count - 2; ++k)
            for (DWORD& t : map->tf[k].t)
              if (t == kNoIndex) {
                t = nt;
                noT = true;
              }
      }
      if (noT) missing = true;
    });
    parts_.clear();
    if (map) {
      if (missing) map->tv.emplace_back(0.0f, 0.0f, 0.0f);
      map->setNumVerts(static_cast<int>(map->tv.size()), true);
      map->setNumFaces(nf, true);
    }

    if (hasNormals_) {
      mesh.SpecifyNormals();
      MeshNormalSpec& spec = *mesh.GetSpecifiedNormals();
      spec.SetNumFaces(nf);
      spec.SetNumNormals(static_cast<int>(normals.size()));
      EachRange(normals.size(), [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) spec.Normal(static_cast<int>(i)) = normals[i];
      });
      normals = {};
      spec.SetAllExplicit(true);
      EachRange(normalFaces.size(), [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i)
          for (int k = 0; k < 3; ++k)
            if (normalFaces[i][k] != kNoIndex) spec.Face(static_cast<int>(i)).SpecifyNormalID(k, static_cast<int>(normalFaces[i][k]));
      });
      normalFaces = {};
      spec.CheckNormals();
    }
    return scene;
  }

  std::size_t lineNo_ = 0;
  Density density_;
  // The mesh's faces, grown on a core of their own while the text is read
  // (up to grown_), so that their first values are not all set at the end.
  std::vector<Face> faces_grown_;
  std::size_t grown_ = 0, growRoom_ = 0;
  std::atomic<bool> growing_busy_{false};
  tbb::task_group growing_;
  std::string warnings_;
  // What the file adds, part by part in file order, and how much so far.
  std::vector<Part> parts_;
  std::size_t positions_ = 0, texVerts_ = 0, normals_ = 0, faces_ = 0;
  // Per face, only once some face has them.
  bool hasUV_ = false, hasNormals_ = false;
  std::vector<Corner> cornerScratch_;
  // The largest index past what was known on its line, and that line.
  LateIndex lateV_{0, 0}, lateT_{0, 0}, lateN_{0, 0};

  std::vector<std::string> groupNames_;
  std::map<std::string, int, std::less<>> groupIndex_;
  std::string groupName_;
  int group_ = -1;
  std::vector<std::string> materialNames_;
  std::map<std::string, int, std::less<>> materialIndex_;
  MtlID material_ = 0;
  DWORD smoothing_ = 0;
};

}  // namespace

ObjScene ReadObjText(const std::string& text) {
  return ObjParser().Read(TextSource(text), ObjParser::kFirstRunBytes, ObjParser::kFirstChunkBytes, ObjParser::kChunkBytes,
                          ObjParser::kMarginBytes);
}

ObjScene ReadObjTextInSlices(const std::string& text, std::size_t sliceBytes) {
  if (sliceBytes == 0) return ObjParser().LineByLine(text);
  return ObjParser().Read(TextSource(text), 16 * sliceBytes, sliceBytes, sliceBytes, sliceBytes);
}

ObjScene ReadObj(const std::string& path) {
  const auto fail = [&](const std::string& what) { return ObjError("\"" + path + "\": " + what); };
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw fail("is a folder, not an OBJ file");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ObjError("cannot open OBJ file \"" + path + "\"");
  const struct Closing {
    int fd;
    ~Closing() { ::close(fd); }
  } closing{fd};
  try {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw ObjError("the file cannot be read");
    if (S_ISREG(st.st_mode))
      return ObjParser().Read(FileSource(fd, static_cast<std::size_t>(st.st_size)), ObjParser::kFirstRunBytes,
                              ObjParser::kFirstChunkBytes, ObjParser::kChunkBytes, ObjParser::kMarginBytes);
    // A pipe or device is read to its end first.
    std::string text;
    Buffer buffer;
    char* const into = buffer.Room(ObjParser::kChunkBytes);
    for (;;) {
      const ssize_t r = ::read(fd, into, ObjParser::kChunkBytes);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) throw ObjError("the file cannot be read");
      if (r == 0) break;
      text.append(into, static_cast<std::size_t>(r));
    }
    return ReadObjText(text);
  } catch (const ObjError& e) {
    throw fail(e.what());
  } catch (const std::bad_alloc&) {
    throw fail("not enough memory to read the mesh");
  }
}

}  // namespace host
