/*
 * Builds a sample board on disk from small functions that each return one file's bytes, which are
 * then written whole. Nothing is random: equal arguments in the same directory give equal boards.
 * The settings and both forms of the statistics take door names from one function and go through
 * the doors from 1 upwards, so their records agree in order and spelling. A history replaces the
 * journal and the statistics of a board already laid out, so the board is written first, with the
 * same number of doors.
 */
#include "bench/board.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "common/journal.h"

namespace {

// Spelled out because the files are written in binary, where no line end is translated; the
// history's journal lines end in a bare "\n" instead.
constexpr const char* kLineEnd = "\r\n";

// Names of every length the menus meet: short ones, ones that fill the
// 25-character column, and ones it cuts.
constexpr std::array<const char*, 8> kNameStems = {"Word Hunt",
                                                   "Comet Haulers",
                                                   "Lantern Cellar Crawl Deluxe Edition",
                                                   "Chess",
                                                   "Galactic Merchants Deluxe",
                                                   "Space Freight Empire Gold",
                                                   "Quiz",
                                                   "Cavern Adventure"};
constexpr std::array<const char*, 5> kCallers = {"JOHN SMITH", "MARY JONES", "A. CALLER", "SYSOP",
                                                 "ELIZABETH MONTAGU"};

// Replaces the file whole. Its directory has to exist, since an output stream makes none; a failed
// open leaves the stream failed, so the one check after the write reports it too.
void writeFile(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// The number keeps names distinct once the eight stems repeat: doors 4 and 12 share a stem but end
// in "4" and "12".
std::string doorName(int door) {
  return std::string(kNameStems[static_cast<std::size_t>(door) % kNameStems.size()]) + " " +
         std::to_string(door);
}

// The host root as the operator writes it: drive C: is the Linux root.
std::string hostRootOf(const std::filesystem::path& directory) {
  std::string root = "C:";
  // Made absolute first, so that the root does not depend on the current directory: "/srv/board"
  // becomes "C:\srv\board".
  for (char byte : std::filesystem::absolute(directory).string()) root += byte == '/' ? '\\' : byte;
  return root;
}

std::string settingsBytes(const std::filesystem::path& directory, int doors) {
  std::string bytes = std::string("Door statistics for the benchmark board") + kLineEnd;
  bytes += hostRootOf(directory) + kLineEnd;
  bytes += std::to_string(doors) + kLineEnd;
  for (int door = 1; door <= doors; ++door) bytes += doorName(door) + kLineEnd;
  return bytes;
}

// Counts of one to five digits, 9999 among them, in the recorder's form.
std::string statisticsBytes(int doors) {
  std::string bytes;
  for (int door = 1; door <= doors; ++door) {
    // Door 1 gets 7919 and door 2 gets 15838 % 12000 = 3838. Door 7 would get 7433, so its 9999 is
    // set apart.
    const int count = door == 7 ? 9999 : (door * 7919) % 12000;
    bytes += doorName(door) + kLineEnd;
    bytes += std::string(kCallers[static_cast<std::size_t>(door) % kCallers.size()]) + kLineEnd;
    bytes += std::string("05-14-1994") + kLineEnd;
    bytes += " " + std::to_string(count) + " " + kLineEnd;
  }
  return bytes;
}

// ZALTO.STA with the counts given, door 1 first.
std::string statisticsBytesOf(const std::vector<long long>& counts) {
  std::string bytes;
  for (std::size_t door = 1; door < counts.size(); ++door) {
    bytes += doorName(static_cast<int>(door)) + kLineEnd;
    bytes += std::string("CALLER 1") + kLineEnd;
    bytes += std::string("05-14-1994") + kLineEnd;
    bytes += " " + std::to_string(counts[door]) + " " + kLineEnd;
  }
  return bytes;
}

constexpr int kHistoryDays = 1000;
constexpr int kHistoryCallers = 500;
constexpr long long kKilledEvery = 10'000;

// The day `back` days before a day "YYYY-MM-DD".
std::string dayBefore(const std::string& day, int back) {
  const std::chrono::year_month_day given{
      std::chrono::year{std::stoi(day.substr(0, 4))},
      std::chrono::month{static_cast<unsigned>(std::stoi(day.substr(5, 2)))},
      std::chrono::day{static_cast<unsigned>(std::stoi(day.substr(8, 2)))}};
  // Counting in days carries over the ends of months and years: one day before "2024-03-01" is
  // "2024-02-29".
  const std::chrono::year_month_day before{std::chrono::sys_days{given} - std::chrono::days{back}};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(before.year()),
                static_cast<unsigned>(before.month()), static_cast<unsigned>(before.day()));
  return text;
}

// Line 10 is the caller's name; the lines around it only have to be there.
std::string dropFileBytes(int node) {
  std::string bytes;
  for (int line = 1; line <= 20; ++line) {
    if (line == 10) {
      bytes += "CALLER OF NODE " + std::to_string(node);
    } else {
      bytes += "DROP LINE " + std::to_string(line);
    }
    bytes += kLineEnd;
  }
  return bytes;
}

}  // namespace

