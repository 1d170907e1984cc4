// The limits every command of zalto holds to: files larger than the
// programs make them, and statistics of more records than any board has,
// are refused before a byte of them is read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/tool/tool_board.h"

namespace fs = std::filesystem;

namespace {

// --- Files larger than the programs make them ------------------------------

// The lines of the output that name the file as too large to read.
std::vector<std::string> oversizeLines(const std::string& output, const std::string& file) {
  std::vector<std::string> found;
  for (const std::string& line : outputLines(output)) {
    if (line.find(file + ": ") != std::string::npos && line.find("; not read") != std::string::npos)
      found.push_back(line);
  }
  return found;
}

// Sparse files, so that a refusal costs nothing and a read would cost
// gigabytes: every command refuses them before it reads a byte.
TEST_F(ToolTree, FilesLargerThanTheProgramsMakeAreNotRead) {
  struct Case {
    std::string what;
    std::function<fs::path(ToolTree&)> file;  // the file, before it grows
    std::uintmax_t size;
    std::vector<std::string> arguments;
    std::string named;  // the name the refusal gives
    std::string words;
  };
  const std::vector<Case> cases = {
      {"statistics",
       [](ToolTree& t) { return t.root / "ZALTO.STA"; },
       700'000'000,
       {"report"},
       "ZALTO.STA",
       "700000000 bytes, more than the programs write for the largest board"},
      {"statistics",
       [](ToolTree& t) { return t.root / "ZALTO.STA"; },
       700'000'000,
       {"check"},
       "ZALTO.STA",
       "700000000 bytes"},
      {"settings",
       [](ToolTree& t) { return t.root / "ZALTOM.CFG"; },
       1'000'000'000,
       {"check"},
       "ZALTOM.CFG",
       "1000000000 bytes, more than the settings of the largest board take"},
      {"settings",
       [](ToolTree& t) { return t.root / "ZALTOM.CFG"; },
       1'000'000'000,
       {"show"},
       "ZALTOM.CFG",
       "1000000000 bytes"},
      {"drop file",
       [](ToolTree& t) { return fs::path(t.nodeFolder(1)) / "DOOR.SYS"; },
       std::uintmax_t{4} << 30,
       {"check"},
       "DOOR.SYS",
       "4294967296 bytes, more than a host writes"},
      {"drop file, a byte too many",
       [](ToolTree& t) { return fs::path(t.nodeFolder(1)) / "DOOR.SYS"; },
       65'537,
       {"check"},
       "DOOR.SYS",
       "at most 65536 bytes"},
      {"menu",
       [](ToolTree& t) { return t.display / "DOORS.BBS"; },
       100'000'000,
       {"show"},
       "DOORS.BBS",
       "100000000 bytes, more than the programs write as the menu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + " " + c.arguments[0]);
    TearDown();
    SetUp();
    fs::resize_file(c.file(*this), c.size);
    const Outcome run = zalto(c.arguments);
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> refusals =
        oversizeLines(c.arguments[0] == "check" ? run.out : run.err, c.named);
    ASSERT_EQ(refusals.size(), 1u) << run.out << run.err;
    EXPECT_NE(refusals[0].find(c.words), std::string::npos) << refusals[0];
    if (c.arguments[0] == "check") {
      EXPECT_EQ(refusals[0].find("problem "), 0u) << refusals[0];
    }
  }
  // The largest drop file a host may write is read as any other.
  TearDown();
  SetUp();
  fs::resize_file(fs::path(nodeFolder(1)) / "DOOR.SYS", 65'536);
  const Outcome checked = zalto({"check"});
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_TRUE(oversizeLines(checked.out, "DOOR.SYS").empty()) << checked.out;
}

// More records than the largest board has doors: no file of the programs.
TEST_F(ToolTree, StatisticsOfMoreRecordsThanAnyBoardAreNotRead) {
  std::string records;
  for (int k = 0; k < 16384; ++k) records += "D\r\nU\r\n01-01-1995\r\n 1 \r\n";
  writeFile(root / "ZALTO.STA", records);
  const Outcome reported = zalto({"report"});
  EXPECT_EQ(reported.status, 1);
  EXPECT_EQ(reported.out, "");
  EXPECT_EQ(reported.err,
            "zalto: ZALTO.STA: more than 16383 records, more than the largest board has doors; "
            "not read\n");
  const Outcome checked = zalto({"check"});
  EXPECT_EQ(checked.status, 1);
  EXPECT_EQ(oversizeLines(checked.out, "ZALTO.STA").size(), 1u) << checked.out;
  // One record fewer is a board of the largest size.
  records.resize(records.size() - std::string("D\r\nU\r\n01-01-1995\r\n 1 \r\n").size());
  writeFile(root / "ZALTO.STA", records);
  EXPECT_EQ(zalto({"report", "--top", "1"}).status, 0);
}

}  // namespace
