// A recording that fails over a good cache keeps it: a write error in the
// middle of the node block, Esc halfway through the writing, an append
// error and a cancelled save dialog each leave the old cache and material
// library byte for byte, no temporary behind, and the old cache playing.
#include <gtest/gtest.h>

#include <functional>

#include "host/interface.h"
#include "host/mtl.h"
#include "host/requests.h"
#include "object/cache_params.h"
#include "recorder_fixture.h"
#include "support/file_size_limit.h"
#include "support/host_fixtures.h"

namespace cachetest {
namespace {

using namespace QuarvexTools;

using qvtest::FileSizeLimit;

float Rise(float frame) { return 0.05f * frame; }

class RecorderFailure : public RecorderScene {
 protected:
  void SetUp() override {
    RecorderScene::SetUp();
    file = In("shot.qvc");
    // The good cache: two boxes with a material, and its library.
    qvCache_obj* first = NewRecorder(0, 20);
    std::vector<INode*> two = AddAnimatedBoxes(2, 20, L"Old");
    StdMat* stone = NewDefaultStdMat();
    stone->SetName(L"Stone");
    two[0]->SetMtl(stone);
    List(first, two);
    ASSERT_TRUE(first->record(file.c_str(), true));
    oldCache = ReadFileBytes(Narrow(file));
    oldLibrary = ReadFileBytes(Narrow(In("shot.mat")));
    ASSERT_FALSE(oldLibrary.empty());
    player = AddCacheNode(nullptr, file);
    ASSERT_EQ(MeshAt(player, 3).getNumVerts(), 16);

    // The new recording: many more nodes over the same file, and a
    // deforming one.
    recorder = NewRecorder(0, 40);
    recorder->pblock2->SetValue(kFileName, 0, file.c_str());
    recorder->pblock2->SetValue(kRecClearNodeList, 0, 1);
    std::vector<INode*> many = AddAnimatedBoxes(30, 40, L"New");
    many.push_back(AddRecordableWave(L"Wave", qvtest::MakeHostBox(Point3(), Point3(1, 1, 1)), &Rise));
    List(recorder, many);
  }

  // What a recording of the new nodes would write, measured in a folder of
  // its own: without and with the deformation section.
  std::pair<std::size_t, std::size_t> NewSizes() {
    const std::wstring probe = In("probe.qvc");
    recorder->pblock2->SetValue(kRecClearNodeList, 0, 0);
    recorder->pblock2->SetValue(kRecWriteDeform, 0, 0);
    EXPECT_TRUE(recorder->record(probe.c_str(), true));
    const std::size_t plain = ReadFileBytes(Narrow(probe)).size();
    recorder->pblock2->SetValue(kRecWriteDeform, 0, 1);
    EXPECT_TRUE(recorder->record(probe.c_str(), true));
    const std::size_t deformed = ReadFileBytes(Narrow(probe)).size();
    std::filesystem::remove(folder / "probe.qvc");
    std::filesystem::remove(folder / "probe.mat");
    recorder->pblock2->SetValue(kFileName, 0, file.c_str());
    recorder->pblock2->SetValue(kRecClearNodeList, 0, 1);
    return {plain, deformed};
  }

  std::wstring file;
  std::vector<std::uint8_t> oldCache, oldLibrary;
  INode* player = nullptr;
  qvCache_obj* recorder = nullptr;
};

TEST_F(RecorderFailure, EveryFailedRunKeepsTheOldCacheAndLibrary) {
  const auto [plain, deformed] = NewSizes();
  ASSERT_GT(plain, 4 * oldCache.size());
  ASSERT_GT(deformed, plain + 64);
  const struct {
    const char* what;
    std::function<bool(qvCache_obj*)> run;
  } cases[] = {
      {"write error mid-block",
       [plain = plain](qvCache_obj* obj) {
         FileSizeLimit limit(plain / 2);
         return obj->record(nullptr, false);
       }},
      {"Esc halfway through the writing",
       [](qvCache_obj* obj) {
         host::SetPromptObserver([](const host::PromptEvent& e) {
           int percent = -1;
           if (e.kind == host::PromptEvent::kTemp && std::swscanf(e.text.c_str(), L"Writing Cache (%d", &percent) == 1 &&
               percent >= 50)
             host::TapKey(VK_ESCAPE);
         });
         const bool ok = obj->record(nullptr, false);
         host::SetPromptObserver(nullptr);
         return ok;
       }},
      {"append error",
       [plain = plain, deformed = deformed](qvCache_obj* obj) {
         obj->pblock2->SetValue(kRecWriteDeform, 0, 1);
         FileSizeLimit limit((plain + deformed) / 2);
         const bool ok = obj->record(nullptr, false);
         obj->pblock2->SetValue(kRecWriteDeform, 0, 0);
         return ok;
       }},
      {"cancelled save dialog",
       [](qvCache_obj* obj) {
         obj->pblock2->SetValue(kFileName, 0, L"");
         theHold.Flush();  // the groups' removal that came with it
         host::ScriptFileDialogAnswer(L"");
         const bool ok = obj->record(nullptr, false);
         return ok;
       }},
  };
  int frame = 4;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    recorder->pblock2->SetValue(kFileName, 0, file.c_str());
    const int listed = ListCount(recorder);
    theHold.Flush();
    host::ClearRequests();
    EXPECT_FALSE(c.run(recorder));
    EXPECT_EQ(ReadFileBytes(Narrow(file)), oldCache);
    EXPECT_EQ(ReadFileBytes(Narrow(In("shot.mat"))), oldLibrary);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"shot.mat", "shot.qvc"}));
    EXPECT_EQ(ListCount(recorder), listed);
    EXPECT_EQ(theHold.UndoCount(), 0);
    EXPECT_FALSE(theHold.IsSuspended());
    // The Record rollout is closed: no box.
    EXPECT_TRUE(host::Requests().empty() ||
                (host::Requests().size() == 1 && host::Requests()[0].kind == host::Request::kSaveFile));
    // The old cache still plays, at a frame not built before.
    EXPECT_EQ(MeshAt(player, ++frame).getNumVerts(), 16);
  }
  // A run that succeeds replaces the cache; the old library goes with the
  // old cache, the new nodes having no material.
  ASSERT_TRUE(recorder->record(file.c_str(), true));
  EXPECT_NE(ReadFileBytes(Narrow(file)), oldCache);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"shot.qvc"}));
  EXPECT_EQ(MeshAt(player, 3).getNumVerts(), 30 * 8 + 8);
}

}  // namespace
}  // namespace cachetest
