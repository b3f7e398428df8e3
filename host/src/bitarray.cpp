#include "host/bitarray.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace {
std::size_t WordsFor(int n) { return n > 0 ? (static_cast<std::size_t>(n) + 63) / 64 : 0; }
// Bits set out of order are inserted into a list this short; a longer one turns dense.
constexpr std::size_t kShortList = 64;
}  // namespace

bool BitArray::HasListed(int i) const { return std::binary_search(listed_.begin(), listed_.end(), i); }

void BitArray::MakeDense() {
  if (!sparse_) return;
  words_.assign(WordsFor(size_), 0);
  for (int i : listed_) words_[i >> 6] |= std::uint64_t{1} << (i & 63);
  std::vector<int>().swap(listed_);
  sparse_ = false;
}

void BitArray::DenseIfLarge() {
  // An int per bit against a bit per index.
  if (sparse_ && listed_.size() * 32 >= static_cast<std::size_t>(size_) + 64) MakeDense();
}

void BitArray::SetSize(int n, int save) {
  if (n < 0) n = 0;
  if (!save) {
    // Nothing set: the empty list.
    std::vector<std::uint64_t>().swap(words_);
    listed_.clear();
    sparse_ = true;
  } else if (sparse_) {
    listed_.erase(std::lower_bound(listed_.begin(), listed_.end(), n), listed_.end());
  } else {
    words_.resize(WordsFor(n), 0);
  }
  size_ = n;
  ClearTail();
}

void BitArray::Set(int i) {
  if (i < 0 || i >= size_) return;
  if (!sparse_) {
    words_[i >> 6] |= std::uint64_t{1} << (i & 63);
    return;
  }
  if (listed_.empty() || i > listed_.back()) {
    listed_.push_back(i);
  } else {
    const auto at = std::lower_bound(listed_.begin(), listed_.end(), i);
    if (*at == i) return;
    if (listed_.size() >= kShortList) {
      MakeDense();
      words_[i >> 6] |= std::uint64_t{1} << (i & 63);
      return;
    }
    listed_.insert(at, i);
  }
  DenseIfLarge();
}

void BitArray::Clear(int i) {
  if (i < 0 || i >= size_) return;
  if (!sparse_) {
    words_[i >> 6] &= ~(std::uint64_t{1} << (i & 63));
    return;
  }
  const auto at = std::lower_bound(listed_.begin(), listed_.end(), i);
  if (at == listed_.end() || *at != i) return;
  if (std::next(at) != listed_.end() && listed_.size() >= kShortList) {
    MakeDense();
    words_[i >> 6] &= ~(std::uint64_t{1} << (i & 63));
    return;
  }
  listed_.erase(at);
}

void BitArray::SetAll() {
  MakeDense();
  std::fill(words_.begin(), words_.end(), ~std::uint64_t{0});
  ClearTail();
}

void BitArray::ClearAll() { SetSize(size_, 0); }

int BitArray::NumberSet() const {
  if (sparse_) return static_cast<int>(listed_.size());
  int n = 0;
  for (std::uint64_t w : words_) n += std::popcount(w);
  return n;
}

void BitArray::EnumSet(BitArrayCallback& cb) const {
  if (sparse_) {
    for (int i : listed_) cb.proc(i);
    return;
  }
  for (std::size_t i = 0; i < words_.size(); ++i)
    for (std::uint64_t w = words_[i]; w != 0; w &= w - 1)
      cb.proc(static_cast<int>(64 * i) + std::countr_zero(w));
}

bool BitArray::AnyBitSet() const {
  if (sparse_) return !listed_.empty();
  return std::any_of(words_.begin(), words_.end(), [](std::uint64_t w) { return w != 0; });
}

template <class Op>
void BitArray::ApplyWords(const BitArray& b, Op op) {
  MakeDense();
  const std::vector<std::uint64_t>* other = &b.words_;
  BitArray copy;
  if (b.sparse_) {
    copy = b;
    copy.MakeDense();
    other = &copy.words_;
  }
  for (std::size_t i = 0; i < words_.size(); ++i) words_[i] = op(words_[i], i < other->size() ? (*other)[i] : 0);
}

BitArray& BitArray::operator&=(const BitArray& b) {
  if (b.size_ > size_) SetSize(b.size_, 1);
  if (sparse_ && b.sparse_) {
    std::vector<int> both;
    std::set_intersection(listed_.begin(), listed_.end(), b.listed_.begin(), b.listed_.end(), std::back_inserter(both));
    listed_.swap(both);
    return *this;
  }
  ApplyWords(b, [](std::uint64_t x, std::uint64_t y) { return x & y; });
  return *this;
}

BitArray& BitArray::operator|=(const BitArray& b) {
  if (b.size_ > size_) SetSize(b.size_, 1);
  if (sparse_ && b.sparse_) {
    std::vector<int> either;
    std::set_union(listed_.begin(), listed_.end(), b.listed_.begin(), b.listed_.end(), std::back_inserter(either));
    listed_.swap(either);
    DenseIfLarge();
    return *this;
  }
  ApplyWords(b, [](std::uint64_t x, std::uint64_t y) { return x | y; });
  return *this;
}

BitArray& BitArray::operator^=(const BitArray& b) {
  if (b.size_ > size_) SetSize(b.size_, 1);
  if (sparse_ && b.sparse_) {
    std::vector<int> one;
    std::set_symmetric_difference(listed_.begin(), listed_.end(), b.listed_.begin(), b.listed_.end(),
                                  std::back_inserter(one));
    listed_.swap(one);
    DenseIfLarge();
    return *this;
  }
  ApplyWords(b, [](std::uint64_t x, std::uint64_t y) { return x ^ y; });
  return *this;
}

BitArray BitArray::operator~() const {
  BitArray r(*this);
  r.MakeDense();
  for (std::uint64_t& w : r.words_) w = ~w;
  r.ClearTail();
  return r;
}

bool BitArray::operator==(const BitArray& b) const {
  if (size_ != b.size_) return false;
  if (sparse_ && b.sparse_) return listed_ == b.listed_;
  if (!sparse_ && !b.sparse_) return words_ == b.words_;
  BitArray dense = sparse_ ? *this : b;
  dense.MakeDense();
  return dense.words_ == (sparse_ ? b.words_ : words_);
}

void BitArray::ClearTail() {
  // Keeps the unused bits of the last word clear so counts and equality hold.
  const int rem = size_ & 63;
  if (!sparse_ && rem != 0 && !words_.empty()) words_.back() &= (std::uint64_t{1} << rem) - 1;
}
