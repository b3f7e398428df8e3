// The scripting utilities in the headless host: the module and both
// interfaces listed, and the sample that explodes three boxes and blends
// two transforms.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace {

#ifdef QVHOST_EXE
// Single quotes keep paths with spaces in one piece. args is added as it stands, so a caller has
// to quote its own paths, as the sample test does with its output directory.
qvtest::ProgramRun Qvhost(const std::string& args) {
  return qvtest::RunProgram(std::string("'") + QVHOST_EXE + "' --plugins '" + QV_PLUGIN_DIR + "' " + args);
}

TEST(ScriptUtilsQvhost, ListsTheUtilityAndBothInterfaces) {
  const qvtest::ProgramRun r = Qvhost("--list");
  ASSERT_EQ(r.status, 0) << r.output;
  // Each entry is searched for as a substring of the whole output, so other plug-ins may be listed
  // around it, but spacing, defaults and line ends inside an entry must match exactly.
  for (const char* line : {
           "  QVMxs2025_x64.gup \"Quarvex MaxScript Extension\" version 0x69784200, 1 classes\n",
           "  \"QVMxs\" internal QVMxs, category \"Quarvex\", class id (0x1d014c61, 0x560f2131), super class "
           "0x000010e0\n",
           "  Geometry (0x1d014c62, 0x560f2132) core\n"
           "    0 explodeToElements(node: node, deleteOriginal: Boolean = false, suffix: String = \"\") -> Value\n",
           "  Utils (0x1d014c63, 0x560f2133) core\n"
           "    0 blendMatrices(m1: Matrix3&, m2: Matrix3&, blend: Float) -> Matrix3\n"
           "    1 reduceKeys(controller: Value, interval: Interval, stepSize: Time, thresh: Float = 0.02) -> void\n"
           "    2 linkAndBake(sourceNode: node, targetNodes: Array of node&, rangeStart: Time = null, rangeEnd: "
           "Time = null, stepSize: Time = null, refFrame: Time = null, createScaleKeys: Boolean = false) -> void\n"
           "    3 getVectorArray(partPositions: Value, partVelocities: Value, nodePositions: Value, dist: Float, "
           "mult: Float) -> Value\n"})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
}

// Faces and signed volume of each group of an OBJ file, in file order.
struct Group {
  std::string name;
  int faces = 0;
  double volume = 0.0;
};
// Reads only the v, g and f lines. Vertices are numbered through the whole file, so v is kept
// across groups.
std::vector<Group> Groups(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::array<double, 3>> v;
  std::vector<Group> groups;
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    std::string word;
    s >> word;
    if (word == "v") {
      std::array<double, 3> p{};
      s >> p[0] >> p[1] >> p[2];
      v.push_back(p);
    } else if (word == "g") {
      groups.push_back(Group{line.substr(2)});
    } else if (word == "f") {
      // Faces that come before the first g line go into a group without a name.
      if (groups.empty()) groups.push_back(Group{""});
      std::vector<int> c;
      // std::stoi stops at the first slash, so a corner such as 5/2/1 gives vertex 5. OBJ counts
      // vertices from 1, hence the minus 1; an index outside the list makes v.at throw.
      for (std::string corner; s >> corner;) c.push_back(std::stoi(corner) - 1);
      // Splits a polygon into a fan around its first corner, so faces counts triangles: a quad
      // adds 2.
      for (size_t k = 1; k + 1 < c.size(); ++k) {
        const auto &a = v.at(c[0]), &b = v.at(c[k]), &d = v.at(c[k + 1]);
        // Adds the signed volume of the tetrahedron between the origin and the triangle, a sixth
        // of a · (b × d). Over a closed surface with consistent winding the parts outside cancel
        // and the sum is the enclosed volume.
        groups.back().volume += (a[0] * (b[1] * d[2] - b[2] * d[1]) - a[1] * (b[0] * d[2] - b[2] * d[0]) +
                                 a[2] * (b[0] * d[1] - b[1] * d[0])) / 6.0;
        ++groups.back().faces;
      }
    }
  }
  // Groups without faces are dropped, so the counts of 1 and 3 groups below cover only those with
  // geometry.
  std::erase_if(groups, [](const Group& g) { return g.faces == 0; });
  return groups;
}

TEST(ScriptUtilsQvhost, TheSampleExplodesThreeBoxesIntoThreeGroupsThatKeepFacesAndVolume) {
  const std::string dir = std::string(QV_SCRIPT_UTILS_OUTPUT) + "/demo";
  // Clears the output of earlier runs, so the OBJ file read below must come from this one.
  std::filesystem::remove_all(dir);
  // The sample paths are relative, so the test has to run in the directory that holds samples.
  const qvtest::ProgramRun r = Qvhost("samples/script_utils_demo.py samples/three_boxes.obj '" + dir + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* line : {"exploded three_boxes into 3 nodes", "volume kept ok", "halfway between "})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
  // The bake keys every frame of 0 to 100; the move is a line, so the
  // reduction keeps only a few position keys.
  const std::size_t baked = r.output.find("baked ");
  // The position of this text is the start of the next two searches, which makes the order bake
  // first, then reduction part of the check.
  ASSERT_NE(baked, std::string::npos) << r.output;
  EXPECT_NE(r.output.find("keys position 101, rotation 101, scale 0", baked), std::string::npos) << r.output;
  const std::size_t reduced = r.output.find("reduced to ", baked);
  ASSERT_NE(reduced, std::string::npos) << r.output;
  // Reads the number that follows the text; 101 is the key count before the reduction.
  EXPECT_LT(std::stoi(r.output.substr(reduced + std::string("reduced to ").size())), 101) << r.output;

  const std::vector<Group> source = Groups("samples/three_boxes.obj");
  ASSERT_EQ(source.size(), 1u);
  const std::vector<Group> made = Groups(dir + "/boxes_exploded.obj");
  ASSERT_EQ(made.size(), 3u);
  int faces = 0;
  double volume = 0.0;
  // The order matters, as box i is compared with group i of the written file. The three add up to
  // 1384.
  const double boxVolumes[] = {1000.0, 192.0, 192.0};
  for (size_t i = 0; i < made.size(); ++i) {
    faces += made[i].faces;
    volume += made[i].volume;
    EXPECT_NEAR(made[i].volume, boxVolumes[i], 1e-3) << made[i].name;
  }
  EXPECT_EQ(faces, source[0].faces);
  // This tolerance is relative: for a total of 1384 it allows about 0.0014.
  EXPECT_NEAR(volume, source[0].volume, 1e-6 * source[0].volume);
}
#endif

}  // namespace
