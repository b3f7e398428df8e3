#pragma once
// For targets whose reader opens files by name: each input is written to a
// scratch file of this process first.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace fuzzsupport {

// Removes the scratch file when the process ends, so fork-mode runs leave none behind.
struct ScratchFile {
  std::string path;
  explicit ScratchFile(std::string p) : path(std::move(p)) {}
  ~ScratchFile() { std::remove(path.c_str()); }
};

// The scratch file holding the input; empty when it cannot be written.
inline std::string WriteScratchInput(const char* tag, const std::uint8_t* data, std::size_t size) {
  static const ScratchFile scratch(std::string("/tmp/qv_fuzz_") + tag + "_" + std::to_string(getpid()) + ".qvc");
  const std::string& path = scratch.path;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return {};
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return path;
}

}  // namespace fuzzsupport