void writeBoard(const std::filesystem::path& directory, int doors) {
  // Makes `directory` itself too when it is missing, which the writes below rely on.
  std::filesystem::create_directories(directory / "DISP");
  writeFile(directory / "ZALTOM.CFG", settingsBytes(directory, doors));
  writeFile(directory / "ZALTO.STA", statisticsBytes(doors));
  // The journal on, as ZAINITM leaves a board: each launch appends to it.
  writeFile(directory / "ZALTO.LOG", kJournalHeader);
  for (int node = 1; node <= kBoardNodes; ++node) {
    const std::filesystem::path nodeDirectory =
        directory / "WCWORK" / ("NODE" + std::to_string(node));
    std::filesystem::create_directories(nodeDirectory);
    writeFile(nodeDirectory / "DOOR.SYS", dropFileBytes(node));
  }
}

std::string fileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeHistory(const std::filesystem::path& directory, int doors, long long launches,
                  const std::string& lastDay) {
  // Indexed by door number, so slot 0 stays unused; a door never launched still gets its record,
  // with a count of 0.
  std::vector<long long> counts(static_cast<std::size_t>(doors) + 1, 0);
  std::string journal = kJournalHeader;
  // A day before the first launch, which falls 999 days back, so that the reset comes first in
  // time as well.
  journal += dayBefore(lastDay, kHistoryDays) + "T23:00:00+01:00\treset\t\t\t" +
             std::to_string(doors) + "\n";
  // The added one keeps the divisor above zero for under 1,000 launches, and launch / perDay at
  // 999 at most, so no launch falls after `lastDay`.
  const long long perDay = launches / kHistoryDays + 1;
  char line[256];
  for (long long launch = 0; launch < launches; ++launch) {
    const std::string day =
        dayBefore(lastDay, kHistoryDays - 1 - static_cast<int>(launch / perDay));
    // Stays below 86,000, so within the day: 1,001 launches a day are 85 seconds apart, the last
    // at 85,000, or 23:36:40.
    const int secondOfDay = static_cast<int>((launch % perDay) * (86'000 / perDay));
    const int node = 1 + static_cast<int>(launch % kBoardNodes);
    // Needs at least one door. Steps of 7 reach every door unless `doors` is a multiple of 7; ten
    // doors go 1, 8, 5, 2 and so on.
    const int door = 1 + static_cast<int>((launch * 7) % doors);
    const int caller = 1 + static_cast<int>((launch * 31) % kHistoryCallers);
    const bool killed = launch % kKilledEvery == kKilledEvery - 1;
    // Kept in `counts` only when the run was not killed, so the door's next launch writes the same
    // number again.
    const long long count = counts[static_cast<std::size_t>(door)] + 1;
    if (!killed) counts[static_cast<std::size_t>(door)] = count;
    char time[32];
    std::snprintf(time, sizeof time, "%sT%02d:%02d:%02d+01:00", day.c_str(), secondOfDay / 3600,
                  secondOfDay / 60 % 60, secondOfDay % 60);
    std::snprintf(line, sizeof line, "%s\tlaunch\t%d\t%d\t%s\tCALLER %d\t%lld\n", time, node, door,
                  doorName(door).c_str(), caller, count);
    journal += line;
    // A killed run leaves its line alone: no end, and no count.
    if (killed) continue;
    // The end repeats its launch's time; the number before the last runs from 30 to 1,829.
    std::snprintf(line, sizeof line, "%s\tend\t%d\t%d\t%lld\t0\n", time, node, door,
                  30 + launch % 1'800);
    journal += line;
  }
  writeFile(directory / "ZALTO.LOG", journal);
  writeFile(directory / "ZALTO.STA", statisticsBytesOf(counts));
}
