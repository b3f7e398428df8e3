// Fractures an OBJ mesh through the core library's exported interface and
// writes the fragments as one OBJ with one group per fragment.
//
//   fracture_demo input.obj output.obj [--count N] [--lattice voronoi|tetra]
//                 [--cubes N] [--seed S]
//
// Prints the fragment count, the time the fracture took and its own check:
// every fragment closed, the fragments' volumes summing to the input's. A
// result that fails the check exits 1 and is written beside the output as
// NAME.failed-check.obj, never under the output's name. The command returns
// as soon as that is done; its memory is freed after it has returned.
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include "IQVShatter.h"
#include "early_exit.h"
#include "host/bitarray.h"
#include "host/mesh.h"
#include "host/obj_io.h"
#include "piece_check.h"

namespace Api = Quarvex::IQVShatter;
namespace Id = Quarvex::IQVShatter::ParamId;

namespace {

// Beyond these a run needs more memory than a demo should ask for.
constexpr int kMaxCount = 1000000;
constexpr int kMaxCubes = 100;

int usage(const std::string& why) {
  if (!why.empty()) std::fprintf(stderr, "fracture_demo: %s\n", why.c_str());
  std::fprintf(stderr,
               "usage: fracture_demo input.obj output.obj [--count N] [--lattice voronoi|tetra] [--cubes N] "
               "[--seed S]\n"
               "  --count 1..%d Voronoi cells (50), --cubes 1..%d cubes per axis (4), --seed any whole number (1)\n",
               kMaxCount, kMaxCubes);
  return 2;
}

// Where a result that failed its check goes: beside the output, named so.
std::string rejectedName(const std::string& outPath) {
  std::filesystem::path p(outPath);
  return (p.parent_path() / (p.stem().string() + ".failed-check" + p.extension().string())).string();
}

// Waits for a thread at the end of its scope unless it was waited for.
struct JoinAtEnd {
  std::thread& t;
  ~JoinAtEnd() {
    if (t.joinable()) t.join();
  }
};

// Starts the workers and maps the first pages of each one's heap, so that
// the fracture finds them ready; in a fresh process it would wait for both.
// Small blocks, freed again: the heap keeps their pages for what the
// workers allocate next.
void warmWorkers() {
  constexpr std::size_t kBlock = 1024, kBlocks = 2048;
  tbb::parallel_for(
      0, tbb::this_task_arena::max_concurrency(),
      [](int) {
        std::vector<std::unique_ptr<char[]>> blocks(kBlocks);
        for (std::unique_ptr<char[]>& b : blocks) {
          b.reset(new char[kBlock]);
          static_cast<volatile char*>(b.get())[0] = 0;
        }
      },
      tbb::static_partitioner());
}

// The whole text as a whole number in [low, high], or nothing.
std::optional<int> wholeNumber(const char* text, long long low, long long high) {
  long long v = 0;
  const char* end = text + std::strlen(text);
  const auto [at, ec] = std::from_chars(text, end, v);
  if (ec != std::errc() || at != end || at == text || v < low || v > high) return std::nullopt;
  return static_cast<int>(v);
}

}  // namespace

