#pragma once
// The host's bit set with an explicit size. Bits at or beyond the size read
// as clear, and writes there are ignored, so a caller holding a selection
// shorter than its mesh sees the missing bits as unselected.
#include <cstdint>
#include <vector>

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

  bool operator[](int i) const { return i >= 0 && i < size_ && ((words_[i >> 6] >> (i & 63)) & 1u); }
  void Set(int i);
  void Set(int i, int b) { if (b) Set(i); else Clear(i); }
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
  bool operator==(const BitArray& b) const { return size_ == b.size_ && words_ == b.words_; }
  bool operator!=(const BitArray& b) const { return !(*this == b); }

 private:
  void ClearTail();

  int size_ = 0;
  std::vector<std::uint64_t> words_;
};
