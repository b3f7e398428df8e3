// What the user runs: the Cracks module loaded by qvhost, listed, driven by
// a script through its block and rollout, and the demo on the shattered
// wall.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/program_run.h"

namespace {

#ifdef QVHOST_EXE
qvtest::ProgramRun Qvhost(const std::string& args) {
  return qvtest::RunProgram(std::string(QVHOST_EXE) + " --plugins " + QV_PLUGIN_DIR + " " + args);
}

TEST(CracksQvhost, TheModuleListsItsModifier) {
  const qvtest::ProgramRun r = Qvhost("--list");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::size_t at = r.output.find("Quarvex Cracks");
  ASSERT_NE(at, std::string::npos) << r.output;
  const std::string line = r.output.substr(at, r.output.find('\n', at) - at);
  for (const char* part : {"qvCracksMod", "QuarvexTools"}) EXPECT_NE(line.find(part), std::string::npos) << line;
}

TEST(CracksQvhost, AScriptDrivesTheRolloutAndThePass) {
  const qvtest::ProgramRun r = Qvhost(std::string(QV_CRACKS_SCRIPTS) + "/rollout.py");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("rollout ok"), std::string::npos) << r.output;
}

// The demo's radius and two more: at 25 and 100 pieces meet four to an
// edge where only one plane's faces go, and every element still closes.
TEST(CracksQvhost, TheDemoWeldsThePiecesOutsideTheRadius) {
  for (const char* radius : {"40", "25", "100"}) {
    SCOPED_TRACE(std::string("radius ") + radius);
    const std::string dir = std::string(QV_CRACKS_OUTPUT) + "/demo" + radius;
    const std::string out = dir + "/wall_cracks.obj";
    std::filesystem::remove_all(dir);
    const qvtest::ProgramRun r = Qvhost("samples/cracks_demo.py samples/wall.obj " + out + " " + radius);
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* line : {"closed: ", "relative difference", "(ok)", "fewer elements than pieces: ok"})
      EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
    EXPECT_EQ(r.output.find("OPEN"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("MISMATCH"), std::string::npos) << r.output;
    EXPECT_TRUE(std::filesystem::exists(out));
  }
}
#endif

}  // namespace
