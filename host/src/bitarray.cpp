/*
 * Keeps a set of bit indices in one of two forms: a sorted list of the set indices while few are
 * set, or 64-bit words with a bit per index. sparse_ tells which form holds the data, and the
 * other container stays empty. Edits move a list to words once it grows too long; only dropping
 * the contents brings the list back. Code that touches words_ directly must call MakeDense first,
 * and must leave the bits past size_ clear, because counting, enumeration and equality read whole
 * words.
 */
#include "host/bitarray.h"

#include <algorithm>
#include <bit>
#include <iterator>

#include "host/scene_io.h"

namespace {
std::size_t WordsFor(int n) { return n > 0 ? (static_cast<std::size_t>(n) + 63) / 64 : 0; }
// Bits set out of order are inserted into a list this short; a longer one turns dense.
constexpr std::size_t kShortList = 64;
}  // namespace

bool BitArray::HasListed(int i) const { return std::binary_search(listed_.begin(), listed_.end(), i); }

// Index 70 lands in word 1 (70 >> 6) as bit 6 (70 & 63). The swap with a temporary frees the
// list's storage, which clear() would keep.
void BitArray::MakeDense() {
  if (!sparse_) return;
  words_.assign(WordsFor(size_), 0);
  for (int i : listed_) words_[i >> 6] |= std::uint64_t{1} << (i & 63);
  std::vector<int>().swap(listed_);
  sparse_ = false;
}

// At size 1000 the limit is 1064, so 33 listed bits (1056) stay a list and the 34th (1088)
// converts it. The added 64 lets small arrays keep a few entries.
void BitArray::DenseIfLarge() {
  // An int per bit against a bit per index.
  if (sparse_ && listed_.size() * 32 >= static_cast<std::size_t>(size_) + 64) MakeDense();
}

// With save zero the contents are dropped and the list form returns; otherwise bits below n
// survive and added ones read as clear.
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
  // Has to follow the new size_: a shrink inside a word leaves old bits above n, which would
  // reappear on a later growth.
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
    // The list is not empty and i is at most its last entry, so at points to an element and can be
    // dereferenced.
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

// Clips the run to the array; a negative first loses the part below 0, and a negative count sets
// nothing. The end is summed in long long so that first + count cannot overflow.
void BitArray::SetRange(int first, int count) {
  const int begin = std::max(first, 0);
  const int end = static_cast<int>(std::min<long long>(static_cast<long long>(first) + std::max(count, 0), size_));
  if (begin >= end) return;
  if (sparse_) {
    const std::size_t n = static_cast<std::size_t>(end - begin);
    // A short run after the listed bits stays a list, as bit-by-bit sets would keep it.
    if ((listed_.empty() || begin > listed_.back()) && (listed_.size() + n) * 32 < static_cast<std::size_t>(size_) + 64) {
      for (int i = begin; i < end; ++i) listed_.push_back(i);
      return;
    }
    MakeDense();
  }
  // Masks for the partial words at both ends: for begin 60 and end 70, head covers bits 60 to 63
  // of word 0 and tail bits 0 to 5 of word 1. When both ends share a word, the masks are
  // intersected.
  const std::size_t w0 = static_cast<std::size_t>(begin) >> 6, w1 = static_cast<std::size_t>(end - 1) >> 6;
  const std::uint64_t head = ~std::uint64_t{0} << (begin & 63);
  const std::uint64_t tail = ~std::uint64_t{0} >> (63 - ((end - 1) & 63));
  if (w0 == w1) {
    words_[w0] |= head & tail;
    return;
  }
  words_[w0] |= head;
  std::fill(words_.begin() + static_cast<std::ptrdiff_t>(w0) + 1, words_.begin() + static_cast<std::ptrdiff_t>(w1), ~std::uint64_t{0});
  words_[w1] |= tail;
}

