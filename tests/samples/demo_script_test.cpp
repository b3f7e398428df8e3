// Runs scripts/demo.sh over the built tree as a user reads it: one screen,
// every sample's own check on it, the whole output in the logs, and a failed
// sample named with its last lines and a failing exit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace {

#ifdef QV_DEMO_BUILD_DIR
// The demo's eleven samples, matching the count in its summary line. The names also give the log
// names and the starts of the status lines.
const char* const kSamples[] = {"shatter", "rigid", "cache", "voronoi", "tetra", "connect", "bomb", "qvbp", "clusters",
                                "cracks", "utils"};

class DemoScript : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a folder of its own, named after the test. Emptying it first matters: files
    // from an earlier run would satisfy the checks that a file exists, and an old logs folder
    // would break the check that nothing ran.
    out_ = std::filesystem::path(SAMPLES_TEST_OUTPUT) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
  }
  qvtest::ProgramRun demo(const std::string& args) const {
    // The two settings are given as environment variables in front of the command, quoted so that
    // a path may hold spaces. The arguments are left unquoted, so the shell splits them into words
    // and the caller quotes its own paths. The script's path is relative, so the tests must run
    // from the folder that holds scripts.
    return qvtest::RunProgram("QV_DEMO_BUILD='" + std::string(QV_DEMO_BUILD_DIR) + "' QV_DEMO_OUT='" + out_.string() +
                              "' bash scripts/demo.sh " + args);
  }
  std::string log(const std::string& name) const { return (out_ / "logs" / (name + ".log")).string(); }
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> all;
    std::istringstream in(text);
    // A newline at the end of the text adds no empty line, so the size of the result is the number
    // of lines on the screen.
    for (std::string line; std::getline(in, line);) all.push_back(line);
    return all;
  }
  // Whether the demo's summary line for sample name says state ("ok", "FAILED").
  static bool shows(const std::string& text, const std::string& name, const std::string& state) {
    // The state starts in column 10: "rigid" gets four spaces and "clusters" one. A name of more
    // than nine characters would make the unsigned difference wrap round to a huge count.
    const std::string start = name + std::string(9 - name.size(), ' ') + state;
    // Only the start of a line is compared, so whatever follows the state is left open.
    for (const std::string& line : lines(text))
      if (line.starts_with(start)) return true;
    return false;
  }

  std::filesystem::path out_;
};

TEST_F(DemoScript, EverySampleShowsItsCheckOnOneScreenAndKeepsItsWholeOutput) {
  const qvtest::ProgramRun r = demo("");
  // A failed run ends the test here, with the output as the message, since the checks below would
  // only repeat the failure.
  ASSERT_EQ(r.status, 0) << r.output;
  // One screen means at most 67 lines here.
  EXPECT_LT(lines(r.output).size(), 68u) << r.output;
  for (const char* name : kSamples) {
    EXPECT_TRUE(shows(r.output, name, "ok"))
        << name << "\n" << r.output;
    EXPECT_TRUE(std::filesystem::exists(log(name))) << name;
  }
  // Each sample's own check, as it printed it.
  for (const char* check : {"  closed: 30 of 30 fragments (ok)", "  volume: fragments 3.057985, input 3.057985",
                            "frames written again, identical", "  closed:    50 of 50 fragments (ok)",
                            "pieces in the base box that moved: 0 of", "  kept: 30 of 30 pieces in all 31 frames",
                            "  moved: ", "  on the ground: 10 of 10 boxes", "  faces 1846 of 1846", "  closed True",
                            "  fewer elements than pieces: ok",
                            "3 groups: faces 36 of 36, volume kept ok (1384.000000 of 1384.000000)",
                            "  played back 101 frames of wall.qvc", "  reduced keys of 30 exploded pieces ",
                            "\ndemo: 11 samples, 11 ok, 0 failed, "})
    EXPECT_NE(r.output.find(check), std::string::npos) << check << "\n" << r.output;
  // The summary is matched in two parts, its counts above and its end here, which leaves free what
  // stands between them. Being the end of the output, it also shows that nothing is printed after
  // it.
  EXPECT_TRUE(r.output.ends_with("; exit 0\n")) << r.output;
  // The listener and the prompts go to the log, whole.
  std::ifstream shatter(log("shatter"));
  // The inner parentheses keep this from being read as a function declaration. A log that cannot
  // be opened gives an empty string, which then fails the two searches below.
  const std::string whole((std::istreambuf_iterator<char>(shatter)), std::istreambuf_iterator<char>());
  EXPECT_NE(whole.find("ModifyObject begin\n"), std::string::npos) << whole;
  EXPECT_NE(whole.find("prompt: "), std::string::npos) << whole;
  EXPECT_EQ(r.output.find("ModifyObject begin"), std::string::npos) << r.output;
  // What the samples write, relative to the output folder; some of them use a subfolder there.
  for (const char* file : {"torus_shatter.obj", "rigid/wall_sim.qvs", "cache/wall.qvc", "cache/pieces.qvc",
                           "cache/cache_frame_100.obj", "torus_tetra.obj", "connect/wall_connect.qvs",
                           "bomb/wall_bomb_030.obj", "bomb/wall_bomb.qvs", "qvbp/boxes_frame_100.obj",
                           "clusters/wall_clusters.obj", "cracks/wall_cracks.obj",
                           "script_utils/boxes_exploded.obj"})
    EXPECT_TRUE(std::filesystem::exists(out_ / file)) << file;
}

