#pragma once
// A plug-in's string table: its rows go into the host's table of the module
// that loads it, and are read back through the module handle that the
// plug-in's start step sets.
#include <initializer_list>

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
