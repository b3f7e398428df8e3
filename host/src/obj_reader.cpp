// The OBJ reader: one pass over the text, line by line, straight into the
// mesh's own arrays. Files come from anywhere, so every number and index is
// checked and a refusal names the line; the text itself is never held whole.
// A block of whole lines is first read on all cores, slice by slice, into
// numbers and raw indices. Runs of slices that hold only vertices and
// triangles are then taken in on all cores, each slice from what the ones
// before it add; every other slice, and every line a slice did not read
// cleanly, is taken in file order the way a lone line is read, so the
// result and every refusal are those of reading line by line.
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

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

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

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

// A polygon whose corners name vertices later in the file: its triangles
// keep their place and are cut once every position is known.
struct LatePolygon {
  std::size_t firstTri;
  std::vector<Corner> corners;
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

// An index word as a whole number other than 0; false for anything else.
bool PlainIndex(std::string_view word, long long& out) {
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
  return !word.empty() && end == word.data() + word.size() && ec == std::errc() && out != 0;
}

bool IsText(std::string_view line) {
  // Eight bytes at a time first: most lines hold no byte below 0x20 at all.
  std::size_t at = 0;
  bool low = false;
  for (; at + 8 <= line.size() && !low; at += 8) {
    std::uint64_t x;
    std::memcpy(&x, line.data() + at, 8);
    low = ((x - 0x2020202020202020ull) & ~x & 0x8080808080808080ull) != 0;
  }
  if (low) at -= 8;
  for (const char c : line.substr(at)) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\t' && c != '\r' && c != '\f' && c != '\v') return false;
  }
  return true;
}

// One corner of an `f` line as written; 0 where a part is absent.
struct RawCorner {
  long long v = 0, t = 0, n = 0;
};

// One line as a slice reads it: the numbers of a v, vt or vn line, the
// corners of an f line, a line of any other statement (State: groups,
// materials, smoothing, what a mesh does not keep), taken whole in file
// order, or a v, vt, vn or f line taken whole in file order (Other).
struct PreLine {
  enum Kind : std::uint8_t { Blank, Position, TexVert, Normal, Polygon, State, Other };
  Kind kind = Blank;
  std::uint32_t begin = 0, size = 0;  // the line within the block
  std::uint32_t first = 0, count = 0; // of the slice's corners, for Polygon
  std::array<float, 3> x{};
};

struct PreSlice {
  std::vector<PreLine> lines;
  std::vector<RawCorner> corners;
  // What the slice adds. A plain slice holds only v, vt, vn, triangles,
  // blanks, comments and other statements, so it is taken in the same way
  // wherever it starts, its statements in file order.
  bool plain = true, anyT = false, anyN = false;
  std::size_t positions = 0, texVerts = 0, normals = 0, faces = 0;
  // The State lines, and how many triangles come before each.
  std::vector<std::uint32_t> states, facesBefore;

  // Empty, keeping the room of the last block.
  void Clear() {
    lines.clear();
    corners.clear();
    plain = true;
    anyT = anyN = false;
    positions = texVerts = normals = faces = 0;
    states.clear();
    facesBefore.clear();
  }
};

// Up to three numbers of a v, vt or vn line, between min and max of them.
bool PreNumbers(std::string_view line, std::size_t keyEnd, std::size_t min, std::size_t max, PreLine& out) {
  Words words(line.substr(keyEnd));
  std::size_t count = 0;
  while (const std::optional<std::string_view> w = words.Next()) {
    if (w->starts_with('#')) break;
    float f = 0.0f;
    if (!PlainNumber(*w, f)) return false;
    if (count < 3) out.x[count] = f;
    ++count;
  }
  return count >= min && count <= max;
}

