// Element groups: names, selection, order, membership and their saved form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "cache_fixtures.h"
#include "file/cache_format.h"
#include "file/element_groups.h"
#include "host/requests.h"
#include "host/scene_io.h"

using namespace QuarvexTools;
using namespace cachetest;

namespace {

// Copies the names out in list order, so one comparison checks both which groups are there and how
// they are ordered.
std::vector<MSTR> Names(const qvCacheGroupList& list) {
  std::vector<MSTR> out;
  for (const qvCacheGroup& g : list) out.push_back(g.getName());
  return out;
}

// Two groups with every field away from its default.
qvCacheGroupList SampleList() {
  qvCacheGroupList list;
  list.addGroup(L"Rocks \u00e9");
  // The reference is finished with before the next addGroup, and the second group is fetched again
  // with at(1), so nothing here depends on groups staying put when the list grows.
  qvCacheGroup& a = list.at(0);
  a.setMode(kGroupDelete);
  a.setEnabled(false);
  a.setDelay(2.5f);
  a.setMatID(7);
  a.setTrigger(false);
  a.setDeleteDistance(12.0f);
  a.setDeleteAge(30.0f);
  a.setDeleteByDistance(true);
  a.setDeleteByAge(true);
  a.elements() = {2, 5, 9};
  list.addGroup(L"Dust");
  // The second group changes only its mode and elements. Its delete flags stay off, which lets the
  // flags test tell the two groups apart.
  list.at(1).setMode(kGroupSetFrame);
  list.at(1).elements() = {0};
  return list;
}

// Wraps the body in a real chunk, so the result starts with a six-byte header and offsets into it
// count from there. The flags argument picks the chunk id and the matching save method together. A
// failed save is reported with EXPECT because gtest's ASSERT macros can't be used in a function
// that returns a value.
std::vector<std::uint8_t> ChunkBytes(const qvCacheGroupList& list, bool flags) {
  host::MemorySave save;
  save.BeginChunk(flags ? kGroupFlagsChunk : kGroupChunk);
  EXPECT_EQ(flags ? list.saveFlags(&save) : list.save(&save), IO_OK);
  save.EndChunk();
  return save.Bytes();
}

// Returns what the list's own loader said, taken before the chunk is closed. A header that can't
// be opened also gives IO_ERROR, so a caller expecting that result has to make sure the header
// itself is good.
IOResult LoadChunk(qvCacheGroupList& list, const std::vector<std::uint8_t>& bytes, bool flags) {
  host::MemoryLoad load(bytes);
  if (load.OpenChunk() != IO_OK) return IO_ERROR;
  const IOResult r = flags ? list.loadFlags(&load) : list.load(&load);
  load.CloseChunk();
  return r;
}

}  // namespace

