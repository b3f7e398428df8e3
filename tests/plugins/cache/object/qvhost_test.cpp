// The Cache module in the headless host: listed, its entry points as the
// host loads them, and a cache object made by class name playing a file.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cache_fixtures.h"
#include "cache_object_fixture.h"
#include "host/classdesc.h"
#include "host/mtl.h"
#include "host/plugin.h"
#include "object/cache_classdesc.h"
#include "object/record_files.h"
#include "support/program_run.h"

namespace cachetest {
namespace {

#ifdef QV_CACHE_MODULE
using LibClassDescProc = ClassDesc* (*)(int);
using LibNumberClassesProc = int (*)();
using LibVersionProc = ULONG (*)();
using LibDescriptionProc = const MCHAR* (*)();
using LibBoolProc = int (*)();

// The module loads in a child process, so that its descriptor does not join
// this program's class directory.
TEST(CacheModule, EntryPointsAsTheHostLoadsThem) {
  // Every check in the child leaves with its own code, 10 to 17, so the reported status names the
  // step that failed. The descriptor linked into this program is taken out first; otherwise the
  // lookup by class id could find that one, and not the one from the module that it is compared
  // with. _Exit ends the child without running the exit handlers it got from the parent.
  EXPECT_EXIT(
      {
        host::UnregisterClassDesc(QuarvexTools::GetQVCacheDesc());
        if (!host::LoadPlugin(host::utf8_to_wide(QV_CACHE_MODULE)).ok) std::_Exit(10);
        void* h = dlopen(QV_CACHE_MODULE, RTLD_NOW | RTLD_NOLOAD);
        if (!h) std::_Exit(11);
        auto desc = reinterpret_cast<LibClassDescProc>(dlsym(h, "LibClassDesc"));
        auto count = reinterpret_cast<LibNumberClassesProc>(dlsym(h, "LibNumberClasses"));
        auto version = reinterpret_cast<LibVersionProc>(dlsym(h, "LibVersion"));
        auto text = reinterpret_cast<LibDescriptionProc>(dlsym(h, "LibDescription"));
        auto init = reinterpret_cast<LibBoolProc>(dlsym(h, "LibInitialize"));
        auto shutdown = reinterpret_cast<LibBoolProc>(dlsym(h, "LibShutdown"));
        if (!desc || !count || !version || !text || !init || !shutdown) std::_Exit(12);
        if (count() != 1 || version() != 0x6D604400u || !init() || !shutdown()) std::_Exit(13);
        if (!text() || std::wstring(text()) != L"Quarvex") std::_Exit(14);
        ClassDesc* first = desc(0);
        if (!first || desc(1) != nullptr || desc(-1) != nullptr) std::_Exit(15);
        if (host::FindClassDesc(GEOMOBJECT_CLASS_ID, Class_ID(0x74131f4a, 0x5c615bba)) != first) std::_Exit(16);
        if (std::wstring(first->ClassName()) != L"QV Cache" || std::wstring(first->InternalName()) != L"QV_Cache" ||
            std::wstring(first->Category()) != L"Quarvex" || std::wstring(first->NonLocalizedClassName()) != L"QV Cache")
          std::_Exit(17);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}
#endif

#ifdef QVHOST_EXE
// Builds a shell command that runs the host with the module's own folder as its plugin folder.
// Error output is joined to the normal output, so the tests that compare the whole text also fail
// on an unexpected warning. The caller quotes the paths in args; as single quotes are used, a path
// must not contain one.
std::string Host(const std::string& args) {
  const std::string plugins = std::filesystem::path(QV_CACHE_MODULE).parent_path().string();
  return std::string(QVHOST_EXE) + " --plugins '" + plugins + "' " + args + " 2>&1";
}

// The two lines are searched for, not compared with the whole output, so the list may hold other
// entries. Version and class id are the same numbers that the entry point test expects.
TEST(CacheInQvhost, ListsTheModuleAndTheClass) {
  const qvtest::ProgramRun run = qvtest::RunProgram(Host("--list"));
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("QVCache_Max_2026_x64.dlo \"Quarvex\" version 0x6d604400, 1 classes"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("\"QV Cache\" internal QV_Cache, category \"Quarvex\", class id (0x74131f4a, 0x5c615bba), "
                            "super class 0x00000010"),
            std::string::npos)
      << run.output;
}

// The parent records the boxes and writes down where their vertices were; a separate host process
// then plays the file, and the script compares the two.
TEST(CacheInQvhost, PlaysRecordedBoxesFrameByFrame) {
  const BoxesRecording r = RecordFallingBoxes("play_boxes.qvc", {0, 50, 100});
  const std::string expected = ScratchDir() + "/play_boxes_expected.txt";
  {
    // The inner block closes the stream, so the file is complete on disk before the host process
    // reads it.
    std::ofstream out(expected);
    // Nine significant digits are enough to read a float back as exactly the same value, so the
    // text form adds no error of its own.
    out.precision(9);
    for (const auto& [frame, verts] : r.world) {
      // Each frame is one header line followed by one line for each vertex.
      out << "frame " << frame << " " << r.sceneSize << "\n";
      for (const Point3& v : verts) out << v.x << " " << v.y << " " << v.z << "\n";
    }
  }
  const qvtest::ProgramRun run = qvtest::RunProgram(
      Host(std::string(QV_CACHE_SCRIPTS) + "/play_boxes.py '" + Narrow(r.path) + "' '" + expected + "' '" + ScratchDir() + "'"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output,
            "class QV Cache file set play_boxes.qvc\n"
            "frame 0 vertices 80 of 80 ok\n"
            "frame 50 vertices 80 of 80 ok\n"
            "frame 100 vertices 80 of 80 ok\n");
}

// Values outside a range are expected to be held at its nearer end with a warning: recStep has
// 0.001 as its lowest value, so 0.0 becomes 0.001, and rendMatID runs from 1 to 99, so 150 becomes
// 99 and 0 becomes 1. The last lines show that a render still builds the mesh while the viewport
// shows none, and that the viewport shows none afterwards either.
TEST(CacheInQvhost, SettingsKeepTheirRangesAndARenderBuildsWhatTheViewportHides) {
  const std::wstring path = RecordBoxesAt("settings.qvc", {Point3(0, 0, 0), Point3(5, 0, 0)});
  const std::string out = ScratchDir() + "/settings_render.obj";
  const qvtest::ProgramRun run = qvtest::RunProgram(
      Host(std::string(QV_CACHE_SCRIPTS) + "/cache_settings.py '" + Narrow(path) + "' '" + out + "'"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output,
            "set recStep 0.0 holds 0.001 warned\n"
            "set explodeStep -3.0 holds 0.001 warned\n"
            "set playFPS 0 holds 1 warned\n"
            "set rendMatID 150 holds 99 warned\n"
            "set rendMatID 0 holds 1 warned\n"
            "no file 0\n"
            "viewport 24\n"
            "viewport off 0\n"
            "render 24\n"
            "viewport after the render 0\n");
}

TEST(CacheInQvhost, TheScriptInterfaceRecordsPlaysAndEditsGroups) {
  const std::string dir = ScratchDir() + "/fns_script";
  // Clears what an earlier run left, so that the check for boxes.qvc at the end can only be met by
  // this run.
  std::filesystem::remove_all(dir);
  // The sample's path is relative, so the test has to be started from the directory that holds the
  // samples folder.
  const qvtest::ProgramRun run = qvtest::RunProgram(
      Host(std::string(QV_CACHE_SCRIPTS) + "/cache_fns.py '" + dir + "' samples/qvbp_boxes.obj"));
  EXPECT_EQ(run.status, 0) << run.output;
  // Each text is looked for by itself, so the order of the lines is not checked. A closing line
  // break pins the end of a line, while its start stays open.
  for (const char* line :
       {"interfaces ['QV_Cache_Fns'] <Interface:QV_Cache_Fns>\n", "no file 0 False 1.02 3\n", "record True boxes.qvc\n",
        "elements 11 samples 11 end 10f\n", "select [1, 3] [1, 3]\n", "group True Debris [1, 3] #holdin\n",
        "mode True #delay\n", "error: Runtime error: Material ID out of range (1-99) < 1 or > 99: 150\n",
        "error: Runtime error: No group with that name exists\n",
        "error: Runtime error: Invalid mode, expected one of : #delete, #holdin, #holdout, #delay, #setframe, #setmatid\n",
        "error: Runtime error: controller parameter must be (an array of) nodes/controllers, got: 42\n",
        "type error: Unable to convert: 42 to type: BitArray", "undo True #holdin True none\n", "deleteGroup False\n"})
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
  EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/boxes.qvc"));
}

// The four boxes start out as one in Group001, none in Empty and three in Three. The first undo
// takes the typed 30.0 back to the dragged 12.5 and the second goes straight to 0.0, so a whole
// drag has to count as one step.
TEST(CacheInQvhost, TheGroupsRolloutDrivenByClicks) {
  const std::wstring path = RecordNamedBoxes("groups_script.qvc", {L"BoxA", L"BoxB", L"BoxC", L"BoxD"});
  const qvtest::ProgramRun run =
      qvtest::RunProgram(Host(std::string(QV_CACHE_SCRIPTS) + "/cache_groups.py '" + Narrow(path) + "'"));
  EXPECT_EQ(run.status, 0) << run.output;
  // The whole output has to match, in order, so a change to a label, a control id or a group's
  // count in the script's output shows up here.
  EXPECT_EQ(run.output,
            "no group [1069, 1110, 1070]\n"
            "rows ['Group001 (1 node)', 'Empty (0 nodes)', 'Three (3 nodes)'] [2]\n"
            "delete shows [1151, 1149, 1152, 1146]\n"
            "age dragged 12.5\n"
            "age typed 30.0\n"
            "undo True 12.5 True 0.0\n"
            "material shows [1077] 1.0\n"
            "material clamped 99\n"
            "set with shift ['Group001 (0 nodes)', 'Empty (0 nodes)', 'Three (1 node)']\n"
            "removed all [] [1069, 1110]\n"
            "back ['Group001 (0 nodes)', 'Empty (0 nodes)', 'Three (1 node)']\n"
            "closed []\n");
}

TEST(CacheInQvhost, ThePanelDrivenByClicks) {
  const std::string dir = ScratchDir() + "/panel_script";
  std::filesystem::remove_all(dir);
  // A cache whose library holds one material, "Stone".
  const std::wstring library = RecordBoxesAt("panel_library.qvc", {Point3(0, 0, 0), Point3(5, 0, 0)});
  {
    // The library has to be on disk before the host starts, under the name that is derived from
    // the cache's own path. Without it the material lines expected below could not appear, hence
    // the ASSERT.
    MtlBaseLib lib;
    StdMat* stone = NewDefaultStdMat();
    stone->SetName(L"Stone");
    lib.Add(stone);
    ASSERT_TRUE(SaveMaterialLibrary(QuarvexTools::materialLibraryName(library.c_str()).data(), lib));
  }
  const qvtest::ProgramRun run = qvtest::RunProgram(Host(std::string(QV_CACHE_SCRIPTS) + "/cache_panel.py '" + dir +
                                                         "' samples/qvbp_boxes.obj '" + Narrow(library) + "'"));
  EXPECT_EQ(run.status, 0) << run.output;
  // The writing's progress prompts aside.
  std::string shown;
  std::istringstream lines(run.output);
  // Leaves out the lines that begin with the prompt's text; rfind with position 0 looks only at
  // the start of a line. Reading drops each line break and the loop puts it back, so a missing
  // break at the very end goes unnoticed.
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("temporary prompt:", 0) != 0) shown += line + "\n";
  // The node list goes from 11 names to 9, to none, and back to 11. The two unit factors can be
  // worked out by hand: 1 / 12 is 0.0833333, and 12 inches times 5280 feet is 63360.
  EXPECT_EQ(shown,
            "rollouts ['Cache File', 'File Info', 'Record', 'Playback', 'Viewport / Render', 'Per-Element Control', "
            "'Explode to Objects', 'About']\n"
            "status No cache file. file <None>\n"
            "list ['ground', 'box01', 'box02', 'box03', 'box04', 'box05', 'box06', 'box07', 'box08', 'box09', 'box10']\n"
            "removed ['box02', 'box03', 'box04', 'box05', 'box06', 'box07', 'box08', 'box09', 'box10'] 9\n"
            "emptied [] 0\n"
            "back 11\n"
            "range 0 100\n"
            "feet to inches 0.0833333\n"
            "inches to miles 63360.0\n"
            "recorded panel.qvc True 132\n"
            "status True nodes 11\n"
            "new after no '' Save Cache\n"
            "new after yes panel.qvc\n"
            "type error: argument 'answer' of answer_message_box wants one of 'ok', 'cancel', 'abort', 'retry', "
            "'ignore', 'yes', 'no', got str 'maybe'\n"
            "boxes [('Write Error!', 'File not found.')]\n"
            "loaded junk.qvc 0 Read past EOF.\n"
            "info ['', '', '']\n"
            "unloaded '' <None> No cache file.\n"
            "material Stone None\n"
            "material Stone None\n"
            "material with shift Stone Stone\n"
            "closed []\n");
  // The prompts were filtered out of the compared text, so the one for the finished writing is
  // looked for in the full output.
  EXPECT_NE(run.output.find("temporary prompt: Writing Cache (100 %) ..."), std::string::npos);
}

#ifdef QV_RIGID_SAMPLES
// The cache sample over a Rigid run of ten pieces (the shortest run of the
// Rigid sample whose pieces come to rest is about 100 frames): the wall recorded
// and played back in a fresh host, its baked pieces recorded, exploded and
// key-reduced, each step checked by the sample itself.
TEST(CacheInQvhost, ARigidSimulationRecordsPlaysExplodesAndReduces) {
  const std::string dir = ScratchDir() + "/rigid_cache";
  std::filesystem::remove_all(dir);
  const qvtest::ProgramRun sim = qvtest::RunProgram(Host("samples/rigid_demo.py samples/wall.obj '" + dir + "' 10 100"));
  // Every later step uses the files of this run, so there is no point in going on without them.
  ASSERT_EQ(sim.status, 0) << sim.output;
  const std::string args = " '" + dir + "/wall_sim.qvs' '" + dir + "/cache'";
  const qvtest::ProgramRun record = qvtest::RunProgram(Host("samples/cache_demo.py" + args));
  EXPECT_EQ(record.status, 0) << record.output;
  // Frames 0 to 100 with both ends counted make 101 samples. The texts on reduced keys and on undo
  // stop before their numbers, so those are not fixed here.
  for (const char* line : {"recorded wall into wall.qvc: 1 element, frames 0 to 100, 101 samples\n",
                           "exploded 10 pieces at 101 frames into keyed objects", "reduced keys ",
                           "undo brought back all "})
    EXPECT_NE(record.output.find(line), std::string::npos) << line << "\n" << record.output;
  const qvtest::ProgramRun play = qvtest::RunProgram(Host("samples/cache_demo.py --play" + args));
  EXPECT_EQ(play.status, 0) << play.output;
  EXPECT_NE(play.output.find("played back 101 frames of wall.qvc: every vertex within 1.0e-04"), std::string::npos)
      << play.output;
  EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/cache/cache_frame_100.obj"));

  // A frame moved out of place, and a missing scene: each says why and fails.
  const std::string frame = dir + "/wall_frame_017.obj";
  std::string text;
  {
    // The inner block closes the file before the same path is opened again for writing.
    std::ifstream in(frame);
    for (std::string line; std::getline(in, line);) {
      // The blank after the letter matters: it leaves lines such as "vn" and "vt", and the faces,
      // as they are.
      if (line.starts_with("v ")) {
        std::istringstream v(line.substr(2));
        float x = 0, y = 0, z = 0;
        v >> x >> y >> z;
        // Moves each vertex by 0.5 along x, far more than the 1.0e-04 that playback allows. The
        // six decimals of to_string change y and z by less than a millionth, so only the shift can
        // make the frame fail.
        line = "v " + std::to_string(x + 0.5f) + " " + std::to_string(y) + " " + std::to_string(z);
      }
      text += line + "\n";
    }
  }
  // The temporary stream is closed at the end of this statement, so the changed frame is on disk
  // before the next run reads it.
  std::ofstream(frame) << text;
  const qvtest::ProgramRun off = qvtest::RunProgram(Host("samples/cache_demo.py --play" + args));
  EXPECT_EQ(off.status, 1) << off.output;
  EXPECT_NE(off.output.find("cache_demo: frame 17 is not where the wall was"), std::string::npos) << off.output;
  // Nothing in this test makes none.qvs, and the folder was cleared at the start, so the scene is
  // sure to be missing.
  const qvtest::ProgramRun missing = qvtest::RunProgram(Host("samples/cache_demo.py '" + dir + "/none.qvs'"));
  EXPECT_EQ(missing.status, 1) << missing.output;
  EXPECT_NE(missing.output.find("cache_demo: no scene "), std::string::npos) << missing.output;
}
#endif
#endif

}  // namespace
}  // namespace cachetest
