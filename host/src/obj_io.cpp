// The OBJ writer. Numbers are written in their shortest form that reads back
// to the same float, and the file is formatted in slices on all cores into
// buffers that go to the file in order while later ones are formatted.
#include "host/obj_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

namespace host {
namespace {

// Lines per slice: big enough that a slice's buffer costs nothing to hand
// over, small enough that every core gets several and the file's first
// bytes are ready soon.
constexpr int kSliceLines = 4096;

// How much written text is sent on to the disk at a time.
constexpr std::size_t kSendBytes = std::size_t{4} << 20;

// Most slices handed to the file in one call, about a megabyte: the file
// system takes it in large pieces, and the buffers come back soon enough for
// the slices formatted next (a longer run holds them, and the formatting
// maps fresh ones).
constexpr std::size_t kRunSlices = 8;

// A buffer that grows by whole lines; a line never takes more than kLineRoom bytes.
// Its room is not cleared first: only what is written is ever touched.
class LineBuffer {
 public:
  static constexpr std::size_t kLineRoom = 256;
  char* Room(std::size_t extra = kLineRoom) {
    if (size_ - used_ < extra) {
      const std::size_t size = std::max({2 * size_, used_ + extra, kFirstRoom});
      std::unique_ptr<char[]> grown(new char[size]);
      if (used_ > 0) std::memcpy(grown.get(), data_.get(), used_);
      data_ = std::move(grown);
      size_ = size;
    }
    return data_.get() + used_;
  }
  void Done(char* end) { used_ = static_cast<std::size_t>(end - data_.get()); }
  void Append(std::string_view s) {
    char* at = Room(s.size());
    std::memcpy(at, s.data(), s.size());
    Done(at + s.size());
  }
  std::string_view View() const { return {data_.get(), used_}; }
  // Empties it and keeps its room for the next slice.
  void Clear() { used_ = 0; }

