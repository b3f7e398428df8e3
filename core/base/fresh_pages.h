// Large new arrays with their pages mapped on all workers.
//
// The kernel maps fresh memory a page at a time, on the first write to each
// 4 KiB, and every fault is a trip through the kernel (several microseconds
// in a virtual machine). An array of many megabytes filled by one thread
// takes all of its faults in turn. reserveFresh makes room for n elements and
// writes one byte of every new page in a parallel loop, so that the serial
// fill that follows (resize, assign) finds its pages mapped; freshVector
// makes such an array filled with a value. Small arrays, and room that is
// already there, are left to the serial path.
#pragma once

#include <cstddef>
#include <vector>

namespace Quarvex {

// Below this many bytes the faults cost less than starting a loop.
inline constexpr std::size_t kFreshPagesMin = std::size_t(1) << 20;

// Writes one byte of every page of [data, data + bytes) on all workers. The
// bytes must be storage that holds no object yet.
void touchFreshPages(unsigned char* data, std::size_t bytes);

template <class T, class A>
void reserveFresh(std::vector<T, A>& v, std::size_t n) {
  if (n <= v.capacity()) return;
  v.reserve(n);
  const std::size_t used = v.size() * sizeof(T);
  const std::size_t room = v.capacity() * sizeof(T) - used;
  if (room >= kFreshPagesMin) touchFreshPages(reinterpret_cast<unsigned char*>(v.data()) + used, room);
}

template <class T, class A = std::allocator<T>>
std::vector<T, A> freshVector(std::size_t n, const T& value) {
  std::vector<T, A> v;
  reserveFresh(v, n);
  v.assign(n, value);
  return v;
}

// Value-initialised elements, made in place rather than copied from one.
template <class T, class A = std::allocator<T>>
std::vector<T, A> freshVector(std::size_t n) {
  std::vector<T, A> v;
  reserveFresh(v, n);
  v.resize(n);
  return v;
}

}  // namespace Quarvex
