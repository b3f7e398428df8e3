// The shared reader registry and the asset paths that name its files.
#include <gtest/gtest.h>

#include <filesystem>

#include "cache_fixtures.h"
#include "file/reader_registry.h"
#include "host/assets.h"

using namespace QuarvexTools;
using namespace cachetest;

namespace {
// Gives a test its own copy of the two-node cache under the scratch path. Overwriting lets a
// second run start from the same bytes instead of failing on the copy left by the first.
WStr CopyOfGolden(const std::string& name) {
  const std::string path = Narrow(ScratchPath(name));
  std::filesystem::copy_file(SourcePath("data/two_nodes_v2.qvc"), path, std::filesystem::copy_options::overwrite_existing);
  return WStr(path.c_str());
}
}  // namespace

TEST(ReaderRegistry, UsersShareOneReaderPerFile) {
  const WStr a = CopyOfGolden("reg_a.qvc"), b = CopyOfGolden("reg_b.qvc");
  qvCachePlayback one, two;
  bool added = false;
  qvCacheReader* ra = qvCacheRegistry::acquire(&one, a, added);
  ASSERT_NE(ra, nullptr);
  EXPECT_TRUE(added);
  EXPECT_FALSE(ra->hasError());
  // Asking again for the same file returns the same reader and sets added to false, so a repeated
  // acquire does not count the user twice; the count of 2 below depends on this.
  EXPECT_EQ(qvCacheRegistry::acquire(&one, a, added), ra);
  EXPECT_FALSE(added);
  EXPECT_EQ(qvCacheRegistry::acquire(&two, a, added), ra);
  EXPECT_TRUE(added);
  EXPECT_EQ(qvCacheRegistry::findEntryOf(&two)->userCount(), 2);
  EXPECT_EQ(qvCacheRegistry::findEntryOf(&two)->user(1), &two);
  qvCacheRegistry::release(&one);
  EXPECT_TRUE(qvCacheRegistry::contains(a));
  EXPECT_EQ(qvCacheRegistry::readerOf(&two), ra);
  // A user that was released gets null, while the file stays registered for the one that remains.
  EXPECT_EQ(qvCacheRegistry::readerOf(&one), nullptr);
  // Switching to a file nobody plays drops the old file's entry.
  qvCacheReader* rb = qvCacheRegistry::acquire(&two, b, added);
  EXPECT_TRUE(added);
  EXPECT_FALSE(qvCacheRegistry::contains(a));
  EXPECT_EQ(qvCacheRegistry::readerOf(&two), rb);
  qvCacheRegistry::release(&one);  // in no entry: nothing changes
  EXPECT_EQ(qvCacheRegistry::entryCount(), 1);

  qvCacheRegistry::acquire(&one, b, added);
  const std::vector<qvCachePlayback*> users = qvCacheRegistry::detachFile(b);
  // Users come back in the order in which they joined this file: two moved to b first, one
  // followed.
  EXPECT_EQ(users, (std::vector<qvCachePlayback*>{&two, &one}));
  EXPECT_FALSE(qvCacheRegistry::contains(b));
  EXPECT_EQ(qvCacheRegistry::readerOf(&two), nullptr);
  // A second detach finds no entry and answers with an empty list.
  EXPECT_TRUE(qvCacheRegistry::detachFile(b).empty());
  EXPECT_EQ(qvCacheRegistry::entryCount(), 0);
}

// Acquire hands out a reader even when the open failed, and the error sits on that reader. A later
// readerOf tries the open again on the same object, so a pointer taken before the file existed
// stays valid.
TEST(ReaderRegistry, AMissingFileIsReadOnceItAppears) {
  const std::string later = Narrow(ScratchPath("later.qvc"));
  std::filesystem::remove(later);
  MSTR full;
  // The path is resolved while the file is still absent, which works because its folder exists.
  ASSERT_TRUE(MaxSDK::AssetManagement::IAssetManager::GetInstance()
                  ->GetAsset(WStr(later.c_str()), MaxSDK::AssetManagement::kAnimationAsset)
                  .GetFullFilePath(full));
  qvCachePlayback user;
  bool added = false;
  qvCacheReader* r = qvCacheRegistry::acquire(&user, full, added);
  EXPECT_EQ(r->getError(), kCacheFileNotFound);
  EXPECT_STREQ(r->getErrorMessage(), L"File not found.");
  std::filesystem::copy_file(SourcePath("data/two_nodes_v2.qvc"), later);
  // This call does the re-opening, so it has to come before the checks on the error and the node
  // count.
  EXPECT_EQ(qvCacheRegistry::readerOf(&user), r);
  EXPECT_FALSE(r->hasError());
  EXPECT_EQ(r->getNumNodes(), 2);
  // A cancelled reader is not re-opened.
  r->setError(kCacheCancelled);
  qvCacheRegistry::readerOf(&user);
  EXPECT_EQ(r->getError(), kCacheCancelled);
  // The registry is shared by the whole process, so the user leaves before it goes out of scope
  // and the next test finds no entries.
  qvCacheRegistry::release(&user);
  EXPECT_EQ(qvCacheRegistry::entryCount(), 0);
}

TEST(AssetPaths, ANameResolvesWhenItsFolderExists) {
  using namespace MaxSDK::AssetManagement;
  const std::string dir = ScratchDir();
  const struct {
    std::string name;
    bool resolves;
    std::string full;
  } table[] = {
      {dir + "/none_yet.qvc", true, dir + "/none_yet.qvc"},
      {dir + "/./sub/../x.qvc", true, dir + "/x.qvc"},
      {dir + "/no_folder/x.qvc", false, ""},
      {"", false, ""},
  };
  for (const auto& row : table) {
    MSTR full;
    const AssetUser user = IAssetManager::GetInstance()->GetAsset(WStr(row.name.c_str()), kAnimationAsset);
    EXPECT_EQ(user.GetFullFilePath(full), row.resolves) << row.name;
    // For a refused name only the return value is checked; the empty string in those rows is not
    // compared with the output.
    if (row.resolves) {
      EXPECT_EQ(Narrow(full.str()), row.full) << row.name;
    }
  }
}
