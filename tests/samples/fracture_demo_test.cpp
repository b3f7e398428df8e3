// Runs fracture_demo as a user would, with good and bad arguments and
// files, and checks its message, its exit status and what it leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "support/program_run.h"

namespace {

using DemoRun = qvtest::ProgramRun;

// The arguments go onto the command line unquoted, so the paths the tests build, and with them the
// output folder, must hold no spaces.
DemoRun fracture_demo(const std::string& args) { return qvtest::RunProgram(std::string(FRACTURE_DEMO_EXE) + " " + args); }

class FractureDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(SAMPLES_TEST_OUTPUT) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Leftovers of an earlier run would break the checks that a file was not written, and the
    // exact listing of the folder.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  std::string write(const std::string& name, const std::string& text) const {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is handed out. Binary mode keeps the line ends as given, on any platform.
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  // Only forms the name; nothing is created, so it also serves for files that must be missing.
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

// Two unit cubes that overlap by an eighth: each closed, together no solid
// whose volume is the sum of theirs, so the fragments cannot add up to it.
std::string overlapping_cubes() {
  // With z innermost, a cube's corner (x, y, z) gets the number 4x + 2y + z, so (1, 0, 1) is
  // corner 5. The face table below relies on this order.
  std::string text;
  for (const double o : {0.0, 0.5})
    for (int x = 0; x < 2; ++x)
      for (int y = 0; y < 2; ++y)
        for (int z = 0; z < 2; ++z)
          text += "v " + std::to_string(x + o) + " " + std::to_string(y + o) + " " + std::to_string(z + o) + "\n";
  // OBJ indices count from 1 and each cube has 8 vertices, so the second cube starts at 9. The
  // corners of each face run so that its normal points outward. The volumes add up to 2, while the
  // space covered is only 2 - 0.125 = 1.875.
  for (const int b : {1, 9})
    for (const auto& q : {std::array{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}})
      text += "f " + std::to_string(b + q[0]) + " " + std::to_string(b + q[1]) + " " + std::to_string(b + q[2]) + " " +
              std::to_string(b + q[3]) + "\n";
  return text;
}

TEST_F(FractureDemo, ChecksItsResultAndWritesItOnlyWhenGood) {
  const std::string out = path("torus_pieces.obj");
  // The input path is relative, so the test needs a working folder that holds samples.
  const DemoRun r = fracture_demo("samples/torus.obj " + out + " --count 20 --seed 7");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("closed:    20 of 20 fragments (ok)\n"), std::string::npos) << r.output;
  EXPECT_TRUE(std::filesystem::exists(out));

  // Fragments that miss the input's volume: exit 1, kept under a name that says so.
  const std::string failed = path("overlap.obj");
  // The mesh is readable and each cube is closed, so the run gets as far as the volume check and
  // fails there, not on its input.
  const DemoRun bad = fracture_demo(write("overlap_in.obj", overlapping_cubes()) + " " + failed + " --count 20");
  EXPECT_EQ(bad.status, 1) << bad.output;
  EXPECT_NE(bad.output.find("(MISMATCH)"), std::string::npos) << bad.output;
  // The name for the kept fragments puts "failed-check" before the extension: overlap.obj becomes
  // overlap.failed-check.obj.
  EXPECT_NE(bad.output.find("fracture_demo: the result failed its check; " + failed + " was not written, the fragments are in " +
                            path("overlap.failed-check.obj") + "\n"),
            std::string::npos)
      << bad.output;
  EXPECT_FALSE(std::filesystem::exists(failed));
  EXPECT_TRUE(std::filesystem::exists(path("overlap.failed-check.obj")));
  // Nothing else is left beside them: the write's own names are gone.
  std::set<std::string> left;
  // Folder entries come in no fixed order; the set sorts them for the comparison.
  for (const auto& e : std::filesystem::directory_iterator(dir_)) left.insert(e.path().filename().string());
  // The exact listing covers both runs: the good result, the input written by the test and the
  // kept fragments.
  EXPECT_EQ(left, (std::set<std::string>{"torus_pieces.obj", "overlap_in.obj", "overlap.failed-check.obj"}));
}