bool PreCorners(std::string_view line, std::size_t keyEnd, PreSlice& slice, PreLine& out) {
  Words words(line.substr(keyEnd));
  out.first = static_cast<std::uint32_t>(slice.corners.size());
  while (const std::optional<std::string_view> w = words.Next()) {
    if (w->starts_with('#')) break;
    const std::string_view word = *w;
    const auto s1 = word.find('/');
    const auto s2 = s1 == std::string_view::npos ? s1 : word.find('/', s1 + 1);
    if (s2 != std::string_view::npos && word.find('/', s2 + 1) != std::string_view::npos) return false;
    RawCorner c;
    if (!PlainIndex(word.substr(0, s1), c.v)) return false;
    if (s1 != std::string_view::npos) {
      const std::string_view t = word.substr(s1 + 1, s2 == std::string_view::npos ? s2 : s2 - s1 - 1);
      if (!t.empty() && !PlainIndex(t, c.t)) return false;
      if (s2 != std::string_view::npos && !PlainIndex(word.substr(s2 + 1), c.n)) return false;
    }
    slice.corners.push_back(c);
  }
  out.count = static_cast<std::uint32_t>(slice.corners.size()) - out.first;
  if (out.count >= 3) return true;
  slice.corners.resize(out.first);
  return false;
}

// Reads the whole lines of `text` (each ending in a line break) from byte
// `from` to byte `to` of the block.
void PreRead(std::string_view block, std::size_t from, std::size_t to, PreSlice& slice) {
  while (from < to) {
    const std::size_t end = block.find('\n', from);
    PreLine out;
    out.begin = static_cast<std::uint32_t>(from);
    out.size = static_cast<std::uint32_t>(end - from);
    const std::string_view line = block.substr(from, end - from);
    from = end + 1;
    if (!IsText(line)) {
      out.kind = PreLine::State;
    } else {
      Words words(line);
      const std::optional<std::string_view> key = words.Next();
      if (!key || key->starts_with('#')) {
        out.kind = PreLine::Blank;
      } else {
        const std::size_t keyEnd = static_cast<std::size_t>(key->data() + key->size() - line.data());
        bool plain = false, data = true;
        if (*key == "v") {
          out.kind = PreLine::Position;
          plain = PreNumbers(line, keyEnd, 3, 7, out);
        } else if (*key == "vt") {
          out.kind = PreLine::TexVert;
          plain = PreNumbers(line, keyEnd, 1, 3, out);
        } else if (*key == "vn") {
          out.kind = PreLine::Normal;
          plain = PreNumbers(line, keyEnd, 3, 3, out);
        } else if (*key == "f") {
          out.kind = PreLine::Polygon;
          plain = PreCorners(line, keyEnd, slice, out);
        } else {
          data = false;
        }
        if (!plain) out.kind = data ? PreLine::Other : PreLine::State;
      }
    }
    switch (out.kind) {
      case PreLine::Position: ++slice.positions; break;
      case PreLine::TexVert: ++slice.texVerts; break;
      case PreLine::Normal: ++slice.normals; break;
      case PreLine::Polygon:
        ++slice.faces;
        slice.plain = slice.plain && out.count == 3;
        for (std::uint32_t k = out.first; k < out.first + out.count; ++k) {
          slice.anyT = slice.anyT || slice.corners[k].t != 0;
          slice.anyN = slice.anyN || slice.corners[k].n != 0;
        }
        break;
      case PreLine::Other: slice.plain = false; break;
      case PreLine::State:
        slice.states.push_back(static_cast<std::uint32_t>(slice.lines.size()));
        slice.facesBefore.push_back(static_cast<std::uint32_t>(slice.faces));
        break;
      case PreLine::Blank: break;
    }
    slice.lines.push_back(out);
  }
}

// Where a run of plain slices starts: what came before each of them.
struct SliceBase {
  std::size_t positions = 0, texVerts = 0, normals = 0, faces = 0, lines = 0;
};

// What the triangles of a plain slice take up to its `end`-th one.
struct FaceState {
  std::size_t end = 0;
  DWORD smoothing = 0;
  MtlID material = 0;
  int group = 0;
};

// The largest index past what was known on its line, and that line.
using LateIndex = std::pair<std::uint64_t, std::size_t>;

class ObjParser {
 public:
  // By default a block is cut into a few slices per core, of kMinSliceBytes
  // to kSliceBytes each.
  ObjParser() : sliceBytes_(kSliceBytes), slicedFrom_(2 * kMinSliceBytes), perCore_(true) {}
  // Bytes of whole lines read per slice on one core, and the least a block
  // of whole lines must hold to be read in slices; a slice size of 0 reads
  // line by line.
  ObjParser(std::size_t sliceBytes, std::size_t slicedFrom) : sliceBytes_(sliceBytes), slicedFrom_(slicedFrom) {}

