#include "bench/board.h"

#include <array>
#include <fstream>
#include <stdexcept>

#include "common/journal.h"

namespace {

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

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string doorName(int door) {
  return std::string(kNameStems[static_cast<std::size_t>(door) % kNameStems.size()]) + " " +
         std::to_string(door);
}

// The host root as the operator writes it: drive C: is the Linux root.
std::string hostRootOf(const std::filesystem::path& directory) {
  std::string root = "C:";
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
    const int count = door == 7 ? 9999 : (door * 7919) % 12000;
    bytes += doorName(door) + kLineEnd;
    bytes += std::string(kCallers[static_cast<std::size_t>(door) % kCallers.size()]) + kLineEnd;
    bytes += std::string("05-14-1994") + kLineEnd;
    bytes += " " + std::to_string(count) + " " + kLineEnd;
  }
  return bytes;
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
