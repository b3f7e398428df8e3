// Arrays whose growth can leave the new elements for a parallel loop to make.
//
// std::vector constructs every element a resize adds on the calling thread:
// for the fragment mesh's faces that is some twenty megabytes written, and
// every page of it faulted, in turn, before the loop that fills them can
// start. A GrowArray is a std::vector that grows as one does, except inside
// growUnset, which leaves the added elements' storage unset for the caller
// to construct in place on all workers.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace Quarvex {

namespace detail {
// Above zero while growUnset runs on this thread.
inline thread_local int unsetGrowth = 0;
}  // namespace detail

// std::allocator, except that a value-initialising construct does nothing
// while growUnset runs on the calling thread.
template <class T>
struct GrowAllocator : std::allocator<T> {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = GrowAllocator<U>;
  };

  GrowAllocator() = default;
  template <class U>
  GrowAllocator(const GrowAllocator<U>&) noexcept {}

  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    if (detail::unsetGrowth == 0) ::new (static_cast<void*>(p)) U();
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

template <class T, class U>
bool operator==(const GrowAllocator<T>&, const GrowAllocator<U>&) noexcept {
  return true;
}

template <class T>
using GrowArray = std::vector<T, GrowAllocator<T>>;

// Grows v to n elements (n at least v.size()) and leaves the added ones
// unconstructed: the caller must construct every one of [old size, n) in
// place, with constructors that cannot throw, before v is read, grown,
// shrunk or destroyed. The elements already there are kept as resize keeps
// them.
template <class T>
void growUnset(GrowArray<T>& v, std::size_t n) {
  static_assert(std::is_nothrow_move_constructible_v<T>, "moved elements must not throw half-way");
  struct Scope {
    Scope() { ++detail::unsetGrowth; }
    ~Scope() { --detail::unsetGrowth; }
  } scope;
  v.resize(n);
}

}  // namespace Quarvex
