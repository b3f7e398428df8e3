// The outside module: where it is looked for, what is taken for it, and a
// recording through it. The tests run in this order in one process: once a
// module is bound it stays bound, so the cases that must find nothing come
// first.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/interface.h"
#include "host/plugin.h"
#include "object/cache_params.h"
#include "object/outside_module.h"
#include "recorder_fixture.h"
#include "support/host_fixtures.h"

namespace cachetest {
namespace {

using namespace QuarvexTools;
namespace fs = std::filesystem;

// The module is asked about by its own path, and the loader knows a library again by the file
// behind the name, so a load through a symbolic link to it would show up here too.
const fs::path kModule = fs::path(QV_OUTSIDE_PLUGIN_DIR) / "QVRigid_test.so";
const fs::path kNoExport = fs::path(QV_OUTSIDE_SPARE_DIR) / "QVRigid_noexport.so";

// Whether the process has the file mapped as a library (asked without loading it).
bool Mapped(const fs::path& p) {
  void* h = dlopen(p.c_str(), RTLD_NOW | RTLD_NOLOAD);
  // A successful dlopen takes a reference even with RTLD_NOLOAD, so it is given back; otherwise
  // asking would itself keep the library mapped.
  if (h) dlclose(h);
  return h != nullptr;
}

int ModuleCalls() {
  void* h = dlopen(kModule.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return 0;
  auto calls = reinterpret_cast<int (*)()>(dlsym(h, "QVRigidTestCalls"));
  // A count of -1 means that the library is mapped but lacks the counter, which sets it apart from
  // 0 for a library that is not mapped.
  const int n = calls ? calls() : -1;
  dlclose(h);
  return n;
}

// Moves the whole process to another directory and puts the old one back when the scope ends, also
// when a failed ASSERT leaves the test early.
class CurrentFolder {
 public:
  explicit CurrentFolder(const fs::path& p) : saved_(fs::current_path()) { fs::current_path(p); }
  ~CurrentFolder() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

class OutsideModule : public RecorderScene {
 protected:
  // Two boxes A and B recorded over frames 0 to 10; the names in the file.
  std::vector<std::string> RecordTwoBoxes(const std::string& name) {
    qvCache_obj* obj = NewRecorder(0, 10);
    std::vector<INode*> boxes = AddAnimatedBoxes(2, 10);
    boxes[0]->SetName(L"A");
    boxes[1]->SetName(L"B");
    List(obj, boxes);
    // Setting up the scene may leave undo entries, so they are dropped first; the count of 0 after
    // the recording then speaks for the recording alone.
    theHold.Flush();
    EXPECT_TRUE(obj->record(In(name).c_str(), true));
    EXPECT_EQ(theHold.UndoCount(), 0);
    const ParsedCache c = ParseFile(In(name));
    EXPECT_TRUE(c.ok) << c.why;
    std::vector<std::string> names;
    for (const ParsedNode& n : c.nodes) names.push_back(n.name + ":" + std::to_string(n.F));
    return names;
  }
  fs::path Sub(const std::string& name) {
    const fs::path p = folder / name;
    fs::create_directories(p);
    return p;
  }
};

// What a recording gives when no module steps in: each box under its own name, without a piece
// suffix.
const std::vector<std::string> kThemselves{"A:12", "B:12"};

// The decoys differ from a match in one way each: two folders, a link to a real module, a
// lower-case prefix, another extension, a prefix cut short and a name with a byte that is not
// valid UTF-8. The last file then has to be found among them, and its content "x" shows that the
// search goes by name and kind of file.
TEST_F(OutsideModule, TheSearchTakesOnlyARegularFileNamedForTheModule) {
  const fs::path dir = Sub("search");
  fs::create_directories(dir / "QVRigidX.so");
  fs::create_directories(dir / "QVRigidX");
  fs::create_symlink(kModule, dir / "QVRigid_link.so");
  for (const char* name : {"qvrigid_lower.so", "QVRigid_note.txt", "QVRig.so", "QVRigid\xff.so"})
    std::ofstream(dir / name) << "x";
  const std::string prefix = dir.string() + "/";
  EXPECT_TRUE(findModuleInFolder(prefix.c_str(), "QVRigid", ".so").isNull());
  EXPECT_TRUE(findModuleInFolder((folder / "none/").string().c_str(), "QVRigid", ".so").isNull());
  std::ofstream(dir / "QVRigid_real.so") << "x";
  EXPECT_EQ(findModuleInFolder(prefix.c_str(), "QVRigid", ".so"), WStr((prefix + "QVRigid_real.so").c_str()));
}

TEST_F(OutsideModule, WithoutAPluginFolderNothingIsLoadedFromTheCurrentDirectory) {
  // This holds only while no earlier test in the process has set a plugin folder.
  ASSERT_TRUE(host::PluginFolder().empty());
  const fs::path here = Sub("here");
  fs::create_directories(here / "plugins");
  fs::copy_file(kModule, here / "QVRigid_test.so");
  fs::copy_file(kModule, here / "plugins" / "QVRigid_test.so");
  CurrentFolder cd(here);
  EXPECT_EQ(RecordTwoBoxes("here.qvc"), kThemselves);
  EXPECT_FALSE(Mapped(here / "QVRigid_test.so"));
  EXPECT_FALSE(Mapped(here / "plugins" / "QVRigid_test.so"));
  EXPECT_FALSE(Mapped(kModule));
}

TEST_F(OutsideModule, AFolderALinkOrAModuleWithoutTheExportIsNeverRun) {
  const struct {
    const char* what;
    void (*place)(const fs::path& dir);
  } cases[] = {
      {"folders", [](const fs::path& d) {
         fs::create_directories(d / "QVRigidX");
         fs::create_directories(d / "QVRigidX.so");
       }},
      {"link", [](const fs::path& d) { fs::create_symlink(kModule, d / "QVRigid_link.so"); }},
      {"no export", [](const fs::path& d) { fs::copy_file(kNoExport, d / "QVRigid_noexport.so"); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = Sub("plugins" + std::to_string(n++));
    c.place(dir);
    host::LoadPluginDirectory(dir.wstring());
    // Makes sure that the search in the next recording really looks in this case's folder and not
    // in the one before.
    ASSERT_EQ(fs::path(host::PluginFolder()), fs::weakly_canonical(dir));
    EXPECT_EQ(RecordTwoBoxes("never.qvc"), kThemselves);
    EXPECT_FALSE(Mapped(kModule));
  }
  // The module without the export was opened but nothing of it is kept.
  EXPECT_TRUE(Mapped(folder / "plugins2" / "QVRigid_noexport.so"));
  EXPECT_EQ(outsideNodeExpansion(), nullptr);
}

TEST_F(OutsideModule, ItsTemporaryNodesAreRecordedThenDeleted) {
  host::LoadPluginDirectory(fs::path(QV_OUTSIDE_PLUGIN_DIR).wstring());
  // Each box gives two pieces, in the order of the nodes; the 12 of a whole box becomes 12 / 2 = 6
  // and 12 - 6 = 6.
  const std::vector<std::string> pieces{"A_piece0:6", "A_piece1:6", "B_piece0:6", "B_piece1:6"};
  EXPECT_EQ(RecordTwoBoxes("pieces.qvc"), pieces);
  // One call for each node, so two after the first recording and four after the second.
  EXPECT_EQ(ModuleCalls(), 2);
  Interface* ip = GetCOREInterface();
  for (const wchar_t* name : {L"A_piece0", L"A_piece1", L"B_piece0", L"B_piece1"})
    EXPECT_EQ(ip->GetINodeByName(name), nullptr) << "left behind";
  EXPECT_NE(ip->GetINodeByName(L"A"), nullptr);

  // Loaded once: a later recording calls it without looking again.
  host::LoadPluginDirectory(Sub("empty").wstring());
  EXPECT_EQ(RecordTwoBoxes("again.qvc"), pieces);
  EXPECT_EQ(ModuleCalls(), 4);
}

}  // namespace
}  // namespace cachetest
