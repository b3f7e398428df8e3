// The cache file's hot paths: writing the animation of many keyed nodes
// (beside the node evaluation and a plain fwrite of the same bytes), the
// recorder over the same nodes (beside the same baseline) and over one
// deforming node (beside taking its mesh at each tick and copying its
// positions), a
// whole large file (beside a plain copy of a file of its size), and the
// deformed positions of a 100k-vertex element (beside a plain interpolation
// loop and an fread of the blocks read); reading samples cold and preloaded
// (beside fread) and assembling the playback mesh (beside a plain loop
// transforming the same vertices).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "file/cache_writer.h"
#include "file/cache_format.h"
#include "file/cache_reader.h"
#include "file/deform_section.h"
#include "host/control.h"
#include "host/interface.h"
#include "host/plugin.h"
#include "host/triobj.h"
#include "object/cache_classdesc.h"
#include "object/cache_object.h"
#include "object/cache_params.h"
#include "object/cache_strings.h"
#include "support/host_fixtures.h"

namespace {

using namespace QuarvexTools;
using Clock = std::chrono::steady_clock;

// The benchmark files run to gigabytes: the folder goes when the program ends.
struct ScratchDir {
  ScratchDir() : path(std::filesystem::temp_directory_path() / ("qv_bench_cache_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

std::string Scratch(const std::string& name) {
  static const ScratchDir dir;
  return (dir.path / name).string();
}

Mesh Triangle() {
  Mesh m;
  m.setNumVerts(3);
  m.setVert(0, 0, 0, 0);
  m.setVert(1, 1, 0, 0);
  m.setVert(2, 0, 1, 0);
  m.setNumFaces(1);
  m.faces[0].setVerts(0, 1, 2);
  return m;
}

// n nodes of one triangle each, keyed at tick 0 and at tick 4800.
std::vector<INode*> KeyedNodes(int n) {
  host::ResetScene();
  SetFrameRate(30);
  std::vector<INode*> nodes;
  for (int i = 0; i < n; ++i) {
    TriObject* tri = CreateNewTriObject();
    tri->GetMesh() = Triangle();
    INode* node = GetCOREInterface()->CreateObjectNode(tri, L"Piece");
    node->SetNodeTM(0, TransMatrix(Point3(static_cast<float>(i), 0.0f, 0.0f)));
    nodes.push_back(node);
  }
  AnimateOn();
  for (int i = 0; i < n; ++i) nodes[static_cast<std::size_t>(i)]->SetNodeTM(4800, TransMatrix(Point3(static_cast<float>(i), 5.0f, 1.0f)));
  AnimateOff();
  return nodes;
}

qvCacheRecordRanges WholeRanges(int n, TimeValue end) {
  qvCacheRecordRanges r;
  for (int i = 0; i < n; ++i) r.add(0, end);
  return r;
}

// The baseline of one frame: what the writer must do at the least.
double BaselineFrame(const std::vector<INode*>& nodes, TimeValue t, std::FILE* f, std::vector<std::uint8_t>& frame) {
  const auto a = Clock::now();
  std::size_t at = 0;
  for (INode* node : nodes) {
    const Matrix3 tm = node->GetObjTMAfterWSM(t);
    const float vis = node->GetVisibility(t);
    std::memcpy(frame.data() + at, &tm, 48);
    frame[at + 48] = vis > 0.0f ? 1 : 0;
    at += 49;
  }
  std::fwrite(frame.data(), 1, at, f);
  return std::chrono::duration<double>(Clock::now() - a).count();
}

// The baseline of frames frames, into a plain file.
double BaselineFrames(const std::vector<INode*>& nodes, int frames, std::vector<std::uint8_t>& frame) {
  double seconds = 0;
  std::FILE* f = std::fopen(Scratch("plain.bin").c_str(), "wb");
  for (int k = 0; k < frames; ++k) seconds += BaselineFrame(nodes, k * 160, f, frame);
  std::fclose(f);
  return seconds;
}

// Per frame, with the baseline of the same frames: the time in microseconds
// of each and their ratio.
void PerFrameCounters(benchmark::State& state, const char* name, double seconds, double baseSeconds, int frames) {
  const double perFrames = static_cast<double>(state.iterations()) * frames;
  state.counters[name] = 1e6 * seconds / perFrames;
  state.counters["baseline_us_per_frame"] = 1e6 * baseSeconds / perFrames;
  state.counters["ratio"] = baseSeconds > 0 ? seconds / baseSeconds : 0.0;
}

// 1000 keyed nodes over `frames` frames, per frame, beside the baseline.
void WriteFrames(benchmark::State& state) {
  const int n = 1000;
  const int frames = static_cast<int>(state.range(0));
  const std::vector<INode*> nodes = KeyedNodes(n);
  const TimeValue end = (frames - 1) * 160;
  const qvCacheRecordRanges ranges = WholeRanges(n, end);
  double writerSeconds = 0, baseSeconds = 0;
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(n) * 49);
  for (auto _ : state) {
    qvCacheWriter w(WStr(Scratch("frames.qvc").c_str()), Matrix3(), 0, end, 160);
    for (INode* node : nodes) w.addNode(node, 0);
    const auto a = Clock::now();
    const bool ok = w.write(ranges);
    const double s = std::chrono::duration<double>(Clock::now() - a).count();
    if (!ok) state.SkipWithError("write failed");
    writerSeconds += s;
    baseSeconds += BaselineFrames(nodes, frames, frame);
    state.SetIterationTime(s);
  }
  PerFrameCounters(state, "writer_us_per_frame", writerSeconds, baseSeconds, frames);
}
BENCHMARK(WriteFrames)->Arg(100)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// A cache object in a node at the origin recording frames 0 to last.
qvCache_obj* NewRecorder(int last, const std::vector<INode*>& nodes, bool deform) {
  static const bool registered = [] {
    SetCacheModule(host::ProcessModule());
    host::RegisterClassDesc(GetQVCacheDesc());
    return true;
  }();
  (void)registered;
  auto* obj = static_cast<qvCache_obj*>(static_cast<Animatable*>(GetQVCacheDesc()->Create(FALSE)));
  GetCOREInterface()->CreateObjectNode(obj);
  obj->pblock2->SetValue(kRecStart, 0, 0);
  obj->pblock2->SetValue(kRecEnd, 0, last);
  obj->pblock2->SetValue(kRecClearNodeList, 0, 0);
  obj->pblock2->SetValue(kRecWriteDeform, 0, deform ? 1 : 0);
  obj->pblock2->Append(kNodes, static_cast<int>(nodes.size()), nodes.data());
  return obj;
}

// The recorder over 1000 keyed nodes, transforms only, per frame, beside
// the writer's baseline of the same frames in the same run.
void RecordFrames(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  const std::vector<INode*> nodes = KeyedNodes(1000);
  qvCache_obj* obj = NewRecorder(frames - 1, nodes, false);
  const std::wstring file = host::utf8_to_wide(Scratch("record.qvc"));
  double recordSeconds = 0, baseSeconds = 0;
  std::vector<std::uint8_t> frame(nodes.size() * 49);
  for (auto _ : state) {
    const auto a = Clock::now();
    if (!obj->record(file.c_str(), true)) state.SkipWithError("record failed");
    const double s = std::chrono::duration<double>(Clock::now() - a).count();
    recordSeconds += s;
    baseSeconds += BaselineFrames(nodes, frames, frame);
    state.SetIterationTime(s);
  }
  PerFrameCounters(state, "record_us_per_frame", recordSeconds, baseSeconds, frames);
  host::ResetScene();
}
BENCHMARK(RecordFrames)->Arg(100)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// A sphere of about 10k vertices rippling along z with the frame.
class Ripple : public GeomObject {
 public:
  Ripple() : base_(qvtest::MakeHostSphere(101, 100)) {}
  Class_ID ClassID() override { return Class_ID(0x51a70003, 0x2b); }
  Mesh* GetRenderMesh(TimeValue t, INode*, View&, BOOL& needDelete) override {
    auto* m = new Mesh(base_);
    const float phase = static_cast<float>(t) / 160.0f * 0.2f;
    for (Point3& p : m->verts) p.z += 0.05f * std::sin(4.0f * p.x + phase);
    needDelete = TRUE;
    return m;
  }
  int CanConvertToType(Class_ID id) override { return id == triObjectClassID ? 1 : 0; }
  Object* ConvertToType(TimeValue t, Class_ID id) override {
    if (id != triObjectClassID) return nullptr;
    NullView view;
    BOOL del = FALSE;
    Mesh* m = GetRenderMesh(t, nullptr, view, del);
    TriObject* tri = CreateNewTriObject();
    tri->GetMesh() = *m;
    if (del) delete m;
    return tri;
  }
  int vertices() const { return base_.getNumVerts(); }

 private:
  Mesh base_;
};

// The recorder with deformation on over one deforming node, per frame,
// beside taking its mesh at each tick and copying its positions.
void RecordDeforming(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  host::ResetScene();
  SetFrameRate(30);
  auto* ripple = new Ripple;
  INode* node = GetCOREInterface()->CreateObjectNode(ripple, L"Ripple");
  qvCache_obj* obj = NewRecorder(frames, {node}, true);
  const std::wstring file = host::utf8_to_wide(Scratch("deforming.qvc"));
  double recordSeconds = 0, baseSeconds = 0;
  std::vector<Point3> positions;
  for (auto _ : state) {
    const auto a = Clock::now();
    if (!obj->record(file.c_str(), true)) state.SkipWithError("record failed");
    const double s = std::chrono::duration<double>(Clock::now() - a).count();
    recordSeconds += s;
    const auto b = Clock::now();
    for (int k = 0; k < frames; ++k) {
      const std::unique_ptr<Mesh> m = getNodeMeshAtTime(node, k * 160);
      positions.assign(m->verts.begin(), m->verts.end());
      benchmark::DoNotOptimize(positions.data());
    }
    baseSeconds += std::chrono::duration<double>(Clock::now() - b).count();
    state.SetIterationTime(s);
  }
  state.counters["vertices"] = ripple->vertices();
  PerFrameCounters(state, "record_us_per_frame", recordSeconds, baseSeconds, frames);
  host::ResetScene();
}
BENCHMARK(RecordDeforming)->Arg(100)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

double CopySeconds(const std::string& from, const std::string& to) {
  const auto a = Clock::now();
  std::FILE* in = std::fopen(from.c_str(), "rb");
  std::FILE* out = std::fopen(to.c_str(), "wb");
  std::vector<char> buf(1 << 20);
  std::size_t got = 0;
  while (in && out && (got = std::fread(buf.data(), 1, buf.size(), in)) > 0) std::fwrite(buf.data(), 1, got, out);
  if (in) std::fclose(in);
  if (out) std::fclose(out);
  return std::chrono::duration<double>(Clock::now() - a).count();
}

// 1000 nodes x 2000 samples (98 MB of animation) and one 100k-face element.
void WholeFile(benchmark::State& state) {
  const int n = 1000, samples = 2000;
  std::vector<INode*> nodes = KeyedNodes(n);
  TriObject* tri = CreateNewTriObject();
  tri->GetMesh() = qvtest::MakeHostSphere(224, 224);
  INode* big = GetCOREInterface()->CreateObjectNode(tri, L"Big");
  const TimeValue end = (samples - 1) * 160;
  const qvCacheRecordRanges ranges = WholeRanges(n + 1, end);
  double writeSeconds = 0, copySeconds = 0, bytes = 0;
  for (auto _ : state) {
    const std::string path = Scratch("whole.qvc");
    qvCacheWriter w(WStr(path.c_str()), Matrix3(), 0, end, 160);
    w.addNode(big, 0);
    for (INode* node : nodes) w.addNode(node, 0);
    const auto a = Clock::now();
    if (!w.write(ranges)) state.SkipWithError("write failed");
    const double s = std::chrono::duration<double>(Clock::now() - a).count();
    writeSeconds += s;
    bytes += static_cast<double>(std::filesystem::file_size(path));
    copySeconds += CopySeconds(path, Scratch("copy.bin"));
    state.SetIterationTime(s);
  }
  state.counters["faces_of_big_element"] = big ? static_cast<double>(tri->GetMesh().getNumFaces()) : 0;
  state.counters["file_MB"] = bytes / 1e6 / static_cast<double>(state.iterations());
  state.counters["write_MB_per_s"] = bytes / 1e6 / writeSeconds;
  state.counters["copy_MB_per_s"] = bytes / 1e6 / copySeconds;
  state.counters["ratio"] = copySeconds > 0 ? writeSeconds / copySeconds : 0.0;
}
BENCHMARK(WholeFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A version-3 file of one element of about 100k vertices deforming over
// ten samples.
struct DeformFile {
  DeformFile() {
    host::ResetScene();
    SetFrameRate(30);
    TriObject* tri = CreateNewTriObject();
    tri->GetMesh() = qvtest::MakeHostSphere(317, 316);
    INode* node = GetCOREInterface()->CreateObjectNode(tri, L"Blob");
    vertices = tri->GetMesh().getNumVerts();
    path = Scratch("deform.qvc");
    qvCacheWriter w(WStr(path.c_str()), Matrix3(), 0, 1600, 160);
    w.addNode(node, 0);
    qvCacheRecordRanges ranges = WholeRanges(1, 1600);
    w.write(ranges);
    std::vector<qvCacheDeformSample> samples(10);
    for (int s = 0; s < 10; ++s) {
      samples[static_cast<std::size_t>(s)].number = s;
      for (const Point3& p : tri->GetMesh().verts)
        samples[static_cast<std::size_t>(s)].positions.push_back(p * (1.0f + 0.01f * static_cast<float>(s * s)));
    }
    appendDeformationSection(buildDeformationSection({vertices}, samples), WStr(path.c_str()));
  }
  std::string path;
  int vertices = 0;
};

const DeformFile& Deformed() {
  static const DeformFile f;
  return f;
}

void DeformResident(benchmark::State& state) {
  const DeformFile& file = Deformed();
  qvCacheDeformReader reader;
  const WStr name(file.path.c_str());
  reader.readVertices(name, {3.5f}, qvCacheDeformReader::kStream);
  const std::size_t n = 3 * static_cast<std::size_t>(file.vertices);
  std::vector<float> a(n, 1.0f), b(n, 2.0f), out(n);
  double readerSeconds = 0, loopSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::vector<float> v = reader.readVertices(name, {3.5f}, qvCacheDeformReader::kStream);
    auto t1 = Clock::now();
    for (std::size_t k = 0; k < n; ++k) out[k] = a[k] * 0.5f + b[k] * 0.5f;
    benchmark::DoNotOptimize(out.data());
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(v.data());
    readerSeconds += std::chrono::duration<double>(t1 - t0).count();
    loopSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  const double it = static_cast<double>(state.iterations());
  state.counters["vertices"] = file.vertices;
  state.counters["reader_us"] = 1e6 * readerSeconds / it;
  state.counters["plain_loop_us"] = 1e6 * loopSeconds / it;
  state.counters["ratio"] = loopSeconds > 0 ? readerSeconds / loopSeconds : 0.0;
}
BENCHMARK(DeformResident)->UseManualTime()->Unit(benchmark::kMicrosecond);

void DeformPerSample(benchmark::State& state) {
  const DeformFile& file = Deformed();
  qvCacheDeformReader reader;
  const WStr name(file.path.c_str());
  const std::size_t block = 12 * static_cast<std::size_t>(file.vertices);
  std::vector<char> buf(2 * block);
  double readerSeconds = 0, freadSeconds = 0;
  float at = 0.25f;
  for (auto _ : state) {
    at = at > 9.0f ? 0.25f : at + 1.0f;
    auto t0 = Clock::now();
    std::vector<float> v = reader.readVertices(name, {at}, qvCacheDeformReader::kPerSample);
    auto t1 = Clock::now();
    std::FILE* f = std::fopen(file.path.c_str(), "rb");
    std::fseek(f, -static_cast<long>(2 * block), SEEK_END);
    benchmark::DoNotOptimize(std::fread(buf.data(), 1, buf.size(), f));
    std::fclose(f);
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(v.data());
    readerSeconds += std::chrono::duration<double>(t1 - t0).count();
    freadSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  const double it = static_cast<double>(state.iterations());
  state.counters["reader_us_per_frame"] = 1e6 * readerSeconds / it;
  state.counters["fread_us_per_frame"] = 1e6 * freadSeconds / it;
  state.counters["ratio"] = freadSeconds > 0 ? readerSeconds / freadSeconds : 0.0;
}
BENCHMARK(DeformPerSample)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A cache of 1000 one-triangle elements with S samples, made from a
// written one-sample file by repeating its sample (the header says S).
std::string CraftCache(int samples) {
  static std::vector<std::uint8_t> base = [] {
    const std::vector<INode*> nodes = KeyedNodes(1000);
    const std::string path = Scratch("one_sample.qvc");
    qvCacheWriter w(WStr(path.c_str()), Matrix3(), 0, 0, 160);
    for (INode* n : nodes) w.addNode(n, 0);
    w.write(WholeRanges(1000, 0));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<std::uint8_t> bytes(std::filesystem::file_size(path));
    std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return bytes;
  }();
  const std::string path = Scratch("crafted_" + std::to_string(samples) + ".qvc");
  if (std::filesystem::exists(path)) return path;
  std::vector<std::uint8_t> head = base;
  const int anim = loadI32(head.data() + hdr::kAnimBlock);
  storeI32(head.data() + hdr::kEnd, (samples - 1) * 160);
  storeI32(head.data() + hdr::kSampleCount, samples);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(head.data(), 1, head.size(), f);
  const std::vector<std::uint8_t> sample(head.begin() + anim, head.end());
  std::vector<std::uint8_t> chunk;
  for (int i = 0; i < 64; ++i) chunk.insert(chunk.end(), sample.begin(), sample.end());
  for (int s = 1; s < samples; s += 64) {
    const int n = std::min(64, samples - s);
    std::fwrite(chunk.data(), 1, static_cast<std::size_t>(n) * sample.size(), f);
  }
  std::fclose(f);
  return path;
}

// One sample of 1000 elements read cold (per-sample mode: the file is
// opened and closed per read, nothing of it held) at the start, middle and end of files of
// about 20 MB, 200 MB and 2 GB, beside fopen, fseek and fread of its 49,000
// bytes; flatness is the slowest over the fastest of the nine.
void ReadColdSample(benchmark::State& state) {
  const int sizes[] = {408, 4081, 43000};
  std::vector<std::string> paths;
  for (int S : sizes) paths.push_back(CraftCache(S));
  std::vector<std::unique_ptr<qvCacheReader>> readers;
  for (const std::string& p : paths) {
    readers.push_back(std::make_unique<qvCacheReader>(WStr(p.c_str())));
    readers.back()->keepFileOpen = false;
    readers.back()->open();
    if (readers.back()->hasError()) state.SkipWithError("crafted file refused");
  }
  std::vector<long> animOffsets;
  for (const std::string& p : paths) {
    std::uint8_t h[kCacheHeaderSize];
    std::FILE* f = std::fopen(p.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(h, 1, sizeof h, f));
    std::fclose(f);
    animOffsets.push_back(loadI32(h + hdr::kAnimBlock));
  }
  std::vector<char> buf(49000);
  double readerSeconds = 0, baseSeconds = 0;
  double cell[9] = {};
  int reps = 0;
  for (auto _ : state) {
    double iteration = 0;
    for (int k = 0; k < 3; ++k) {
      qvCacheReader& r = *readers[static_cast<std::size_t>(k)];
      const int S = sizes[k];
      const int where[3] = {0, S / 2, S - 1};
      for (int w = 0; w < 3; ++w) {
        const auto plainRead = [&] {
          std::FILE* f = std::fopen(paths[static_cast<std::size_t>(k)].c_str(), "rb");
          std::fseek(f, animOffsets[static_cast<std::size_t>(k)] + 49000L * where[w], SEEK_SET);
          benchmark::DoNotOptimize(std::fread(buf.data(), 1, buf.size(), f));
          std::fclose(f);
        };
        // Both read pages the system already holds (what is measured is the
        // reader, not the disk), and take turns going first.
        plainRead();
        r.unloadSamples();
        double a = 0, b = 0;
        for (int turn = 0; turn < 2; ++turn) {
          auto t0 = Clock::now();
          if ((turn + reps) % 2 == 0)
            r.readSampleAndClose(where[w]);
          else
            plainRead();
          const double d = std::chrono::duration<double>(Clock::now() - t0).count();
          ((turn + reps) % 2 == 0 ? a : b) = d;
        }
        readerSeconds += a;
        iteration += a;
        cell[3 * k + w] += a;
        baseSeconds += b;
      }
    }
    ++reps;
    state.SetIterationTime(iteration / 9);
  }
  double lo = 1e30, hi = 0;
  for (double c : cell) {
    lo = std::min(lo, c);
    hi = std::max(hi, c);
  }
  state.counters["reader_us_per_sample"] = 1e6 * readerSeconds / (9.0 * reps);
  state.counters["fread_us_per_sample"] = 1e6 * baseSeconds / (9.0 * reps);
  state.counters["ratio"] = baseSeconds > 0 ? readerSeconds / baseSeconds : 0.0;
  state.counters["largest_over_smallest"] = lo > 0 ? hi / lo : 0.0;
  state.counters["file_MB_largest"] = static_cast<double>(std::filesystem::file_size(paths.back())) / 1e6;
}
BENCHMARK(ReadColdSample)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Every sample of the 20 MB file preloaded, beside a plain fread of its
// animation block into a buffer read into before, and into memory newly
// taken (as the reader's store must be).
void Preload(benchmark::State& state) {
  const std::string path = CraftCache(408);
  qvCacheReader r{WStr(path.c_str())};
  const std::size_t block = 408u * 49000u;
  std::vector<char> buf(block);
  const auto plainRead = [&](char* into) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, -static_cast<long>(block), SEEK_END);
    benchmark::DoNotOptimize(std::fread(into, 1, block, f));
    std::fclose(f);
  };
  double readerSeconds = 0, baseSeconds = 0, freshSeconds = 0;
  for (auto _ : state) {
    r.unloadSamples();
    auto t0 = Clock::now();
    if (!r.preloadAllSamples()) state.SkipWithError("preload failed");
    auto t1 = Clock::now();
    plainRead(buf.data());
    auto t2 = Clock::now();
    // The same read into memory taken for it, as the reader must.
    {
      auto fresh = std::make_unique_for_overwrite<char[]>(block);
      plainRead(fresh.get());
    }
    auto t3 = Clock::now();
    readerSeconds += std::chrono::duration<double>(t1 - t0).count();
    baseSeconds += std::chrono::duration<double>(t2 - t1).count();
    freshSeconds += std::chrono::duration<double>(t3 - t2).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  const double it = static_cast<double>(state.iterations());
  state.counters["preload_ms"] = 1e3 * readerSeconds / it;
  state.counters["fread_ms"] = 1e3 * baseSeconds / it;
  state.counters["fread_fresh_ms"] = 1e3 * freshSeconds / it;
  state.counters["ratio"] = baseSeconds > 0 ? readerSeconds / baseSeconds : 0.0;
  state.counters["ratio_fresh"] = freshSeconds > 0 ? readerSeconds / freshSeconds : 0.0;
}
BENCHMARK(Preload)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// 1000 elements of about 200 faces: incremental assembly beside a plain
// loop moving the same vertices by the same matrices; full rebuilds beside.
void Assemble(benchmark::State& state) {
  host::ResetScene();
  SetFrameRate(30);
  const Mesh piece = qvtest::MakeHostSphere(11, 10, 0.5f);
  std::vector<INode*> nodes;
  for (int i = 0; i < 1000; ++i) {
    TriObject* tri = CreateNewTriObject();
    tri->GetMesh() = piece;
    INode* node = GetCOREInterface()->CreateObjectNode(tri, L"Piece");
    node->SetNodeTM(0, TransMatrix(Point3(static_cast<float>(i % 32), static_cast<float>(i / 32), 0.0f)));
    nodes.push_back(node);
  }
  const std::string path = Scratch("assemble.qvc");
  {
    qvCacheWriter w(WStr(path.c_str()), Matrix3(), 0, 160, 160);
    for (INode* n : nodes) w.addNode(n, 0);
    w.write(WholeRanges(1000, 160));
  }
  qvCacheReader r{WStr(path.c_str())};
  qvCachePlayback pb;
  pb.resetElements(1000);
  qvCacheBuildOptions opt;
  Mesh out;
  std::vector<Matrix3> markers;
  r.buildMesh(out, markers, pb, opt, true);
  std::vector<Matrix3> tms(1000, RotateZMatrix(0.3f) * TransMatrix(Point3(1.0f, 2.0f, 3.0f)));
  const Mesh& base = *r.baseMesh();
  std::vector<Point3> moved(base.verts.size());
  const int V = piece.getNumVerts();
  double incSeconds = 0, loopSeconds = 0, fullSeconds = 0;
  int k = 0;
  for (auto _ : state) {
    // Whole samples: the matrices are the recorded ones, as in the loop.
    pb.setAllTimes(static_cast<float>(160 * (++k % 2)));
    auto t0 = Clock::now();
    r.buildMesh(out, markers, pb, opt, false);
    auto t1 = Clock::now();
    for (int e = 0; e < 1000; ++e)
      for (int v = 0; v < V; ++v)
        moved[static_cast<std::size_t>(e * V + v)] = base.verts[static_cast<std::size_t>(e * V + v)] * tms[static_cast<std::size_t>(e)];
    benchmark::DoNotOptimize(moved.data());
    auto t2 = Clock::now();
    r.buildMesh(out, markers, pb, opt, true);
    auto t3 = Clock::now();
    incSeconds += std::chrono::duration<double>(t1 - t0).count();
    loopSeconds += std::chrono::duration<double>(t2 - t1).count();
    fullSeconds += std::chrono::duration<double>(t3 - t2).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  const double it = static_cast<double>(state.iterations());
  state.counters["faces"] = out.getNumFaces();
  state.counters["incremental_ms"] = 1e3 * incSeconds / it;
  state.counters["plain_loop_ms"] = 1e3 * loopSeconds / it;
  state.counters["full_rebuild_ms"] = 1e3 * fullSeconds / it;
  state.counters["ratio"] = loopSeconds > 0 ? incSeconds / loopSeconds : 0.0;
}
BENCHMARK(Assemble)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