TEST_F(DemoScript, AFailedSampleIsNamedWithItsLastLinesAndFailsTheDemo) {
  // The torus with four faces gone: open, which the Shatter pass refuses.
  std::ifstream torus("samples/torus.obj");
  std::ofstream open(out_ / "open.obj");
  // Counts face lines only, as the increment is skipped for other lines: faces 1 to 4 are dropped
  // and the fifth, with 5 > 4, is the first one kept. All the vertices stay, so the indices in the
  // remaining faces still fit.
  int faces = 0;
  for (std::string line; std::getline(torus, line);)
    if (!line.starts_with("f ") || ++faces > 4) open << line << "\n";
  // The stream lives to the end of the test, so without this close the demo could read a file
  // whose last lines are still in the buffer.
  open.close();

  // Every sample in the host fed the open mesh, fracture_demo its own: each
  // failure is shown and the demo goes on to the next sample.
  const std::string open_mesh = "='" + (out_ / "open.obj").string() + "'";
  // Four samples get the open mesh, yet five are expected to fail: cache is given none and reports
  // that it has no scene. That leaves 6 of the 11 ok.
  const qvtest::ProgramRun r =
      demo("shatter" + open_mesh + " rigid" + open_mesh + " connect" + open_mesh + " bomb" + open_mesh);
  // Status 1 stands for a failed sample, while refused arguments give 2.
  EXPECT_EQ(r.status, 1) << r.output;
  // The limit for one screen holds with five failures too, so the demo can show only a short tail
  // of each log.
  EXPECT_LT(lines(r.output).size(), 68u) << r.output;
  for (const std::string& shown : std::vector<std::string>{
           "shatter  FAILED", "exit 1; the last lines of " + log("shatter") + ":\n",
           "  | shatter_demo: the first pass failed: PreShatter: Input mesh invalid\n",
           "  | rigid_bomb_demo: the Shatter pass failed: PreShatter: Input mesh invalid\n",
           "  | cache_demo: no scene ",
           "\ndemo: 11 samples, 6 ok, 5 failed (shatter rigid cache connect bomb), "})
    EXPECT_NE(r.output.find(shown), std::string::npos) << shown << "\n" << r.output;
  EXPECT_TRUE(r.output.ends_with("; exit 1\n")) << r.output;
  // The shatter line is already matched in the list above.
  for (const char* name : {"rigid", "cache", "connect", "bomb"})
    EXPECT_TRUE(shows(r.output, name, "FAILED"))
        << name << "\n" << r.output;
  // A mesh given to one sample must not reach the others, and a failure must not keep them from
  // running.
  for (const char* name : {"voronoi", "tetra", "qvbp", "clusters", "cracks", "utils"})
    EXPECT_TRUE(shows(r.output, name, "ok"))
        << name << "\n" << r.output;
}

TEST_F(DemoScript, ArgumentsOtherThanASampleAndAMeshAreRefusedBeforeAnyRun) {
  // An unknown name, a known name without a mesh, and a mesh without a name.
  for (const char* args : {"nosuch=samples/wall.obj", "shatter", "=samples/wall.obj"}) {
    SCOPED_TRACE(args);
    const qvtest::ProgramRun r = demo(args);
    EXPECT_EQ(r.status, 2) << r.output;
    // The message lists ten names, one fewer than kSamples: cache takes no mesh.
    EXPECT_NE(r.output.find("demo: arguments are NAME=IN.obj with NAME one of shatter rigid voronoi tetra connect "
                            "bomb qvbp clusters cracks utils, not '" + std::string(args) + "'\n"),
              std::string::npos)
        << r.output;
    // SetUp left the folder empty, so a logs folder could come only from a run that got past the
    // argument check.
    EXPECT_FALSE(std::filesystem::exists(out_ / "logs"));
  }
}
#endif

}  // namespace
