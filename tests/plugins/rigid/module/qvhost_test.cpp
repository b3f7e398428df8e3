// The Rigid module as the headless host loads it, and a scene script over
// the wall sample with the Shatter and Rigid modifiers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/obj_io.h"

#include "support/program_run.h"

namespace {

#ifdef QVHOST_EXE
// Runs the host with the plugin directory set and hands back its output, which the tests search
// and also print on failure. The arguments are pasted onto the command line as they are, so the
// caller puts the spaces between them. The exit status is stored only when a pointer is given.
std::string RunHost(const std::string& args, int* status = nullptr) {
  const qvtest::ProgramRun r = qvtest::RunProgram(std::string(QVHOST_EXE) + " --plugins " + QV_PLUGIN_DIR + " " + args);
  if (status) *status = r.status;
  return r.output;
}

// Compares whole lines of the listing, ids included. The same names and class ids stand in the
// descriptor test's table, so a change of identity has to be made in both places.
TEST(RigidModule, HeadlessHostListsTheModuleAndItsClasses) {
  const std::string out = RunHost("--list");
  EXPECT_NE(out.find("Quarvex_Rigid.dlo \"Quarvex Bullet Physic World\" version 0x6d604400, 3 classes"),
            std::string::npos)
      << out;
  // Each class is searched for separately, so the order in which the host prints them is free.
  for (const char* line :
       {"\"QV_Bullet\" internal QV_Bullet_World, category \"Quarvex\", class id (0x986df9b4, 0x792ce6d7), super class 0x00000010",
        "\"Quarvex Rigid\" internal Quarvex_Rigid_Mod, category \"MAX ADDITIONAL\", class id (0x14ef7d31, 0x0d274686), super class 0x00000810",
        "\"QV_Connect\" internal QV_CONNECTIVITY, category \"Quarvex\", class id (0x2efa139e, 0x612975cf), super class 0x00000010"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

// The script does the checking and this test reads its report. The unknown parameter id 9999 is
// asked for on purpose: the script must report it and still finish with status 0.
TEST(RigidModule, WallScriptEvaluatesSavesAndLoads) {
  // The script saves its scene into this directory, so it is made before the run.
  std::filesystem::create_directories(QV_RIGID_OUTPUT);
  const std::string scene = std::string(QV_RIGID_OUTPUT) + "/rigid_wall.scene";
  int status = -1;
  const std::string out =
      RunHost(std::string(QV_RIGID_SCRIPTS) + "/rigid_wall.py samples/wall.obj " + scene, &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("elements at frames 0 and 30"), std::string::npos) << out;
  EXPECT_NE(out.find("unknown id:"), std::string::npos) << out;
  EXPECT_NE(out.find("parameter id 9999"), std::string::npos) << out;
  EXPECT_NE(out.find("saved and loaded"), std::string::npos) << out;
}

TEST(RigidModule, ScriptsDriveTheWorldRolloutsControlByControl) {
  int status = -1;
  const std::string out =
      RunHost(std::string(QV_RIGID_SCRIPTS) + "/world_panel.py " + QV_RIGID_OUTPUT + "/world_panel", &status);
  ASSERT_EQ(status, 0) << out;
  // The closing newline is part of each text, so a list with further entries behind the expected
  // ones does not match. The steps build on each other: with entries 0 and 2 selected, removing
  // them leaves box1 alone.
  for (const char* line : {"listed ['box0', 'box1', 'box2']\n", "selected [0, 2]\n", "after remove ['box1']\n",
                           "double-click selects ['box1']\n", "picked True ['box1', 'box2']\n",
                           "range True -> False loop False\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
}

// One piece of a frame's OBJ: its faces' corners, its volume and its
// lowest point.
struct Piece {
  // Kept in file order, so face f of a piece in one frame can be set against face f of the same
  // piece in another.
  std::vector<std::array<Point3, 3>> faces;
  // Signed: the sign follows the winding of the faces, which is why the tolerance in the demo test
  // uses the absolute value.
  double volume = 0.0;
  // Starts at the largest float so that the first corner replaces it.
  float lowest = FLT_MAX;
  Point3 centre;
};

// Gathers the faces of one OBJ by group name, which is how a piece is recognised from frame to
// frame. The centre is the mean of the face centres, not a centre of mass; that is enough to see
// whether a piece went down.
std::map<std::string, Piece> ReadPieces(const std::string& path) {
  const host::ObjScene obj = host::ReadObj(path);
  std::map<std::string, Piece> pieces;
  for (int f = 0; f < obj.mesh.getNumFaces(); ++f) {
    Piece& p = pieces[obj.groupNames[static_cast<std::size_t>(obj.faceGroups[static_cast<std::size_t>(f)])]];
    std::array<Point3, 3> corners;
    for (int k = 0; k < 3; ++k) corners[k] = obj.mesh.verts[obj.mesh.faces[f].v[k]];
    // Adds the signed volume of the tetrahedron between the origin and the face; over a closed
    // surface these sum to the volume wherever the piece lies. A face with corners (1,0,0),
    // (0,1,0), (0,0,1) adds 1/6.
    p.volume += DotProd(corners[0], CrossProd(corners[1], corners[2])) / 6.0;
    for (const Point3& c : corners) {
      p.lowest = std::min(p.lowest, c.z);
      p.centre += c / 3.0f;
    }
    p.faces.push_back(corners);
  }
  // A piece enters the map only through one of its faces, so the count is never zero.
  for (auto& [name, p] : pieces) p.centre /= static_cast<float>(p.faces.size());
  return pieces;
}

TEST(RigidModule, DemoDropsTheShatteredWallOntoTheGroundPiecesKeepingTheirShape) {
  const std::string dir = std::string(QV_RIGID_OUTPUT) + "/rigid_demo";
  // Clears an earlier run's frames, so the files read below were written by this one.
  std::filesystem::remove_all(dir);
  int status = -1;
  const std::string out = RunHost("samples/rigid_demo.py samples/wall.obj " + dir + " 30 100", &status);
  ASSERT_EQ(status, 0) << out;
  for (const char* line : {"shattered wall into 30 pieces", "Add.. 1: listed ['wall']", "Add.. 2: listed ['wall']",
                           "frame 0 pieces 30", "frame 100 pieces 30", "scene saved ->",
                           "and 101 frames written again, identical"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  EXPECT_TRUE(std::filesystem::exists(dir + "/wall_sim.qvs"));

  // The wall is 100 high, lifted 10 above the ground at the world's node.
  const float height = 100.0f;
  // Frame 0 is the reference that the later frames are measured against, each directly and not
  // through the frame before, so slow drift adds up and is caught.
  const auto start = ReadPieces(dir + "/wall_frame_000.obj");
  ASSERT_EQ(start.size(), 30u);
  for (int frame = 1; frame <= 100; ++frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/wall_frame_%03d.obj", frame);
    const auto now = ReadPieces(dir + name);
    ASSERT_EQ(now.size(), start.size()) << frame;
    for (const auto& [piece, p] : now) {
      SCOPED_TRACE(piece + " at frame " + std::to_string(frame));
      const Piece& p0 = start.at(piece);
      // Must hold before the loop below indexes both face lists with the same f.
      ASSERT_EQ(p.faces.size(), p0.faces.size());
      // Allows a piece to sink 1 unit into the ground, a hundredth of the wall's height.
      EXPECT_GE(p.lowest, -0.01f * height);
      // Moved as a rigid body: every edge keeps its length, the piece its volume.
      EXPECT_NEAR(p.volume, p0.volume, 1e-3 * std::fabs(p0.volume));
      for (std::size_t f = 0; f < p.faces.size(); ++f)
        for (int k = 0; k < 3; ++k) {
          // The three edges are 0-1, 1-2 and 2-0; the modulo closes the last one. Lengths may
          // differ by 0.1 units.
          const float before = Length(p0.faces[f][k] - p0.faces[f][(k + 1) % 3]);
          const float after = Length(p.faces[f][k] - p.faces[f][(k + 1) % 3]);
          ASSERT_NEAR(after, before, 1e-3f * height) << "face " << f;
        }
      if (frame == 100) {
        // The drop asked for is more than 5 units, half of the 10 the wall was lifted.
        EXPECT_LT(p.centre.z, p0.centre.z - 0.05f * height);  // it fell
      }
    }
  }
}

// Convex pieces, and concave ones of low quality among the demolition's fragments.
TEST(RigidModule, SavedSimulationPlaysTheSameFramesAfterLoadingAndRebuilding) {
  // The argument is passed as text because it goes both into the command line and into the line
  // looked for in the output. A failing first type does not keep the second from running.
  for (const char* meshType : {"0", "1"}) {
    int status = -1;
    const std::string out = RunHost(std::string(QV_RIGID_SCRIPTS) + "/saved_simulation.py samples/wall.obj " +
                                        QV_RIGID_OUTPUT + "/saved_simulation " + meshType,
                                    &status);
    EXPECT_EQ(status, 0) << meshType << "\n" << out;
    EXPECT_NE(out.find(std::string("saved simulation, mesh type ") + meshType), std::string::npos) << out;
  }
}

// The comparison of the baked keys with the wall is made inside the script; these two lines appear
// in its output when the bake matched and its nodes were removed again.
TEST(RigidModule, BakeThroughTheAnimationRolloutKeysOneNodePerPieceWhereTheWallShowsIt) {
  std::filesystem::create_directories(QV_RIGID_OUTPUT);
  int status = -1;
  const std::string out =
      RunHost(std::string(QV_RIGID_SCRIPTS) + "/rigid_bake.py samples/wall.obj " + QV_RIGID_OUTPUT + "/bake", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("keyed at frames 0 to 99, matching the wall"), std::string::npos) << out;
  EXPECT_NE(out.find("deleted after the bake in one undo entry"), std::string::npos) << out;
}

// Demolition driven through the rollouts, with the script reporting the frame of the break. The
// frame number itself is left open here.
TEST(RigidModule, BoxSetToFragmentsThroughTheRolloutsBreaksIntoPiecesOfItsVolume) {
  std::filesystem::create_directories(QV_RIGID_OUTPUT);
  int status = -1;
  const std::string out =
      RunHost(std::string(QV_RIGID_SCRIPTS) + "/rigid_demolish.py " + QV_RIGID_OUTPUT, &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("the box broke at frame"), std::string::npos) << out;
  EXPECT_NE(out.find("fit and reset"), std::string::npos) << out;
}
#endif

}  // namespace