namespace {

int run(int argc, char** argv) {
  if (argc < 3) return usage("");
  const std::string inPath = argv[1], outPath = argv[2];
  int count = 50, cubes = 4, seed = 1;
  std::string latticeName = "voronoi";
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a != "--count" && a != "--lattice" && a != "--cubes" && a != "--seed") return usage("unknown option " + a);
    if (i + 1 >= argc) return usage(a + " needs a value");
    const char* value = argv[++i];
    std::optional<int> number;
    if (a == "--lattice") {
      latticeName = value;
      if (latticeName != "voronoi" && latticeName != "tetra")
        return usage("--lattice is voronoi or tetra, not \"" + latticeName + "\"");
      continue;
    }
    if (a == "--count" && !(number = wholeNumber(value, 1, kMaxCount)))
      return usage("--count takes a whole number from 1 to " + std::to_string(kMaxCount) + ", not \"" + value + "\"");
    if (a == "--cubes" && !(number = wholeNumber(value, 1, kMaxCubes)))
      return usage("--cubes takes a whole number from 1 to " + std::to_string(kMaxCubes) + ", not \"" + value + "\"");
    if (a == "--seed" && !(number = wholeNumber(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())))
      return usage("--seed takes a whole number, not \"" + std::string(value) + "\"");
    (a == "--count" ? count : a == "--cubes" ? cubes : seed) = *number;
  }
  try {
    // Beside the read and the engine's creation, which leave most cores idle.
    std::thread warm(warmWorkers);
    const JoinAtEnd joinWarm{warm};
    const bool voronoi = latticeName == "voronoi";
    const std::string unchecked = outPath + ".unchecked";
    std::optional<host::ObjFileAhead> fileAhead;
    int inputFaces = 0;
    double inputVolume = 0.0;
    Api::Handle h(nullptr, Api::Delete);
    // The input is the engine's own once it is built; the host's copy is
    // freed beside the pass.
    std::thread freeInput;
    const JoinAtEnd joinFreeInput{freeInput};
    {
      host::ObjScene scene = host::ReadObj(inPath);
      inputFaces = scene.mesh.getNumFaces();
      // The result's file is laid out beside the engine's creation and the
      // fracture, so that writing it later costs less.
      const std::size_t cells = voronoi ? static_cast<std::size_t>(count) : static_cast<std::size_t>(cubes) * cubes * cubes;
      fileAhead.emplace(unchecked, demo::ExpectedResultBytes(inputFaces, cells));
      // The input's volume is summed beside the engine's creation, which
      // only adds normals to the mesh.
      std::thread volume([&] { inputVolume = demo::SignedVolume(scene.mesh); });
      const JoinAtEnd joinVolume{volume};
      h = Api::New(scene.mesh, 0, true);
      volume.join();
      freeInput = std::thread([input = std::move(scene)]() mutable { input = host::ObjScene(); });
    }
    Interval v = FOREVER;
    Api::IQVParams::setParam<int>(h, Id::fragment_type, 0, voronoi ? 1 : 0, v, 0);
    Api::IQVParams::setParam<int>(h, Id::fragment_seed, 0, seed, v, 0);
    if (voronoi) {
      Api::IQVParams::setParam<int>(h, Id::voronoi_type, 0, 0, v, 0);
      Api::IQVParams::setParam<int>(h, Id::voronoi_irr_num, 0, count, v, 0);
    } else {
      Api::IQVParams::setParam<int>(h, Id::tetra_type, 0, 0, v, 0);
      const float c = static_cast<float>(cubes);
      Api::IQVParams::setParam<Point3>(h, Id::num_cubes, 0, Point3(c, c, c), v, 0);
    }

    warm.join();
    const auto t0 = std::chrono::steady_clock::now();
    Interval valid = FOREVER;
    Mesh out;
    // The groups the export hands out go unused (the check finds the pieces
    // of the mesh itself) and are never freed piece by piece either.
    std::vector<BitArray> groups;
    const bool fractured =
        Api::Modify(h, 0, valid) && Api::Explode(h, 0, false, true, out, groups) && out.getNumFaces() > 0;
    if (!fractured) {
      std::fprintf(stderr, "fracture_demo: the fracture gave no fragments; %s was not written\n", outPath.c_str());
      return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The engine is done with, but it is not freed here: freeing it beside
    // the check and the write slows both down, and the process's end frees
    // it after the command has returned.

    // The pieces as a user counts them (connected parts of the result),
    // whether they are closed and what they hold are checked while the
    // result is written under a name of its own; only its face lines wait
    // for the pieces. The file then takes the name the check gives it.
    demo::CheckBeside checking(out);
    host::ObjWriteOptions options;
    options.faceGroupsLater = [&] { return checking.groups(); };
    fileAhead->Wait();
    host::WriteObj(out, unchecked, options);
    std::error_code ignored;
    const demo::PieceCheck* measured = nullptr;
    try {
      measured = &checking.result();
    } catch (...) {
      std::filesystem::remove(unchecked, ignored);
      throw;
    }
    const demo::PieceCheck& check = *measured;
    const double fragmentVolume = check.volume;
    const int open = check.open;
    const double rel = inputVolume != 0.0 ? std::fabs(fragmentVolume - inputVolume) / std::fabs(inputVolume) : 0.0;
    const bool good = open == 0 && rel <= 1e-4;

    // A result that fails the check is kept for a look under a name that says so.
    const std::string written = good ? outPath : rejectedName(outPath);
    // The output this replaces goes with the process, after the command has returned.
    const demo::HeldFile replaced(written);
    std::error_code renamed;
    std::filesystem::rename(unchecked, written, renamed);
    if (renamed) {
      std::filesystem::remove(unchecked, ignored);
      throw host::ObjError("cannot write OBJ file \"" + written + "\": " + renamed.message());
    }

    std::printf("input:     %s (%d faces, volume %.6f)\n", inPath.c_str(), inputFaces, inputVolume);
    std::printf("lattice:   %s, %s %d, seed %d\n", latticeName.c_str(), voronoi ? "cells" : "cubes per axis",
                voronoi ? count : cubes, seed);
    std::printf("fragments: %d (%d faces) written to %s\n", check.pieces, out.getNumFaces(), written.c_str());
    std::printf("time:      %.3f s\n", seconds);
    std::printf("closed:    %d of %d fragments (%s)\n", check.pieces - open, check.pieces,
                open == 0 ? "ok" : "OPEN FRAGMENTS");
    std::printf("volume:    fragments %.6f, relative difference %.2e (%s)\n", fragmentVolume, rel,
                rel <= 1e-4 ? "ok" : "MISMATCH");
    if (!good)
      std::fprintf(stderr, "fracture_demo: the result failed its check; %s was not written, the fragments are in %s\n",
                   outPath.c_str(), written.c_str());
    // What is still held (the result and the engine) goes with the process,
    // faster than freed piece by piece.
    demo::Finish(good ? 0 : 1);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "fracture_demo: not enough memory for this fracture; %s was not written\n", outPath.c_str());
    return 1;
  } catch (const Quarvex::Shatter::InputMeshException& e) {
    // The engine's short text, then what its input check found.
    std::fprintf(stderr, "fracture_demo: %s%s%s; %s was not written\n", e.what(), e.finding.empty() ? "" : ": ",
                 e.finding.c_str(), outPath.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fracture_demo: %s; %s was not written\n", e.what(), outPath.c_str());
    return 1;
  }
}
}  // namespace

int main(int argc, char** argv) {
  demo::WorkInChild();
  demo::Finish(run(argc, argv));
}
