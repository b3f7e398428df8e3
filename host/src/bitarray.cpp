#include "host/bitarray.h"

#include <algorithm>
#include <bit>

namespace {
std::size_t WordsFor(int n) { return n > 0 ? (static_cast<std::size_t>(n) + 63) / 64 : 0; }
}  // namespace

void BitArray::SetSize(int n, int save) {
  if (n < 0) n = 0;
  if (!save) words_.assign(WordsFor(n), 0);
  else words_.resize(WordsFor(n), 0);
  size_ = n;
  ClearTail();
}

void BitArray::Set(int i) {
  if (i >= 0 && i < size_) words_[i >> 6] |= std::uint64_t{1} << (i & 63);
}

void BitArray::Clear(int i) {
  if (i >= 0 && i < size_) words_[i >> 6] &= ~(std::uint64_t{1} << (i & 63));
}

void BitArray::SetAll() {
  std::fill(words_.begin(), words_.end(), ~std::uint64_t{0});
  ClearTail();
}

void BitArray::ClearAll() { std::fill(words_.begin(), words_.end(), 0); }

int BitArray::NumberSet() const {
  int n = 0;
  for (std::uint64_t w : words_) n += std::popcount(w);
  return n;
}

void BitArray::EnumSet(BitArrayCallback& cb) const {
  for (std::size_t i = 0; i < words_.size(); ++i)
    for (std::uint64_t w = words_[i]; w != 0; w &= w - 1)
      cb.proc(static_cast<int>(64 * i) + std::countr_zero(w));
}

bool BitArray::AnyBitSet() const {
  return std::any_of(words_.begin(), words_.end(), [](std::uint64_t w) { return w != 0; });
}

BitArray& BitArray::operator&=(const BitArray& b) {
  if (b.size_ > size_) SetSize(b.size_, 1);
  for (std::size_t i = 0; i < words_.size(); ++i) words_[i] &= i < b.words_.size() ? b.words_[i] : 0;
  return *this;
}

BitArray& BitArray::operator|=(const BitArray& b) {
  if (b.size_ > size_) SetSize(b.size_, 1);
  for (std::size_t i = 0; i < b.words_.size(); ++i) words_[i] |= b.words_[i];
  return *this;
}

BitArray& BitArray::operator^=(const BitArray& b) {
  if (b.size_ > size_) SetSize(b.size_, 1);
  for (std::size_t i = 0; i < b.words_.size(); ++i) words_[i] ^= b.words_[i];
  return *this;
}

BitArray BitArray::operator~() const {
  BitArray r(*this);
  for (std::uint64_t& w : r.words_) w = ~w;
  r.ClearTail();
  return r;
}

void BitArray::ClearTail() {
  // Keeps the unused bits of the last word clear so counts and equality hold.
  const int rem = size_ & 63;
  if (rem != 0 && !words_.empty()) words_.back() &= (std::uint64_t{1} << rem) - 1;
}
