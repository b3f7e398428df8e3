// Class-scope operators new and delete for small objects that every worker
// makes and drops by the hundred thousand during a pass (the data records of
// faces). They come from TBB's per-thread pools, which take no lock and never
// consolidate, instead of the C heap. Sanitizer builds keep the global
// operators, so that every such object stays checked.
#pragma once

#include <cstddef>

namespace Quarvex {

struct QVPooledNew {
  static void* operator new(std::size_t bytes);
  static void operator delete(void* p) noexcept;
};

}  // namespace Quarvex