 private:
  // About what a slice of short lines takes.
  static constexpr std::size_t kFirstRoom = std::size_t{1} << 19;
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0, used_ = 0;
};

// A float's shortest round-trip digits: the shortest decimal inside the
// interval of reals that round to it, the nearest of those to it, an even
// last digit on a tie (Schubfach's method, in 64-bit steps).
struct Decimal {
  std::uint32_t digits;
  int exponent;  // the value is digits * 10^exponent
};

// 10^-k from above, scaled into [2^62, 2^63), for k in [-45, 31].
constexpr std::uint64_t kTenPowers[] = {
    6462348535570528710u, 5169878828456422968u, 8271806125530276749u, 6617444900424221399u,
    5293955920339377120u, 8470329472543003391u, 6776263578034402713u, 5421010862427522171u,
    8673617379884035473u, 6938893903907228378u, 5551115123125782703u, 8881784197001252324u,
    7105427357601001859u, 5684341886080801487u, 9094947017729282380u, 7275957614183425904u,
    5820766091346740723u, 4656612873077392579u, 7450580596923828126u, 5960464477539062501u,
    4768371582031250001u, 7629394531250000001u, 6103515625000000001u, 4882812500000000001u,
    7812500000000000001u, 6250000000000000001u, 5000000000000000001u, 8000000000000000001u,
    6400000000000000001u, 5120000000000000001u, 8192000000000000001u, 6553600000000000001u,
    5242880000000000001u, 8388608000000000001u, 6710886400000000001u, 5368709120000000001u,
    8589934592000000001u, 6871947673600000001u, 5497558138880000001u, 8796093022208000001u,
    7036874417766400001u, 5629499534213120001u, 9007199254740992001u, 7205759403792793601u,
    5764607523034234881u, 4611686018427387905u, 7378697629483820647u, 5902958103587056518u,
    4722366482869645214u, 7555786372591432342u, 6044629098073145874u, 4835703278458516699u,
    7737125245533626719u, 6189700196426901375u, 4951760157141521100u, 7922816251426433760u,
    6338253001141147008u, 5070602400912917606u, 8112963841460668170u, 6490371073168534536u,
    5192296858534827629u, 8307674973655724206u, 6646139978924579365u, 5316911983139663492u,
    8507059173023461587u, 6805647338418769270u, 5444517870735015416u, 8711228593176024665u,
    6968982874540819732u, 5575186299632655786u, 8920298079412249257u, 7136238463529799406u,
    5708990770823839525u, 9134385233318143239u, 7307508186654514592u, 5846006549323611673u,
    4676805239458889339u,
};

int Log10Pow2(int e) { return static_cast<int>((static_cast<std::int64_t>(e) * 661971961083) >> 41); }
int Log2Pow10(int e) { return static_cast<int>((static_cast<std::int64_t>(e) * 913124641741) >> 38); }

// Bits 95 and up of g * cp, the last one set when any below it is.
std::uint32_t RoundToOdd(std::uint64_t g, std::uint64_t cp) {
  const std::uint64_t high = static_cast<std::uint64_t>((static_cast<unsigned __int128>(g) * cp) >> 64);
  return static_cast<std::uint32_t>((high >> 31) | (((high & 0xffffffffu) + 0xffffffffu) >> 32));
}

// For a normal float that is not a power of two, whose interval is the
// same width on both sides.
Decimal ShortestDecimal(std::uint32_t bits) {
  const int q = static_cast<int>((bits >> 23) & 0xff) - 150;
  const std::uint32_t c = (1u << 23) | (bits & ((1u << 23) - 1));
  // The value is c * 2^q; its interval's ends lie half a step either side.
  const std::uint32_t odd = c & 1;
  const std::uint64_t cb = std::uint64_t{c} << 2, cbl = cb - 2, cbr = cb + 2;
  const int k = Log10Pow2(q);
  const int h = q + Log2Pow10(-k) + 33;
  const std::uint64_t g = kTenPowers[k + 45];
  // Four times the value and its ends, over 10^k.
  const std::uint32_t vb = RoundToOdd(g, cb << h), vbl = RoundToOdd(g, cbl << h), vbr = RoundToOdd(g, cbr << h);
  const std::uint32_t s = vb >> 2;
  if (s >= 100) {
    // One digit fewer, when just one of its two neighbours is inside.
    const std::uint32_t sp10 = 10 * static_cast<std::uint32_t>((std::uint64_t{s} * 1717986919) >> 34);
    const std::uint32_t tp10 = sp10 + 10;
    const bool upIn = vbl + odd <= sp10 << 2;
    const bool wpIn = (tp10 << 2) + odd <= vbr;
    if (upIn != wpIn) return {(upIn ? sp10 : tp10) / 10, k + 1};
  }
  const std::uint32_t t = s + 1;
  const bool uIn = vbl + odd <= s << 2;
  const bool wIn = (t << 2) + odd <= vbr;
  if (uIn != wIn) return {uIn ? s : t, k};
  // Both inside: the nearer, the even one on a tie.
  const std::int64_t cmp = static_cast<std::int64_t>(vb) - 2 * static_cast<std::int64_t>(s + t);
  return {cmp < 0 || (cmp == 0 && (s & 1) == 0) ? s : t, k};
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

int DigitCount(std::uint32_t v) {
  return 1 + (v >= 10) + (v >= 100) + (v >= 1000) + (v >= 10000) + (v >= 100000) + (v >= 1000000) +
         (v >= 10000000) + (v >= 100000000);
}

// What std::to_chars(float) writes: the shortest digits, without an
// exponent unless that is longer (a tie goes to the form without). Written
// here for numbers with a fraction and no exponent, the form of nearly every
// coordinate; any other number is left to std::to_chars. It needs 40 bytes
// of room, past what it writes.
char* PutShortest(char* at, float f) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
  const std::uint32_t biased = (bits >> 23) & 0xff;
  // Zero, tiny and huge numbers, powers of two and the rest of the rare ones.
  if (biased == 0 || biased == 0xff || (bits & ((1u << 23) - 1)) == 0) return std::to_chars(at, at + 24, f).ptr;
  Decimal d = ShortestDecimal(bits);
  while (d.digits % 10 == 0) {
    d.digits /= 10;
    ++d.exponent;
  }
  const int n = DigitCount(d.digits);
  const int fraction = -d.exponent;
  // Lengths without the sign; the exponent of a float has two digits.
  const int plainLength = fraction < n ? n + 1 : 2 + fraction;
  const int exponentLength = n + (n > 1) + 4;
  if (fraction <= 0 || plainLength > exponentLength) return std::to_chars(at, at + 24, f).ptr;
  if (bits >> 31) *at++ = '-';
  // Nine digit places, the number at their end, then room for the whole
  // copies below, which write past their end what the next ones overwrite.
  char digits[32] = {};
  const std::uint32_t high = d.digits / 10000, low = d.digits % 10000;
  digits[0] = static_cast<char>('0' + high / 10000);
  std::memcpy(digits + 1, kDigitPairs + 2 * (high / 100 % 100), 2);
  std::memcpy(digits + 3, kDigitPairs + 2 * (high % 100), 2);
  std::memcpy(digits + 5, kDigitPairs + 2 * (low / 100), 2);
  std::memcpy(digits + 7, kDigitPairs + 2 * (low % 100), 2);
  const char* first = digits + 9 - n;
  if (fraction < n) {
    const int whole = n - fraction;
    std::memcpy(at, first, 16);
    at[whole] = '.';
    std::memcpy(at + whole + 1, first + whole, 16);
    return at + n + 1;
  }
  // At most three zeros follow the point, or the exponent form is shorter.
  std::memcpy(at, "0.000", 5);
  at += 2 + fraction - n;
  std::memcpy(at, first, 16);
  return at + n;
}

char* PutFloat(char* at, float f) {
  *at++ = ' ';
  return PutShortest(at, f);
}

char* PutIndex(char* at, unsigned long long i) { return std::to_chars(at, at + 24, i).ptr; }

char* PutKey(char* at, std::string_view key) {
  std::memcpy(at, key.data(), key.size());
  return at + key.size();
}

// What the face lines need to know, shared by every slice.
struct FaceContext {
  const Mesh& mesh;
  const ObjWriteOptions& options;
  const MeshMap* uv;
  const MeshNormalSpec* spec;
  int nt;
};

bool Finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The smoothing group a face is written with: the lowest bit of its mask.
long long SmoothingOf(const Face& f) { return f.smGroup == 0 ? 0 : std::countr_zero(f.smGroup) + 1; }

// Faces [begin, end) with the group, material and smoothing lines they
// need; what face begin - 1 set carries over, so slices match a serial write.
// False when a face names a vertex the mesh lacks or a negative group.
bool FormatFaces(const FaceContext& c, int begin, int end, LineBuffer& out) {
  const DWORD nv = static_cast<DWORD>(c.mesh.getNumVerts());
  bool good = true;
  int group = -1, mat = -1;
  long long sm = -1;
  if (begin > 0) {
    const Face& prev = c.mesh.faces[begin - 1];
    if (!c.options.faceGroups.empty()) group = c.options.faceGroups[begin - 1];
    mat = prev.getMatID();
    sm = SmoothingOf(prev);
  }
  const int nn = c.spec ? c.spec->GetNumNormals() : 0;
  for (int i = begin; i < end; ++i) {
    const Face& f = c.mesh.faces[i];
    if (!c.options.faceGroups.empty() && c.options.faceGroups[i] != group) {
      group = c.options.faceGroups[i];
      good = good && group >= 0;
      const bool named = static_cast<std::size_t>(group) < c.options.groupNames.size() &&
                         !c.options.groupNames[group].empty();
      out.Append("g ");
      if (named) out.Append(c.options.groupNames[group]);
      else out.Done(PutIndex(PutKey(out.Room(), "group"), static_cast<unsigned>(group)));
      out.Append("\n");
    }
    if (f.getMatID() != mat) {
      mat = f.getMatID();
      const bool named = static_cast<std::size_t>(mat) < c.options.materialNames.size() &&
                         !c.options.materialNames[mat].empty();
      out.Append("usemtl ");
      if (named) out.Append(c.options.materialNames[mat]);
      else out.Done(PutIndex(out.Room(), static_cast<unsigned>(mat)));
      out.Append("\n");
    }
    const long long s = SmoothingOf(f);
    if (s != sm) {
      sm = s;
      if (s == 0) out.Append("s off\n");
      else out.Done(PutKey(PutIndex(PutKey(out.Room(), "s "), static_cast<unsigned long long>(s)), "\n"));
    }
    bool withUV = c.uv != nullptr, withN = c.spec != nullptr;
    // The normal list has a face for every face of the mesh.
    const MeshNormalFace* normals = withN ? &c.spec->Face(i) : nullptr;
    for (int k = 0; k < 3; ++k) {
      if (withUV && c.uv->tf[i].t[k] >= static_cast<DWORD>(c.nt)) withUV = false;
      if (withN) {
        const int id = normals->GetNormalID(k);
        if (id < 0 || id >= nn) withN = false;
      }
    }
    good = good && f.v[0] < nv && f.v[1] < nv && f.v[2] < nv;
    char* at = out.Room();
    *at++ = 'f';
    for (int k = 0; k < 3; ++k) {
      *at++ = ' ';
      at = PutIndex(at, f.v[k] + 1ull);
      if (withUV || withN) *at++ = '/';
      if (withUV) at = PutIndex(at, c.uv->tf[i].t[k] + 1ull);
      if (withN) {
        *at++ = '/';
        at = PutIndex(at, static_cast<unsigned long long>(normals->GetNormalID(k)) + 1);
      }
    }
    *at++ = '\n';
    out.Done(at);
  }
  return good;
}

// The first i of [0, n) that is bad, or n: found on all cores, the one a
// serial scan would find.
template <class Bad>
int FirstOf(int n, const Bad& bad) {
  return tbb::parallel_reduce(
      tbb::blocked_range<int>(0, n, 4096), n,
      [&](const tbb::blocked_range<int>& r, int found) {
        for (int i = r.begin(); i < r.end() && i < found; ++i)
          if (bad(i)) return i;
        return found;
      },
      [](int a, int b) { return std::min(a, b); });
}

// The text in slices, in file order, each slice formatted on its own. What
// the reader refuses is not written either: each slice notes whether what
// it formats is sound, so that the first lines go out at once, and
// ThrowWhatIsWrong then names the fault a check made before the formatting
// would have named.
class ObjFormat {
 public:
  ObjFormat(const Mesh& mesh, const ObjWriteOptions& options) : mesh_(mesh), options_(options) {
    const int nf = mesh.getNumFaces();
    const int nv = mesh.getNumVerts();
    if (!options_.faceGroupsLater) CheckGroupCount();

    if (mesh.mapSupport(1) && mesh.Map(1).getNumFaces() == nf) uv_ = &mesh.Map(1);
    spec_ = mesh.GetSpecifiedNormals();
    if (spec_ && (spec_->GetNumFaces() != nf || spec_->GetNumNormals() == 0)) spec_ = nullptr;
    nt_ = uv_ ? static_cast<int>(uv_->tv.size()) : 0;
    const int nn = spec_ ? spec_->GetNumNormals() : 0;

    // Slices: the header, then vertices, texture vertices, normals, faces,
    // each cut into runs of lines.
    slices_.push_back({-1, 0, 0});
    const int counts[4] = {nv, nt_, nn, nf};
    for (int part = 0; part < 4; ++part) {
      if (part == 3) firstFaceSlice_ = slices_.size();
      for (int b = 0; b < counts[part]; b += kSliceLines) slices_.push_back({part, b, std::min(counts[part], b + kSliceLines)});
    }
  }

