#pragma once
// Runs a program of the build as a user would, through the shell, and keeps
// what it printed (stdout and stderr in one stream) and its exit status.
#include <string>

namespace qvtest {

struct ProgramRun {
  std::string output;
  // The exit code, or 128 + the signal that ended it; -1 when it never ran.
  int status = -1;
};

// command is shell text: quote paths that may hold blanks.
ProgramRun RunProgram(const std::string& command);

}  // namespace qvtest
