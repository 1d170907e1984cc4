#include "bench/board_bench.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "bench/board.h"
#include "common/endingsignals.h"
#include "common/journal.h"
#include "common/linefile.h"
#include "common/menufiles.h"
#include "common/recording.h"
#include "common/settings.h"
#include "common/statistics.h"
#include "platform/linux_platform.h"

namespace {

constexpr std::array<int, 3> kBoardSizes = {10, 1000, 16383};
constexpr float kLaunchedDoor = 5;
const Text kCaller = "CALLER OF NODE 1";
// The journal's step alone carries a count of seven digits, the longest a
// whole count is written with.
constexpr const char* kLongestCount = "1234567";

// What one recorder run reads and writes of the board; the drop file is
// left out, as its reading does not grow with the board.
struct BoardBytes {
  std::int64_t settings = 0;
  std::int64_t statistics = 0;
  std::int64_t textMenu = 0;
  std::int64_t ripMenu = 0;
};

std::int64_t sizeOf(const std::filesystem::path& file) {
  return static_cast<std::int64_t>(std::filesystem::file_size(file));
}

BoardBytes bytesOf(const std::filesystem::path& board) {
  return BoardBytes{sizeOf(board / kSettingsFileName), sizeOf(board / kStatisticsFileName),
                    sizeOf(board / "DISP" / "DOORS.BBS"), sizeOf(board / "DISP" / "DOORS.RIP")};
}

// A platform serves one run in one working directory, as in a launch: each
// benchmark works in its board's directory and starts a run of its own
// there, on a platform of its own.
struct BoardRun {
  LinuxPlatform platform{0, nullptr};

  explicit BoardRun(const std::filesystem::path& board) {
    std::filesystem::current_path(board);
    startRun(platform, kRecorderProgram);
  }