  std::size_t Slices() const { return slices_.size(); }
  // The first face slice (Slices() when there are no faces). Groups given
  // late are taken before it is formatted.
  std::size_t FirstFaceSlice() const { return firstFaceSlice_; }

  // Takes the groups given late, on the calling thread, outside any loop of
  // the formatting: the caller may wait there for work on other threads.
  // The mesh's own faults come first, as they would have before the call.
  void TakeLateGroups() {
    if (!options_.faceGroupsLater) return;
    try {
      std::tie(options_.faceGroups, options_.groupNames) = options_.faceGroupsLater();
    } catch (...) {
      CheckItems();
      throw;
    }
    if (!GroupCountFits()) {
      CheckItems();
      CheckGroupCount();
    }
  }

  void Format(std::size_t s, LineBuffer& buf) const {
    const Slice& sl = slices_[s];
    if (sl.part < 0) {
      buf.Append("# host mesh: " + std::to_string(mesh_.getNumVerts()) + " vertices, " +
                 std::to_string(mesh_.getNumFaces()) + " faces\n");
      return;
    }
    bool good = true;
    if (sl.part == 3) {
      good = FormatFaces(FaceContext{mesh_, options_, uv_, spec_, nt_}, sl.begin, sl.end, buf);
    } else {
      for (int i = sl.begin; i < sl.end; ++i) {
        char* at = buf.Room();
        if (sl.part == 0) {
          const Point3& p = mesh_.verts[i];
          good = good && Finite(p);
          at = PutFloat(PutFloat(PutFloat(PutKey(at, "v"), p.x), p.y), p.z);
        } else if (sl.part == 1) {
          const UVVert& t = uv_->tv[i];
          good = good && Finite(t);
          at = PutFloat(PutFloat(PutKey(at, "vt"), t.x), t.y);
          if (t.z != 0.0f) at = PutFloat(at, t.z);
        } else {
          const Point3& n = spec_->Normal(i);
          good = good && Finite(n);
          at = PutFloat(PutFloat(PutFloat(PutKey(at, "vn"), n.x), n.y), n.z);
        }
        *at++ = '\n';
        buf.Done(at);
      }
    }
    if (!good) doubtful_.store(true, std::memory_order_relaxed);
  }

