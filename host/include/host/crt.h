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
