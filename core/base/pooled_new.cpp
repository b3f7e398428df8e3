/*
 * Sends both operators to the same heap, picked at compile time, so a block returns to the
 * allocator that made it.
 */
#include "base/pooled_new.h"

#include <new>

#include <tbb/scalable_allocator.h>

#if defined(__SANITIZE_ADDRESS__)
#define QV_POOLED_NEW_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_POOLED_NEW_CHECKED 1
#endif
#endif

namespace Quarvex {

void* QVPooledNew::operator new(std::size_t bytes) {
#ifdef QV_POOLED_NEW_CHECKED
  return ::operator new(bytes);
#else
  if (void* p = scalable_malloc(bytes)) return p;
  // scalable_malloc reports failure with null, but a new expression expects this operator to
  // throw.
  throw std::bad_alloc();
#endif
}

void QVPooledNew::operator delete(void* p) noexcept {
#ifdef QV_POOLED_NEW_CHECKED
  ::operator delete(p);
#else
  scalable_free(p);
#endif
}

}  // namespace Quarvex