  // Once every slice is formatted (or when the file cannot be made):
  // throws for the first fault, in the order of the checks, if any slice
  // found one.
  void ThrowWhatIsWrong() const {
    if (!doubtful_.load(std::memory_order_relaxed)) return;
    const bool late = static_cast<bool>(options_.faceGroupsLater);
    if (!late) CheckNegativeGroups();
    CheckItems();
    if (late) CheckNegativeGroups();
  }
  // Every check, whatever the slices found.
  void ThrowAnyFault() const {
    doubtful_ = true;
    ThrowWhatIsWrong();
  }

 private:
  struct Slice {
    int part, begin, end;
  };

  bool GroupCountFits() const {
    return options_.faceGroups.empty() || static_cast<int>(options_.faceGroups.size()) == mesh_.getNumFaces();
  }
  void CheckGroupCount() const {
    if (!GroupCountFits())
      throw ObjError("face group list has " + std::to_string(options_.faceGroups.size()) + " entries for " +
                     std::to_string(mesh_.getNumFaces()) + " faces");
  }
  void CheckNegativeGroups() const {
    const std::span<const int> groups = options_.faceGroups;
    const int n = static_cast<int>(groups.size());
    if (FirstOf(n, [&](int i) { return groups[i] < 0; }) < n) throw ObjError("face group ids must not be negative");
  }
  // The faces' corners, then the vertices, texture vertices and normals.
  void CheckItems() const {
    const int nf = mesh_.getNumFaces();
    const int nv = mesh_.getNumVerts();
    auto badCorner = [&](int i) {
      const Face& f = mesh_.faces[i];
      return f.v[0] >= static_cast<DWORD>(nv) || f.v[1] >= static_cast<DWORD>(nv) || f.v[2] >= static_cast<DWORD>(nv);
    };
    if (const int i = FirstOf(nf, badCorner); i < nf)
      for (DWORD v : mesh_.faces[i].v)
        if (v >= static_cast<DWORD>(nv))
          throw ObjError("face " + std::to_string(i) + " refers to vertex " + std::to_string(v) + " of " +
                         std::to_string(nv));
    if (const int i = FirstOf(nv, [&](int i) { return !Finite(mesh_.verts[i]); }); i < nv)
      throw ObjError("vertex " + std::to_string(i + 1) + " is not a finite point");
    if (uv_)
      if (const int i = FirstOf(nt_, [&](int i) { return !Finite(uv_->tv[i]); }); i < nt_)
        throw ObjError("texture vertex " + std::to_string(i + 1) + " is not a finite point");
    const int nn = spec_ ? spec_->GetNumNormals() : 0;
    if (const int i = FirstOf(nn, [&](int i) { return !Finite(spec_->Normal(i)); }); i < nn)
      throw ObjError("normal " + std::to_string(i + 1) + " is not a finite vector");
  }

