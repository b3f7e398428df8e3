// Whole cache files through the deformation reader: each input goes to a
// scratch file (the reader opens files by name). A file gives positions
// without NaN for exactly P vertices at every load type and position, or
// none (with the cause when its section was loaded); load types that give
// positions agree.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scratch_input.h"

#include "file/deform_section.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "deformation reader: %s\n", what);
  std::abort();
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzsupport::WriteScratchInput("deform", data, size);
  if (path.empty()) return 0;
  const MSTR name(path.c_str());
  using QuarvexTools::qvCacheDeformReader;
  std::vector<float> first;
  for (int type = 0; type < 3; ++type) {
    qvCacheDeformReader reader;
    for (float at : {0.0f, 1.5f, -2.0f, 1e9f}) {
      const std::vector<float> v = reader.readVertices(name, std::vector<float>(8, at), type);
      if (!v.empty() && v.size() != 3u * static_cast<std::size_t>(reader.P())) Fail("output not 3 x P floats");
      // A damaged file's positions are refused, never passed on. (A blend of
      // finite positions near the float limit may round to infinity, but it
      // never makes a NaN.)
      for (float x : v)
        if (std::isnan(x)) Fail("a NaN position");
      if (v.empty() && reader.loaded() && reader.P() > 0 && reader.error() == QuarvexTools::kCacheOk) Fail("no positions and no error");
      // A type that reads more blocks may meet damage another does not.
      if (at == 1.5f) {
        if (type == 0) first = v;
        else if (!v.empty() && !first.empty() && !SameBits(v, first)) Fail("load types disagree");
      }
    }
  }
  return 0;
}
