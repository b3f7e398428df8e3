// The trace object's stages. The source stage on a 2000 x 2000 image: the
// pixel grid (mesh, frame vertex set, pixel table and HSV colours) beside its
// memory-write floor, filling arrays of the same byte count, and the PNG
// decode that reads such an image. On a 1000 x 1000 two-colour image: the
// classification with removal and optimisation, and the interior fracture at
// fragment sizes 1 and 50, beside one breadth-first flood fill over the same
// pixels (the least any region growing does); the classification alone
// beside them, and all three in one iteration with their ratio. Time per
// pixel, peak memory.
#include <chrono>
#include <csetjmp>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <png.h>

#include "host/bitmap.h"
#include "host/crt.h"
#include "host/image_decode.h"
#include "peak_memory.h"
#include "stages/classify.h"
#include "stages/interior_fracture.h"
#include "stages/pixel_grid.h"
#include "stages/remove_optimize.h"

namespace {

constexpr int kSide = 2000;
constexpr double kPixels = static_cast<double>(kSide) * kSide;

// A bitmap of kSide x kSide with a two-colour pattern and some noise.
Bitmap* Image() {
  static Bitmap* bm = [] {
    BitmapInfo bi;
    bi.SetWidth(kSide);
    bi.SetHeight(kSide);
    Bitmap* b = TheManager->Create(&bi);
    std::vector<BMM_Color_64> row(kSide);
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const bool in = ((x / 50) + (y / 50)) % 2 == 0;
        const auto n = static_cast<std::uint16_t>((x * 31 + y * 17) % 997);
        row[x] = in ? BMM_Color_64{static_cast<std::uint16_t>(60000 - n), n, n, 65535}
                    : BMM_Color_64{n, n, static_cast<std::uint16_t>(50000 + n), 65535};
      }
      b->PutPixels(0, y, kSide, row.data());
    }
    return b;
  }();
  return bm;
}

void PerPixel(benchmark::State& state, double peakMB) {
  state.counters["time_per_pixel"] =
      benchmark::Counter(kPixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["peak_MB"] = peakMB;
}

void BM_BuildPixelGrid(benchmark::State& state) {
  Bitmap* bm = Image();
  double peak = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    PixelGrid g;
    g.sourceInfo = std::make_unique<BitmapInfo>();
    g.sourceInfo->SetWidth(kSide);
    g.sourceInfo->SetHeight(kSide);
    qvbench::resetPeakMemory();
    BuildProgress progress;
    state.ResumeTiming();
    benchmark::DoNotOptimize(BuildPixelGrid(g, bm, false, progress));
    state.PauseTiming();
    peak = qvbench::peakMemoryMB();
    state.ResumeTiming();
  }
  PerPixel(state, peak);
}

// Writing the same bytes the grid writes, with no work per byte: vertices,
// faces, pixel records, colours and the frame bits.
void BM_GridMemoryFloor(benchmark::State& state) {
  const std::size_t verts = static_cast<std::size_t>(kSide + 1) * (kSide + 1);
  const std::size_t pixels = static_cast<std::size_t>(kSide) * kSide;
  double peak = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    qvbench::resetPeakMemory();
    state.ResumeTiming();
    std::vector<Point3> v(verts, Point3(0.5f, 0.5f, 0.0f));
    std::vector<Face> f(2 * pixels);
    for (Face& face : f) face.setVerts(1, 2, 3);
    std::vector<PixelRecord> r(pixels, PixelRecord{0, 0, 0, 0, -1});
    std::vector<PixelHsv> c(pixels, PixelHsv{0.1, 0.2, 0.3});
    BitArray frame(static_cast<int>(verts));
    benchmark::DoNotOptimize(v.data());
    benchmark::DoNotOptimize(f.data());
    benchmark::DoNotOptimize(r.data());
    benchmark::DoNotOptimize(c.data());
    benchmark::ClobberMemory();
    state.PauseTiming();
    peak = qvbench::peakMemoryMB();
    state.ResumeTiming();
  }
  PerPixel(state, peak);
}

