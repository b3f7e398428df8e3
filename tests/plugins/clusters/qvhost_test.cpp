// The Clusters modifier in the headless host: listed, added to an imported
// mesh, edited by name, kept in range and saved and loaded by a script.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/program_run.h"

namespace {

#if defined(QVHOST_EXE) && defined(QV_CLUSTERS_MODULE)
// The host gets the folder that holds the module, so other modules in that folder are available to
// the scripts too. Paths are put in single quotes to keep spaces together; the args are appended
// as they are, so callers quote their own paths. These tests exist only in builds that define both
// the host and the module path.
std::string Host(const std::string& args) {
  const std::string plugins = std::filesystem::path(QV_CLUSTERS_MODULE).parent_path().string();
  return std::string("'") + QVHOST_EXE + "' --plugins '" + plugins + "' " + args;
}

TEST(ClustersInQvhost, ListsTheModuleAndTheClass) {
  const qvtest::ProgramRun run = qvtest::RunProgram(Host("--list"));
  ASSERT_EQ(run.status, 0) << run.output;
  // The match is on the whole description, including the version and the class count, so adding a
  // class to the module or raising its version means editing this text.
  EXPECT_NE(run.output.find("QVClusters2024_x64.dlm \"Quarvex Clusters plugin\" version 0x65904000, 1 classes"),
            std::string::npos)
      << run.output;
  // The class id and super class id are how a saved scene finds its plugin again, so a change here
  // would leave existing scenes without their modifier.
  EXPECT_NE(run.output.find("\"Quarvex Clusters\" internal Quarvex Clusters, category \"Quarvex\", class id "
                            "(0x69910002, 0x00026991), super class 0x00000810"),
            std::string::npos)
      << run.output;
}

TEST(ClustersInQvhost, AScriptEditsKeepsInRangeSavesAndLoadsTheBlock) {
  std::filesystem::create_directories(QV_CLUSTERS_OUTPUT);
  const std::string scene = std::string(QV_CLUSTERS_OUTPUT) + "/clusters_scene.qvs";
  // A scene left by an earlier run is removed first, so the load reported at the end can only have
  // read what this run saved. Removing a file that does not exist is not an error.
  std::filesystem::remove(scene);
  const qvtest::ProgramRun run = qvtest::RunProgram(Host(std::string("'") + QV_CLUSTERS_SCRIPTS +
                                                         "/clusters_scene.py' '" + QV_SAMPLES + "/torus.obj' '" +
                                                         scene + "'"));
  ASSERT_EQ(run.status, 0) << run.output;
  // The whole output is compared, so the order of the parameters, their Python types and the
  // warning texts are all fixed here. Out-of-range values go to the nearer limit: 150 percent is
  // kept as 100, and an outside mode of -2 as 0. The radius limit 5e-04 prints as
  // 0.0005000000237487257 because it is stored as a float and shown with double precision.
  const std::string expected =
      "class Quarvex Clusters on torus ['Quarvex Clusters']\n"
      "defaults [('seed', 0), ('pc_radius', 10.0), ('pc_numpoints', 30), ('pc_custom_points', []), "
      "('pc_bias', 0.5), ('cluster_percentage', 100.0), ('cluster_outside', 2), ('selection_mode', 0), "
      "('cluster_scale', 100.0), ('cluster_color', False), ('cluster_scale_outside', False), ('pc_mode', 0), "
      "('pc_type', 0), ('cluster_connectivity', True), ('pc_width', 10.0), ('pc_length', 10.0), "
      "('pc_height', 10.0), ('export_basename', 'Cluster_'), ('export_delete', True), "
      "('export_randomcolor', True)]\n"
      "set [('seed', 42), ('pc_radius', 2.5), ('pc_numpoints', 12), ('pc_custom_points', "
      "[Point3(1.0, 2.0, 3.0), Point3(-1.0, 0.0, 4.0)]), ('pc_bias', 0.25), ('cluster_percentage', 60.0), "
      "('cluster_outside', 3), ('selection_mode', 4), ('cluster_scale', 50.0), ('cluster_color', True), "
      "('cluster_scale_outside', True), ('pc_mode', 1), ('pc_type', 2), ('cluster_connectivity', False), "
      "('pc_width', 4.0), ('pc_length', 5.0), ('pc_height', 6.0), ('export_basename', 'Chunk_'), "
      "('export_delete', False), ('export_randomcolor', False)]\n"
      "kept pc_radius 0.0005000000237487257 ['parameter pc_radius of Quarvex Clusters: 0 is outside its range "
      "5e-04 to 1e+07; it holds 5e-04']\n"
      "kept pc_numpoints 1 ['parameter pc_numpoints of Quarvex Clusters: 0 is outside its range 1 to 10000000; "
      "it holds 1']\n"
      "kept cluster_percentage 100.0 ['parameter cluster_percentage of Quarvex Clusters: 150 is outside its "
      "range 0 to 100; it holds 100']\n"
      "kept cluster_outside 0 ['parameter cluster_outside of Quarvex Clusters: -2 is outside its range 0 to 3; "
      "it holds 0']\n"
      "loaded Quarvex Clusters True\n";
  EXPECT_EQ(run.output, expected);
}

// Run with the Shatter module beside it: the wall in 60 Voronoi pieces,
// clustered around 8 seeds.
TEST(ClustersInQvhost, HalvedClustersOfAFracturedWallKeepAnEighthOfItsVolume) {
  const std::string out = std::string(QV_CLUSTERS_OUTPUT) + "/wall";
  const qvtest::ProgramRun run = qvtest::RunProgram(Host(std::string("'") + QV_CLUSTERS_SCRIPTS +
                                                         "/clusters_wall.py' '" + QV_SAMPLES + "/wall.obj' '" +
                                                         QV_SAMPLES + "' '" + out + "'"));
  ASSERT_EQ(run.status, 0) << run.output;
  // Only these parts of the output are looked for, as the rest may vary. Scaling to half along
  // three axes leaves 0.5 * 0.5 * 0.5 = 0.125 of the volume. The eighth has no line end in its
  // pattern, so more text may follow it on that line.
  for (const char* line : {"pieces 60 60 []\n", "closed True\n", "an eighth True", "unchanged True\n"})
    EXPECT_NE(run.output.find(line), std::string::npos) << line << " in\n" << run.output;
}

// The sample: the fractured wall exploded into one node per cluster that
// together hold its faces and its volume.
TEST(ClustersInQvhost, TheDemoExplodesTheFracturedWallIntoClosedClusters) {
  const std::string out = std::string(QV_CLUSTERS_OUTPUT) + "/demo";
  // The folder is cleared so that the OBJ file checked at the end must come from this run.
  std::filesystem::remove_all(out);
  const qvtest::ProgramRun run = qvtest::RunProgram(Host(std::string("'") + QV_SAMPLES + "/clusters_demo.py' '" +
                                                         QV_SAMPLES + "/wall.obj' '" + out + "'"));
  ASSERT_EQ(run.status, 0) << run.output;
  // Equal face counts show that no face was lost or copied between the nodes. The trailing space
  // after the volume result leaves room for what the script prints after it.
  for (const char* line : {"fractured into 60 pieces\n", "pieces in the nodes 60\n", "faces 1846 of 1846\n",
                           "closed True\n", "volume kept True "})
    EXPECT_NE(run.output.find(line), std::string::npos) << line << " in\n" << run.output;
  const std::size_t at = run.output.find("exploded into ");
  // This has to stop the test when the text is missing: npos + 14 would wrap round to a small
  // index and the number would be read from the wrong place.
  ASSERT_NE(at, std::string::npos) << run.output;
  // The searched text is 14 characters long, so the substring starts at the number, and stoi stops
  // at the first character that is not a digit.
  const int nodes = std::stoi(run.output.substr(at + 14));
  // One node would mean that the wall was not split at all, and the 8 seeds set the upper limit.
  EXPECT_GE(nodes, 2);
  EXPECT_LE(nodes, 8) << "no more nodes than seeds";
  EXPECT_TRUE(std::filesystem::exists(out + "/wall_clusters.obj"));
}

// Covers both ways a call can be turned down: a wrong argument type raises a TypeError that names
// the argument and the method, while the empty and loose calls return False or an empty list
// without raising.
TEST(ClustersInQvhost, SetPointsStoresObjectSpacePointsAndRefusesWhatIsNoPointArray) {
  const qvtest::ProgramRun run = qvtest::RunProgram(
      Host(std::string("'") + QV_CLUSTERS_SCRIPTS + "/clusters_set_points.py' '" + QV_SAMPLES + "/torus.obj'"));
  ASSERT_EQ(run.status, 0) << run.output;
  // The output is compared as a whole, so the list printed after setPoints has to hold the three
  // points in order, and an extra warning would fail the test too.
  EXPECT_EQ(run.output,
            "set True\n"
            "stored [Point3(1.0, 0.0, 0.0), Point3(0.0, 2.0, 0.0), Point3(3.0, 1.0, 5.0)]\n"
            "undo True True\n"
            "TypeError Unable to convert: 42 to type: Array of Point3 (argument 'points' of IClusters.setPoints)\n"
            "empty False\n"
            "loose explode []\n"
            "loose setPoints False\n");
}

// The enabling table through qvhost.control, then the Export button with an
// empty base name: "Box001_Cluster_...", selected.
TEST(ClustersInQvhost, TheRolloutEnablesItsControlsAndExportsWithTheDefaultName) {
  // This drives the rollout from a script in a separate process, whereas rollout_test.cpp reads
  // the same controls directly through their window handles.
  const qvtest::ProgramRun run = qvtest::RunProgram(
      Host(std::string("'") + QV_CLUSTERS_SCRIPTS + "/clusters_rollout.py' '" + QV_SAMPLES + "/torus.obj'"));
  ASSERT_EQ(run.status, 0) << run.output;
  // The three numbers that open each of the first lines are the same triples as the first three
  // cases in rollout_test.cpp: gizmo mode, point type and outside mode. The columns after them
  // follow the script's order of controls, so a new control in that list changes these strings.
  for (const char* line : {"0 0 2 E- E- EV EV EV EV EV EV -V EV E- EV\n", "1 1 0 EV EV E- E- -V -V EV EV EV E- EV -V\n",
                           "0 2 3 E- E- EV EV EV EV -V -V -V EV E- EV\n", "basename ''\n", "made [True]\n",
                           "selected True\n"})
    EXPECT_NE(run.output.find(line), std::string::npos) << line << " in\n" << run.output;
}
#endif

}  // namespace
