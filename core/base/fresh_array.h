// Scratch arrays of plain values that a loop fills on all workers.
//
// A std::vector value-initialises its elements on the calling thread before
// any loop can write them, which for tens of megabytes is a serial pass as
// long as the parallel loops around it, and takes every page fault of it in
// turn. A FreshArray is left unset (the loop that fills it touches its pages
// first, on all workers) or filled with a value on all workers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <type_traits>

#include "base/parallel.h"

namespace Quarvex {

template <class T>
class FreshArray {
  // Storage from operator new holds such values without constructing them.
  static_assert(std::is_trivially_copy_constructible_v<T> && std::is_trivially_destructible_v<T>,
                "a FreshArray holds plain values");

public:
  FreshArray() = default;
  // n elements left unset.
  explicit FreshArray(std::size_t n)
      : size_(n), data_(n > 0 ? static_cast<T*>(::operator new(n * sizeof(T))) : nullptr) {}
  // n copies of value.
  FreshArray(std::size_t n, const T& value) : FreshArray(n) {
    eachChunk([&](std::size_t b, std::size_t e) { std::fill(begin() + b, begin() + e, value); });
  }
  // A copy of [from, from + n).
  FreshArray(const T* from, std::size_t n) : FreshArray(n) {
    eachChunk([&](std::size_t b, std::size_t e) { std::copy(from + b, from + e, begin() + b); });
  }
  FreshArray(FreshArray&& o) noexcept : size_(o.size_), data_(o.data_) {
    o.size_ = 0;
    o.data_ = nullptr;
  }
  FreshArray& operator=(FreshArray&& o) noexcept {
    if (this != &o) {
      ::operator delete(data_);
      size_ = o.size_;
      data_ = o.data_;
      o.size_ = 0;
      o.data_ = nullptr;
    }
    return *this;
  }
  FreshArray(const FreshArray&) = delete;
  FreshArray& operator=(const FreshArray&) = delete;
  ~FreshArray() { ::operator delete(data_); }

  std::size_t size() const { return size_; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }

private:
  // Fills and copies go in chunks of this many elements.
  static constexpr std::size_t kChunk = std::size_t(1) << 14;
  // Runs body(begin, end) over the chunks, on all workers when there are
  // several; one chunk is not worth a loop.
  template <class Body>
  void eachChunk(const Body& body) {
    const int chunks = static_cast<int>((size_ + kChunk - 1) / kChunk);
    if (chunks <= 1) {
      body(std::size_t(0), size_);
      return;
    }
    parallelFor(0, chunks, 1, [&](const QVRange& r) {
      body(std::size_t(r.begin()) * kChunk, std::min(size_, std::size_t(r.end()) * kChunk));
    });
  }

  std::size_t size_ = 0;
  T* data_ = nullptr;
};

}  // namespace Quarvex
