// The OBJ writer. Numbers are written in their shortest form that reads back
// to the same float, and the file is formatted in slices on all cores into
// buffers that go to the file in order while later ones are formatted.
#include "host/obj_io.h"

#include <fcntl.h>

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
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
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

// The text in slices, in file order: checked and cut when made, each slice
// formatted on its own.
class ObjFormat {
 public:
  ObjFormat(const Mesh& mesh, const ObjWriteOptions& options) : mesh_(mesh), options_(options) {
    const int nf = mesh.getNumFaces();
    const int nv = mesh.getNumVerts();
    if (!options_.faceGroupsLater) CheckGroups();

    if (mesh.mapSupport(1) && mesh.Map(1).getNumFaces() == nf) uv_ = &mesh.Map(1);
    spec_ = mesh.GetSpecifiedNormals();
    if (spec_ && (spec_->GetNumFaces() != nf || spec_->GetNumNormals() == 0)) spec_ = nullptr;
    nt_ = uv_ ? static_cast<int>(uv_->tv.size()) : 0;
    const int nn = spec_ ? spec_->GetNumNormals() : 0;

    // What the reader refuses is not written either.
    auto badCorner = [&](int i) {
      const Face& f = mesh.faces[i];
      return f.v[0] >= static_cast<DWORD>(nv) || f.v[1] >= static_cast<DWORD>(nv) || f.v[2] >= static_cast<DWORD>(nv);
    };
    if (const int i = FirstOf(nf, badCorner); i < nf)
      for (DWORD v : mesh.faces[i].v)
        if (v >= static_cast<DWORD>(nv))
          throw ObjError("face " + std::to_string(i) + " refers to vertex " + std::to_string(v) + " of " +
                         std::to_string(nv));
    auto finite = [](const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
    if (const int i = FirstOf(nv, [&](int i) { return !finite(mesh.verts[i]); }); i < nv)
      throw ObjError("vertex " + std::to_string(i + 1) + " is not a finite point");
    if (uv_)
      if (const int i = FirstOf(nt_, [&](int i) { return !finite(uv_->tv[i]); }); i < nt_)
        throw ObjError("texture vertex " + std::to_string(i + 1) + " is not a finite point");
    if (spec_)
      if (const int i = FirstOf(nn, [&](int i) { return !finite(spec_->Normal(i)); }); i < nn)
        throw ObjError("normal " + std::to_string(i + 1) + " is not a finite vector");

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
  void TakeLateGroups() {
    if (!options_.faceGroupsLater) return;
    std::tie(options_.faceGroups, options_.groupNames) = options_.faceGroupsLater();
    CheckGroups();
  }

  void Format(std::size_t s, LineBuffer& buf) const {
    const Slice& sl = slices_[s];
    if (sl.part < 0) {
      buf.Append("# host mesh: " + std::to_string(mesh_.getNumVerts()) + " vertices, " +
                 std::to_string(mesh_.getNumFaces()) + " faces\n");
      return;
    }
    if (sl.part == 3) return FormatFaces(FaceContext{mesh_, options_, uv_, spec_, nt_}, sl.begin, sl.end, buf);
    for (int i = sl.begin; i < sl.end; ++i) {
      char* at = buf.Room();
      if (sl.part == 0) {
        const Point3& p = mesh_.verts[i];
        at = PutFloat(PutFloat(PutFloat(PutKey(at, "v"), p.x), p.y), p.z);
      } else if (sl.part == 1) {
        const UVVert& t = uv_->tv[i];
        at = PutFloat(PutFloat(PutKey(at, "vt"), t.x), t.y);
        if (t.z != 0.0f) at = PutFloat(at, t.z);
      } else {
        const Point3& n = spec_->Normal(i);
        at = PutFloat(PutFloat(PutFloat(PutKey(at, "vn"), n.x), n.y), n.z);
      }
      *at++ = '\n';
      buf.Done(at);
    }
  }

 private:
  struct Slice {
    int part, begin, end;
  };

  void CheckGroups() const {
    const std::span<const int> groups = options_.faceGroups;
    const int nf = mesh_.getNumFaces();
    if (!groups.empty() && static_cast<int>(groups.size()) != nf)
      throw ObjError("face group list has " + std::to_string(groups.size()) + " entries for " + std::to_string(nf) +
                     " faces");
    const int n = static_cast<int>(groups.size());
    if (FirstOf(n, [&](int i) { return groups[i] < 0; }) < n) throw ObjError("face group ids must not be negative");
  }

  const Mesh& mesh_;
  ObjWriteOptions options_;
  const MeshMap* uv_ = nullptr;
  const MeshNormalSpec* spec_ = nullptr;
  int nt_ = 0;
  std::vector<Slice> slices_;
  std::size_t firstFaceSlice_ = 0;
};

}  // namespace

std::string WriteObjText(const Mesh& mesh, const ObjWriteOptions& options) {
  ObjFormat format(mesh, options);
  format.TakeLateGroups();
  std::vector<LineBuffer> parts(format.Slices());
  tbb::parallel_for(std::size_t{0}, parts.size(), [&](std::size_t s) { format.Format(s, parts[s]); });
  std::size_t size = 0;
  for (const LineBuffer& p : parts) size += p.View().size();
  std::string text;
  text.reserve(size);
  for (const LineBuffer& p : parts) text += p.View();
  return text;
}

void WriteObj(const Mesh& mesh, const std::string& path, const ObjWriteOptions& options) {
  ObjFormat format(mesh, options);
  // Workers take the slices in file order as they come free, and each slice
  // goes to the file as soon as it and those before it are formatted: the
  // write starts after the first slice and runs beside the formatting of the
  // rest. A written slice's buffer is formatted into again, so its pages are
  // mapped once.
  const std::size_t n = format.Slices();
  std::vector<LineBuffer> parts(n);
  std::unique_ptr<std::atomic<bool>[]> ready(new std::atomic<bool>[n]);
  for (std::size_t s = 0; s < n; ++s) ready[s] = false;
  std::mutex spareLock;
  std::vector<LineBuffer> spare;
  const std::string tmp = path + ".tmp";
  std::FILE* file = std::fopen(tmp.c_str(), "wb");
  if (!file) throw ObjError("cannot create OBJ file \"" + path + "\": " + std::strerror(errno));
  // The slices are big already; the stream's own buffer would only copy them.
  std::setvbuf(file, nullptr, _IONBF, 0);
  std::atomic<bool> ok{true}, stop{false};
  std::atomic<std::size_t> next{0};
  std::thread writer;
  try {
    writer = std::thread([&] {
      std::size_t written = 0, sent = 0;
      for (std::size_t s = 0; s < n; ++s) {
        ready[s].wait(false);
        if (stop) return;
        const std::string_view v = parts[s].View();
        if (ok && std::fwrite(v.data(), 1, v.size(), file) != v.size()) ok = false;
        written += v.size();
        // What is written starts for the disk every few megabytes. Replacing
        // an existing file by rename makes the file system allocate and send
        // all of a new file's blocks first; done here, that runs beside the
        // formatting. Only a hint: its failure changes nothing.
        if (ok && (written - sent >= kSendBytes || s + 1 == n)) {
          ::sync_file_range(::fileno(file), static_cast<off_t>(sent), static_cast<off_t>(written - sent),
                            SYNC_FILE_RANGE_WRITE);
          sent = written;
        }
        parts[s].Clear();
        const std::lock_guard<std::mutex> hold(spareLock);
        spare.push_back(std::move(parts[s]));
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
  } catch (...) {
    stop = true;
    for (std::size_t s = 0; s < n; ++s) {
      ready[s] = true;
      ready[s].notify_one();
    }
    if (writer.joinable()) writer.join();
    std::fclose(file);
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    throw;
  }
  writer.join();
  if (!(std::fclose(file) == 0 && ok)) {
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
