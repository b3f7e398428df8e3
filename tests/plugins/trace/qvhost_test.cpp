// The trace object in the headless host: listed, made by a drag, its bitmap
// set by file name, its rollouts switched as a user switches parameters and
// their commands run as a user runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/program_run.h"

namespace {

#if defined(QVHOST_EXE) && defined(QV_TRACE_MODULE)
// The folder that holds the trace module is the one passed as the plugin folder. The program and
// that folder are quoted here, while args is appended as it stands, so a caller quotes its own
// paths.
std::string Host(const std::string& args) {
  const std::string plugins = std::filesystem::path(QV_TRACE_MODULE).parent_path().string();
  return std::string("'") + QVHOST_EXE + "' --plugins '" + plugins + "' " + args;
}

TEST(TraceInQvhost, ListsTheModuleAndTheClass) {
  const qvtest::ProgramRun run = qvtest::RunProgram(Host("--list"));
  // The status is asserted first, so a failed run stops here and prints what the host wrote
  // instead of failing on missing text.
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("QVTrace2026_x64.dlo \"Quarvex\" version 0x6d604400, 1 classes"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("\"QV Trace\" internal QV_Trace, category \"Quarvex\", class id (0x74c6104b, "
                            "0x2b39de85), super class 0x00000010"),
            std::string::npos)
      << run.output;
}

TEST(TraceInQvhost, AUserSwitchesTheRollouts) {
  const qvtest::ProgramRun run = qvtest::RunProgram(
      Host(std::string("'") + QV_TRACE_SCRIPTS + "/trace_panel.py' '" + QV_TRACE_DATA + "'"));
  ASSERT_EQ(run.status, 0) << run.output;
  // Compared as one unbroken block: the host may print other text before or after it, but a line
  // added, lost or moved inside it fails the test.
  const std::string expected =
      "made QV_Trace001 20.0 10.0 100.0\n"
      "bitmap True\n"
      "rollouts [('Parameters', 91, True), ('Bitmap / TextureMap', 360, True), ('Interior', 188, True), "
      "('Exterior', 52, True), ('Extension / Shell', 448, True), ('Output Selection', 162, True), "
      "('Advanced Parameters', 165, True), ('Quarvex Parameters', 52, True)]\n"
      "bitmap mode [True, True, False, False, False]\n"
      "mode 1\n"
      "texture mode [False, False, True, True, True]\n"
      "lock [False, False]\n"
      "unlocked [True, True, True]\n";
  EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
}
TEST(TraceInQvhost, AUserRunsTheRolloutCommands) {
  // The script gets this folder as its second argument, so it is made before the run;
  // create_directories accepts a folder left by an earlier run.
  const std::string out = ::testing::TempDir() + "trace_commands";
  std::filesystem::create_directories(out);
  const qvtest::ProgramRun run = qvtest::RunProgram(Host(std::string("'") + QV_TRACE_SCRIPTS +
                                                         "/trace_commands.py' '" + QV_TRACE_DATA + "' '" + out + "'"));
  ASSERT_EQ(run.status, 0) << run.output;
  // Eight points of a square from -1 to 1, its corners and the middles of its sides, listed by x
  // and then by y. The centre (0, 0) is absent because it is not on the outline.
  const std::string square = "[(-1.0, -1.0), (-1.0, 0.0), (-1.0, 1.0), (0.0, -1.0), (0.0, 1.0), (1.0, -1.0), "
                             "(1.0, 0.0), (1.0, 1.0)]";
  // Both splines are expected to print the same square: they differ in knot and line type, not in
  // where their points lie.
  const std::string expected =
      "width 4.0\n"
      "undone 20.0\n"
      "windows [('Quarvex Trace - Bitmap', 4, 4)]\n"
      "shell [('open', 'explorer.exe', True, 10)]\n"
      "straight Editable Spline 2\n"
      " spline True 8 [('corner', 'line')] " + square + "\n"
      " spline True 8 [('bezier', 'curve')] " + square + "\n"
      "handle [-0.2357, -0.2357, 0.0]\n"
      "undo True 2\n"
      "stale 32\n"
      "reloaded 24\n"
      "loaded ['Editable Spline', 'QV Trace']\n";
  EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
}
#endif

}  // namespace
