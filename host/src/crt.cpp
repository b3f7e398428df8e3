#include "host/crt.h"

#include "host/win.h"

__time64_t _time64(__time64_t* t) {
  // A fixed start date keeps the seconds looking like calendar time.
  constexpr __time64_t kStart = 1767225600;  // 2026-01-01
  const __time64_t now = kStart + static_cast<__time64_t>(host::Clock() / 1000);
  if (t) *t = now;
  return now;
}

namespace host {
namespace {
thread_local unsigned int tl_state = 1;
}

void crt_srand(unsigned int seed) { tl_state = seed; }

int crt_rand() {
  tl_state = tl_state * 214013u + 2531011u;
  return static_cast<int>((tl_state >> 16) & 0x7fff);
}

}  // namespace host
