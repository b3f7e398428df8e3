// The plug-in in the headless host: listed, reached by scripts as the global
// qvbp, and the demo sample with its own check.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/program_run.h"

namespace {

#ifdef QVHOST_EXE
// Builds a shell command that loads plug-ins from the folder of the built module. The folder is
// quoted here, but args goes in as it is, so callers quote their own paths.
std::string Host(const std::string& args) {
  const std::string plugins = std::filesystem::path(QV_BULLET_MODULE).parent_path().string();
  return std::string(QVHOST_EXE) + " --plugins '" + plugins + "' " + args;
}

// Returns the path already in single quotes, ready to be passed to Host or joined with further
// arguments.
std::string Script(const char* name) { return "'" + std::string(QV_BULLET_SCRIPTS) + "/" + name + "'"; }

TEST(BulletScriptInQvhost, ListsTheModuleAndItsCoreInterface) {
  const qvtest::ProgramRun r = qvtest::RunProgram(Host("--list"));
  ASSERT_EQ(r.status, 0) << r.output;
  // Looks for fragments rather than the full listing, so other modules or lines in the output do
  // not matter. The listing shows types by their script names, such as Boolean for a TYPE_bool
  // result.
  for (const char* shown : {"QV_Bullet_2026_x64.dlx \"Interval Array Function\" version 0x6d604400, 0 classes",
                            "qvbp (0x02cd7640, 0x72161f35) core",
                            "2 addrigidbody(node: node, rbType: String, shType: String) -> Boolean",
                            "53 getpluginbuild() -> Float"})
    EXPECT_NE(r.output.find(shown), std::string::npos) << shown << "\n" << r.output;
}

TEST(BulletScriptInQvhost, ScriptCallsWordsResultsAndRefusals) {
  const qvtest::ProgramRun r = qvtest::RunProgram(Host(Script("qvbp_calls.py")));
  EXPECT_EQ(r.status, 0);
  // The entire output is compared, so order counts too. The refused words leave mass 0.0 though
  // the volume is known; once added, the box has density 1.0 and therefore a mass equal to its
  // volume, 3.5396. The refused setmass call leaves that mass as it was.
  EXPECT_EQ(r.output,
            "global True <Interface:qvbp>\n"
            "test None build 1.0\n"
            "gravity Point3(0.0, 0.0, -98.0)\n"
            "Unknown type: \"DYNAMIC\", see available types\n"
            "Unknown type: \"cube\", see available types\n"
            "Unknown type: \"rigid\", see available types\n"
            "after bad words: volume 3.5396058559417725 mass 0.0\n"
            "box mass 3.5396 density 1.0 volume 3.5396\n"
            "spare volume 0.3933, still without body: mass 0.0\n"
            "solver iterations 1.0\n"
            "refused: ScriptTypeError Unable to convert: \"heavy\" to type: Float (argument 'val' of qvbp.setmass)\n"
            "refused: ScriptTypeError Argument count error: qvbp.simulate wanted 3, got 1\n"
            "mass kept 3.5396\n"
            "contacts True nodes ['box', 'ground']\n"
            "beyond None 0.0 Point3(0.0, 0.0, 0.0)\n"
            "box pivot fell 10: True\n"
            "after removeall 0 0.0\n");
}

// The script deletes nodes while their bodies are being simulated. The run has to finish, go on
// moving the other boxes and name no deleted node in a contact.
TEST(BulletScriptInQvhost, NodeDeletedMidRunDoesNotStopIt) {
  const qvtest::ProgramRun r =
      qvtest::RunProgram(Host(Script("deleted_mid_run.py") + " '" + QV_SOURCE_DIR + "/samples/qvbp_boxes.obj'"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output,
            "deleted ['box01', 'box02'] still in the scene: []\n"
            "the others moved: True\n"
            "contact nodes all live: True\n"
            "after reset 0\n");
}

TEST(BulletScriptInQvhost, DemoDropsTheBoxesOntoTheGround) {
  const std::string out = std::string(QV_BULLET_OUTPUT) + "/demo";
  // Clears the output of earlier runs; otherwise old OBJ files could satisfy the checks at the
  // end.
  std::filesystem::remove_all(out);
  // The sample paths are relative, hence the cd. The output path is resolved by the program after
  // the cd and by this test from its own directory, so it has to be absolute to mean the same
  // place in both.
  const qvtest::ProgramRun r = qvtest::RunProgram("cd '" + std::string(QV_SOURCE_DIR) + "' && " +
                                                  Host("samples/qvbp_demo.py samples/qvbp_boxes.obj '" + out + "'"));
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* shown : {"bodies: ground static box, 10 dynamic hulls, ", "simulated 100 frames of 2 passes, wrote 10 OBJ files",
                            "on the ground: 10 of 10 boxes, ground top 0.000", " after\n"})
    EXPECT_NE(r.output.find(shown), std::string::npos) << shown << "\n" << r.output;
  // The two contact counts are checked from opposite sides: the one before removal must not be 0,
  // and the one after it must be.
  EXPECT_EQ(r.output.find("contacts 0 before"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(", 0 after\n"), std::string::npos) << r.output;
  // Ten files, one for each tenth frame, numbered with three digits from 010 to 100.
  for (int frame = 10; frame <= 100; frame += 10) {
    char name[32];
    std::snprintf(name, sizeof name, "/boxes_frame_%03d.obj", frame);
    EXPECT_TRUE(std::filesystem::exists(out + name)) << name;
  }
}

TEST(BulletScriptInQvhost, DemoRefusesAMeshWithoutGround) {
  const qvtest::ProgramRun r = qvtest::RunProgram("cd '" + std::string(QV_SOURCE_DIR) + "' && " +
                                                  Host("samples/qvbp_demo.py samples/ball.obj '" +
                                                       std::string(QV_BULLET_OUTPUT) + "/noground'"));
  // A mesh without a ground group ends the demo with status 1 and a message naming the file,
  // rather than a run in which the boxes have nothing to land on.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("qvbp_demo: samples/ball.obj has no group named ground"), std::string::npos) << r.output;
}
#endif

}  // namespace
