// Room for a copy of a large array, its pages mapped on all workers.
//
// A mesh of some ten thousand vertices copies arrays of a few hundred
// kilobytes, below the size at which reserveFresh maps pages: the serial
// fill would take each of their faults in turn.
#pragma once

#include <cstddef>
#include <vector>

#include "base/fresh_pages.h"

namespace Quarvex {

inline constexpr std::size_t kFreshRoomMin = std::size_t(1) << 17;

// Room for n elements in v, whose elements are about to be overwritten:
// they may be dropped.
template <class T, class A>
void freshRoom(std::vector<T, A>& v, std::size_t n) {
  if (n <= v.capacity()) return;
  if (n * sizeof(T) < kFreshRoomMin) {
    v.reserve(n);
    return;
  }
  std::vector<T, A> room;
  room.reserve(n);
  touchFreshPages(reinterpret_cast<unsigned char*>(room.data()), room.capacity() * sizeof(T));
  v.swap(room);
}

}  // namespace Quarvex
