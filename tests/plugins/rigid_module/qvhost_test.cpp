// The Rigid module as the headless host loads it, and a scene script over
// the wall sample with the Shatter and Rigid modifiers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/program_run.h"

namespace {

#ifdef QVHOST_EXE
// Runs the host with the plug-in directory in front of the given arguments and returns what it
// printed. The arguments are joined into one command string as they are, with no quoting added.
// Pass status to get the exit status as well; null leaves it unread.
std::string RunHost(const std::string& args, int* status = nullptr) {
  const qvtest::ProgramRun r = qvtest::RunProgram(std::string(QVHOST_EXE) + " --plugins " + QV_PLUGIN_DIR + " " + args);
  if (status) *status = r.status;
  return r.output;
}

TEST(RigidModule, HeadlessHostListsTheModuleAndItsClasses) {
  const std::string out = RunHost("--list");
  EXPECT_NE(out.find("Quarvex_Rigid.dlo \"Quarvex Bullet Physic World\" version 0x6d604400, 3 classes"),
            std::string::npos)
      << out;
  // Each class line is searched for on its own, so neither their order nor other lines in the
  // listing matter. Name, category and both ids must match to the character.
  for (const char* line :
       {"\"QV_Bullet\" internal QV_Bullet_World, category \"Quarvex\", class id (0x986df9b4, 0x792ce6d7), super class 0x00000010",
        "\"Quarvex Rigid\" internal Quarvex_Rigid_Mod, category \"MAX ADDITIONAL\", class id (0x14ef7d31, 0x0d274686), super class 0x00000810",
        "\"QV_Connect\" internal QV_CONNECTIVITY, category \"Quarvex\", class id (0x2efa139e, 0x612975cf), super class 0x00000010"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST(RigidModule, WallScriptEvaluatesSavesAndLoads) {
  // Created before the host runs, since the script is given a scene path inside it.
  std::filesystem::create_directories(QV_RIGID_OUTPUT);
  const std::string scene = std::string(QV_RIGID_OUTPUT) + "/rigid_wall.scene";
  // Starts as a failure value, so a zero below must have come from the host.
  int status = -1;
  const std::string out =
      RunHost(std::string(QV_RIGID_SCRIPTS) + "/rigid_wall.py samples/wall.obj " + scene, &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("elements at frames 0 and 30"), std::string::npos) << out;
  // This message and the next are expected together with exit status 0: the script meets both
  // errors and still runs to its end.
  EXPECT_NE(out.find("unknown id:"), std::string::npos) << out;
  EXPECT_NE(out.find("parameter id 9999"), std::string::npos) << out;
  EXPECT_NE(out.find("saved and loaded"), std::string::npos) << out;
}

// Convex pieces, and concave ones of low quality among the demolition's fragments.
TEST(RigidModule, SavedSimulationPlaysTheSameFramesAfterLoadingAndRebuilding) {
  // The type goes into the script's arguments and into the text looked for, so a run that used the
  // other type would not match. The checks do not abort, so type 1 is tried even if type 0 fails.
  for (const char* meshType : {"0", "1"}) {
    int status = -1;
    const std::string out = RunHost(std::string(QV_RIGID_SCRIPTS) + "/saved_simulation.py samples/wall.obj " +
                                        QV_RIGID_OUTPUT + "/saved_simulation " + meshType,
                                    &status);
    EXPECT_EQ(status, 0) << meshType << "\n" << out;
    EXPECT_NE(out.find(std::string("saved simulation, mesh type ") + meshType), std::string::npos) << out;
  }
}

TEST(RigidModule, BakeThroughTheAnimationRolloutKeysOneNodePerPieceWhereTheWallShowsIt) {
  std::filesystem::create_directories(QV_RIGID_OUTPUT);
  int status = -1;
  const std::string out =
      RunHost(std::string(QV_RIGID_SCRIPTS) + "/rigid_bake.py samples/wall.obj " + QV_RIGID_OUTPUT + "/bake", &status);
  EXPECT_EQ(status, 0) << out;
  // The match is on the script's own wording, so a changed message there has to be changed here
  // too.
  EXPECT_NE(out.find("keyed at frames 0 to 99, matching the wall"), std::string::npos) << out;
  EXPECT_NE(out.find("deleted after the bake in one undo entry"), std::string::npos) << out;
}

TEST(RigidModule, BoxSetToFragmentsThroughTheRolloutsBreaksIntoPiecesOfItsVolume) {
  std::filesystem::create_directories(QV_RIGID_OUTPUT);
  int status = -1;
  const std::string out =
      RunHost(std::string(QV_RIGID_SCRIPTS) + "/rigid_demolish.py " + QV_RIGID_OUTPUT, &status);
  EXPECT_EQ(status, 0) << out;
  // The text ends before the number, so the frame at which the box breaks is left open.
  EXPECT_NE(out.find("the box broke at frame"), std::string::npos) << out;
  EXPECT_NE(out.find("fit and reset"), std::string::npos) << out;
}
#endif

}  // namespace
