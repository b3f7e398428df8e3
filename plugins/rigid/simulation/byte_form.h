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

// Reads four bytes at bytes; the caller has checked that they are there.
inline std::uint32_t ReadUInt32(const char* bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= std::uint32_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return value;
}
inline std::int32_t ReadInt32(const char* bytes) { return static_cast<std::int32_t>(ReadUInt32(bytes)); }
inline float ReadFloat32(const char* bytes) { return std::bit_cast<float>(ReadUInt32(bytes)); }

}  // namespace Quarvex
