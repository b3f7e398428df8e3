#pragma once
// Int-keyed settings maps of the simulation records. Every entry remembers
// whether a store changed it since the flags were last cleared: a changed
// world or controller setting restarts a run.
//
// Byte form, little-endian: int32 count n; n int32 keys in ascending order;
// n values (int32, or the bits of a float); n flag bytes. 4 + 9n bytes.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace Quarvex {

template <typename T>
struct QV_BT_Setting {
  T value{};
  bool changed = false;
};

enum class SettingsReadResult {
  Ok,
  MissingCount,      // the section is shorter than the 4-byte count
  NegativeCount,
  CountPastSection,  // the keys and values of the count do not fit the section
};

// A sentence for a failed read, for the owner's load report.
const char* DescribeSettingsRead(SettingsReadResult result);

// T is int or float. operator[] of an absent key inserts it as {0, unchanged}.
template <typename T>
class QV_BT_Settings : public std::map<int, QV_BT_Setting<T>> {
 public:
  // Marks the entry changed when the key is new or the value differs (for
  // floats: unordered compare, so 0.0 and -0.0 are equal and NaN always differs).
  void set(int key, T value);
  // Stores the value and clears the flag.
  void setQuiet(int key, T value);
  void setAllChanged(bool flag);
  bool anyChanged() const;

  // Appends the byte form to buffer.
  void serialize(std::vector<char>& buffer) const;
  // Replaces the content by the map stored in the section of size bytes at
  // bytes. Flags are not read: a loaded map has none set. A repeated key keeps
  // its last value. On a bad count the map is left as it was.
  SettingsReadResult deserialize(const char* bytes, std::size_t size);
};

extern template class QV_BT_Settings<int>;
extern template class QV_BT_Settings<float>;

}  // namespace Quarvex