// The expected identifiers fit two steps in this order: leading digits go first, then everything
// but ASCII letters and digits. So "_1a" keeps its 1, because the underscore stops the first step,
// while "123" ends up empty. Only the first pair spells out its type; the other braces take theirs
// from it.
TEST(ElementGroups, IdentifiersPaddingAndUniqueNames) {
  for (auto [name, id] : {std::pair{L"3 Small Rocks!", L"SmallRocks"}, {L"_1a", L"1a"}, {L"123", L""},
                          {L"R\u00f6ck 2", L"Rck2"}, {L"", L""}})
    EXPECT_EQ(qvCacheGroup(name).getIdentifier(), MSTR(id)) << Narrow(name);
  EXPECT_EQ(formatZeroPadded(7, 3), MSTR(L"007"));
  // The width is a minimum: four digits stay whole at width 3, and width 0 adds no padding to a
  // negative number.
  EXPECT_EQ(formatZeroPadded(1234, 3), MSTR(L"1234"));
  EXPECT_EQ(formatZeroPadded(-5, 0), MSTR(L"-5"));

  qvCacheGroupList list;
  list.addGroup(L"Group001");
  list.addGroup(L"Group002");
  // The default name takes the lowest free number, counting from 1. With 001 and 002 taken that is
  // 003.
  ASSERT_TRUE(list.addDefaultGroup());
  EXPECT_EQ(list.at(2).getName(), MSTR(L"Group003"));
  EXPECT_EQ(list.selected(), 1);  // the default group is not selected
  qvCacheGroupList only2;
  only2.addGroup(L"Group002");
  only2.addDefaultGroup();
  // Only 002 is taken, so the gap at 001 is used. A number made from the group count would give
  // 002 and collide.
  EXPECT_EQ(only2.at(1).getName(), MSTR(L"Group001"));
  qvCacheGroupList debris;
  for (const wchar_t* n : {L"Debris12", L"Debris", L"7"}) debris.addGroup(n);
  // A taken name loses its trailing digits before a new number is tried: "Debris12" becomes
  // "Debris" and then "Debris001". "7" loses everything and becomes "001". A free name such as
  // "Fresh" comes back unchanged.
  EXPECT_EQ(debris.makeUniqueName(L"Debris12"), MSTR(L"Debris001"));
  EXPECT_EQ(debris.makeUniqueName(L"Debris"), MSTR(L"Debris001"));
  EXPECT_EQ(debris.makeUniqueName(L"7"), MSTR(L"001"));
  EXPECT_EQ(debris.makeUniqueName(L"Fresh"), MSTR(L"Fresh"));
  EXPECT_FALSE(debris.addGroup(L"Debris"));
  EXPECT_FALSE(debris.addGroup(L""));
  // Renaming fails both when the new name is already in use and when the old one isn't found.
  EXPECT_FALSE(debris.rename(L"Debris", L"7"));
  EXPECT_FALSE(debris.rename(L"None", L"Other"));
  ASSERT_TRUE(debris.rename(L"7", L"9 Lives"));
  EXPECT_EQ(debris.at(2).getIdentifier(), MSTR(L"Lives"));
  qvCacheGroup unnamed;
  // append accepts a group with an empty name, which addGroup refuses, but it still turns down a
  // name already in the list.
  EXPECT_TRUE(debris.append(unnamed));
  EXPECT_EQ(debris.at(3).getName(), MSTR(L""));
  EXPECT_FALSE(debris.append(qvCacheGroup(L"Debris")));
}

TEST(ElementGroups, SettersClamp) {
  qvCacheGroup g(L"G");
  // Each row passes its value through float, so integer and float fields share one table. The
  // lambdas capture nothing and therefore convert to plain function pointers. The NAN row matters
  // because NaN fails every ordered comparison: a bare "less than zero" test would let it through.
  // Delay has no lower limit, so -4 stays -4.
  const struct {
    void (*set)(qvCacheGroup&, float);
    float (*get)(const qvCacheGroup&);
    float in, out;
  } table[] = {
      {[](qvCacheGroup& g, float v) { g.setMatID(static_cast<int>(v)); }, [](const qvCacheGroup& g) { return float(g.getMatID()); }, -5, 0},
      {[](qvCacheGroup& g, float v) { g.setMatID(static_cast<int>(v)); }, [](const qvCacheGroup& g) { return float(g.getMatID()); }, 200, 98},
      {[](qvCacheGroup& g, float v) { g.setMode(static_cast<int>(v)); }, [](const qvCacheGroup& g) { return float(g.getMode()); }, 9, 5},
      {[](qvCacheGroup& g, float v) { g.setMode(static_cast<int>(v)); }, [](const qvCacheGroup& g) { return float(g.getMode()); }, -1, 0},
      {[](qvCacheGroup& g, float v) { g.setDeleteAge(v); }, [](const qvCacheGroup& g) { return g.getDeleteAge(); }, -1, 0},
      {[](qvCacheGroup& g, float v) { g.setDeleteAge(v); }, [](const qvCacheGroup& g) { return g.getDeleteAge(); }, NAN, 0},
      {[](qvCacheGroup& g, float v) { g.setDeleteDistance(v); }, [](const qvCacheGroup& g) { return g.getDeleteDistance(); }, 3.5f, 3.5f},
      {[](qvCacheGroup& g, float v) { g.setDelay(v); }, [](const qvCacheGroup& g) { return g.getDelay(); }, -4, -4},
  };
  for (const auto& row : table) {
    // All rows share one group. That is fine because each row writes its field before reading it.
    row.set(g, row.in);
    EXPECT_EQ(row.get(g), row.out) << row.in;
  }
  // A new group's defaults. SampleList sets the opposite of each of these on its first group, so a
  // field lost in saving would show up as its default.
  const qvCacheGroup d(L"D");
  EXPECT_TRUE(d.getEnabled());
  EXPECT_EQ(d.getMode(), kGroupHoldIn);
  EXPECT_TRUE(d.getTrigger());
  EXPECT_FALSE(d.getDeleteByAge());
}

