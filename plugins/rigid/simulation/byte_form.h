#pragma once
// Little-endian 4-byte numbers, the unit of every saved byte form of the
// Rigid plug-in (settings maps, meshes, blobs): written and read byte by byte
// so that the form does not depend on the machine.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Quarvex {

inline void AppendUInt32(std::vector<char>& buffer, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) buffer.push_back(static_cast<char>((value >> shift) & 0xffu));
}
inline void AppendInt32(std::vector<char>& buffer, std::int32_t value) {
  AppendUInt32(buffer, static_cast<std::uint32_t>(value));
}
inline void AppendFloat32(std::vector<char>& buffer, float value) {
  AppendUInt32(buffer, std::bit_cast<std::uint32_t>(value));
}

inline void AppendBool(std::vector<char>& buffer, bool value) { buffer.push_back(value ? 1 : 0); }
// The ints' 4-byte forms without a count.
inline void AppendInts(std::vector<char>& buffer, const std::vector<int>& values) {
  buffer.reserve(buffer.size() + 4 * values.size());
  for (int value : values) AppendInt32(buffer, value);
}
inline void AppendFloats(std::vector<char>& buffer, const float* values, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) AppendFloat32(buffer, values[i]);
}

// Reads four bytes at bytes; the caller has checked that they are there.
inline std::uint32_t ReadUInt32(const char* bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= std::uint32_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return value;
}
inline std::int32_t ReadInt32(const char* bytes) { return static_cast<std::int32_t>(ReadUInt32(bytes)); }
inline float ReadFloat32(const char* bytes) { return std::bit_cast<float>(ReadUInt32(bytes)); }

// A reader of stored bytes that nobody checked: every read first checks that
// the bytes are there and reports false when they are not, leaving the
// position where it was.
class ByteReader {
 public:
  ByteReader(const char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

  std::size_t remaining() const { return size_ - position_; }
  bool atEnd() const { return position_ == size_; }

  bool readInt32(std::int32_t& value) {
    if (remaining() < 4) return false;
    value = ReadInt32(bytes_ + position_);
    position_ += 4;
    return true;
  }
  bool readFloat32(float& value) {
    if (remaining() < 4) return false;
    value = ReadFloat32(bytes_ + position_);
    position_ += 4;
    return true;
  }
  bool readByte(char& value) {
    if (remaining() < 1) return false;
    value = bytes_[position_++];
    return true;
  }
  bool skip(std::size_t count) {
    if (remaining() < count) return false;
    position_ += count;
    return true;
  }
  // A count of records of at least unitBytes each: non-negative, and that
  // many records fit the bytes left.
  bool readCount(std::int32_t& count, std::size_t unitBytes) {
    std::int32_t n = 0;
    if (!readInt32(n)) return false;
    if (n < 0 || (unitBytes > 0 && static_cast<std::size_t>(n) > remaining() / unitBytes)) {
      position_ -= 4;
      return false;
    }
    count = n;
    return true;
  }
  // Appends count int32 to values.
  bool readInts(std::vector<int>& values, std::size_t count) {
    if (count > remaining() / 4) return false;
    values.reserve(values.size() + count);
    for (std::size_t i = 0; i < count; ++i) values.push_back(ReadInt32(bytes_ + position_ + 4 * i));
    position_ += 4 * count;
    return true;
  }
  bool readFloats(float* values, std::size_t count) {
    if (count > remaining() / 4) return false;
    for (std::size_t i = 0; i < count; ++i) values[i] = ReadFloat32(bytes_ + position_ + 4 * i);
    position_ += 4 * count;
    return true;
  }
  // An int32 byte count L and the L bytes after it, as a reader of their own.
  bool readSection(ByteReader& section) {
    std::int32_t length = 0;
    if (!readCount(length, 1)) return false;
    section = ByteReader(bytes_ + position_, static_cast<std::size_t>(length));
    position_ += static_cast<std::size_t>(length);
    return true;
  }
  const char* current() const { return bytes_ + position_; }

 private:
  const char* bytes_;
  std::size_t size_;
  std::size_t position_ = 0;
};

}  // namespace Quarvex
