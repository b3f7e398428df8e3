#pragma once
// A plug-in's string table, in one of two forms: rows that go into the
// host's table of the module that loads it and are read back through the
// module handle the plug-in's start step sets (PluginStrings), or rows read
// straight from the plug-in's own array, which its start step also puts into
// the module's table for the host (PluginStringRows).
#include <initializer_list>
#include <span>

#include "host/plugin.h"
#include "host/strings.h"
#include "host/win.h"

class PluginStrings {
 public:
  explicit PluginStrings(std::initializer_list<host::StringEntry> rows) : registrar_(rows) {}
  PluginStrings(const PluginStrings&) = delete;
  PluginStrings& operator=(const PluginStrings&) = delete;

  void SetModule(HINSTANCE module) { module_ = module; }
  HINSTANCE Module() const { return module_; }
  // The text of string id, or null when the module handle is not known yet
  // or the table has no such string. Each id has storage of its own that
  // lives as long as the process, so texts may be held together (a class
  // name and a category).
  const MCHAR* Get(int id) const;

 private:
  host::StringTableRegistrar registrar_;
  HINSTANCE module_ = nullptr;
};

// Texts come from the rows themselves, module handle or not, and from the
// first moment: the rows are a constant array, so a class descriptor built
// during static initialisation reads them too. Register puts them into a
// module's table, where the host reads rollout titles.
class PluginStringRows {
 public:
  constexpr explicit PluginStringRows(std::span<const host::StringEntry> rows) : rows_(rows) {}

  // Whether the ids ascend strictly, as Get's search needs.
  constexpr bool Sorted() const {
    for (std::size_t i = 1; i < rows_.size(); ++i)
      if (!(rows_[i - 1].id < rows_[i].id)) return false;
    return true;
  }
  // The row's own text of id, or null when there is no such row.
  const MCHAR* Get(int id) const;
  // Puts every row into module's string table.
  void Register(HINSTANCE module) const;

 private:
  std::span<const host::StringEntry> rows_;
};
