// Room for n elements with geometric growth. std::vector::reserve with an
// exact size makes the next reserve of a slightly larger size move every
// element again; code that appends in many small batches (one cap after
// another, one cut after another) uses this instead, so each element moves
// O(1) times overall.
#pragma once

#include <algorithm>
#include <cstddef>

namespace Quarvex {

template <class Vector>
void reserveGrowing(Vector& v, std::size_t n) {
  if (n > v.capacity()) v.reserve(std::max(n, v.capacity() * 2));
}

}  // namespace Quarvex
