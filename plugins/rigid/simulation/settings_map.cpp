/*
 * Keeps values under integer keys with a changed flag each, and converts the whole map to a flat
 * run of bytes and back. An ordinary store can only raise a flag; lowering it takes a quiet store,
 * a reset of all flags or a load. Writing emits the count, then keys, values and flags as separate
 * runs, while reading takes only the first two. The template bodies live here, so a value type
 * needs an explicit instantiation at the end.
 */
#include "simulation/settings_map.h"

#include <bit>

#include "simulation/byte_form.h"

namespace Quarvex {

static_assert(sizeof(int) == 4 && sizeof(float) == 4, "settings values are 4 bytes in the byte form");

const char* DescribeSettingsRead(SettingsReadResult result) {
  switch (result) {
    case SettingsReadResult::Ok: return "settings map read";
    case SettingsReadResult::MissingCount: return "settings map: the section is too short to hold its count";
    case SettingsReadResult::NegativeCount: return "settings map: the stored count is negative";
    case SettingsReadResult::CountPastSection: return "settings map: the stored count runs past the end of its section";
  }
  return "settings map: unknown read result";
}

template <typename T>
void QV_BT_Settings<T>::set(int key, T value) {
  auto [it, inserted] = this->try_emplace(key, QV_BT_Setting<T>{value, true});
  if (inserted) return;
  // Compared before the value is overwritten, and never reset: going from 1 to 2 and back to 1
  // leaves the entry changed.
  if (!(it->second.value == value)) it->second.changed = true;
  it->second.value = value;
}

template <typename T>
void QV_BT_Settings<T>::setQuiet(int key, T value) {
  (*this)[key] = QV_BT_Setting<T>{value, false};
}

template <typename T>
void QV_BT_Settings<T>::setAllChanged(bool flag) {
  for (auto& entry : *this) entry.second.changed = flag;
}

template <typename T>
bool QV_BT_Settings<T>::anyChanged() const {
  for (const auto& entry : *this)
    if (entry.second.changed) return true;
  return false;
}

template <typename T>
void QV_BT_Settings<T>::serialize(std::vector<char>& buffer) const {
  buffer.reserve(buffer.size() + 4 + 9 * this->size());
  AppendInt32(buffer, static_cast<std::int32_t>(this->size()));
  for (const auto& entry : *this) AppendInt32(buffer, entry.first);
  for (const auto& entry : *this) AppendUInt32(buffer, std::bit_cast<std::uint32_t>(entry.second.value));
  for (const auto& entry : *this) buffer.push_back(entry.second.changed ? 1 : 0);
}

template <typename T>
SettingsReadResult QV_BT_Settings<T>::deserialize(const char* bytes, std::size_t size) {
  if (size < 4) return SettingsReadResult::MissingCount;
  const std::int32_t count = ReadInt32(bytes);
  if (count < 0) return SettingsReadResult::NegativeCount;
  const std::size_t n = static_cast<std::size_t>(count);
  // Dividing avoids a product that could overflow, and the size check above keeps the subtraction
  // from wrapping. The flag bytes are not demanded: a 20-byte section holds up to 2 entries.
  if (n > (size - 4) / 8) return SettingsReadResult::CountPastSection;
  const char* keys = bytes + 4;
  const char* values = keys + 4 * n;
  QV_BT_Settings<T> loaded;
  for (std::size_t i = 0; i < n; ++i)
    loaded[ReadInt32(keys + 4 * i)] = QV_BT_Setting<T>{std::bit_cast<T>(ReadUInt32(values + 4 * i)), false};
  this->swap(loaded);
  return SettingsReadResult::Ok;
}

template class QV_BT_Settings<int>;
template class QV_BT_Settings<float>;

}  // namespace Quarvex
