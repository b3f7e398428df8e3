// The cache object's scene chunks: their bytes, a round trip through a saved
// scene, a save while the reader fails, and damaged or missing chunks.
#include <gtest/gtest.h>

#include <random>

#include "cache_fixtures.h"
#include "cache_object_fixture.h"
#include "file/reader_registry.h"
#include "host/interface.h"
#include "host/scene_file.h"
#include "host/scene_io.h"
#include "object/cache_chunks.h"

namespace cachetest {
namespace {

using namespace QuarvexTools;

using CacheChunks = CacheObjectScene;

// Element 9 lies past the caches used here, so whether it survives a save shows if the elements
// were cut to the cache's size.
qvCacheGroupList Rocks() {
  qvCacheGroupList groups;
  groups.addGroup(L"Rocks");
  groups.setElements(L"Rocks", {0, 4, 9}, false);
  groups.at(0).setDelay(2.5f);
  groups.at(0).setMatID(3);
  groups.at(0).setDeleteByAge(true);
  return groups;
}

// Elements is the cache's element count, or -1 when no readable cache gives one. The check is an
// EXPECT because an ASSERT cannot be used in a function that returns a value.
std::vector<std::uint8_t> Saved(const std::set<int>& selection, int elements, qvCacheGroupList groups) {
  host::MemorySave save;
  EXPECT_EQ(saveCacheObjectChunks(&save, selection, elements, groups), IO_OK);
  return save.Bytes();
}

IOResult Loaded(const std::vector<std::uint8_t>& bytes, std::set<int>& selection, qvCacheGroupList& groups) {
  host::MemoryLoad load(bytes);
  return loadCacheObjectChunks(&load, selection, groups);
}

// The same literal is compared with a save, loaded back, and cut or flipped in the damage test, so
// a change to the chunk layout has to be made here by hand.
const std::vector<std::uint8_t> kGolden{
    // 0x100: 5 bits, 1 and 3 set.
    0x00, 0x01, 0x0B, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x0A,
    // 0x200: one group, record version 5, "Rocks", elements 0 and 4 (9 is
    // past the cache), hold in, enabled, delay 2.5, MatID 3, trigger, 0, 0.
    0x00, 0x02, 0x39, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,
    'R', 'o', 'c', 'k', 's', 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x20, 0x40, 0x03, 0x00, 0x00, 0x00, 0x01,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // 0x201: one group, not by distance, by age.
    0x01, 0x02, 0x0C, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01};

TEST_F(CacheChunks, TheBytesOfSelectionGroupsAndFlags) {
  // With five elements the valid indices are 0 to 4, so 7 leaves the selection and 9 leaves the
  // group.
  EXPECT_EQ(Saved({1, 3, 7}, 5, Rocks()), kGolden);
  // The selection and the groups start filled, which shows that a load replaces what is there: 42
  // is gone afterwards and there is one group, not two.
  std::set<int> selection{42};
  qvCacheGroupList groups = Rocks();
  ASSERT_EQ(Loaded(kGolden, selection, groups), IO_OK);
  EXPECT_EQ(selection, (std::set<int>{1, 3}));
  ASSERT_EQ(groups.count(), 1);
  EXPECT_EQ(groups.at(0).elements(), (std::set<int>{0, 4}));
  EXPECT_TRUE(groups.at(0).getDeleteByAge());
  EXPECT_FALSE(groups.at(0).getDeleteByDistance());
  EXPECT_FLOAT_EQ(groups.at(0).getDelay(), 2.5f);
}

// The four groups carry the four combinations of the two flags, so a swapped pair or a shifted
// group would show.
TEST_F(CacheChunks, TheFlagsOfSeveralGroupsInListOrder) {
  qvCacheGroupList groups;
  for (const wchar_t* name : {L"Rocks", L"Dust", L"Ash", L"Plain"}) groups.addGroup(name);
  groups.at(0).setDeleteByAge(true);
  groups.at(1).setDeleteByDistance(true);
  groups.at(2).setDeleteByAge(true);
  groups.at(2).setDeleteByDistance(true);
  host::MemorySave save;
  // saveFlags writes only the contents, so the caller opens and closes the chunk around it.
  save.BeginChunk(kGroupFlagsChunk);
  ASSERT_EQ(groups.saveFlags(&save), IO_OK);
  save.EndChunk();
  // Four groups, then per group by distance and by age.
  const std::vector<std::uint8_t> golden{0x01, 0x02, 0x12, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
                                         0x00, 0x01, 0x01, 0x00, 0x01, 0x01, 0x00, 0x00};
  EXPECT_EQ(save.Bytes(), golden);

  // Onto the same groups without their flags: each gets its own back.
  qvCacheGroupList loaded;
  for (const wchar_t* name : {L"Rocks", L"Dust", L"Ash", L"Plain"}) loaded.addGroup(name);
  {
    host::MemoryLoad load(golden);
    // The chunk has to be opened first; loadFlags then reads from inside it.
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    ASSERT_EQ(loaded.loadFlags(&load), IO_OK);
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(loaded.at(i).getDeleteByAge(), groups.at(i).getDeleteByAge()) << i;
    EXPECT_EQ(loaded.at(i).getDeleteByDistance(), groups.at(i).getDeleteByDistance()) << i;
  }
  // A list of another length refuses them and keeps its own.
  qvCacheGroupList three;
  for (const wchar_t* name : {L"Rocks", L"Dust", L"Ash"}) three.addGroup(name);
  host::MemoryLoad load(golden);
  ASSERT_EQ(load.OpenChunk(), IO_OK);
  EXPECT_EQ(three.loadFlags(&load), IO_ERROR);
  // The first group's age flag is set in the bytes, so a load that applied flags before comparing
  // the counts would show here.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(three.at(i).getDeleteByAge() || three.at(i).getDeleteByDistance()) << i;
}

// A count of -1 turns the cutting off: 40 and 9 are kept, since there is no element count to hold
// them against.
TEST_F(CacheChunks, WithoutAReadableCacheTheSelectionGoesAsItStands) {
  std::set<int> selection;
  qvCacheGroupList groups;
  ASSERT_EQ(Loaded(Saved({2, 40}, -1, Rocks()), selection, groups), IO_OK);
  EXPECT_EQ(selection, (std::set<int>{2, 40}));
  EXPECT_EQ(groups.at(0).elements(), (std::set<int>{0, 4, 9}));
  // Nothing selected and no groups: an empty array and an empty list.
  ASSERT_EQ(Loaded(Saved({}, -1, {}), selection, groups), IO_OK);
  EXPECT_TRUE(selection.empty());
  EXPECT_EQ(groups.count(), 0);
}

TEST_F(CacheChunks, MissingOrUnknownChunksLoadAsNothing) {
  host::MemorySave other;
  other.BeginChunk(0x300);
  const std::uint8_t junk[3] = {1, 2, 3};
  ULONG n = 0;
  other.Write(junk, 3, &n);
  other.EndChunk();
  // The two inputs are no bytes at all and a single chunk with an id that the loader does not use.
  // Both load without error and still empty what the caller passed in.
  for (const std::vector<std::uint8_t>& bytes : {std::vector<std::uint8_t>{}, other.Bytes()}) {
    std::set<int> selection{5};
    qvCacheGroupList groups = Rocks();
    EXPECT_EQ(Loaded(bytes, selection, groups), IO_OK);
    EXPECT_TRUE(selection.empty());
    EXPECT_EQ(groups.count(), 0);
  }
}

TEST_F(CacheChunks, EveryPrefixAndFlipLoadsOrIsRefusedWithNothingKept) {
  // The fixed seed makes the flips the same on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<std::vector<std::uint8_t>> inputs;
  // Since n stops short of the full size, these are the proper prefixes, the empty one included.
  for (std::size_t n = 0; n < kGolden.size(); ++n) inputs.emplace_back(kGolden.begin(), kGolden.begin() + static_cast<long>(n));
  for (int k = 0; k < 300; ++k) {
    std::vector<std::uint8_t> b = kGolden;
    // Flips one random bit of one random byte.
    b[random() % b.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
    inputs.push_back(b);
  }
  int refused = 0;
  for (const auto& bytes : inputs) {
    std::set<int> selection;
    qvCacheGroupList groups;
    // A damaged input may still load, and then nothing more is asked of it; a refused one must
    // leave both outputs empty.
    if (Loaded(bytes, selection, groups) != IO_OK) {
      ++refused;
      EXPECT_TRUE(selection.empty());
      EXPECT_EQ(groups.count(), 0);
    }
  }
  // Without this the test would also pass if the loader accepted everything.
  EXPECT_GT(refused, 0);
}

TEST_F(CacheChunks, SelectionAndGroupsComeBackWithTheScene) {
  const std::wstring file = RecordNamedBoxes("chunks.qvc", {L"A", L"B", L"C", L"D"});
  qvCache_obj* obj = nullptr;
  INode* node = AddCacheNode(&obj, file);
  node->SetName(L"Cache");
  // Asking for the mesh loads the cache: four boxes of 8 vertices each.
  ASSERT_EQ(MeshAt(node, 0).getNumVerts(), 32);
  obj->elementSelection = {1, 2, 6};
  obj->playback->groups = Rocks();

  // A failing reader (the file is damaged now) does not cost the selection.
  const std::vector<std::uint8_t> good = ReadFileBytes(Narrow(file));
  WriteFileBytes(Narrow(file), {1, 2, 3});
  // The reader opened the good file earlier, so the error is set on it directly as well as
  // damaging the bytes on disk.
  obj->reader()->setError(kCacheIOError);
  host::MemorySave failing;
  ASSERT_EQ(obj->Save(&failing), IO_OK);
  std::set<int> selection;
  qvCacheGroupList groups;
  ASSERT_EQ(Loaded(failing.Bytes(), selection, groups), IO_OK);
  EXPECT_EQ(selection, (std::set<int>{1, 2, 6}));
  // The good bytes go back before the scene is saved, so that save has an element count again and
  // drops 6.
  WriteFileBytes(Narrow(file), good);

  const std::vector<std::uint8_t> scene = host::SaveSceneToBytes();
  ASSERT_FALSE(scene.empty());
  ASSERT_TRUE(host::LoadSceneFromBytes(scene).ok);
  // The loaded node is looked up by name, and the checks below use it rather than the pointers
  // from before the load.
  INode* loaded = GetCOREInterface()->GetINodeByName(L"Cache");
  ASSERT_NE(loaded, nullptr);
  auto* back = dynamic_cast<qvCache_obj*>(loaded->GetObjectRef());
  ASSERT_NE(back, nullptr);
  // Saved against the cache's four elements.
  EXPECT_EQ(back->elementSelection, (std::set<int>{1, 2}));
  ASSERT_EQ(back->playback->groups.count(), 1);
  // Four elements leave indices 0 to 3, so both 4 and 9 are gone.
  EXPECT_EQ(back->playback->groups.at(0).elements(), (std::set<int>{0}));
  EXPECT_TRUE(back->playback->groups.at(0).getDeleteByAge());
}

}  // namespace
}  // namespace cachetest
