/*
 * Sums wall time in milliseconds per name: each T measures its own lifetime and its destructor
 * adds it to a shared map under the mutex, until dump prints and empties the map.
 */
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
namespace tmpphase {
inline std::map<std::string, double>& acc() { static std::map<std::string, double> m; return m; }
inline std::mutex& mu() { static std::mutex m; return m; }
struct T {
  const char* n; std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
  explicit T(const char* name) : n(name) {}
  ~T() { std::lock_guard<std::mutex> g(mu()); acc()[n] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(); }
};
inline void dump(const char* tag) {
  /* Unprinted totals are dropped too, so the next dump starts from zero. */
  if (!std::getenv("QV_PHASES")) { acc().clear(); return; }
  std::fprintf(stderr, "%s", tag);
  for (auto& [k, v] : acc()) std::fprintf(stderr, " %s=%.2f", k.c_str(), v);
  std::fprintf(stderr, "\n");
  acc().clear();
}
}
