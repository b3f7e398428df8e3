// The headless host's export of fragments and Explode to objects on the
// 20,224-triangle sphere at 1000 and 5000 pieces, each beside the Shatter
// modifier's fragmenting pass in the same run (the target: each at most
// half the pass). The steps run in qvhost through a script, as a user's
// would; medians of three runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/obj_io.h"
#include "support/host_fixtures.h"

namespace {

std::map<std::string, double> runScript(const std::string& in, const std::string& out, int count) {
  const std::string command = std::string(QVHOST_EXE) + " --plugins " + QV_PLUGIN_DIR + " " + QV_BENCH_SCRIPT + " " +
                              in + " " + out + " " + std::to_string(count) + " 2>&1";
  std::map<std::string, double> figures;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return figures;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    std::istringstream words(line);
    std::string name;
    double value = 0.0;
    if (words >> name >> value) figures[name] = value;
  }
  pclose(p);
  return figures;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_QvhostExportAndExplode(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string dir = std::filesystem::temp_directory_path() / ("qv_bench_qvhost_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string in = dir + "/sphere.obj", out = dir + "/pieces.obj";
  host::WriteObj(qvtest::MakeHostSphere(80, 128, 1.0f), in);
  std::map<std::string, std::vector<double>> runs;
  for (auto _ : state) {
    for (int r = 0; r < 3; ++r)
      for (const auto& [name, value] : runScript(in, out, count)) runs[name].push_back(value);
    state.SetIterationTime(median(runs["pass"]));
  }
  std::filesystem::remove_all(dir);
  const double pass = median(runs["pass"]);
  state.counters["fragments"] = median(runs["fragments"]);
  state.counters["objects"] = median(runs["objects"]);
  state.counters["pass_s"] = pass;
  state.counters["export_s"] = median(runs["export"]);
  state.counters["explode_s"] = median(runs["explode"]);
  state.counters["export_per_pass"] = pass > 0 ? median(runs["export"]) / pass : 0.0;
  state.counters["explode_per_pass"] = pass > 0 ? median(runs["explode"]) / pass : 0.0;
}

}  // namespace

BENCHMARK(BM_QvhostExportAndExplode)
    ->ArgName("pieces")
    ->Arg(1000)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_MAIN();