TEST(ElementGroups, MoveAndRemoveCarryTheSelection) {
  qvCacheGroupList list;
  for (const wchar_t* n : {L"A", L"B", L"C"}) list.addGroup(n);
  ASSERT_TRUE(list.select(1));
  // select reports a change, so choosing the current group again returns false, as does an index
  // past the end.
  EXPECT_FALSE(list.select(1));
  EXPECT_FALSE(list.select(3));
  EXPECT_FALSE(list.move(L"B", 0));
  EXPECT_FALSE(list.move(L"X", 1));
  ASSERT_TRUE(list.move(L"B", 1));
  EXPECT_EQ(Names(list), (std::vector<MSTR>{L"A", L"C", L"B"}));
  EXPECT_EQ(list.selected(), 2);
  // B is already last, so the move is held at the end: it returns true but leaves the order alone.
  // Only a step of 0 or an unknown name returns false.
  ASSERT_TRUE(list.move(L"B", 1));
  EXPECT_EQ(Names(list), (std::vector<MSTR>{L"A", L"C", L"B"}));
  ASSERT_TRUE(list.move(L"C", -1));  // the selected group swapped with it keeps its selection
  EXPECT_EQ(list.selected(), 2);
  // The order is now C, A, B with B selected at index 2. Removing A in front of it shifts the
  // selection down to 1, still on B.
  ASSERT_TRUE(list.remove(L"A"));
  EXPECT_EQ(list.selected(), 1);
  EXPECT_EQ(list.at(1).getName(), MSTR(L"B"));
  // Removing the selected group leaves nothing selected rather than picking a neighbour, so the
  // deselect below has nothing to do and returns false.
  ASSERT_TRUE(list.remove(L"B"));
  EXPECT_EQ(list.selected(), -1);
  EXPECT_FALSE(list.remove(L"B"));
  EXPECT_FALSE(list.deselect());
}