  const Mesh& mesh_;
  ObjWriteOptions options_;
  const MeshMap* uv_ = nullptr;
  const MeshNormalSpec* spec_ = nullptr;
  int nt_ = 0;
  std::vector<Slice> slices_;
  std::size_t firstFaceSlice_ = 0;
  mutable std::atomic<bool> doubtful_{false};
};

}  // namespace

std::string WriteObjText(const Mesh& mesh, const ObjWriteOptions& options) {
  ObjFormat format(mesh, options);
  format.TakeLateGroups();
  std::vector<LineBuffer> parts(format.Slices());
  tbb::parallel_for(std::size_t{0}, parts.size(), [&](std::size_t s) { format.Format(s, parts[s]); });
  format.ThrowWhatIsWrong();
  std::size_t size = 0;
  for (const LineBuffer& p : parts) size += p.View().size();
  std::string text;
  text.reserve(size);
  for (const LineBuffer& p : parts) text += p.View();
  return text;
}

namespace {

// The file a write to path goes through before it takes path's name.
std::string TemporaryOf(const std::string& path) { return path + ".tmp"; }

// Everything in v, in order; false when the file takes less than all of it.
bool WriteAll(int fd, iovec* v, int count) {
  while (count > 0) {
    const ssize_t n = ::writev(fd, v, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    for (std::size_t left = static_cast<std::size_t>(n); left > 0;) {
      if (left >= v->iov_len) {
        left -= v->iov_len;
        ++v;
        --count;
      } else {
        v->iov_base = static_cast<char*>(v->iov_base) + left;
        v->iov_len -= left;
        left = 0;
      }
    }
    while (count > 0 && v->iov_len == 0) {
      ++v;
      --count;
    }
  }
  return true;
}

// Starts the disk on what has been written, a few megabytes at a time, on
// a thread of its own beside the writer. Replacing an existing file by
// rename makes the file system allocate and send all of a new file's blocks
// first; done here, that runs beside the formatting and the writing. Only a
// hint: its failure changes nothing.
class DiskSender {
 public:
  explicit DiskSender(int fd) : fd_(fd), thread_([this] { Run(); }) {}
  ~DiskSender() { Finish(); }
  // Bytes written so far; the last call is made with done set.
  void Written(std::size_t bytes, bool done) {
    if (!done && bytes - told_ < kSendBytes) return;
    told_ = bytes;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      written_ = bytes;
      done_ = done_ || done;
    }
    wake_.notify_one();
  }
  void Finish() {
    Written(told_, true);
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run() {
    std::size_t sent = 0;
    for (;;) {
      std::size_t upTo;
      bool done;
      {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, [&] { return done_ || written_ > sent; });
        upTo = written_;
        done = done_;
      }
      if (upTo > sent)
        ::sync_file_range(fd_, static_cast<off_t>(sent), static_cast<off_t>(upTo - sent), SYNC_FILE_RANGE_WRITE);
      sent = upTo;
      if (done) return;
    }
  }

  const int fd_;
  std::size_t told_ = 0;
  std::mutex lock_;
  std::condition_variable wake_;
  std::size_t written_ = 0;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace

void WriteObj(const Mesh& mesh, const std::string& path, const ObjWriteOptions& options) {
  ObjFormat format(mesh, options);
  // Workers take the slices in file order as they come free, and the slices
  // go to the file as soon as they and those before them are formatted,
  // every run of formatted slices in one call: the write starts after the
  // first slice and runs beside the formatting of the rest. A written
  // slice's buffer is formatted into again, so its pages are mapped once.
  const std::size_t n = format.Slices();
  std::vector<LineBuffer> parts(n);
  std::unique_ptr<std::atomic<bool>[]> ready(new std::atomic<bool>[n]);
  for (std::size_t s = 0; s < n; ++s) ready[s] = false;
  std::mutex spareLock;
  std::vector<LineBuffer> spare;
  const std::string tmp = TemporaryOf(path);
  // Not cut first: pages laid out ahead are filled in place, and whatever
  // lies past the text is cut off at the end.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int error = errno;
    format.ThrowAnyFault();
    throw ObjError("cannot create OBJ file \"" + path + "\": " + std::strerror(error));
  }
  std::atomic<bool> ok{true}, stop{false};
  std::atomic<std::size_t> next{0};
  // Made here, so that a thread that cannot be started fails the write.
  std::optional<DiskSender> sender;
  std::thread writer;
  try {
    sender.emplace(fd);
    writer = std::thread([&] {
      std::vector<iovec> run;
      std::size_t written = 0;
      for (std::size_t s = 0; s < n;) {
        ready[s].wait(false);
        if (stop) return;
        std::size_t e = s;
        run.clear();
        do {
          const std::string_view v = parts[e].View();
          run.push_back({const_cast<char*>(v.data()), v.size()});
          written += v.size();
        } while (++e < n && run.size() < kRunSlices && ready[e].load(std::memory_order_acquire));
        if (ok && !WriteAll(fd, run.data(), static_cast<int>(run.size()))) ok = false;
        // Cut before the last pages go to the disk: cutting a page on its
        // way there waits for the disk.
        struct stat st {};
        if (ok && e == n && ::fstat(fd, &st) == 0 && st.st_size > static_cast<off_t>(written) &&
            ::ftruncate(fd, static_cast<off_t>(written)) != 0)
          ok = false;
        if (ok) sender->Written(written, e == n);
        const std::lock_guard<std::mutex> hold(spareLock);
        for (; s < e; ++s) {
          parts[s].Clear();
          spare.push_back(std::move(parts[s]));
        }
      }
    });
    // The lines before the faces, then (with groups given late taken in
    // between, while the writer goes on) the face lines.
    auto formatUpTo = [&](std::size_t end) {
      tbb::parallel_for(
          0, tbb::this_task_arena::max_concurrency(),
          [&](int) {
            for (std::size_t s = next++; s < end; s = next++) {
              LineBuffer buf;
              {
                const std::lock_guard<std::mutex> hold(spareLock);
                if (!spare.empty()) {
                  buf = std::move(spare.back());
                  spare.pop_back();
                }
              }
              format.Format(s, buf);
              parts[s] = std::move(buf);
              ready[s] = true;
              ready[s].notify_one();
            }
          },
          tbb::static_partitioner());
      next = end;
    };
    formatUpTo(format.FirstFaceSlice());
    format.TakeLateGroups();
    formatUpTo(n);
    format.ThrowWhatIsWrong();
  } catch (...) {
    stop = true;
    for (std::size_t s = 0; s < n; ++s) {
      ready[s] = true;
      ready[s].notify_one();
    }
    if (writer.joinable()) writer.join();
    sender.reset();
    ::close(fd);
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    throw;
  }
  writer.join();
  sender.reset();
  if (!(::close(fd) == 0 && ok)) {
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    throw ObjError("cannot write OBJ file \"" + path + "\"");
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::error_code ignored;  // the rename's error is the one to report
    std::filesystem::remove(tmp, ignored);
    throw ObjError("cannot write OBJ file \"" + path + "\": " + ec.message());
  }
}

ObjFileAhead::ObjFileAhead(const std::string& path, std::size_t bytes) : tmp_(TemporaryOf(path)) {
  constexpr std::size_t kMostBytes = std::size_t{256} << 20;
  bytes = std::min(bytes, kMostBytes);
  const auto layOut = [this, bytes] {
    constexpr std::size_t kStep = std::size_t{1} << 20;
    const std::unique_ptr<char[]> zeros(new (std::nothrow) char[kStep]());
    if (!zeros) return;
    const int fd = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return;
    for (std::size_t at = 0; at < bytes;) {
      const ssize_t put = ::pwrite(fd, zeros.get(), std::min(kStep, bytes - at), static_cast<off_t>(at));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) break;
      at += static_cast<std::size_t>(put);
    }
    ::close(fd);
  };
  try {
    thread_ = std::thread(layOut);
  } catch (const std::system_error&) {
    // No thread: no layout, and the write makes its pages itself.
  }
}

void ObjFileAhead::Wait() {
  if (thread_.joinable()) thread_.join();
}

ObjFileAhead::~ObjFileAhead() {
  Wait();
  std::error_code ignored;
  std::filesystem::remove(tmp_, ignored);
}

}  // namespace host
