// Material library files beside cache files: a file is read whole or
// refused with the library left empty; what is read writes out to bytes that
// read back to the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/mtl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MtlBaseLib lib;
  lib.Add(NewDefaultStdMat());
  MSTR error;
  if (!host::ReadMaterialLibrary(data, size, lib, &error)) {
    if (lib.Count() != 0 || error.isNull()) {
      std::fprintf(stderr, "material library: a refused file left materials or no reason\n");
      std::abort();
    }
    return 0;
  }
  const std::vector<std::uint8_t> out = host::WriteMaterialLibrary(lib);
  MtlBaseLib again;
  if (!host::ReadMaterialLibrary(out.data(), out.size(), again) || again.Count() != lib.Count() ||
      host::WriteMaterialLibrary(again) != out) {
    std::fprintf(stderr, "material library: written bytes do not read back alike\n");
    std::abort();
  }
  return 0;
}