TEST(ElementGroups, Membership) {
  qvCacheGroupList list;
  for (const wchar_t* n : {L"A", L"B", L"C"}) list.addGroup(n);
  list.at(0).elements() = {1, 2, 3};
  list.at(1).elements() = {3, 4};
  // With false, groups may share elements: 2 and 3 now belong to both C and A. With true, the same
  // call takes them out of every other group, leaving A with {1} and B with {4}.
  ASSERT_TRUE(list.setElements(L"C", {2, 3, 7}, false));
  EXPECT_EQ(list.at(0).elements(), (std::set<int>{1, 2, 3}));
  ASSERT_TRUE(list.setElements(L"C", {2, 3, 7}, true));
  EXPECT_EQ(list.at(0).elements(), (std::set<int>{1}));
  EXPECT_EQ(list.at(1).elements(), (std::set<int>{4}));
  EXPECT_EQ(list.at(2).elements(), (std::set<int>{2, 3, 7}));
  // Writing through elements() does no sharing check, so 7 is now in both A and C.
  // makeElementsUnique then settles it in favour of the named group, and C loses 7.
  list.at(0).elements() = {1, 7};
  ASSERT_TRUE(list.makeElementsUnique(L"A"));
  EXPECT_EQ(list.at(2).elements(), (std::set<int>{2, 3}));
  EXPECT_FALSE(list.setElements(L"X", {1}, true));
  list.at(1).elements() = {2, 5, 9};
  list.removeElementsFrom(6);
  EXPECT_EQ(list.at(1).elements(), (std::set<int>{2, 5}));

  std::vector<qvCacheGroup> copies = {qvCacheGroup(L"P"), qvCacheGroup(L"P"), qvCacheGroup(L"Q")};
  // The second "P" is dropped as a duplicate, so index 1 means Q in the finished list. The vector
  // is handed over by move and must be left empty.
  list.assign(std::move(copies), 1);
  EXPECT_EQ(Names(list), (std::vector<MSTR>{L"P", L"Q"}));
  EXPECT_EQ(list.selected(), 1);
  EXPECT_TRUE(copies.empty());
}

TEST(ElementGroups, ChunkRoundTripsAgainstItsCheckedInBytes) {
  const qvCacheGroupList list = SampleList();
  const std::vector<std::uint8_t> bytes = ChunkBytes(list, false);
  // With the variable set, the stored file is rewritten first and the comparison below then
  // matches whatever was just written. Set it only when the format is meant to change.
  if (std::getenv("QV_WRITE_GOLDEN")) WriteFileBytes(SourcePath("data/groups_0x200.bin"), bytes);
  EXPECT_EQ(bytes, ReadFileBytes(SourcePath("data/groups_0x200.bin")));
  qvCacheGroupList back;
  // An existing group shows that loading replaces the list instead of adding to it: the count
  // afterwards is 2, not 3. The selection isn't saved and comes back as -1.
  back.addGroup(L"Old");
  ASSERT_EQ(LoadChunk(back, bytes, false), IO_OK);
  ASSERT_EQ(back.count(), 2);
  EXPECT_EQ(back.selected(), -1);
  const qvCacheGroup& a = back.at(0);
  EXPECT_EQ(a.getName(), MSTR(L"Rocks \u00e9"));
  EXPECT_EQ(a.getIdentifier(), MSTR(L"Rocks"));
  EXPECT_EQ(a.elements(), (std::set<int>{2, 5, 9}));
  EXPECT_EQ(a.getMode(), kGroupDelete);
  EXPECT_FALSE(a.getEnabled());
  EXPECT_EQ(a.getDelay(), 2.5f);
  EXPECT_EQ(a.getMatID(), 7);
  EXPECT_FALSE(a.getTrigger());
  EXPECT_EQ(a.getDeleteDistance(), 12.0f);
  EXPECT_EQ(a.getDeleteAge(), 30.0f);
  // Chunk 0x200 alone brings the flags back off, their values kept.
  EXPECT_FALSE(a.getDeleteByAge());
  EXPECT_FALSE(a.getDeleteByDistance());
  // The flags are on in the original and off here, yet the bytes match, so the two flags have no
  // place in this chunk.
  EXPECT_EQ(ChunkBytes(back, false), bytes);

  // The flags body brings them back.
  const std::vector<std::uint8_t> flags = ChunkBytes(list, true);
  // A six-byte header, four bytes, then two bytes for each of the two groups: 14 in all.
  EXPECT_EQ(flags.size(), 6u + 4u + 2u * 2u);
  // The flags go on top of groups that are already loaded, so chunk 0x200 has to be read first.
  // The one-group list below refuses this two-group body.
  ASSERT_EQ(LoadChunk(back, flags, true), IO_OK);
  EXPECT_TRUE(back.at(0).getDeleteByAge());
  EXPECT_TRUE(back.at(0).getDeleteByDistance());
  EXPECT_FALSE(back.at(1).getDeleteByAge());
  // A flags body for another list changes nothing.
  qvCacheGroupList one;
  one.addGroup(L"One");
  EXPECT_EQ(LoadChunk(one, flags, true), IO_ERROR);
  EXPECT_FALSE(one.at(0).getDeleteByAge());
}

