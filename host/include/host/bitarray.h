#pragma once
// The host's bit set with an explicit size. Bits at or beyond the size read
// as clear, and writes there are ignored, so a caller holding a selection
// shorter than its mesh sees the missing bits as unselected.
//
// A set with few bits keeps them as a sorted list, so thousands of
// selections over a big mesh (a fracture's fragments) cost their bits, not
// the mesh each; it turns into one bit per index once that is smaller, or
// when bits come out of order and the list is no longer short.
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