  // A launch keeps the statistics it read for the rest of its run: each
  // one that reads them starts a run of its own, as every launch does.
  void startAgain() { startRun(platform, kRecorderProgram); }
};

// The journal's line of the launched door, appended and forced as a
// counted launch appends it, with the door's count as written.
void appendLaunchLine(Platform& platform, JournalAppend& journal, const Settings& settings,
                      const std::string& count) {
  const auto door = static_cast<std::size_t>(kLaunchedDoor);
  appendJournalLine(platform, journal,
                    journalLine(launchEntry(platform.localTime(), 1, static_cast<int>(door),
                                            Text(settings.doorNames[door]), kCaller, count)));
}

// One launch as the recorder counts it, between the command line and the
// end of the run, the journal's line with it.
void recordOneLaunch(Platform& platform) {
  const Settings settings = readSettings(platform, Sharing::shared, NameRule::exactCount);
  DoorTable doors = createDoorTable(settings);
  readStatistics(platform, platform, settings, doors);
  recordLaunch(platform, doors, kLaunchedDoor, kCaller);
  LineFile statistics;
  const std::string count = writeStatisticsUncommitted(platform, platform, settings, doors,
                                                       statistics, toInteger(kLaunchedDoor));
  EndingSignalsHeld held;
  holdBackEndingSignals(platform, held);
  JournalAppend journal;
  appendLaunchLine(platform, journal, settings, count);
  commitLineFile(statistics, [&journal] { keepJournalLine(journal); });
  letEndingSignalsThrough(held);
  writeTextMenu(platform, settings, doors);
  writeRipMenu(platform, settings, doors);
}

void wholeLaunch(benchmark::State& state, const std::filesystem::path& board) {
  BoardRun run(board);
  recordOneLaunch(run.platform);  // the menus exist from here on, and their sizes are known
  const BoardBytes bytes = bytesOf(board);
  for (auto _ : state) {
    run.startAgain();
    recordOneLaunch(run.platform);
  }
  const std::int64_t perLaunch =
      bytes.settings + 2 * bytes.statistics + bytes.textMenu + bytes.ripMenu;
  state.SetBytesProcessed(state.iterations() * perLaunch);
}

// The steps one at a time, each on the state the run has when it comes to
// that step, so that the whole can be read as the sum of its steps.
void readSettingsStep(benchmark::State& state, const std::filesystem::path& board) {
  BoardRun run(board);
  for (auto _ : state)
    benchmark::DoNotOptimize(readSettings(run.platform, Sharing::shared, NameRule::exactCount));
  state.SetBytesProcessed(state.iterations() * sizeOf(board / kSettingsFileName));
}

void readStatisticsStep(benchmark::State& state, const std::filesystem::path& board) {
  BoardRun run(board);
  const Settings settings = readSettings(run.platform, Sharing::shared, NameRule::exactCount);
  for (auto _ : state) {
    run.startAgain();
    DoorTable doors = createDoorTable(settings);
    readStatistics(run.platform, run.platform, settings, doors);
    benchmark::DoNotOptimize(doors.data());
  }
  state.SetBytesProcessed(state.iterations() * sizeOf(board / kStatisticsFileName));
}

void appendJournalStep(benchmark::State& state, const std::filesystem::path& board) {
  BoardRun run(board);
  const Settings settings = readSettings(run.platform, Sharing::shared, NameRule::exactCount);
  for (auto _ : state) {
    JournalAppend journal;
    appendLaunchLine(run.platform, journal, settings, kLongestCount);
    keepJournalLine(journal);
  }
}

void writeStatisticsStep(benchmark::State& state, const std::filesystem::path& board) {
  BoardRun run(board);
  const Settings settings = readSettings(run.platform, Sharing::shared, NameRule::exactCount);
  DoorTable doors = createDoorTable(settings);
  readStatistics(run.platform, run.platform, settings, doors);
  for (auto _ : state) writeStatistics(run.platform, run.platform, settings, doors);
  state.SetBytesProcessed(state.iterations() * sizeOf(board / kStatisticsFileName));
}

void writeTextMenuStep(benchmark::State& state, const std::filesystem::path& board) {
  BoardRun run(board);
  const Settings settings = readSettings(run.platform, Sharing::shared, NameRule::exactCount);
  DoorTable doors = createDoorTable(settings);
  readStatistics(run.platform, run.platform, settings, doors);
  for (auto _ : state) writeTextMenu(run.platform, settings, doors);
  state.SetBytesProcessed(state.iterations() * sizeOf(board / "DISP" / "DOORS.BBS"));
}

void writeRipMenuStep(benchmark::State& state, const std::filesystem::path& board) {
  BoardRun run(board);
  const Settings settings = readSettings(run.platform, Sharing::shared, NameRule::exactCount);
  DoorTable doors = createDoorTable(settings);
  readStatistics(run.platform, run.platform, settings, doors);
  for (auto _ : state) writeRipMenu(run.platform, settings, doors);
  state.SetBytesProcessed(state.iterations() * sizeOf(board / "DISP" / "DOORS.RIP"));
}

using BoardBenchmark = void (*)(benchmark::State&, const std::filesystem::path&);

struct NamedBenchmark {
  const char* name;
  BoardBenchmark run;
};

constexpr std::array<NamedBenchmark, 7> kBoardBenchmarks = {{
    {"wholeLaunch", wholeLaunch},
    {"readSettingsStep", readSettingsStep},
    {"readStatisticsStep", readStatisticsStep},
    {"appendJournalStep", appendJournalStep},
    {"writeStatisticsStep", writeStatisticsStep},
    {"writeTextMenuStep", writeTextMenuStep},
    {"writeRipMenuStep", writeRipMenuStep},
}};

}  // namespace

void registerBoardBenchmarks(const std::filesystem::path& root) {
  for (int doors : kBoardSizes) {
    const std::filesystem::path board = root / ("doors-" + std::to_string(doors));
    writeBoard(board, doors);
    for (const NamedBenchmark& named : kBoardBenchmarks) {
      benchmark::RegisterBenchmark(named.name, named.run, board)
          ->Arg(doors)
          ->Unit(benchmark::kMicrosecond);
    }
  }
}
