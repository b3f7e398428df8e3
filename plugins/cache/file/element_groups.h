#pragma once
// Element groups: named sets of cache elements (indices in file order) with
// one playback action and its settings, kept in an ordered list with one
// selected group, and the saved form of the list (chunk 0x200's body, plus a
// body of its own for the delete-by-distance and delete-by-age flags, which
// the 0x200 records do not hold).
#include <set>
#include <vector>

#include "host/ref.h"
#include "host/strings.h"

class ISave;
class ILoad;

namespace QuarvexTools {

// Group actions.
enum qvCacheGroupMode : int {
  kGroupDelete = 0,
  kGroupHoldIn = 1,
  kGroupHoldOut = 2,
  kGroupDelay = 3,
  kGroupSetFrame = 4,
  kGroupSetMatID = 5,
};

// The value as "%i", zeros put in front up to width characters.
MSTR formatZeroPadded(int value, int width);

class qvCacheGroup {
 public:
  explicit qvCacheGroup(const MSTR& name = MSTR());

  // Sets the name and recomputes the identifier: leading digits dropped,
  // then only ASCII letters and digits kept.
  void setName(const MSTR& name);
  MSTR getName() const { return name_; }
  MSTR getIdentifier() const { return identifier_; }

  bool getEnabled() const { return enabled_; }
  int getMode() const { return mode_; }
  float getDelay() const { return delay_; }
  int getMatID() const { return matId_; }
  bool getTrigger() const { return trigger_; }
  bool getDeleteByDistance() const { return deleteByDistance_; }
  float getDeleteDistance() const { return deleteDistance_; }
  bool getDeleteByAge() const { return deleteByAge_; }
  float getDeleteAge() const { return deleteAge_; }
  const std::set<int>& elements() const { return elements_; }
  std::set<int>& elements() { return elements_; }

  void setEnabled(bool on) { enabled_ = on; }
  void setTrigger(bool on) { trigger_ = on; }
  void setDeleteByDistance(bool on) { deleteByDistance_ = on; }
  void setDeleteByAge(bool on) { deleteByAge_ = on; }
  void setDelay(float frames) { delay_ = frames; }
  // Clamped to 0..5.
  void setMode(int mode);
  // max(value, 0); a NaN stores 0.
  void setDeleteDistance(float d);
  void setDeleteAge(float frames);
  // 0-based, clamped to 0..98 (ids 1 to 99 as shown).
  void setMatID(int id);

 private:
  MSTR name_;
  MSTR identifier_;
  bool enabled_ = true;
  int mode_ = kGroupHoldIn;
  float delay_ = 0.0f;
  int matId_ = 0;
  bool trigger_ = true;
  bool deleteByDistance_ = false;
  float deleteDistance_ = 0.0f;
  bool deleteByAge_ = false;
  float deleteAge_ = 0.0f;
  std::set<int> elements_;
};

class qvCacheGroupList {
 public:
  using iterator = std::vector<qvCacheGroup>::iterator;
  using const_iterator = std::vector<qvCacheGroup>::const_iterator;

  int count() const { return static_cast<int>(groups_.size()); }
  qvCacheGroup& at(int i) { return groups_[static_cast<std::size_t>(i)]; }
  const qvCacheGroup& at(int i) const { return groups_[static_cast<std::size_t>(i)]; }
  iterator begin() { return groups_.begin(); }
  iterator end() { return groups_.end(); }
  const_iterator begin() const { return groups_.begin(); }
  const_iterator end() const { return groups_.end(); }
  int selected() const { return selected_; }

  iterator find(const MSTR& name);
  const_iterator find(const MSTR& name) const;
  bool contains(const MSTR& name) const { return find(name) != end(); }
  int indexOf(const MSTR& name) const;

  bool addGroup(const MSTR& name);
  bool addDefaultGroup();
  bool append(const qvCacheGroup& group);
  void clear();
  bool select(int index);
  bool deselect();
  bool rename(const MSTR& name, const MSTR& newName);
  bool remove(const MSTR& name);
  // Direction < 0 moves the group up, > 0 down; the selection follows.
  bool move(const MSTR& name, int direction);
  bool setElements(const MSTR& name, const std::set<int>& elements, bool removeFromOthers);
  bool makeElementsUnique(const MSTR& name);
  // Every group drops the element indices at or beyond count.
  void removeElementsFrom(int count);
  void assign(std::vector<qvCacheGroup>&& groups, int selected);
  MSTR makeUniqueName(const MSTR& name) const;

  // The body of chunk 0x200 (record version 5).
  IOResult save(ISave* isave) const;
  // Reads it; on any failure the list is left empty. Records older than
  // version 5 are refused with a warning and IO_END.
  IOResult load(ILoad* iload);
  // The flags body: G, then per group the delete-by-distance and
  // delete-by-age bytes.
  IOResult saveFlags(ISave* isave) const;
  // Applies a flags body to the loaded groups; a body that does not match
  // the list (count, bytes) is refused with IO_ERROR and changes nothing.
  IOResult loadFlags(ILoad* iload);

 private:
  int selected_ = -1;
  std::vector<qvCacheGroup> groups_;
};

inline constexpr int kGroupRecordVersion = 5;
// The object's chunk of the list, and the chunk of the two flags saved after it.
inline constexpr unsigned short kGroupChunk = 0x200;
inline constexpr unsigned short kGroupFlagsChunk = 0x201;
inline constexpr const wchar_t* kGroupLoadTitle = L"Quarvex Cache - Loading Groups";
inline constexpr const wchar_t* kGroupLoadText =
    L"The element groups stored in this max file could not be loaded because they are incompatible with this "
    L"version of the Quarvex Cache plugin.";

}  // namespace QuarvexTools
