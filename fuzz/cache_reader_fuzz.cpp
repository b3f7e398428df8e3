// Whole cache files through the reader: each input goes to a scratch file
// (the reader opens files by name), is opened, and when it opens, every
// sample is read, every element resolved and the playback mesh assembled
// with its deformed vertices. A file is refused with an error, or gives
// meshes whose indices stay within their vertices.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scratch_input.h"

#include "file/cache_reader.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "cache reader: %s\n", what);
  std::abort();
}


void CheckMesh(const Mesh& m) {
  for (const Face& f : m.faces)
    for (DWORD v : f.v)
      if (v >= static_cast<DWORD>(m.getNumVerts())) Fail("a face corner past the vertices");
  for (int ch = 0; ch < m.getNumMaps(); ++ch) {
    if (!m.mapSupport(ch)) continue;
    const MeshMap& map = m.Map(ch);
    if (map.getNumFaces() != m.getNumFaces()) Fail("map faces out of step");
    for (const TVFace& f : map.tf)
      for (DWORD t : f.t)
        if (t >= static_cast<DWORD>(map.getNumVerts())) Fail("a map corner past its vertices");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzsupport::WriteScratchInput("reader", data, size);
  if (path.empty()) return 0;
  using namespace QuarvexTools;
  qvCacheReader reader{WStr(path.c_str())};
  if (!reader.isLoaded()) {
    if (!reader.hasError()) Fail("a refused file without an error");
    return 0;
  }
  CheckMesh(*reader.baseMesh());
  CheckMesh(*reader.boxMesh());
  const int N = reader.getNumNodes(), S = reader.getNumSamples();
  if (reader.info()->elements.size() != static_cast<std::size_t>(N)) Fail("elements and node count differ");
  for (const auto& e : reader.info()->elements) CheckMesh(*e->elementMesh);
  // Long files are sampled, not read whole, to keep each input quick.
  for (int s = 0; s < S && reader.isLoaded(); s += S > 64 ? S / 64 : 1) reader.readSample(s, false);
  if (!reader.isLoaded()) return 0;
  qvCachePlayback pb;
  pb.resetElements(N);
  qvCacheBuildOptions opt;
  Mesh out;
  std::vector<Matrix3> markers;
  const float times[] = {0.0f, 0.5f * static_cast<float>(reader.getStep()), -1.0e6f, 1.0e9f};
  for (int type = 0; type < 3; ++type)
    for (float t : times) {
      pb.setAllTimes(t);
      pb.ortAfter = type;
      opt.loadTypeLocal = type;
      pb.boxMode = type == 2;
      if (reader.buildMesh(out, markers, pb, opt, false)) CheckMesh(out);
      if (!reader.isLoaded()) return 0;
    }
  return 0;
}