TEST(ElementGroups, DamagedOrOldChunksLeaveTheListEmpty) {
  const std::vector<std::uint8_t> bytes = ChunkBytes(SampleList(), false);
  // Record 1 runs from 10 to 64 (8 name bytes, 3 elements); cuts in G, in
  // record 1, and twice in record 2.
  for (std::size_t cut : {std::size_t{8}, std::size_t{16}, std::size_t{74}, bytes.size() - 1}) {
    std::vector<std::uint8_t> b(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    // LoadChunk also returns IO_ERROR when the chunk can't be opened. Without a matching length,
    // these cases could pass without reaching the list's own loader.
    storeI32(b.data() + 2, static_cast<std::int32_t>(cut));  // the chunk's own length, so the cut is inside it
    qvCacheGroupList list;
    EXPECT_EQ(LoadChunk(list, b, false), IO_ERROR) << cut;
    EXPECT_EQ(list.count(), 0) << cut;
  }
  // Counts far beyond the chunk, a loaded mode and id out of range.
  struct Patch {
    const char* what;
    // Byte offset from the start of the chunk, header included.
    std::size_t at;
    std::int32_t value;
    IOResult result;
  };
  // The name starts at 18 and takes 8 bytes, which puts the element count at 26. 0x40000000
  // elements of four bytes come to 2^32, which wraps to 0 in 32-bit arithmetic, so a size check
  // done that way would accept it.
  const Patch patches[] = {{"group count", 6, 0x7fffffff, IO_ERROR},
                           {"name length", 14, 0x7fffff00, IO_ERROR},
                           {"element count", 26, 0x40000000, IO_ERROR},
                           {"negative element count", 26, -1, IO_ERROR}};
  for (const Patch& p : patches) {
    std::vector<std::uint8_t> b = bytes;
    storeI32(b.data() + p.at, p.value);
    qvCacheGroupList list;
    EXPECT_EQ(LoadChunk(list, b, false), p.result) << p.what;
    EXPECT_EQ(list.count(), 0) << p.what;
  }
  {
    std::vector<std::uint8_t> b = bytes;
    // The three elements fill 30 to 42, and the mode follows them. Values out of range are clamped
    // to the same limits as in the setters, 5 and 98, and do not fail the load.
    storeI32(b.data() + 42, 9);    // mode
    storeI32(b.data() + 51, 300);  // material id
    qvCacheGroupList list;
    ASSERT_EQ(LoadChunk(list, b, false), IO_OK);
    EXPECT_EQ(list.at(0).getMode(), 5);
    EXPECT_EQ(list.at(0).getMatID(), 98);
  }
  // A version-4 record: the warning, result 1 and an empty list.
  host::ClearRequests();
  std::vector<std::uint8_t> old = bytes;
  // The record's version is its first field, at offset 10.
  storeI32(old.data() + 10, 4);
  qvCacheGroupList list;
  // A group already in the list shows that this path empties it too, although the result is not
  // IO_ERROR.
  list.addGroup(L"Before");
  EXPECT_EQ(LoadChunk(list, old, false), IO_END);
  EXPECT_EQ(list.count(), 0);
  // The requests were cleared before the load, so the single one found here is this load's
  // warning.
  ASSERT_EQ(host::Requests().size(), 1u);
  EXPECT_EQ(host::Requests()[0].caption, kGroupLoadTitle);
  EXPECT_EQ(host::Requests()[0].text, kGroupLoadText);
}
