/*
 * Keeps one reader per file name in a single map and lists the playback states that use it.
 * acquire creates or joins an entry, release takes a user out of the entries and drops those left
 * empty, and detachFile drops an entry whatever its users. Reader pointers handed out are owned by
 * the map and end with their entry.
 */
#include "file/reader_registry.h"

#include <algorithm>

namespace QuarvexTools {

namespace {
// Entries are owned through the map; at unload the map's nodes go, and no
// entry is left in normal operation.
std::map<WStr, std::unique_ptr<qvCacheRegistryEntry>>& entryMap() {
  static std::map<WStr, std::unique_ptr<qvCacheRegistryEntry>> map;
  return map;
}
}  // namespace

qvCacheReader* qvCacheRegistryEntry::reader() {
  // A reader in error is opened again on each request, and it is returned even if that fails.
  if (fileReader && fileReader->hasError()) fileReader->open();
  return fileReader.get();
}

qvCacheReader* qvCacheRegistry::acquire(qvCachePlayback* user, const WStr& fileName, bool& added) {
  added = false;
  auto& map = entryMap();
  if (map.find(fileName) == map.end()) {
    // Must come before the new entry is stored: afterwards it would take the user out of that
    // entry too and erase it.
    release(user);
    auto entry = std::make_unique<qvCacheRegistryEntry>();
    entry->users.push_back(user);
    entry->fileName = fileName;
    entry->fileReader = std::make_unique<qvCacheReader>(fileName);
    map.emplace(fileName, std::move(entry));
    added = true;
  } else {
    qvCacheRegistryEntry& entry = *map.at(fileName);
    // A user is listed once, so asking again for the same file leaves added false.
    if (std::find(entry.users.begin(), entry.users.end(), user) == entry.users.end()) {
      entry.users.push_back(user);
      added = true;
    }
  }
  return map.at(fileName)->reader();
}

void qvCacheRegistry::release(qvCachePlayback* user) {
  auto& map = entryMap();
  for (auto it = map.begin(); it != map.end();) {
    auto& users = it->second->users;
    if (auto u = std::find(users.begin(), users.end(), user); u != users.end()) users.erase(u);
    if (users.empty())
      it = map.erase(it);
    else
      ++it;
  }
}

std::vector<qvCachePlayback*> qvCacheRegistry::detachFile(const WStr& fileName) {
  auto& map = entryMap();
  const auto it = map.find(fileName);
  if (it == map.end()) return {};
  // Copied before the erase, which destroys the entry and its list.
  std::vector<qvCachePlayback*> users = it->second->users;
  map.erase(it);
  return users;
}

bool qvCacheRegistry::contains(const WStr& fileName) { return entryMap().count(fileName) != 0; }

qvCacheRegistryEntry* qvCacheRegistry::findEntryOf(const qvCachePlayback* user) {
  for (auto& [name, entry] : entryMap())
    if (std::find(entry->users.begin(), entry->users.end(), user) != entry->users.end()) return entry.get();
  return nullptr;
}

qvCacheReader* qvCacheRegistry::readerOf(const qvCachePlayback* user) {
  qvCacheRegistryEntry* entry = findEntryOf(user);
  return entry ? entry->reader() : nullptr;
}

int qvCacheRegistry::entryCount() { return static_cast<int>(entryMap().size()); }

std::vector<qvCacheRegistryEntry*> qvCacheRegistry::entries() {
  std::vector<qvCacheRegistryEntry*> out;
  for (auto& [name, entry] : entryMap()) out.push_back(entry.get());
  return out;
}

}  // namespace QuarvexTools
