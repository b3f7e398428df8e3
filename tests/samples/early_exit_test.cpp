// The process the user starts ends as the child doing the work ends it:
// with its status, its output and its signal, and with its files in place.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "support/program_run.h"

namespace {

qvtest::ProgramRun probe(const std::string& args) {
  return qvtest::RunProgram(std::string(EARLY_EXIT_PROBE_EXE) + " " + args);
}

TEST(EarlyExit, TheWaitingProcessEndsAsTheChildDoes) {
  struct Case {
    std::string args;
    int status;
    // The shell's own words on a signal are its own.
    std::optional<std::string> output;
  };
  const Case cases[] = {
      {"finish 0", 0, "done\n"},
      {"finish 1", 1, "done\n"},
      // A child that never reports is waited for to its end.
      {"return 3", 3, ""},
      {"signal " + std::to_string(SIGTERM), 128 + SIGTERM, std::nullopt},
      {"nonsense", 2, "early_exit_probe: bad arguments\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const qvtest::ProgramRun r = probe(c.args);
    EXPECT_EQ(r.status, c.status);
    if (c.output) {
      EXPECT_EQ(r.output, *c.output);
    }
  }
}

TEST(EarlyExit, AHeldFileIsReplacedByTheRename) {
  const std::filesystem::path dir = std::filesystem::path(SAMPLES_TEST_OUTPUT) / "early_exit";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::filesystem::path old = dir / "out.obj", fresh = dir / "out.obj.new";
  std::ofstream(old) << "old";
  std::ofstream(fresh) << "new";
  const qvtest::ProgramRun r = probe("keep " + old.string() + " " + fresh.string());
  EXPECT_EQ(r.status, 0) << r.output;
  std::stringstream text;
  text << std::ifstream(old).rdbuf();
  EXPECT_EQ(text.str(), "new");
  EXPECT_FALSE(std::filesystem::exists(fresh));
}

}  // namespace
