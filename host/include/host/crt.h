#pragma once
// The C runtime's random generator as the host's platform runtime has it, so
// seeded draws in plug-in code give the same sequences as on the host. Its
// state is per thread. libc's rand stays untouched for the libraries that use it.
#include <cstdint>

using __time64_t = std::int64_t;
// Seconds of the runtime's clock, which here runs on the host clock (it
// advances only when the host pumps its messages); stored in *t when given.
__time64_t _time64(__time64_t* t);

namespace host {

inline constexpr int kCrtRandMax = 32767;

void crt_srand(unsigned int seed);
int crt_rand();

}  // namespace host

// The host's random generator: its own state, drawing as the runtime's rand
// does from the runtime's first seed.
class Random {
 public:
  Random() = default;
  int rand() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7fff);
  }

 private:
  unsigned int state_ = 1;
};
