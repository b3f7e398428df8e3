/*
 * Looks texts up by id, from a module's string table or by binary search in the rows.
 */
#include "common/plugin_strings.h"

#include <algorithm>

const MCHAR* PluginStrings::Get(int id) const {
  if (!module_ || id < 0) return nullptr;
  // With no buffer the table hands out its own text, which never moves.
  const wchar_t* text = nullptr;
  // A zero buffer size makes LoadString store a pointer to the text in text itself, hence the
  // cast.
  return LoadString(module_, static_cast<UINT>(id), reinterpret_cast<wchar_t*>(&text), 0) > 0 ? text : nullptr;
}

const MCHAR* PluginStringRows::Get(int id) const {
  if (id < 0) return nullptr;
  const UINT key = static_cast<UINT>(id);
  const auto row = std::lower_bound(rows_.begin(), rows_.end(), key,
                                    [](const host::StringEntry& r, UINT v) { return r.id < v; });
  // The search may stop at a larger id: with ids 3 and 7, key 5 lands on 7 and gives null.
  return row != rows_.end() && row->id == key ? row->text : nullptr;
}

void PluginStringRows::Register(HINSTANCE module) const {
  for (const host::StringEntry& row : rows_) host::RegisterStringTable(module, {row});
}
