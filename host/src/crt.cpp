#include "host/crt.h"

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
