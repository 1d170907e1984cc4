// The history the journal tells, counted from a journal of a million
// launches, each with its end: a busy board's years. The journal is made in
// memory, so that the figures are of the counting alone; reading the file
// adds one read of its bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/journal.h"
#include "tool/history/calendardays.h"
#include "tool/history/history.h"

namespace {

constexpr int kLaunches = 1'000'000;
constexpr int kDoors = 60;
constexpr int kCallers = 2'000;
constexpr int kNodes = 16;
constexpr int kDaysOfLaunches = 1'000;

// The day `index` days after 1 January 2024, as "YYYY-MM-DD".
std::string dayOf(int index) { return dayAfter("2024-01-01", index); }

// Launches spread evenly over the days, on every node, each ended a few
// minutes later; the lines as a run and zalto launch write them.
std::string generatedJournal() {
  std::string journal = kJournalHeader;
  journal += "2023-12-31T23:00:00+01:00\treset\t\t\n";
  const int perDay = kLaunches / kDaysOfLaunches;
  char line[160];
  for (int launch = 0; launch < kLaunches; ++launch) {
    const std::string day = dayOf(launch / perDay);
    const int secondOfDay = (launch % perDay) * (86'000 / perDay);
    const int node = 1 + launch % kNodes;
    const int door = 1 + (launch * 7) % kDoors;
    const int caller = (launch * 31) % kCallers;
    std::snprintf(line, sizeof line,
                  "%sT%02d:%02d:%02d+01:00\tlaunch\t%d\t%d\tDoor %d\tCALLER %d\n", day.c_str(),
                  secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60, node, door, door,
                  caller);
    journal += line;
    const int seconds = 30 + launch % 1'800;
    std::snprintf(line, sizeof line, "%sT%02d:%02d:%02d+01:00\tend\t%d\t%d\t%d\t0\n", day.c_str(),
                  secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60, node, door, seconds);
    journal += line;
  }
  return journal;
}

const std::string& journal() {
  static const std::string made = generatedJournal();
  return made;
}

void countBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(journal().size()));
}

// Every view at once: doors, callers and days since the reset.
void BM_HistorySinceReset(benchmark::State& state) {
  const std::string& bytes = journal();
  for (auto _ : state) {
    History history = historyOf(bytes, {}, nullptr);
    benchmark::DoNotOptimize(history);
  }
  countBytes(state);
}
BENCHMARK(BM_HistorySinceReset)->Unit(benchmark::kMillisecond);

// The last 30 days: the whole journal is read, few launches count.
void BM_HistoryOfAMonth(benchmark::State& state) {
  const std::string& bytes = journal();
  const HistoryQuery query{
      DayWindow{dayOf(kDaysOfLaunches - 30), dayOf(kDaysOfLaunches - 1)}, std::nullopt, {}, {}};
  for (auto _ : state) {
    History history = historyOf(bytes, query, nullptr);
    benchmark::DoNotOptimize(history);
  }
  countBytes(state);
}
BENCHMARK(BM_HistoryOfAMonth)->Unit(benchmark::kMillisecond);

// For comparison: the reader of whole entries, a record of copied texts
// a line, as zalto recent reads the journal.
void BM_JournalEntries(benchmark::State& state) {
  const std::string& bytes = journal();
  for (auto _ : state) {
    JournalReading reading = readJournal(bytes);
    benchmark::DoNotOptimize(reading);
  }
  countBytes(state);
}
BENCHMARK(BM_JournalEntries)->Unit(benchmark::kMillisecond);

// The reader alone, as every view drives it: the journal's file read a
// block at a time (here copied from memory, as a read of the page cache
// copies it), each line split and its event handed over, the take doing
// no more than sum a field. Items are lines: the time per line shows.
void BM_JournalScanOnly(benchmark::State& state) {
  const std::string& bytes = journal();
  const auto lines = static_cast<std::int64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  for (auto _ : state) {
    std::size_t offset = 0;
    long long doors = 0;
    const JournalScan scan = scanJournalBlocks(
        [&](char* into, std::size_t room) {
          const std::size_t count = std::min(room, bytes.size() - offset);
          std::copy_n(bytes.data() + offset, count, into);
          offset += count;
          return count;
        },
        [&doors](const JournalEventView& event, std::size_t /*line*/) { doors += event.door; });
    benchmark::DoNotOptimize(doors);
    benchmark::DoNotOptimize(scan);
  }
  countBytes(state);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * lines);
}
BENCHMARK(BM_JournalScanOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
