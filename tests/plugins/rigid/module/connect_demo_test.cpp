// The connectivity demo as the README runs it: a wall held by a
// connectivity object, anchored by a box, broken by a ball.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/program_run.h"

namespace {

#ifdef QVHOST_EXE
TEST(RigidConnectDemo, TheBallBreaksTheWallAboveItsAnchoredBase) {
  const std::string out_dir = std::string(QV_RIGID_OUTPUT) + "/connect_demo";
  std::filesystem::remove_all(out_dir);
  const qvtest::ProgramRun r = qvtest::RunProgram(std::string(QVHOST_EXE) + " --plugins " + QV_PLUGIN_DIR +
                                                  " samples/rigid_connect_demo.py samples/wall.obj " + out_dir +
                                                  " 40 60");
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* line : {"prompt: Caching connections for [QV_Connect001]", "red links at the anchored pieces",
                           "pieces in the base box that moved: 0 of", "with start frame 10:"})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
  EXPECT_TRUE(std::filesystem::exists(out_dir + "/wall_connect_060.obj"));
  EXPECT_TRUE(std::filesystem::exists(out_dir + "/wall_connect.qvs"));
}
#endif

}  // namespace
