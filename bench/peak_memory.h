#pragma once
// The process's peak resident memory over a stretch of a benchmark.
#include <malloc.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace qvbench {

// Starts a new peak from now on; what the allocator kept of earlier runs is
// handed back first, so it does not count.
inline void resetPeakMemory() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

// A size line of /proc/self/status ("VmHWM:", "VmRSS:"), in MB.
inline double statusMB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + line.find(':') + 1) / 1024.0;
  return 0.0;
}

// The peak resident set since the last reset, in MB.
inline double peakMemoryMB() { return statusMB("VmHWM:"); }

// The resident set now, in MB.
inline double residentMemoryMB() { return statusMB("VmRSS:"); }

}  // namespace qvbench
