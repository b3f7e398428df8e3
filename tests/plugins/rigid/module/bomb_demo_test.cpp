// The bomb demo as scripts/demo.sh runs it: a wall standing on the ground,
// a bomb dragged in beside it and listed as a supporting object, and the
// sample's own checks of what the blast did.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/obj_io.h"
#include "support/program_run.h"

namespace {

// The centre of each group's corners, one corner per face corner.
std::vector<Point3> group_centres(const host::ObjScene& scene) {
  std::vector<Point3> sum(scene.groupNames.size(), Point3(0, 0, 0));
  std::vector<int> n(scene.groupNames.size(), 0);
  for (int f = 0; f < scene.mesh.getNumFaces(); ++f)
    for (int k = 0; k < 3; ++k) {
      sum[scene.faceGroups[f]] += scene.mesh.getVert(static_cast<int>(scene.mesh.faces[f].v[k]));
      ++n[scene.faceGroups[f]];
    }
  for (std::size_t g = 0; g < sum.size(); ++g) sum[g] = sum[g] / static_cast<float>(std::max(1, n[g]));
  return sum;
}

#if defined(QVHOST_EXE) && defined(QV_BOMB_MODULE)
TEST(RigidBombDemo, TheBlastMovesThePiecesNearTheBombFirstAndLosesNone) {
  const std::string out_dir = std::string(QV_RIGID_OUTPUT) + "/bomb_demo";
  std::filesystem::remove_all(out_dir);
  const qvtest::ProgramRun r = qvtest::RunProgram(std::string(QVHOST_EXE) + " --plugins " + QV_PLUGIN_DIR +
                                                  " samples/rigid_bomb_demo.py samples/wall.obj " + out_dir + " 30 30");
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* line : {"bomb QV_Bmb001 at (-60, -30, 0), range 80, blast at frame 5\n",
                           "listed: simulated ['wall'], supporting ['QV_Bmb001']\n",
                           "kept: 30 of 30 pieces in all 31 frames, each of its first volume\n", "\nmoved: "})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
  // The frames as a viewer reads them: every piece in the last, and the
  // piece nearest the bomb thrown farther than the one farthest from it.
  const host::ObjScene first = host::ReadObj(out_dir + "/wall_bomb_000.obj");
  const host::ObjScene last = host::ReadObj(out_dir + "/wall_bomb_030.obj");
  ASSERT_EQ(first.groupNames.size(), 30u);
  ASSERT_EQ(last.groupNames.size(), first.groupNames.size());
  const std::vector<Point3> from = group_centres(first), to = group_centres(last);
  const Point3 bomb(-60, -30, 0);
  const auto by_distance = [&](std::size_t a, std::size_t b) { return Length(from[a] - bomb) < Length(from[b] - bomb); };
  std::vector<std::size_t> order(from.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), by_distance);
  EXPECT_GT(Length(to[order.front()] - from[order.front()]), Length(to[order.back()] - from[order.back()]));
  EXPECT_TRUE(std::filesystem::exists(out_dir + "/wall_bomb.qvs"));
}
#endif

}  // namespace
