/*
 * Keeps an ordered list of named element groups with at most one selected, and stores it through
 * the host's save and load streams. Groups are looked up by name, so adding or renaming refuses a
 * name already taken, while the selection is an index that has to be corrected when groups move or
 * go. An element may sit in several groups until setElements or makeElementsUnique takes it out of
 * the others. The two delete flags travel apart from the other fields, and loadFlags needs the
 * groups to be loaded first.
 */
#include "file/element_groups.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "host/interface.h"
#include "host/requests.h"
#include "host/scene_io.h"

namespace QuarvexTools {

// Pads on the left and does not cut: 7 at width 3 gives 007, while 1234 stays as it is.
MSTR formatZeroPadded(int value, int width) {
  std::wstring s = std::to_wstring(value);
  while (width > 0 && static_cast<int>(s.size()) < width) s.insert(s.begin(), L'0');
  return MSTR(s);
}

// ------------------------------------------------------------------ group

qvCacheGroup::qvCacheGroup(const MSTR& name) { setName(name); }

// The identifier is rebuilt with the name: digits before the first other character are skipped,
// then only ASCII letters and digits stay, so 2nd Ball-07 becomes ndBall07. It can be empty, as
// for 001, and two different names can share one.
void qvCacheGroup::setName(const MSTR& name) {
  static const std::wstring kept = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  name_ = name;
  std::wstring id;
  bool leading = true;
  for (wchar_t c : name.str()) {
    if (leading && c >= L'0' && c <= L'9') continue;
    leading = false;
    if (kept.find(c) != std::wstring::npos) id += c;
  }
  identifier_ = MSTR(id);
}

void qvCacheGroup::setMode(int mode) { mode_ = std::clamp(mode, 0, 5); }
// NaN fails the comparison and becomes 0, as a negative distance does; the age below works the
// same way.
void qvCacheGroup::setDeleteDistance(float d) { deleteDistance_ = d > 0.0f ? d : 0.0f; }
void qvCacheGroup::setDeleteAge(float frames) { deleteAge_ = frames > 0.0f ? frames : 0.0f; }
void qvCacheGroup::setMatID(int id) { matId_ = std::clamp(id, 0, 98); }

// ------------------------------------------------------------------ list

qvCacheGroupList::iterator qvCacheGroupList::find(const MSTR& name) {
  return std::find_if(groups_.begin(), groups_.end(), [&](const qvCacheGroup& g) { return g.getName() == name; });
}
qvCacheGroupList::const_iterator qvCacheGroupList::find(const MSTR& name) const {
  return std::find_if(groups_.begin(), groups_.end(), [&](const qvCacheGroup& g) { return g.getName() == name; });
}
int qvCacheGroupList::indexOf(const MSTR& name) const {
  const auto it = find(name);
  return it == end() ? -1 : static_cast<int>(it - begin());
}

bool qvCacheGroupList::addGroup(const MSTR& name) {
  if (name.isNull() || contains(name)) return false;
  groups_.emplace_back(name);
  // The new group becomes the selected one, unlike in addDefaultGroup and append, which leave the
  // selection alone.
  selected_ = count() - 1;
  return true;
}

bool qvCacheGroupList::addDefaultGroup() {
  groups_.emplace_back(makeUniqueName(L"Group001"));
  return true;
}

bool qvCacheGroupList::append(const qvCacheGroup& group) {
  qvCacheGroup copy = group;
  if (copy.getName().isNull()) copy.setName(makeUniqueName(MSTR()));
  if (contains(copy.getName())) return false;
  groups_.push_back(std::move(copy));
  return true;
}

void qvCacheGroupList::clear() {
  groups_.clear();
  selected_ = -1;
}

bool qvCacheGroupList::select(int index) {
  // The result tells whether the selection changed, so choosing the selected group again gives
  // false.
  if (index == selected_ || index < 0 || index >= count()) return false;
  selected_ = index;
  return true;
}

bool qvCacheGroupList::deselect() {
  if (selected_ < 0) return false;
  selected_ = -1;
  return true;
}

bool qvCacheGroupList::rename(const MSTR& name, const MSTR& newName) {
  // The group being renamed is part of this check too, so giving it its present name returns
  // false.
  if (newName.isNull() || contains(newName)) return false;
  const auto it = find(name);
  if (it == end()) return false;
  it->setName(newName);
  return true;
}

bool qvCacheGroupList::remove(const MSTR& name) {
  const int i = indexOf(name);
  if (i < 0) return false;
  // Corrected before the erase so that the same group stays selected: removing index 1 while 3 is
  // selected makes it 2.
  if (i == selected_)
    selected_ = -1;
  else if (i < selected_)
    --selected_;
  groups_.erase(groups_.begin() + i);
  return true;
}

bool qvCacheGroupList::move(const MSTR& name, int direction) {
  if (direction == 0) return false;
  const int i = indexOf(name);
  if (i < 0) return false;
  // A group already at the end it is moved towards counts as success with nothing changed; false
  // means a zero direction or an unknown name.
  if (direction < 0 && i == 0) return true;
  if (direction > 0 && i == count() - 1) return true;
  const int j = direction < 0 ? i - 1 : i + 1;
  // The selection follows its group through the swap, whether that is the moved one or the
  // neighbour giving way.
  if (selected_ == i)
    selected_ = j;
  else if (selected_ == j)
    selected_ = i;
  std::swap(groups_[static_cast<std::size_t>(i)], groups_[static_cast<std::size_t>(j)]);
  return true;
}

bool qvCacheGroupList::setElements(const MSTR& name, const std::set<int>& elements, bool removeFromOthers) {
  const auto it = find(name);
  if (it == end()) return false;
  if (removeFromOthers)
    for (qvCacheGroup& g : groups_)
      if (&g != &*it)
        for (int e : elements) g.elements().erase(e);
  it->elements() = elements;
  return true;
}

bool qvCacheGroupList::makeElementsUnique(const MSTR& name) {
  const auto it = find(name);
  if (it == end()) return false;
  // The named group is skipped by address, so its set is not changed while it is being walked.
  for (qvCacheGroup& g : groups_)
    if (&g != &*it)
      for (int e : it->elements()) g.elements().erase(e);
  return true;
}

void qvCacheGroupList::removeElementsFrom(int n) {
  // The sets are ordered, so the cut takes n and everything above it: 1, 4, 7 with n 4 leaves 1.
  for (qvCacheGroup& g : groups_) g.elements().erase(g.elements().lower_bound(n), g.elements().end());
}

// append drops a group whose name is already in the list, so selected is checked against the count
// that remains, not against the count passed in.
void qvCacheGroupList::assign(std::vector<qvCacheGroup>&& groups, int selected) {
  clear();
  for (const qvCacheGroup& g : groups) append(g);
  selected_ = selected >= -1 && selected < count() ? selected : -1;
  groups.clear();
}

// A free name comes back unchanged. For a taken one the trailing digits go and numbers are tried
// from 1: with Group001 and Group002 in the list, Group001 gives Group003.
MSTR qvCacheGroupList::makeUniqueName(const MSTR& name) const {
  if (!contains(name)) return name;
  std::wstring base = name.str();
  while (!base.empty() && base.back() >= L'0' && base.back() <= L'9') base.pop_back();
  for (int n = 1;; ++n) {
    const MSTR candidate = MSTR(base) + formatZeroPadded(n, 3);
    if (!contains(candidate)) return candidate;
  }
}

// ------------------------------------------------------------------ saved form

namespace {

template <class T>
IOResult put(ISave* s, const T& v) {
  return s->WriteValue(v);
}

IOResult putBytes(ISave* s, const void* p, ULONG n) {
  ULONG w = 0;
  return n ? s->Write(p, n, &w) : IO_OK;
}

template <class T>
bool get(ILoad* l, T& v) {
  return l->ReadValue(v) == IO_OK;
}

// The bytes every record takes besides its name and elements.
constexpr ULONG kRecordFixedBytes = 4 + 4 + 4 + 4 + 1 + 4 + 4 + 1 + 4 + 4;

}  // namespace

// The field order is the one load reads, so both have to change together, along with
// kRecordFixedBytes when a fixed field is added. The length written before the name counts the
// characters of its narrow form.
IOResult qvCacheGroupList::save(ISave* isave) const {
  IOResult r = put(isave, static_cast<std::int32_t>(count()));
  for (const qvCacheGroup& g : groups_) {
    if (r != IO_OK) return r;
    const CStr name = g.getName().ToCStr();
    const std::uint8_t enabled = g.getEnabled() ? 1 : 0, trigger = g.getTrigger() ? 1 : 0;
    std::vector<std::int32_t> elements(g.elements().begin(), g.elements().end());
    // Each write runs only while the ones before it succeeded.
    auto then = [&r](auto&& write) {
      if (r == IO_OK) r = write();
    };
    then([&] { return put(isave, static_cast<std::int32_t>(kGroupRecordVersion)); });
    then([&] { return put(isave, static_cast<std::int32_t>(name.Length())); });
    then([&] { return putBytes(isave, name.data(), static_cast<ULONG>(name.Length())); });
    then([&] { return put(isave, static_cast<std::int32_t>(elements.size())); });
    then([&] { return putBytes(isave, elements.data(), static_cast<ULONG>(4 * elements.size())); });
    then([&] { return put(isave, static_cast<std::int32_t>(g.getMode())); });
    then([&] { return put(isave, enabled); });
    then([&] { return put(isave, g.getDelay()); });
    then([&] { return put(isave, static_cast<std::int32_t>(g.getMatID())); });
    then([&] { return put(isave, trigger); });
    then([&] { return put(isave, g.getDeleteDistance()); });
    then([&] { return put(isave, g.getDeleteAge()); });
  }
  return r;
}

// The list is emptied at the start and again on a failure, so part of a list is not left behind.
IOResult qvCacheGroupList::load(ILoad* iload) {
  clear();
  auto fail = [this](IOResult r) {
    clear();
    return r;
  };
  std::int32_t G = 0;
  if (!get(iload, G)) return IO_ERROR;
  if (G <= 0) return IO_OK;
  // Every record takes at least its fixed fields.
  if (static_cast<std::uint64_t>(G) * kRecordFixedBytes > iload->BytesLeftInChunk()) return IO_ERROR;
  for (std::int32_t k = 0; k < G; ++k) {
    qvCacheGroup g;
    std::int32_t version = 0, L = 0, E = 0, mode = 0, matId = 0;
    std::uint8_t enabled = 0, trigger = 0;
    float delay = 0, distance = 0, age = 0;
    if (!get(iload, version)) return fail(IO_ERROR);
    // An older record ends the load with a message and IO_END, which sets it apart from the
    // IO_ERROR of damaged data. A higher version number is read with the present layout.
    if (version < kGroupRecordVersion) {
      MessageBox(GetCOREInterface()->GetMAXHWnd(), kGroupLoadText, kGroupLoadTitle, MB_OK | MB_ICONWARNING);
      return fail(IO_END);
    }
    if (!get(iload, L) || L < 0 || static_cast<ULONG>(L) > iload->BytesLeftInChunk()) return fail(IO_ERROR);
    std::string name(static_cast<std::size_t>(L), '\0');
    ULONG got = 0;
    if (L > 0 && (iload->Read(name.data(), static_cast<ULONG>(L), &got) != IO_OK || got != static_cast<ULONG>(L)))
      return fail(IO_ERROR);
    // The name ends at its first zero byte, as the narrow conversion reads it.
    g.setName(WStr::FromCStr(name.c_str()));
    if (!get(iload, E) || E < 0 || static_cast<std::uint64_t>(E) * 4 > iload->BytesLeftInChunk()) return fail(IO_ERROR);
    for (std::int32_t e = 0; e < E; ++e) {
      std::int32_t index = 0;
      if (!get(iload, index)) return fail(IO_ERROR);
      g.elements().insert(index);
    }
    if (!get(iload, mode) || !get(iload, enabled) || !get(iload, delay) || !get(iload, matId) ||
        !get(iload, trigger) || !get(iload, distance) || !get(iload, age))
      return fail(IO_ERROR);
    // The setters bring saved values into range: a mode of 9 becomes 5 and a material ID of 120
    // becomes 98.
    g.setMode(mode);
    g.setEnabled(enabled != 0);
    g.setDelay(delay);
    g.setMatID(matId);
    g.setTrigger(trigger != 0);
    g.setDeleteDistance(distance);
    g.setDeleteAge(age);
    append(g);
  }
  selected_ = -1;
  return IO_OK;
}

// The flags carry no names, only two bytes per group in list order, distance first, so loadFlags
// matches them by position.
IOResult qvCacheGroupList::saveFlags(ISave* isave) const {
  IOResult r = put(isave, static_cast<std::int32_t>(count()));
  for (const qvCacheGroup& g : groups_) {
    const std::uint8_t flags[2] = {static_cast<std::uint8_t>(g.getDeleteByDistance() ? 1 : 0),
                                   static_cast<std::uint8_t>(g.getDeleteByAge() ? 1 : 0)};
    if (r == IO_OK) r = putBytes(isave, flags, 2);
  }
  return r;
}

// Count, length and values are all checked before the first setter runs, so a failure leaves the
// groups' flags as they were. Three groups need exactly 6 bytes after the count.
IOResult qvCacheGroupList::loadFlags(ILoad* iload) {
  std::int32_t G = 0;
  if (!get(iload, G) || G != count() || static_cast<std::uint64_t>(G) * 2 != iload->BytesLeftInChunk()) return IO_ERROR;
  std::vector<std::uint8_t> flags(static_cast<std::size_t>(2 * G));
  ULONG got = 0;
  if (G > 0 && (iload->Read(flags.data(), static_cast<ULONG>(flags.size()), &got) != IO_OK || got != flags.size()))
    return IO_ERROR;
  for (std::uint8_t f : flags)
    if (f > 1) return IO_ERROR;
  for (int i = 0; i < G; ++i) {
    groups_[static_cast<std::size_t>(i)].setDeleteByDistance(flags[static_cast<std::size_t>(2 * i)] != 0);
    groups_[static_cast<std::size_t>(i)].setDeleteByAge(flags[static_cast<std::size_t>(2 * i + 1)] != 0);
  }
  return IO_OK;
}

}  // namespace QuarvexTools