void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void PngFlush(png_structp) {}

// The image as an 8-bit RGB PNG file.
const std::vector<std::uint8_t>& PngFile() {
  static const std::vector<std::uint8_t> file = [] {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) return out;
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<BMM_Color_64> px(kSide);
    std::vector<std::uint8_t> row(3 * kSide);
    for (int y = 0; y < kSide; ++y) {
      Image()->GetPixels(0, y, kSide, px.data());
      for (int x = 0; x < kSide; ++x) {
        row[3 * x] = static_cast<std::uint8_t>(px[x].r >> 8);
        row[3 * x + 1] = static_cast<std::uint8_t>(px[x].g >> 8);
        row[3 * x + 2] = static_cast<std::uint8_t>(px[x].b >> 8);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
  }();
  return file;
}

void BM_DecodePng(benchmark::State& state) {
  const std::vector<std::uint8_t>& file = PngFile();
  double peak = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    qvbench::resetPeakMemory();
    host::DecodedImage img;
    std::wstring error;
    state.ResumeTiming();
    benchmark::DoNotOptimize(host::DecodeImage(file, img, error));
    state.PauseTiming();
    peak = qvbench::peakMemoryMB();
    state.ResumeTiming();
  }
  state.counters["file_MB"] = static_cast<double>(file.size()) / (1024.0 * 1024.0);
  PerPixel(state, peak);
}

constexpr int kTwoSide = 1000;
constexpr double kTwoPixels = static_cast<double>(kTwoSide) * kTwoSide;

// A 1000 x 1000 grid of a dark disc (the interior) on white, classified.
const PixelGrid& TwoColourGrid() {
  static const PixelGrid* grid = [] {
    BitmapInfo bi;
    bi.SetWidth(kTwoSide);
    bi.SetHeight(kTwoSide);
    Bitmap* bm = TheManager->Create(&bi);
    std::vector<BMM_Color_64> row(kTwoSide);
    for (int y = 0; y < kTwoSide; ++y) {
      for (int x = 0; x < kTwoSide; ++x) {
        const double dx = x - 500.0, dy = y - 500.0;
        const std::uint16_t v = dx * dx + dy * dy < 400.0 * 400.0 ? 0 : 65535;
        row[x] = BMM_Color_64{v, v, v, 65535};
      }
      bm->PutPixels(0, y, kTwoSide, row.data());
    }
    auto* g = new PixelGrid;
    BuildProgress p;
    BuildPixelGrid(*g, bm, false, p);
    ClassifyPixels(*g, ClassifyOptions{}, p);
    TheManager->DelBitmap(bm);
    return g;
  }();
  return *grid;
}

void PerTwoColourPixel(benchmark::State& state, double peakMB) {
  state.counters["time_per_pixel"] =
      benchmark::Counter(kTwoPixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["peak_MB"] = peakMB;
}

// The classification alone: with the fracture at size 50, what the flood
// fill is the floor for.
void BM_Classify(benchmark::State& state) {
  const PixelGrid& source = TwoColourGrid();
  double peak = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto g = std::make_unique<PixelGrid>();
    g->mesh = source.mesh;
    g->colours = source.colours;
    qvbench::resetPeakMemory();
    BuildProgress p;
    state.ResumeTiming();
    ClassifyPixels(*g, ClassifyOptions{}, p);
    benchmark::DoNotOptimize(g->interiorFaces.NumberSet());
    state.PauseTiming();
    peak = qvbench::peakMemoryMB();
    g.reset();  // the input copy is freed outside the timing
    state.ResumeTiming();
  }
  PerTwoColourPixel(state, peak);
}

void BM_ClassifyRemoveOptimize(benchmark::State& state) {
  const PixelGrid& source = TwoColourGrid();
  double peak = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    PixelGrid g;
    g.mesh = source.mesh;
    g.colours = source.colours;
    qvbench::resetPeakMemory();
    BuildProgress p;
    state.ResumeTiming();
    ClassifyPixels(g, ClassifyOptions{}, p);
    RemoveOptimizeOptions o;
    o.removeExterior = true;
    Mesh m = g.mesh;
    RemoveAndOptimize(m, g.interiorFaces, g.exteriorFaces, o, p);
    benchmark::DoNotOptimize(m.getNumFaces());
    state.PauseTiming();
    peak = qvbench::peakMemoryMB();
    state.ResumeTiming();
  }
  PerTwoColourPixel(state, peak);
}

