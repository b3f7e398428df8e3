// The OBJ writer. Numbers are written in their shortest form that reads back
// to the same float, and the file is formatted in slices on all cores into
// buffers that go to the file in one pass.
#include "host/obj_io.h"

#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace host {
namespace {

// Lines per slice: big enough that a slice's buffer costs nothing to hand
// over, small enough that every core gets several.
constexpr int kSliceLines = 16384;

// A buffer that grows by whole lines; a line never takes more than kLineRoom bytes.
class LineBuffer {
 public:
  static constexpr std::size_t kLineRoom = 256;
  char* Room(std::size_t extra = kLineRoom) {
    if (data_.size() - used_ < extra) data_.resize(std::max(2 * data_.size(), used_ + extra));
    return data_.data() + used_;
  }
  void Done(char* end) { used_ = static_cast<std::size_t>(end - data_.data()); }
  void Append(std::string_view s) {
    char* at = Room(s.size());
    std::memcpy(at, s.data(), s.size());
    Done(at + s.size());
  }
  std::string_view View() const { return {data_.data(), used_}; }

 private:
  std::string data_;
  std::size_t used_ = 0;
};

char* PutFloat(char* at, float f) {
  *at++ = ' ';
  // Shortest form: 15 bytes at most for a float.
  return std::to_chars(at, at + 24, f).ptr;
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

// The smoothing group a face is written with: the lowest bit of its mask.
long long SmoothingOf(const Face& f) { return f.smGroup == 0 ? 0 : std::countr_zero(f.smGroup) + 1; }

// Faces [begin, end) with the group, material and smoothing lines they
// need; what face begin - 1 set carries over, so slices match a serial write.
void FormatFaces(const FaceContext& c, int begin, int end, LineBuffer& out) {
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
    for (int k = 0; k < 3; ++k) {
      if (withUV && c.uv->tf[i].t[k] >= static_cast<DWORD>(c.nt)) withUV = false;
      if (withN) {
        const int id = c.spec->GetNormalIndex(i, k);
        if (id < 0 || id >= nn) withN = false;
      }
    }
    char* at = out.Room();
    *at++ = 'f';
    for (int k = 0; k < 3; ++k) {
      *at++ = ' ';
      at = PutIndex(at, f.v[k] + 1ull);
      if (withUV || withN) *at++ = '/';
      if (withUV) at = PutIndex(at, c.uv->tf[i].t[k] + 1ull);
      if (withN) {
        *at++ = '/';
        at = PutIndex(at, static_cast<unsigned long long>(c.spec->GetNormalIndex(i, k)) + 1);
      }
    }
    *at++ = '\n';
    out.Done(at);
  }
}

// The whole text in slices, in file order.
std::vector<LineBuffer> FormatObj(const Mesh& mesh, const ObjWriteOptions& options) {
  const int nf = mesh.getNumFaces();
  const int nv = mesh.getNumVerts();
  if (!options.faceGroups.empty() && static_cast<int>(options.faceGroups.size()) != nf)
    throw ObjError("face group list has " + std::to_string(options.faceGroups.size()) + " entries for " +
                   std::to_string(nf) + " faces");

  const MeshMap* uv = nullptr;
  if (mesh.mapSupport(1) && mesh.Map(1).getNumFaces() == nf) uv = &mesh.Map(1);
  const MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
  if (spec && (spec->GetNumFaces() != nf || spec->GetNumNormals() == 0)) spec = nullptr;
  const int nt = uv ? static_cast<int>(uv->tv.size()) : 0;
  const int nn = spec ? spec->GetNumNormals() : 0;

  // What the reader refuses is not written either. Each check finds the
  // first offender, as a serial scan would.
  auto firstOf = [](int n, const auto& bad) {
    return tbb::parallel_reduce(
        tbb::blocked_range<int>(0, n, 4096), n,
        [&](const tbb::blocked_range<int>& r, int found) {
          for (int i = r.begin(); i < r.end() && i < found; ++i)
            if (bad(i)) return i;
          return found;
        },
        [](int a, int b) { return std::min(a, b); });
  };
  if (const int g = firstOf(static_cast<int>(options.faceGroups.size()), [&](int i) { return options.faceGroups[i] < 0; });
      g < static_cast<int>(options.faceGroups.size()))
    throw ObjError("face group ids must not be negative");
  auto badCorner = [&](int i) {
    const Face& f = mesh.faces[i];
    return f.v[0] >= static_cast<DWORD>(nv) || f.v[1] >= static_cast<DWORD>(nv) || f.v[2] >= static_cast<DWORD>(nv);
  };
  if (const int i = firstOf(nf, badCorner); i < nf)
    for (DWORD v : mesh.faces[i].v)
      if (v >= static_cast<DWORD>(nv))
        throw ObjError("face " + std::to_string(i) + " refers to vertex " + std::to_string(v) + " of " +
                       std::to_string(nv));
  auto finite = [](const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
  if (const int i = firstOf(nv, [&](int i) { return !finite(mesh.verts[i]); }); i < nv)
    throw ObjError("vertex " + std::to_string(i + 1) + " is not a finite point");
  if (uv)
    if (const int i = firstOf(nt, [&](int i) { return !finite(uv->tv[i]); }); i < nt)
      throw ObjError("texture vertex " + std::to_string(i + 1) + " is not a finite point");
  if (spec)
    if (const int i = firstOf(nn, [&](int i) { return !finite(spec->Normal(i)); }); i < nn)
      throw ObjError("normal " + std::to_string(i + 1) + " is not a finite vector");

  // Slices: vertices, texture vertices, normals, faces, each cut into runs of lines.
  struct Slice {
    int part, begin, end;
  };
  std::vector<Slice> slices;
  const int counts[4] = {nv, nt, nn, nf};
  for (int part = 0; part < 4; ++part)
    for (int b = 0; b < counts[part]; b += kSliceLines) slices.push_back({part, b, std::min(counts[part], b + kSliceLines)});

  std::vector<LineBuffer> out(slices.size() + 1);
  out[0].Append("# host mesh: " + std::to_string(nv) + " vertices, " + std::to_string(nf) + " faces\n");
  const FaceContext faces{mesh, options, uv, spec, nt};
  tbb::parallel_for(std::size_t{0}, slices.size(), [&](std::size_t s) {
    const Slice& sl = slices[s];
    LineBuffer& buf = out[s + 1];
    if (sl.part == 3) return FormatFaces(faces, sl.begin, sl.end, buf);
    for (int i = sl.begin; i < sl.end; ++i) {
      char* at = buf.Room();
      if (sl.part == 0) {
        const Point3& p = mesh.verts[i];
        at = PutFloat(PutFloat(PutFloat(PutKey(at, "v"), p.x), p.y), p.z);
      } else if (sl.part == 1) {
        const UVVert& t = uv->tv[i];
        at = PutFloat(PutFloat(PutKey(at, "vt"), t.x), t.y);
        if (t.z != 0.0f) at = PutFloat(at, t.z);
      } else {
        const Point3& n = spec->Normal(i);
        at = PutFloat(PutFloat(PutFloat(PutKey(at, "vn"), n.x), n.y), n.z);
      }
      *at++ = '\n';
      buf.Done(at);
    }
  });
  return out;
}

}  // namespace

std::string WriteObjText(const Mesh& mesh, const ObjWriteOptions& options) {
  const std::vector<LineBuffer> parts = FormatObj(mesh, options);
  std::size_t size = 0;
  for (const LineBuffer& p : parts) size += p.View().size();
  std::string text;
  text.reserve(size);
  for (const LineBuffer& p : parts) text += p.View();
  return text;
}

void WriteObj(const Mesh& mesh, const std::string& path, const ObjWriteOptions& options) {
  const std::vector<LineBuffer> parts = FormatObj(mesh, options);
  const std::string tmp = path + ".tmp";
  std::FILE* file = std::fopen(tmp.c_str(), "wb");
  if (!file) throw ObjError("cannot create OBJ file \"" + path + "\": " + std::strerror(errno));
  // The slices are big already; the stream's own buffer would only copy them.
  std::setvbuf(file, nullptr, _IONBF, 0);
  bool ok = true;
  for (const LineBuffer& p : parts) {
    const std::string_view v = p.View();
    ok = ok && std::fwrite(v.data(), 1, v.size(), file) == v.size();
  }
  ok = std::fclose(file) == 0 && ok;
  if (!ok) {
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

}  // namespace host