  static constexpr std::size_t kSliceBytes = std::size_t{1} << 19;
  static constexpr std::size_t kMinSliceBytes = std::size_t{1} << 16;
  // The most the text is fed at once: line offsets within it fit 32 bits.
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 24;

  // Takes the next bytes of the text; lines may span calls.
  void Feed(std::string_view bytes) {
    if (lineNo_ == 0 && pending_.empty()) bytes = SkipByteOrderMark(bytes);
    if (!pending_.empty()) {
      const auto end = bytes.find('\n');
      if (end == std::string_view::npos) {
        Pend(bytes);
        return;
      }
      pending_.append(bytes.substr(0, end));
      Line(pending_);
      pending_.clear();
      bytes.remove_prefix(end + 1);
    }
    const auto last = bytes.rfind('\n');
    if (last != std::string_view::npos) {
      Lines(bytes.substr(0, last + 1));
      bytes.remove_prefix(last + 1);
    }
    if (!bytes.empty()) Pend(bytes);
  }

  ObjScene Finish() {
    if (!pending_.empty()) {
      Line(pending_);
      pending_.clear();
    }
    CheckLateIndex(lateV_, positions_.size(), "vertex");
    CheckLateIndex(lateT_, texVerts_.size(), "texture vertex");
    CheckLateIndex(lateN_, normals_.size(), "normal");
    if (faces_.empty())
      throw ObjError("the file holds no faces (" + std::to_string(positions_.size()) +
                     " vertices, no \"f\" lines): there is no mesh to read");
    for (const LatePolygon& p : late_) PlaceTriangles(p.firstTri, p.corners);
    return Build();
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw ObjError("line " + std::to_string(lineNo_) + ": " + what);
  }

  // A line still open is checked as it comes, so a binary file is refused
  // at its first bad byte, not after gathering its whole "line".
  void Pend(std::string_view bytes) {
    const std::size_t from = pending_.size();
    pending_.append(bytes);
    ++lineNo_;
    CheckText(std::string_view(pending_).substr(from));
    --lineNo_;
  }