void BM_FractureInterior(benchmark::State& state) {
  const PixelGrid& source = TwoColourGrid();
  const int size = static_cast<int>(state.range(0));
  double peak = 0.0;
  int regions = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto m = std::make_unique<Mesh>(source.mesh);
    auto pixels = std::make_unique<std::vector<std::vector<PixelRecord>>>(source.pixels);
    qvbench::resetPeakMemory();
    BuildProgress p;
    host::crt_srand(12345);
    state.ResumeTiming();
    regions = FractureInterior(*m, source.interiorFaces, *pixels, kTwoSide, kTwoSide, size, 30, 12345, p);
    state.PauseTiming();
    peak = qvbench::peakMemoryMB();
    m.reset();  // the input copies are freed outside the timing
    pixels.reset();
    state.ResumeTiming();
  }
  state.counters["regions"] = regions;
  PerTwoColourPixel(state, peak);
}

// One breadth-first flood fill of the interior over the same pixels: the
// number of pixels filled.
int FloodFill(const PixelGrid& source) {
  BitArray free = source.interiorFaces;
  std::vector<int> queue;
  queue.reserve(static_cast<std::size_t>(kTwoPixels));
  int filled = 0;
  for (int s = 0; s < kTwoSide * kTwoSide; ++s) {
    if (!free[2 * s]) continue;
    free.Clear(2 * s);
    queue.assign(1, s);
    for (std::size_t k = 0; k < queue.size(); ++k) {
      const int q = queue[k], c = q % kTwoSide, r = q / kTwoSide;
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
          const int nc = c + dc, nr = r + dr;
          if (nc < 0 || nr < 0 || nc >= kTwoSide || nr >= kTwoSide) continue;
          const int n = nr * kTwoSide + nc;
          if (free[2 * n]) {
            free.Clear(2 * n);
            queue.push_back(n);
          }
        }
    }
    filled += static_cast<int>(queue.size());
  }
  return filled;
}

void BM_FloodFillFloor(benchmark::State& state) {
  const PixelGrid& source = TwoColourGrid();
  double peak = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    qvbench::resetPeakMemory();
    state.ResumeTiming();
    benchmark::DoNotOptimize(FloodFill(source));
    state.PauseTiming();
    peak = qvbench::peakMemoryMB();
    state.ResumeTiming();
  }
  PerTwoColourPixel(state, peak);
}

// The target in one iteration, so that the machine's load moves all three
// alike: the classification and the fracture at size 50, each timed, beside
// the flood fill; ratio = (classification + fracture) / flood fill.
void BM_ClassifyFractureOverFloodFill(benchmark::State& state) {
  const PixelGrid& source = TwoColourGrid();
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
  double classify = 0.0, fracture = 0.0, flood = 0.0, peak = 0.0;
  for (auto _ : state) {
    auto g = std::make_unique<PixelGrid>();
    g->mesh = source.mesh;
    g->colours = source.colours;
    auto m = std::make_unique<Mesh>(source.mesh);
    auto pixels = std::make_unique<std::vector<std::vector<PixelRecord>>>(source.pixels);
    qvbench::resetPeakMemory();
    BuildProgress p;
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(FloodFill(source));
    const auto t1 = Clock::now();
    ClassifyPixels(*g, ClassifyOptions{}, p);
    const auto t2 = Clock::now();
    host::crt_srand(12345);
    FractureInterior(*m, source.interiorFaces, *pixels, kTwoSide, kTwoSide, 50, 30, 12345, p);
    const auto t3 = Clock::now();
    peak = qvbench::peakMemoryMB();
    flood += ms(t0, t1);
    classify += ms(t1, t2);
    fracture += ms(t2, t3);
    state.SetIterationTime(std::chrono::duration<double>(t3 - t1).count());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["flood_fill_ms"] = flood / n;
  state.counters["classify_ms"] = classify / n;
  state.counters["fracture50_ms"] = fracture / n;
  state.counters["ratio"] = flood > 0.0 ? (classify + fracture) / flood : 0.0;
  state.counters["peak_MB"] = peak;
}

}  // namespace

