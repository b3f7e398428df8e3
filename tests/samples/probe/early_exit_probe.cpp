// Does what its arguments say in the child demo::WorkInChild makes, so that
// a test can see what the waiting process ends with:
//   finish N       prints "done", then demo::Finish(N)
//   return N       returns N from main without demo::Finish
//   signal N       ends by signal N
//   keep OLD NEW   holds OLD, renames NEW over it, then demo::Finish(0)
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "early_exit.h"

int main(int argc, char** argv) {
  demo::WorkInChild();
  if (argc == 3 && std::strcmp(argv[1], "finish") == 0) {
    std::printf("done\n");
    demo::Finish(std::atoi(argv[2]));
  }
  if (argc == 3 && std::strcmp(argv[1], "return") == 0) return std::atoi(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "signal") == 0) {
    std::signal(std::atoi(argv[2]), SIG_DFL);
    std::raise(std::atoi(argv[2]));
  }
  if (argc == 4 && std::strcmp(argv[1], "keep") == 0) {
    const demo::HeldFile held(argv[2]);
    std::filesystem::rename(argv[3], argv[2]);
    demo::Finish(0);
  }
  std::fprintf(stderr, "early_exit_probe: bad arguments\n");
  demo::Finish(2);
}
