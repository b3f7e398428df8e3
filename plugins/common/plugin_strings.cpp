#include "common/plugin_strings.h"

const MCHAR* PluginStrings::Get(int id) const {
  if (!module_ || id < 0) return nullptr;
  // With no buffer the table hands out its own text, which never moves.
  const wchar_t* text = nullptr;
  return LoadString(module_, static_cast<UINT>(id), reinterpret_cast<wchar_t*>(&text), 0) > 0 ? text : nullptr;
}