BENCHMARK(BM_Classify)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassifyRemoveOptimize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FractureInterior)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloodFillFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassifyFractureOverFloodFill)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildPixelGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridMemoryFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

// The whole build of a trace object over the 1000 x 1000 disc image, read
// from its file: fracture at fragment size 1 or 50, extension on all four
// sides and both shells; then, in the same run, the rebuild after a change
// of width, which only rescales the output and redoes its selection. The
// target: the incremental rebuild at most 5 % of the full build.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

#include "host/interface.h"
#include "host/paramblock.h"
#include "object/qvTrace_obj.h"
#include "object/trace_param_ids.h"

namespace {

// The disc image as a binary PPM file, removed when the program ends.
struct DiscFile {
  DiscFile() : path("/tmp/qv_bench_trace_disc_" + std::to_string(::getpid()) + ".ppm") {
    std::ofstream f(path, std::ios::binary);
    f << "P6\n" << kTwoSide << " " << kTwoSide << "\n255\n";
    for (int y = 0; y < kTwoSide; ++y)
      for (int x = 0; x < kTwoSide; ++x) {
        const double dx = x - 500.0, dy = y - 500.0;
        const char v = dx * dx + dy * dy < 400.0 * 400.0 ? 0 : static_cast<char>(255);
        f << v << v << v;
      }
  }
  ~DiscFile() { std::remove(path.c_str()); }
  std::wstring Wide() const { return std::wstring(path.begin(), path.end()); }
  std::string path;
};

void BM_TraceBuild(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  auto* ob = new qvTrace_obj();
  IParamBlock2* pb = ob->pblock2;
  pb->SetValue(kWidth, 0, 100.0f);
  pb->SetValue(kLength, 0, 100.0f);
  static const DiscFile disc;
  pb->SetValue(kBitmap, 0, disc.Wide().c_str());
  pb->SetValue(kFractureInterior, 0, 1);
  pb->SetValue(kFractureCount, 0, size);
  pb->SetValue(kExtend, 0, 1);
  for (ParamID side : {kExtendTop, kExtendLeft, kExtendBottom, kExtendRight}) pb->SetValue(side, 0, 5.0f);
  pb->SetValue(kShellExterior, 0, 1);
  pb->SetValue(kShellInterior, 0, 1);
  pb->SetValue(kShellExteriorAmount, 0, 2.0f);
  using Clock = std::chrono::steady_clock;
  double full = 0.0, incremental = 0.0, peak = 0.0;
  float width = 100.0f;
  for (auto _ : state) {
    qvbench::resetPeakMemory();
    const auto t0 = Clock::now();
    ob->ReloadAndUpdate();
    const auto t1 = Clock::now();
    width = width == 100.0f ? 120.0f : 100.0f;
    pb->SetValue(kWidth, 0, width);
    ob->UpdateMesh(GetCOREInterface()->GetTime());
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(ob->mesh.getNumFaces());
    peak = qvbench::peakMemoryMB();
    full += std::chrono::duration<double, std::milli>(t1 - t0).count();
    incremental += std::chrono::duration<double, std::milli>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["full_ms"] = full / n;
  state.counters["incremental_ms"] = incremental / n;
  state.counters["incremental_share"] = full > 0.0 ? incremental / full : 0.0;
  state.counters["full_time_per_pixel_ns"] = full / n * 1e6 / kTwoPixels;
  state.counters["faces"] = ob->mesh.getNumFaces();
  state.counters["peak_MB"] = peak;
  ob->DeleteThis();
}

}  // namespace

BENCHMARK(BM_TraceBuild)->Arg(1)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond);
