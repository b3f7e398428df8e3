// Runs qvhost on the scripts next to this file and checks what it prints,
// its exit status and the files it writes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

// What one run of the host left behind: everything it wrote on both output streams, and how it
// ended.
struct HostRun {
  std::string output;
  // Stays -1 when popen fails. An exit status is never negative, so a test that expects 0 or a
  // given code then fails instead of mistaking an unstarted host for a good run.
  int status = -1;
};

// The command goes through the shell. `args` is pasted in unquoted so that it can carry several
// words, such as a script path and its argument, while the plug-in folder is quoted as one word.
// The closing 2>&1 merges error messages into the text that the tests search.
HostRun qvhost(const std::string& args, const std::string& plugins = QVHOST_TEST_PLUGINS) {
  const std::string cmd = std::string(QVHOST_EXE) + " --plugins '" + plugins + "' " + args + " 2>&1";
  HostRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  // The pipe is read to its end before pclose waits for the process; waiting first could hang once
  // the host had filled the pipe.
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
  const int st = pclose(p);
  // A death by signal becomes 128 plus the signal number, as shells report it: signal 11 gives
  // 139.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

std::string script(const char* name) { return std::string(QVHOST_TEST_SCRIPTS) + "/" + name; }

// Only the fixed start of the loader's line. The reason after the colon is left out here and
// checked separately by the symbol name it mentions.
const char* const kBrokenLine = "qvhost: plug-in QVBroken.dlu not loaded: ";

TEST(QvhostFunctionPublishing, CallsReachTheInterfaceAsScriptsWriteThem) {
  HostRun r = qvhost(script("fp_calls.py"));
  EXPECT_EQ(r.status, 0) << r.output;
  const std::string expected =
      "positional -> 'count=3 label=box scale=1.00 note=null t=0'\n"
      "keywords -> 'count=3 label=box scale=2.50 note=hello t=0'\n"
      "any case -> 'count=1 label=x scale=1.00 note=y t=0'\n"
      "wrong type -> ScriptTypeError: Unable to convert: \"three\" to type: Integer (argument 'count' of QVHostTest.echo)\n"
      "wrong keyword type -> ScriptTypeError: Unable to convert: \"big\" to type: Float (argument 'scale' of QVHostTest.echo)\n"
      "no script form -> TypeError: Python type 'object' has no script value; use numbers, strings, lists, Point3, Matrix3, Interval, "
      "Name, Time or scene handles (argument 'label' of QVHostTest.echo)\n"
      "count -> ScriptTypeError: Argument count error: QVHostTest.echo wanted 2, got 1\n"
      "unknown keyword -> ScriptRuntimeError: Runtime error: Unknown keyword argument 'colour' of QVHostTest.echo\n"
      "unknown function -> AttributeError: Unknown property: \"explode\" in <Interface:QVHostTest>\n"
      "not answered -> ScriptRuntimeError: Runtime error: QVHostTest.declaredOnly is not implemented (function id 3)\n"
      "points -> Point3(2.0, 3.0, 4.0)\n"
      "bad item -> ScriptTypeError: Unable to convert: \"x\" to type: Point3 (item 2 of argument 'points' of QVHostTest.sum)\n"
      "frames -> 11f\n"
      "property -> 1.5\n"
      "host error -> MAXException: Number of points less than 1 or pointsArray is undefined.\n"
      "['QVHostTest']\n";
  // The loader's line about the broken module comes first, so the comparison starts at the first
  // line of the script. It runs to the end of the output, so extra lines after the expected ones
  // fail too.
  const size_t at = r.output.find("positional");
  // An assertion, because substr would throw if it were given npos.
  ASSERT_NE(at, std::string::npos) << r.output;
  EXPECT_EQ(r.output.substr(at), expected);
}

TEST(QvhostScripts, AnErrorStopsTheScriptWithItsMessageAndAFailingStatus) {
  HostRun r = qvhost(script("script_error.py"));
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("before the error\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("qvhost.MAXException: The specified node value cannot be null or undefined.\n"),
            std::string::npos)
      << r.output;
  // The search must find nothing: the script stops at the error and its later print is not
  // reached.
  EXPECT_EQ(r.output.find("never printed"), std::string::npos);
}

TEST(QvhostScripts, ExitCodesAndMissingScripts) {
  EXPECT_EQ(qvhost(script("exit_code.py") + " 0").status, 0);
  HostRun r = qvhost(script("exit_code.py") + " 3");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.output.find("leaving with 3"), std::string::npos);
  HostRun missing = qvhost(script("no_such_script.py"));
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.output.find("no such script"), std::string::npos);
}

TEST(QvhostPlugins, ABrokenModuleIsNamedAndTheOthersLoad) {
  HostRun r = qvhost("--list");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(kBrokenLine), std::string::npos) << r.output;
  // The missing symbol's name shows that the module was refused for the reason it was built to
  // have.
  EXPECT_NE(r.output.find("qv_symbol_nobody_provides"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("  QVHostTest.dlx \"qvhost test interface\" version 0x6d604400, 0 classes\n"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("  QVHostTest (0x51a7e001, 0x0e5e0002) core\n"
                          "    0 echo(count: Integer, label: String, scale: Float = 1.0, note: String = null) -> String\n"
                          "    1 sum(points: Array of Point3&) -> Point3\n"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("    20 .version: Float (read-only)\n"), std::string::npos) << r.output;
  // The script still runs with the modules that loaded.
  EXPECT_EQ(qvhost(script("fp_calls.py")).output.find(kBrokenLine), 0u);
}

TEST(QvhostPlugins, ANamedFolderThatDoesNotExistIsReported) {
  HostRun r = qvhost("--list", "/nonexistent/qvhost-plugins");
  EXPECT_NE(r.output.find("cannot read the plug-in folder"), std::string::npos) << r.output;
}

}  // namespace