  // Whole lines, each ending in a line break.
  void Lines(std::string_view text) {
    if (sliceBytes_ == 0 || text.size() < slicedFrom_ || text.size() > kBlockBytes) {
      while (!text.empty()) {
        const auto end = text.find('\n');
        Line(text.substr(0, end));
        text.remove_prefix(end + 1);
      }
      return;
    }
    // Slices of about sliceBytes, each ending at a line break.
    const std::size_t sliceBytes =
        perCore_ ? std::clamp(text.size() / (4 * static_cast<std::size_t>(tbb::this_task_arena::max_concurrency())),
                              kMinSliceBytes, sliceBytes_)
                 : sliceBytes_;
    std::vector<std::size_t> cuts{0};
    while (cuts.back() < text.size()) {
      const std::size_t want = std::min(text.size(), cuts.back() + sliceBytes);
      const auto end = want == text.size() ? text.size() - 1 : text.find('\n', want - 1);
      cuts.push_back(end + 1);
    }
    const std::size_t n = cuts.size() - 1;
    slices_.resize(n);
    // Every slice is read on all cores. Runs of plain slices are then taken
    // in on all cores too, each from what the slices before it add; any
    // other slice is taken line by line, in file order.
    std::atomic<bool> failed{false};
    tbb::parallel_for(std::size_t{0}, n, [&](std::size_t i) {
      try {
        PreSlice& slice = slices_[i];
        slice.Clear();
        PreRead(text, cuts[i], cuts[i + 1], slice);
      } catch (...) {
        failed = true;
      }
    });
    if (failed) throw std::bad_alloc();
    std::size_t run = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (slices_[i].plain) continue;
      TakeRun(text, run, i);
      for (const PreLine& line : slices_[i].lines) Take(text, slices_[i], line);
      run = i + 1;
    }
    TakeRun(text, run, n);
  }

  // What slice i of a run adds as the first corner it cannot take (an index
  // counting back past the first, or beyond what a mesh holds) shows: false
  // then. Notes the slice's late indices.
  bool CheckSlice(const PreSlice& slice, const SliceBase& base, LateIndex late[3]) const {
    std::size_t known[3] = {base.positions, base.texVerts, base.normals};
    std::size_t lineNo = base.lines;
    for (const PreLine& line : slice.lines) {
      ++lineNo;
      if (line.kind == PreLine::Position) ++known[0];
      if (line.kind == PreLine::TexVert) ++known[1];
      if (line.kind == PreLine::Normal) ++known[2];
      if (line.kind != PreLine::Polygon) continue;
      for (std::uint32_t c = line.first; c < line.first + 3; ++c) {
        const RawCorner& raw = slice.corners[c];
        const long long k[3] = {raw.v, raw.t, raw.n};
        for (int part = 0; part < 3; ++part) {
          if (k[part] == 0) continue;
          if (k[part] < 0) {
            if (static_cast<unsigned long long>(-(k[part] + 1)) >= known[part]) return false;
            continue;
          }
          if (static_cast<unsigned long long>(k[part]) >= kNoIndex) return false;
          if (static_cast<std::size_t>(k[part]) > known[part] && static_cast<std::uint64_t>(k[part]) > late[part].first)
            late[part] = {static_cast<std::uint64_t>(k[part]), lineNo};
        }
      }
    }
    return true;
  }

  static DWORD Plain(long long k, std::size_t known) {
    return k < 0 ? static_cast<DWORD>(static_cast<long long>(known) + k) : static_cast<DWORD>(k - 1);
  }

  // Takes in slices [from, to), all plain, as Take would line by line.
  void TakeRun(std::string_view text, std::size_t from, std::size_t to) {
    while (from < to) {
      const std::size_t n = to - from;
      std::vector<SliceBase> base(n + 1);
      base[0] = {positions_.size(), texVerts_.size(), normals_.size(), faces_.size(), lineNo_};
      bool anyT = false, anyN = false;
      for (std::size_t i = 0; i < n; ++i) {
        const PreSlice& s = slices_[from + i];
        base[i + 1] = {base[i].positions + s.positions, base[i].texVerts + s.texVerts, base[i].normals + s.normals,
                       base[i].faces + s.faces, base[i].lines + s.lines.size()};
      }
      std::vector<std::array<LateIndex, 3>> late(n);
      std::vector<char> good(n, 1);
      tbb::parallel_for(std::size_t{0}, n, [&](std::size_t i) {
        late[i] = {LateIndex{0, 0}, LateIndex{0, 0}, LateIndex{0, 0}};
        good[i] = CheckSlice(slices_[from + i], base[i], late[i].data());
      });
      // Up to the first slice that cannot be taken so; that one goes line by
      // line, which refuses it as a lone line would be.
      std::size_t take = 0;
      while (take < n && good[take]) ++take;
      if (base[take].faces > static_cast<std::size_t>(std::numeric_limits<int>::max())) take = 0;
      for (std::size_t i = 0; i < take; ++i) {
        anyT = anyT || slices_[from + i].anyT;
        anyN = anyN || slices_[from + i].anyN;
      }
      if (take > 0) {
        const std::size_t firstFace = faces_.size();
        // The statements in file order, each slice's triangles taking what
        // is in force where they stand.
        std::vector<std::vector<FaceState>> states(take);
        for (std::size_t i = 0; i < take; ++i) {
          const PreSlice& s = slices_[from + i];
          std::size_t done = 0;
          for (std::size_t j = 0; j <= s.states.size(); ++j) {
            const std::size_t upTo = j < s.states.size() ? s.facesBefore[j] : s.faces;
            if (upTo > done) states[i].push_back({upTo, smoothing_, material_, CurrentGroup()});
            done = upTo;
            if (j == s.states.size()) break;
            const PreLine& line = s.lines[s.states[j]];
            lineNo_ = base[i].lines + s.states[j];
            Line(text.substr(line.begin, line.size));
          }
        }
        if (anyT && !hasUV_) uvFaces_.resize(firstFace, TVFace(kNoIndex, kNoIndex, kNoIndex));
        if (anyN && !hasNormals_) normalFaces_.resize(firstFace, {kNoIndex, kNoIndex, kNoIndex});
        hasUV_ = hasUV_ || anyT;
        hasNormals_ = hasNormals_ || anyN;
        positions_.resize(base[take].positions);
        texVerts_.resize(base[take].texVerts);
        normals_.resize(base[take].normals);
        faces_.resize(base[take].faces);
        groups_.resize(base[take].faces);
        if (hasUV_) uvFaces_.resize(base[take].faces);
        if (hasNormals_) normalFaces_.resize(base[take].faces);
        tbb::parallel_for(std::size_t{0}, take, [&](std::size_t i) { FillSlice(slices_[from + i], base[i], states[i]); });
        for (std::size_t i = 0; i < take; ++i)
          for (int part = 0; part < 3; ++part) {
            LateIndex& mine = part == 0 ? lateV_ : part == 1 ? lateT_ : lateN_;
            if (late[i][part].first > mine.first) mine = late[i][part];
          }
        lineNo_ = base[take].lines;
      }
      if (take == n) return;
      for (const PreLine& line : slices_[from + take].lines) Take(text, slices_[from + take], line);
      from += take + 1;
    }
  }

  // Writes a plain slice's values and triangles at the places base names.
  void FillSlice(const PreSlice& slice, const SliceBase& base, const std::vector<FaceState>& states) {
    std::size_t p = base.positions, t = base.texVerts, nn = base.normals, f = base.faces;
    auto state = states.begin();
    for (const PreLine& line : slice.lines) {
      switch (line.kind) {
        case PreLine::Position: positions_[p++] = Point3(line.x[0], line.x[1], line.x[2]); break;
        case PreLine::TexVert: texVerts_[t++] = UVVert(line.x[0], line.x[1], line.x[2]); break;
        case PreLine::Normal: normals_[nn++] = Point3(line.x[0], line.x[1], line.x[2]); break;
        case PreLine::Polygon: {
          const RawCorner* c = &slice.corners[line.first];
          while (f - base.faces >= state->end) ++state;
          Face& face = faces_[f];
          face = Face();
          face.smGroup = state->smoothing;
          face.setMatID(state->material);
          groups_[f] = state->group;
          for (int k = 0; k < 3; ++k) face.v[k] = Plain(c[k].v, p);
          face.flags |= EDGE_ALL;
          if (hasUV_) {
            TVFace& tf = uvFaces_[f];
            for (int k = 0; k < 3; ++k) tf.t[k] = c[k].t != 0 ? Plain(c[k].t, t) : kNoIndex;
          }
          if (hasNormals_) {
            std::array<DWORD, 3>& nf = normalFaces_[f];
            for (int k = 0; k < 3; ++k) nf[k] = c[k].n != 0 ? Plain(c[k].n, nn) : kNoIndex;
          }
          ++f;
          break;
        }
        case PreLine::Blank:
        case PreLine::State:
        case PreLine::Other: break;
      }
    }
  }

  // One line a slice read, in file order.
  void Take(std::string_view text, const PreSlice& slice, const PreLine& line) {
    switch (line.kind) {
      case PreLine::Blank: ++lineNo_; return;
      case PreLine::Position: ++lineNo_; positions_.emplace_back(line.x[0], line.x[1], line.x[2]); return;
      case PreLine::TexVert: ++lineNo_; texVerts_.emplace_back(line.x[0], line.x[1], line.x[2]); return;
      case PreLine::Normal: ++lineNo_; normals_.emplace_back(line.x[0], line.x[1], line.x[2]); return;
      case PreLine::Polygon: {
        ++lineNo_;
        std::vector<Corner>& corners = cornerScratch_;
        corners.clear();
        bool late = false;
        for (std::uint32_t k = 0; k < line.count; ++k) {
          const RawCorner& raw = slice.corners[line.first + k];
          Corner c;
          c.v = Resolve(raw.v, positions_.size(), "vertex", lateV_);
          late = late || c.v >= positions_.size();
          if (raw.t != 0) c.t = Resolve(raw.t, texVerts_.size(), "texture vertex", lateT_);
          if (raw.n != 0) c.n = Resolve(raw.n, normals_.size(), "normal", lateN_);
          corners.push_back(c);
        }
        AddPolygon(corners, late);
        return;
      }
      case PreLine::State:
      case PreLine::Other: Line(text.substr(line.begin, line.size)); return;
    }
  }

  std::string_view SkipByteOrderMark(std::string_view bytes) {
    if (bytes.size() >= 2 && ((bytes[0] == '\xff' && bytes[1] == '\xfe') || (bytes[0] == '\xfe' && bytes[1] == '\xff'))) {
      lineNo_ = 1;
      Fail("the file is UTF-16 text; OBJ files are read as UTF-8 or ASCII");
    }
    if (bytes.starts_with("\xef\xbb\xbf")) bytes.remove_prefix(3);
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
    positions_.emplace_back(p[0], p[1], p[2]);
  }
  void TexVert(Words& words) {
    const auto t = Numbers(words, 1, 3, "texture coordinate");
    texVerts_.emplace_back(t[0], t[1], t[2]);
  }
  void Normal(Words& words) {
    const auto n = Numbers(words, 3, 3, "normal coordinate");
    normals_.emplace_back(n[0], n[1], n[2]);
  }

  // An index as the file writes it (1-based, or negative counting back
  // from the last one so far), 0-based. One past the known count is noted
  // as late, with its line, and checked at the end.
  DWORD Index(std::string_view word, std::size_t known, const char* what, std::pair<std::uint64_t, std::size_t>& late) {
    long long k = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), k);
    if (word.empty() || end != word.data() + word.size() || ec != std::errc())
      Fail(std::string(what) + " index " + Quoted(word) + " is not a whole number");
    return Resolve(k, known, what, late);
  }

  DWORD Resolve(long long k, std::size_t known, const char* what, std::pair<std::uint64_t, std::size_t>& late) {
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

  void CheckLateIndex(const std::pair<std::uint64_t, std::size_t>& late, std::size_t count, const char* what) {
    if (late.first <= count) return;
    lineNo_ = late.second;
    Fail("face refers to " + std::string(what) + " " + std::to_string(late.first) + ", but the file has " +
         std::to_string(count));
  }

  void Polygon(Words& words) {
    std::vector<Corner>& corners = cornerScratch_;
    corners.clear();
    bool late = false;
    while (const std::optional<std::string_view> w = words.Next()) {
      if (w->starts_with('#')) break;
      const std::string_view word = *w;
      const auto s1 = word.find('/');
      const auto s2 = s1 == std::string_view::npos ? s1 : word.find('/', s1 + 1);
      if (s2 != std::string_view::npos && word.find('/', s2 + 1) != std::string_view::npos)
        Fail("face corner " + Quoted(word) + " has more than three parts");
      Corner c;
      c.v = Index(word.substr(0, s1), positions_.size(), "vertex", lateV_);
      late = late || c.v >= positions_.size();
      if (s1 != std::string_view::npos) {
        const std::string_view t = word.substr(s1 + 1, s2 == std::string_view::npos ? s2 : s2 - s1 - 1);
        if (!t.empty()) c.t = Index(t, texVerts_.size(), "texture vertex", lateT_);
        if (s2 != std::string_view::npos) c.n = Index(word.substr(s2 + 1), normals_.size(), "normal", lateN_);
      }
      corners.push_back(c);
    }
    AddPolygon(corners, late);
  }

  void AddPolygon(const std::vector<Corner>& corners, bool late) {
    if (corners.size() < 3) {
      warnings_ += "line " + std::to_string(lineNo_) + ": Degenerated face found (fewer than three corners), skipped\n";
      return;
    }
    const std::size_t first = faces_.size();
    const std::size_t count = corners.size() - 2;
    if (faces_.size() + count > static_cast<std::size_t>(std::numeric_limits<int>::max()))
      Fail("more faces than a mesh can hold");
    Face f;
    f.smGroup = smoothing_;
    f.setMatID(material_);
    const bool anyT = std::any_of(corners.begin(), corners.end(), [](const Corner& c) { return c.t != kNoIndex; });
    const bool anyN = std::any_of(corners.begin(), corners.end(), [](const Corner& c) { return c.n != kNoIndex; });
    if (anyT && !hasUV_) uvFaces_.resize(first, TVFace(kNoIndex, kNoIndex, kNoIndex));
    if (anyN && !hasNormals_) normalFaces_.resize(first, {kNoIndex, kNoIndex, kNoIndex});
    hasUV_ = hasUV_ || anyT;
    hasNormals_ = hasNormals_ || anyN;
    if (count == 1) {
      // A triangle is its own face, every side on the outline.
      const Corner &a = corners[0], &b = corners[1], &c = corners[2];
      f.v[0] = a.v;
      f.v[1] = b.v;
      f.v[2] = c.v;
      f.flags |= EDGE_ALL;
      faces_.push_back(f);
      groups_.push_back(CurrentGroup());
      if (hasUV_) uvFaces_.emplace_back(a.t, b.t, c.t);
      if (hasNormals_) normalFaces_.push_back({a.n, b.n, c.n});
      return;
    }
    faces_.resize(first + count, f);
    groups_.resize(first + count, CurrentGroup());
    if (hasUV_) uvFaces_.resize(first + count);
    if (hasNormals_) normalFaces_.resize(first + count);
    if (late && corners.size() > 3) late_.push_back({first, corners});
    else PlaceTriangles(first, corners);
  }

  // Fills the n - 2 triangles of a polygon from `first` on.
  void PlaceTriangles(std::size_t first, const std::vector<Corner>& corners) {
    const int count = static_cast<int>(corners.size());
    static const std::vector<std::array<int, 3>> kTriangle{{0, 1, 2}};
    std::vector<std::array<int, 3>> cut;
    if (count != 3) {
      std::vector<Point3> outline(corners.size());
      for (std::size_t k = 0; k < corners.size(); ++k) outline[k] = positions_[corners[k].v];
      cut = Triangulate(outline);
    }
    const std::vector<std::array<int, 3>>& tris = count == 3 ? kTriangle : cut;
    for (std::size_t i = 0; i < tris.size(); ++i) {
      Face& f = faces_[first + i];
      const std::array<int, 3>& t = tris[i];
      DWORD vis = 0;
      for (int k = 0; k < 3; ++k) {
        f.v[k] = corners[t[k]].v;
        if (hasUV_) uvFaces_[first + i].t[k] = corners[t[k]].t;
        if (hasNormals_) normalFaces_[first + i][k] = corners[t[k]].n;
        // A side on the polygon's outline stays visible; a diagonal does not.
        const int a = t[k], b = t[(k + 1) % 3];
        if ((a + 1) % count == b || (b + 1) % count == a) vis |= EDGE_A << k;
      }
      f.flags = (f.flags & ~EDGE_ALL) | vis;
    }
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

  // Room for n elements, its fresh pages first written on all cores: the
  // kernel maps each on its first write, which one thread would take in
  // turn.
  template <class U>
  static void ReserveMapped(std::vector<U>& v, std::size_t n) {
    if (n <= v.capacity()) return;
    v.reserve(n);
    const std::size_t used = v.size() * sizeof(U), room = v.capacity() * sizeof(U) - used;
    constexpr std::size_t kPage = 4096;
    if (room < (std::size_t{1} << 20)) return;
    auto* bytes = reinterpret_cast<unsigned char*>(v.data()) + used;
    tbb::parallel_for(std::size_t{0}, (room + kPage - 1) / kPage,
                      [bytes](std::size_t page) { static_cast<volatile unsigned char*>(bytes)[page * kPage] = 0; });
  }

  // Runs body(i) for every i of [0, n) on all cores.
  template <class Body>
  static void EachIndex(std::size_t n, const Body& body) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t i = r.begin(); i < r.end(); ++i) body(i);
    });
  }

  // Moves a chunked array into a contiguous one, a run at a time on all
  // cores, freeing the chunks as it goes.
  template <class T, class U>
  static void Drain(std::deque<T>& from, std::vector<U>& to) {
    ReserveMapped(to, from.size());
    to.resize(from.size());
    constexpr std::size_t kRun = std::size_t{1} << 20;
    for (std::size_t i = 0; !from.empty();) {
      const std::size_t n = std::min(kRun, from.size());
      EachIndex(n, [&](std::size_t k) { to[i + k] = U(from[k]); });
      from.erase(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(n));
      i += n;
    }
  }

  ObjScene Build() {
    ObjScene scene;
    scene.warnings = std::move(warnings_);
    scene.groupNames = std::move(groupNames_);
    const std::vector<MtlID> materialId = MaterialIds(scene);
    if (!materialNames_.empty()) EachIndex(faces_.size(), [&](std::size_t i) { faces_[i].setMatID(materialId[faces_[i].getMatID()]); });

    Mesh& mesh = scene.mesh;
    const int nf = static_cast<int>(faces_.size());
    const std::size_t nt = texVerts_.size();
    mesh.setNumVerts(0);
    Drain(positions_, mesh.verts);
    mesh.setNumVerts(static_cast<int>(mesh.verts.size()), true);
    mesh.setNumFaces(0);
    Drain(faces_, mesh.faces);
    mesh.setNumFaces(nf, true);
    Drain(groups_, scene.faceGroups);

    if (hasUV_) {
      mesh.setMapSupport(1);
      MeshMap& map = mesh.Map(1);
      // Corners without a texture vertex point at one extra vertex at the origin.
      const bool missing = std::any_of(uvFaces_.begin(), uvFaces_.end(), [](const TVFace& t) {
        return t.t[0] == kNoIndex || t.t[1] == kNoIndex || t.t[2] == kNoIndex;
      });
      Drain(texVerts_, map.tv);
      if (missing) map.tv.emplace_back(0.0f, 0.0f, 0.0f);
      map.setNumVerts(static_cast<int>(map.tv.size()), true);
      map.setNumFaces(0);
      Drain(uvFaces_, map.tf);
      map.setNumFaces(nf, true);
      EachIndex(map.tf.size(), [&](std::size_t i) {
        for (DWORD& k : map.tf[i].t)
          if (k == kNoIndex) k = static_cast<DWORD>(nt);
      });
    }

    if (hasNormals_) {
      mesh.SpecifyNormals();
      MeshNormalSpec& spec = *mesh.GetSpecifiedNormals();
      spec.SetNumFaces(nf);
      spec.SetNumNormals(static_cast<int>(normals_.size()));
      EachIndex(normals_.size(), [&](std::size_t i) { spec.Normal(static_cast<int>(i)) = normals_[i]; });
      normals_.clear();
      spec.SetAllExplicit(true);
      EachIndex(normalFaces_.size(), [&](std::size_t i) {
        for (int k = 0; k < 3; ++k)
          if (normalFaces_[i][k] != kNoIndex) spec.Face(static_cast<int>(i)).SpecifyNormalID(k, static_cast<int>(normalFaces_[i][k]));
      });
      normalFaces_.clear();
      spec.CheckNormals();
    }
    return scene;
  }

  const std::size_t sliceBytes_, slicedFrom_;
  const bool perCore_ = false;
  std::vector<PreSlice> slices_;
  std::size_t lineNo_ = 0;
  std::string pending_;
  std::string warnings_;
  // Chunked, so that growing never holds an old and a new copy at once.
  std::deque<Point3> positions_;
  std::deque<UVVert> texVerts_;
  std::deque<Point3> normals_;
  std::deque<Face> faces_;
  std::deque<int> groups_;
  // Per face, only once some face has them.
  bool hasUV_ = false, hasNormals_ = false;
  std::deque<TVFace> uvFaces_;
  std::deque<std::array<DWORD, 3>> normalFaces_;
  std::vector<LatePolygon> late_;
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

