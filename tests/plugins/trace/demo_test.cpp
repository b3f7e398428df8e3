// The trace demo as scripts/demo.sh runs it: the logo traced, fractured,
// extended and shelled, its own checks passed, a shape of its borders, and
// the same file from a second run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/program_run.h"

namespace {

#if defined(QVHOST_EXE) && defined(QV_TRACE_MODULE)
qvtest::ProgramRun Demo(const std::filesystem::path& out) {
  std::filesystem::remove_all(out);
  const std::string plugins = std::filesystem::path(QV_TRACE_MODULE).parent_path().string();
  return qvtest::RunProgram(std::string("'") + QVHOST_EXE + "' --plugins '" + plugins +
                            "' samples/trace_demo.py samples/trace_logo.png '" + out.string() + "'");
}

std::string Contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(TraceDemo, TracesTheLogoAndASecondRunWritesTheSameFile) {
  const std::filesystem::path first = std::filesystem::path(::testing::TempDir()) / "trace_demo_1";
  const std::filesystem::path second = std::filesystem::path(::testing::TempDir()) / "trace_demo_2";
  const qvtest::ProgramRun run = Demo(first);
  ASSERT_EQ(run.status, 0) << run.output;
  // The front faces cover the 96 x 64 image, the band the margin of 4 round it.
  for (const char* line : {"\ncheck: front 6144.0", " of 6144.000; band 1344.0", " of 1344.000; material ids 1 2 3 4 5 6 7 8 9 (ok)\n",
                           "; shape Editable Spline"})
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
  EXPECT_EQ(run.output.find("MISMATCH"), std::string::npos) << run.output;
  ASSERT_EQ(Demo(second).status, 0);
  const std::string a = Contents(first / "trace_logo.obj"), b = Contents(second / "trace_logo.obj");
  EXPECT_FALSE(a.empty());
  EXPECT_TRUE(a == b);
}
#endif

}  // namespace
