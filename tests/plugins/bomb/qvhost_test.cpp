// Bombs in the headless host: listed, made and edited by scripts, saved and loaded.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

#ifdef QVHOST_EXE
// Runs the host through the shell and returns all it prints, with error output merged in by 2>&1.
// The plugin folder is quoted, while args reach the shell as written. The exit status is not
// reported, so tests judge by the text alone.
std::string RunHost(const std::string& args) {
  const std::string plugins = std::filesystem::path(QV_BOMB_MODULE).parent_path().string();
  const std::string cmd = std::string(QVHOST_EXE) + " --plugins '" + plugins + "' " + args + " 2>&1";
  // The pipe's deleter is pclose, so it is closed on each way out, after the host has ended.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  std::string out;
  // If the pipe can't be opened the result is empty, which fails the comparisons in the callers.
  if (!pipe) return out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe.get())) out += buf;
  return out;
}

// Gives a path in the output folder and removes a file left there by an earlier run, so a load
// can't succeed on old data. Removing a file that isn't there is no error.
std::string OutputFile(const char* name) {
  std::filesystem::create_directories(QV_BOMB_OUTPUT);
  const std::string path = std::string(QV_BOMB_OUTPUT) + "/" + name;
  std::filesystem::remove(path);
  return path;
}

TEST(BombInQvhost, ListsTheModuleAndTheClass) {
  const std::string out = RunHost("--list");
  EXPECT_NE(out.find("QVBmb_2026_x64.dlo \"Quarvex\" version 0x6d604400, 1 classes"), std::string::npos) << out;
  EXPECT_NE(out.find("\"QV_Bmb\" internal QV_Bmb, category \"Quarvex\", class id (0x21665a78, 0x56a44a2b), "
                     "super class 0x00000010"),
            std::string::npos)
      << out;
}

// Compares the script's whole transcript. Angles appear in degrees, so the defaults read 360.0 and
// 10.0 where the block holds radians. The line after the two refusals shows that neither changed a
// value.
TEST(BombInQvhost, ScriptCreatesEditsSavesAndLoadsBombs) {
  const std::string scene = OutputFile("bomb_scene.qvs");
  const std::string out = RunHost(std::string(QV_BOMB_SCRIPTS) + "/bomb_scene.py " + scene);
  const std::string expected =
      "class QV_Bmb node QV_Bmb001\n"
      "defaults [('iconType', 0), ('iconSize', 20.0), ('range', 20.0), ('angle', 360.0), ('showIcon', True), "
      "('showRange', True), ('constantScreenSize', False), ('frame', 20), ('strength', 1.0), ('chaos', 100), "
      "('spin', 10.0), ('shockwave', 0.0), ('rangeType', 1)]\n"
      "set 2.5 90.0 2 30.0\n"
      "refused strenght AttributeError: Unknown property: \"strenght\" in QV_Bmb\n"
      "refused range ScriptTypeError: parameter range of QV_Bmb wants a number, got str 'far'\n"
      "unchanged 2.5 30.0\n"
      "by mouse QV_Bmb002 20.0 True\n"
      "by mouse QV_Bmb003 120.0 True\n"
      "by name keeps the host's colour (225, 143, 87)\n"
      "second 1.0 360.0 1 20.0\n"
      "after reset 0\n"
      "loaded QV_Bmb 2.5 90.0 2 10.0 30.0 50.0 False True True\n"
      "loaded 120.0 True\n";
  // The match is exact, so an extra line on either output stream fails the test too.
  EXPECT_EQ(out, expected);
}
#endif

}  // namespace