namespace {

ObjScene ReadText(const std::string& text, ObjParser& parser) {
  for (std::size_t at = 0; at < text.size(); at += ObjParser::kBlockBytes)
    parser.Feed(std::string_view(text).substr(at, ObjParser::kBlockBytes));
  return parser.Finish();
}

}  // namespace

ObjScene ReadObjText(const std::string& text) {
  ObjParser parser;
  return ReadText(text, parser);
}

ObjScene ReadObjTextInSlices(const std::string& text, std::size_t sliceBytes) {
  ObjParser parser(sliceBytes, 0);
  return ReadText(text, parser);
}

ObjScene ReadObj(const std::string& path) {
  const auto fail = [&](const std::string& what) { return ObjError("\"" + path + "\": " + what); };
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw fail("is a folder, not an OBJ file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ObjError("cannot open OBJ file \"" + path + "\"");
  ObjParser parser;
  // The first block is small, so that a file that is no text is refused
  // before much of it is held; later ones are large enough to slice.
  std::vector<char> chunk(std::size_t{1} << 20);
  try {
    while (in) {
      in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      if (in.bad()) throw ObjError("the file cannot be read");
      parser.Feed(std::string_view(chunk.data(), static_cast<std::size_t>(in.gcount())));
      if (chunk.size() < ObjParser::kBlockBytes) chunk = std::vector<char>(std::min(2 * chunk.size(), ObjParser::kBlockBytes));
    }
    return parser.Finish();
  } catch (const ObjError& e) {
    throw fail(e.what());
  } catch (const std::bad_alloc&) {
    throw fail("not enough memory to read the mesh");
  }
}

}  // namespace host