void BitArray::Clear(int i) {
  if (i < 0 || i >= size_) return;
  if (!sparse_) {
    words_[i >> 6] &= ~(std::uint64_t{1} << (i & 63));
    return;
  }
  const auto at = std::lower_bound(listed_.begin(), listed_.end(), i);
  if (at == listed_.end() || *at != i) return;
  // Erasing the last entry moves nothing, so it stays cheap at any length; elsewhere a long list
  // turns dense instead of shifting its tail.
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

// Indices arrive in ascending order in both forms. The callback must not change this array, as
// that could invalidate the list being walked.
void BitArray::EnumSet(BitArrayCallback& cb) const {
  if (sparse_) {
    for (int i : listed_) cb.proc(i);
    return;
  }
  // w &= w - 1 drops the lowest set bit, so each word takes one step per set bit.
  for (std::size_t i = 0; i < words_.size(); ++i)
    for (std::uint64_t w = words_[i]; w != 0; w &= w - 1)
      cb.proc(static_cast<int>(64 * i) + std::countr_zero(w));
}

bool BitArray::AnyBitSet() const {
  if (sparse_) return !listed_.empty();
  return std::any_of(words_.begin(), words_.end(), [](std::uint64_t w) { return w != 0; });
}

// Combines word by word, reading words past b's end as 0. No ClearTail follows, so op must map two
// zero bits to zero, as the and, or and xor callers do.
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

// Grows to the larger size like the other operators, though the added bits stay clear.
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

// Inverting also sets the unused bits of the last word, hence ClearTail before returning.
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
  // Mixed forms can hold the same bits, so a copy of the sparse side is made dense and the words
  // compared.
  BitArray dense = sparse_ ? *this : b;
  dense.MakeDense();
  return dense.words_ == (sparse_ ? b.words_ : words_);
}

// Size 70 leaves 6 bits in the last word, mask 0x3f. A remainder of 0 is skipped because its mask
// would wipe a full word.
void BitArray::ClearTail() {
  // Keeps the unused bits of the last word clear so counts and equality hold.
  const int rem = size_ & 63;
  if (!sparse_ && rem != 0 && !words_.empty()) words_.back() &= (std::uint64_t{1} << rem) - 1;
}

// Writes the size as four bytes, lowest first, then the bits packed eight to a byte, whichever
// form is in memory. Size 10 with bits 0 and 9 set gives 0a 00 00 00 01 02.
IOResult BitArray::Save(ISave* isave) const {
  if (!isave) return IO_ERROR;
  std::uint8_t head[4];
  for (int k = 0; k < 4; ++k) head[k] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(size_) >> (8 * k));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>((size_ + 7) / 8), 0);
  for (int i = 0; i < size_; ++i)
    if ((*this)[i]) bytes[static_cast<std::size_t>(i >> 3)] |= static_cast<std::uint8_t>(1u << (i & 7));
  ULONG written = 0;
  if (isave->Write(head, 4, &written) != IO_OK || written != 4) return IO_ERROR;
  if (!bytes.empty() && (isave->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written) != IO_OK ||
                         written != bytes.size()))
    return IO_ERROR;
  return IO_OK;
}

// Empties the array first, so a failed read leaves it with size 0.
IOResult BitArray::Load(ILoad* iload) {
  SetSize(0);
  if (!iload) return IO_ERROR;
  std::uint8_t head[4];
  ULONG got = 0;
  if (iload->Read(head, 4, &got) != IO_OK || got != 4) return IO_ERROR;
  const auto n = static_cast<std::int32_t>(static_cast<std::uint32_t>(head[0]) | static_cast<std::uint32_t>(head[1]) << 8 |
                                           static_cast<std::uint32_t>(head[2]) << 16 | static_cast<std::uint32_t>(head[3]) << 24);
  if (n < 0) return IO_ERROR;
  const std::uint64_t byteCount = (static_cast<std::uint64_t>(n) + 7) / 8;
  // Checked before the buffer is allocated, so a damaged size cannot request more memory than the
  // chunk has bytes.
  if (byteCount > iload->BytesLeftInChunk()) return IO_ERROR;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(byteCount));
  if (!bytes.empty() && (iload->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got) != IO_OK || got != bytes.size()))
    return IO_ERROR;
  SetSize(n);
  // Ascending order makes each Set an append while the list lasts; padding bits beyond n are
  // ignored.
  for (int i = 0; i < n; ++i)
    if (bytes[static_cast<std::size_t>(i >> 3)] >> (i & 7) & 1u) Set(i);
  return IO_OK;
}
