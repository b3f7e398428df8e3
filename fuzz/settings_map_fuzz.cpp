// Settings-map byte forms from saved scenes: a form is read into a map with
// no flags set or refused with the map untouched; what is read writes out and
// reads back alike, as both the int and the float map.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "simulation/settings_map.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "settings map reader: %s\n", what);
  std::abort();
}

template <typename T>
bool SameEntries(const Quarvex::QV_BT_Settings<T>& a, const Quarvex::QV_BT_Settings<T>& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
    if (i->first != j->first || std::bit_cast<std::uint32_t>(i->second.value) != std::bit_cast<std::uint32_t>(j->second.value) ||
        i->second.changed != j->second.changed)
      return false;
  return true;
}

template <typename T>
void Check(const char* bytes, std::size_t size) {
  Quarvex::QV_BT_Settings<T> map;
  map.set(1234567, T(1));
  const Quarvex::QV_BT_Settings<T> before = map;
  if (map.deserialize(bytes, size) != Quarvex::SettingsReadResult::Ok) {
    if (!SameEntries(map, before)) Fail("a refused form changed the map");
    return;
  }
  if (map.anyChanged()) Fail("a loaded entry is marked changed");
  std::vector<char> written;
  map.serialize(written);
  if (written.size() != 4 + 9 * map.size()) Fail("the written form has the wrong length");
  Quarvex::QV_BT_Settings<T> back;
  if (back.deserialize(written.data(), written.size()) != Quarvex::SettingsReadResult::Ok) Fail("own form refused");
  if (!SameEntries(map, back)) Fail("the written form reads back differently");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  Check<int>(bytes, size);
  Check<float>(bytes, size);
  return 0;
}