TEST_F(FractureDemo, BadArgumentsAndFilesGiveAClearErrorAndNoOutput) {
  const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n";
  // Three of the tetrahedron's four faces; the one through vertices 2, 3 and 4 is left out, so the
  // mesh is open and one face short of the smallest solid.
  write("open.obj", tri + "f 1 3 2\nf 1 2 4\nf 1 4 3\n");
  write("nan.obj", tri + "v nan 0 0\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n");
  // Vertices alone, which gives the "4 vertices" of the expected message.
  write("no_faces.obj", tri);
  // Serves twice, as an input that is a folder and as an output name that a folder already holds.
  std::filesystem::create_directories(dir_ / "adir");
  struct Case {
    std::string args;
    int status;
    std::string message;
  };
  const std::string out = path("out.obj");
  // Status 2 goes with arguments that are refused, 1 with files that cannot be read, used or
  // written. A message is matched as a part of the output: the first --count case holds the whole
  // sentence, and the others only the end that quotes the value. The count cases take a number
  // with letters after it, an exponent, a value far above the limit and one just below the range.
  const Case cases[] = {
      {"samples/torus.obj " + out + " --count 12abc", 2,
       "fracture_demo: --count takes a whole number from 1 to 1000000, not \"12abc\"\n"},
      {"samples/torus.obj " + out + " --count 1e3", 2, "not \"1e3\"\n"},
      {"samples/torus.obj " + out + " --count 99999999999", 2, "not \"99999999999\"\n"},
      {"samples/torus.obj " + out + " --count 0", 2, "not \"0\"\n"},
      {"samples/torus.obj " + out + " --cubes 1000", 2,
       "fracture_demo: --cubes takes a whole number from 1 to 100, not \"1000\"\n"},
      {"samples/torus.obj " + out + " --seed abc", 2, "fracture_demo: --seed takes a whole number, not \"abc\"\n"},
      {"samples/torus.obj " + out + " --lattice cube", 2, "fracture_demo: --lattice is voronoi or tetra, not \"cube\"\n"},
      {"samples/torus.obj " + out + " --colour red", 2, "fracture_demo: unknown option --colour\n"},
      {"samples/torus.obj " + out + " --seed", 2, "fracture_demo: --seed needs a value\n"},
      {path("nan.obj") + " " + out, 1,
       "fracture_demo: \"" + path("nan.obj") + "\": line 5: vertex coordinate \"nan\" is not a finite single-precision "
                                               "number; " + out + " was not written\n"},
      {path("no_faces.obj") + " " + out, 1, "the file holds no faces (4 vertices, no \"f\" lines)"},
      {path("adir") + " " + out, 1, "\"" + path("adir") + "\": is a folder, not an OBJ file"},
      {path("missing.obj") + " " + out, 1, "cannot open OBJ file \"" + path("missing.obj") + "\""},
      // The engine's short text, then what its input check found; the same
      // fixture as the Shatter modifier's table and the OBJ reader's corpus.
      {path("open.obj") + " " + out, 1,
       "fracture_demo: PreShatter: Input mesh invalid: the mesh has 3 faces, fewer than the 4 of the smallest closed "
       "solid; " + out + " was not written\n"},
      {"fuzz/corpus/obj_reader/face_twice.obj " + out, 1,
       "fracture_demo: PreShatter: Input mesh invalid: a face is given twice: face 4 has the corners of face 3 (faces "
       "counted from 0), at (1, 0, 0), (0, 1, 0) and (0, 0, 1); " + out + " was not written\n"},
      {"fuzz/corpus/obj_reader/face_twice.obj " + out + " --lattice tetra", 1,
       "fracture_demo: PreShatter: Input mesh invalid: a face is given twice: face 4 has the corners of face 3"},
      {"samples/torus.obj " + path("adir"), 1, "cannot write OBJ file \"" + path("adir") + "\": Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const DemoRun r = fracture_demo(c.args);
    EXPECT_EQ(r.status, c.status) << r.output;
    // The message is searched for, not compared whole, so a case may give just the part that
    // matters to it.
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    // Checked after each case, as no case may write this file. Once one did, the cases after it
    // would fail here too, so the first failure is the one to look at.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // A result that cannot take its name is not left under another.
  EXPECT_FALSE(std::filesystem::exists(path("adir") + ".unchecked"));
}

}  // namespace
