// The benchmarks run inside one started run of the recorder, on the real
// platform: a failure of a file operation ends the process with its report,
// which is what a benchmark should do with a board it cannot work on.
//
// The boards go to a fresh directory under ZALTO_BENCH_DIR, or under the
// system's temporary directory when that is not set.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "bench/board_bench.h"
#include "common/recording.h"
#include "common/runframe.h"
#include "platform/linux_platform.h"

namespace {

std::filesystem::path boardsRoot() {
  const char* chosen = std::getenv("ZALTO_BENCH_DIR");
  const std::filesystem::path parent =
      chosen != nullptr ? std::filesystem::path(chosen) : std::filesystem::temp_directory_path();
  std::random_device random;
  const std::filesystem::path root = parent / ("zalto-bench-" + std::to_string(random()));
  std::filesystem::create_directories(root);
  return std::filesystem::absolute(root);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  LinuxPlatform platform(0, nullptr);
  startRun(platform, kRecorderProgram);

  const std::filesystem::path root = boardsRoot();
  registerBoardBenchmarks(root);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // Each benchmark ran on a platform of its own; the end is this one's.
  std::filesystem::current_path(root.parent_path());
  startRun(platform, kRecorderProgram);
  std::filesystem::remove_all(root);
  endRun();
}
