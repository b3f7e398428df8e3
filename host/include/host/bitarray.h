#pragma once
// The host's bit set with an explicit size. Bits at or beyond the size read
// as clear, and writes there are ignored, so a caller holding a selection
// shorter than its mesh sees the missing bits as unselected.
//
// A set with few bits keeps them as a sorted list, so thousands of
// selections over a big mesh (a fracture's fragments) cost their bits, not
// the mesh each; it turns into one bit per index once that is smaller, or
// when bits come out of order and the list is no longer short.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "host/ref.h"

class ISave;
class ILoad;

// Receives the set bits of a BitArray::EnumSet walk.
class BitArrayCallback {
 public:
  virtual ~BitArrayCallback() = default;
  virtual void proc(int n) = 0;
};

class BitArray {
 public:
  BitArray() = default;
  explicit BitArray(int n) { SetSize(n); }

  int GetSize() const { return size_; }
  // Resizes to n bits. With save, the bits below both sizes are kept;
  // otherwise every bit is clear afterwards. New bits are clear.
  void SetSize(int n, int save = 0);

  bool operator[](int i) const {
    if (i < 0 || i >= size_) return false;
    if (sparse_) return HasListed(i);
    return (words_[i >> 6] >> (i & 63)) & 1u;
  }
  void Set(int i);
  void Set(int i, int b) { if (b) Set(i); else Clear(i); }
  // Sets bits first .. first + count - 1, those within the size: a run
  // costs its words, not a call per bit.
  void SetRange(int first, int count);
  void Clear(int i);
  void SetAll();
  void ClearAll();

  int NumberSet() const;
  // Calls cb.proc(i) for every set bit i in ascending order, skipping clear
  // words whole: a sparse selection costs its size over 64 plus its bits.
  void EnumSet(BitArrayCallback& cb) const;
  // Calls f(i) for every set bit i with first <= i < end, ascending: a
  // range costs its words (or its listed bits), not the whole array.
  template <class F>
  void ForEachSetIn(int first, int end, F&& f) const;
  bool IsEmpty() const { return !AnyBitSet(); }
  bool AnyBitSet() const;

  // Bitwise operators over the larger of the two sizes (missing bits clear).
  BitArray& operator&=(const BitArray& b);
  BitArray& operator|=(const BitArray& b);
  BitArray& operator^=(const BitArray& b);
  BitArray operator&(const BitArray& b) const { BitArray r(*this); return r &= b; }
  BitArray operator|(const BitArray& b) const { BitArray r(*this); return r |= b; }
  BitArray operator^(const BitArray& b) const { BitArray r(*this); return r ^= b; }
  // Complement within the size.
  BitArray operator~() const;
  // Equal when sizes and bits agree.
  bool operator==(const BitArray& b) const;

  // The saved form, in the current chunk: the size (i32, little-endian),
  // then (size + 7) / 8 bytes, bit i in byte i / 8 at bit i % 8, the bits
  // past the size clear. Load checks the size against the bytes left in the
  // chunk and leaves the array empty (size 0) on a damaged record.
  IOResult Save(ISave* isave) const;
  IOResult Load(ILoad* iload);
  bool operator!=(const BitArray& b) const { return !(*this == b); }

 private:
  void ClearTail();
  bool HasListed(int i) const;
  // To one bit per index, keeping the bits.
  void MakeDense();
  // Turns dense when the list would be no smaller than the words.
  void DenseIfLarge();
  // Dense, then every word combined with b's.
  template <class Op>
  void ApplyWords(const BitArray& b, Op op);

  int size_ = 0;
  // Either the set bits in ascending order (sparse) or one bit per index.
  bool sparse_ = true;
  std::vector<int> listed_;
  std::vector<std::uint64_t> words_;
};

template <class F>
void BitArray::ForEachSetIn(int first, int end, F&& f) const {
  first = std::max(first, 0);
  end = std::min(end, size_);
  if (first >= end) return;
  if (sparse_) {
    for (auto it = std::lower_bound(listed_.begin(), listed_.end(), first); it != listed_.end() && *it < end; ++it) f(*it);
    return;
  }
  const std::size_t last = static_cast<std::size_t>(end - 1) >> 6;
  for (std::size_t w = static_cast<std::size_t>(first) >> 6; w <= last; ++w) {
    std::uint64_t bits = words_[w];
    if (w == static_cast<std::size_t>(first) >> 6) bits &= ~std::uint64_t{0} << (first & 63);
    if (w == last) bits &= ~std::uint64_t{0} >> (63 - ((end - 1) & 63));
    for (; bits != 0; bits &= bits - 1) f(static_cast<int>(64 * w) + std::countr_zero(bits));
  }
}
