// Launches whose run failed, through zalto launch on boards made by
// ZAINITM and run by the real programs: the door runs all the same, and a
// launch counted before its run failed is journalled as counted.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/programrun.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string kTool = ZALTO_PATH;
const std::string kInitializer = ZAINITM_PATH;

std::string bytesOf(const fs::path& path) { return fileBytes(path).value_or(""); }

std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

// The journal's event lines, each split into its fields, the notes left out.
std::vector<std::vector<std::string>> journalEvents(const fs::path& journal) {
  std::vector<std::vector<std::string>> events;
  std::istringstream lines(bytesOf(journal));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.front() != '#') events.push_back(fieldsOf(line));
  }
  return events;
}

// A board of two doors and two nodes with their callers, its statistics
// and journal made by ZAINITM.
class FailedLaunch : public ::testing::Test {
 public:
  void SetUp() override {
    folders = makeHostFolders("fl");
    root = folders.root;
    writeSettingsFile(folders, folders.host, "2", {"Chess", "Word Hunt"});
    writeDropFile(folders, 1, dropFile("ALICE SMITH"));
    writeDropFile(folders, 2, dropFile("BOB JONES"));
    ASSERT_EQ(run(kInitializer, {}).status, 0);
  }

  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  Outcome run(const std::string& program, const std::vector<std::string>& arguments) const {
    return runProgram(programRun(commandLine(program, arguments), root.string()));
  }

  Outcome zalto(const std::vector<std::string>& arguments) const { return run(kTool, arguments); }

  // zalto launch [OPTIONS] NODE DOOR -- sh -c 'touch ran; exit 7'
  Outcome launchDoor(const std::vector<std::string>& launch) const {
    std::vector<std::string> arguments = {"launch"};
    arguments.insert(arguments.end(), launch.begin(), launch.end());
    arguments.insert(arguments.end(), {"--", "sh", "-c", "touch ran; exit 7"});
    return zalto(arguments);
  }

  nlohmann::json json(const std::vector<std::string>& arguments) const {
    const Outcome shown = zalto(arguments);
    EXPECT_EQ(shown.err, "");
    return nlohmann::json::parse(shown.out);
  }

  std::vector<std::vector<std::string>> events() const { return journalEvents(root / "ZALTO.LOG"); }

  HostFolders folders;
  fs::path root;
};

// A launch whose run failed after ZALTO.STA took its place is counted:
// its launch line and its end, with the door's status, are there.
TEST_F(FailedLaunch, ALaunchCountedBeforeItsRunFailedKeepsItsEnd) {
  const fs::path display = folders.display;
  const struct {
    const char* what;
    std::function<void()> spoil;
  } cases[] = {
      // 76 at 0001:0007: the text menu has no folder.
      {"no DISP", [&] { fs::remove_all(display); }},
      // 75 at 0001:0008: DISP made again, a folder where the RIP menu goes.
      {"a folder as DOORS.RIP", [&] { fs::create_directories(display / "DOORS.RIP"); }},
  };
  long long launches = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil();
    EXPECT_EQ(launchDoor({"1", "2"}).status, 7);
    ++launches;
    const std::vector<std::vector<std::string>> journal = events();
    ASSERT_GE(journal.size(), 3u);
    const std::vector<std::string>& launch = journal[journal.size() - 2];
    const std::vector<std::string>& end = journal.back();
    EXPECT_EQ(launch[1], "launch");
    EXPECT_EQ(launch[4], "Word Hunt");
    EXPECT_EQ(launch[5], "ALICE SMITH");
    EXPECT_EQ(end[1], "end");
    EXPECT_EQ(end[2], "1");
    EXPECT_EQ(end[3], "2");
    EXPECT_EQ(end[5], "7");
    const nlohmann::json report = json({"report", "--format", "json"});
    EXPECT_EQ(report["total_launches"], launches);
    EXPECT_EQ(json({"recent", "--format", "json"})["launches"][0]["exit"], 7);
  }
}

}  // namespace
