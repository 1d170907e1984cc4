// zalto bulletin: the bulletin of each form against its golden bytes on a
// board whose journal is written by hand with fixed days, the ANSI one
// shown on an emulated terminal and read back cell by cell against what
// zalto report says, its names kept from becoming codes or controls, and
// the callers left out of every view of the history.
#include "tool/bulletin/bulletin.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "common/journal.h"
#include "tests/board_fixture.h"
#include "tests/programrun.h"
#include "tests/test_support.h"
#include "tool/base/displaycodes.h"

namespace fs = std::filesystem;

namespace {

const std::string kScreenScript = ZALTO_BULLETIN_SCREEN;
// Debian's interpreter, where python3-pyte installs the emulator.
constexpr const char* kPython = "/usr/bin/python3";

std::string bytesOf(const fs::path& path) { return fileBytes(path).value_or(""); }

// A launch of the journal and, when `seconds` is given, its end five
// minutes and more later.
struct Played {
  const char* day;
  int node;
  int door;
  const char* caller;  // UTF-8, as the journal holds it
  int seconds;         // -1: no end
};

// The board's doors in code page 437, as ZALTOM.CFG names them.
const std::vector<std::string> kDoorNames = {
    "Chess",
    "@0C@Red @1F@Dragon",
    "\xDB\xB2 Galactic Empire \xB2\xDB",
    "Trade Wars 2002",
    "Legend of the Red Dragon, the Longer Tale",
};

// Fourteen days and the one before them, which no window below takes.
const std::vector<Played> kPlays = {
    {"2026-12-10", 1, 1, "ANN LEE", 600},     {"2026-12-11", 1, 1, "ANN LEE", 300},
    {"2026-12-11", 2, 2, "Bob", 1500},        {"2026-12-12", 1, 3, "\xC3\x9Cnal", 4000},
    {"2026-12-14", 2, 2, "SYSOP", 60},        {"2026-12-15", 1, 4, "Bob", -1},
    {"2026-12-15", 2, 1, "ann lee", 120},     {"2026-12-16", 1, 2, "Zed", 720},
    {"2026-12-17", 1, 2, "Bob", 240},         {"2026-12-18", 2, 5, "\xC3\x9Cnal", 3600},
    {"2026-12-19", 1, 2, "SYSOP", 30},        {"2026-12-20", 1, 3, "Zed", 90},
    {"2026-12-21", 2, 2, "ANN LEE", 3000},    {"2026-12-21", 1, 2, "Bob", 45},
    {"2026-12-22", 1, 1, "Zed", -1},          {"2026-12-23", 2, 3, "Bob", 4500},
    {"2026-12-24", 1, 2, "\xC3\x9Cnal", 200}, {"2026-12-24", 2, 4, "SYSOP", 10},
    {"2026-12-24", 1, 2, "Bob", 75},
};

// The journal of the plays: a reset first, then each launch at ten in the
// morning of its day and its end, with no counts, as an earlier build
// wrote them, which no accounting against ZALTO.STA leaves out.
std::string journalOf(const std::vector<Played>& plays) {
  std::string bytes = kJournalHeader;
  JournalEntry reset;
  reset.event = JournalEvent::reset;
  reset.time = "2026-12-01T09:00:00+01:00";
  bytes += journalLine(reset);
  int minute = 0;
  for (const Played& play : plays) {
    JournalEntry launch;
    launch.time = fmt::format("{}T10:{:02}:00+01:00", play.day, minute++ % 60);
    launch.node = play.node;
    launch.door = play.door;
    launch.doorName = utf8FromCp437(kDoorNames[static_cast<std::size_t>(play.door - 1)]);
    launch.caller = play.caller;
    bytes += journalLine(launch);
    if (play.seconds < 0) continue;
    JournalEntry end = launch;
    end.event = JournalEvent::end;
    end.seconds = play.seconds;
    bytes += journalLine(end);
  }
  return bytes;
}

class BulletinBoard : public ::testing::Test {
 public:
  void SetUp() override {
    folders = makeHostFolders("zb");
    root = folders.root;
    writeSettingsFile(folders, folders.host, "5", kDoorNames);
    ASSERT_EQ(runProgram(programRun({kInitializer}, root)).status, 0);
    writeFile(root / "ZALTO.LOG", journalOf(kPlays));
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  Outcome zalto(const std::vector<std::string>& arguments) const {
    return runProgram(programRun(commandLine(kTool, arguments), root));
  }

  HostFolders folders;
  fs::path root;
};

// The fourteen days of the window, 2026-12-11 to 2026-12-24.
const std::vector<std::string> kWindow = {"--since", "2026-12-11", "--until", "2026-12-24"};

std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

TEST_F(BulletinBoard, EachFormAsItsGoldenBytes) {
  const struct {
    const char* format;
    const char* golden;
  } forms[] = {{"ansi", "bulletin.ans"}, {"plain", "bulletin.txt"}, {"codes", "bulletin.bbs"}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.format);
    const Outcome made =
        zalto(with({"bulletin", "--format", form.format}, with(kWindow, {"doors.out"})));
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, "");
    EXPECT_EQ(made.err, "");
    EXPECT_EQ(bytesOf(root / "doors.out"), goldenBytes(form.golden));
  }
}

// --- The ANSI bulletin on a terminal, against the report -----------------------

// The screen pyte shows for a bulletin: its lines and each cell's colours.
struct Screen {
  std::vector<std::string> lines;  // UTF-8, 80 characters each
  std::vector<std::vector<std::string>> colours;
};

Screen screenOf(const fs::path& bulletin) {
  const Outcome shown = runProgram(programRun({kPython, kScreenScript, bulletin.string()}, ""));
  if (shown.status != 0) throw std::runtime_error("the emulator failed: " + shown.err);
  const nlohmann::json screen = nlohmann::json::parse(shown.out);
  return Screen{screen["lines"].get<std::vector<std::string>>(),
                screen["colours"].get<std::vector<std::vector<std::string>>>()};
}

// The first `count` characters of a UTF-8 text, each a cell of the screen.
std::string firstCharacters(const std::string& text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t k = 0; k < count && end < text.size(); ++k) {
    end += utf8CharacterAt(text, end).length;
  }
  return text.substr(0, end);
}

std::size_t charactersOf(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t k = 0; k < text.size(); k += utf8CharacterAt(text, k).length) ++count;
  return count;
}

// A screen line: the text and blanks to the 80th column.
std::string screenLine(const std::string& text) {
  return text + std::string(80 - std::min<std::size_t>(80, charactersOf(text)), ' ');
}

// A name in its cell of 30: the host's display codes out, cut.
std::string nameCell(const std::string& name) {
  const std::string shown = firstCharacters(withoutDisplayCodes(name), 30);
  return shown + std::string(30 - charactersOf(shown), ' ');
}

// The time in doors as the report's table words it.
std::string minutesText(const nlohmann::json& seconds) {
  if (seconds.is_null()) return "-";
  const long long minutes = seconds.get<long long>() / 60;
  if (minutes < 60) return fmt::format("{} min", minutes);
  return fmt::format("{} h {:02} min", minutes / 60, minutes % 60);
}

std::string weekdayOf(const std::string& day) {
  static const char* const names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  const std::chrono::sys_days days{std::chrono::year_month_day{
      std::chrono::year{std::stoi(day.substr(0, 4))},
      std::chrono::month{static_cast<unsigned>(std::stoi(day.substr(5, 2)))},
      std::chrono::day{static_cast<unsigned>(std::stoi(day.substr(8, 2)))}}};
  return names[std::chrono::weekday{days}.c_encoding()];
}

// The screen's rows after the column heads of a section, to its end.
std::vector<std::string> rowsUnder(const Screen& screen, const std::string& heading,
                                   std::size_t& first) {
  const auto found = std::find(screen.lines.begin(), screen.lines.end(), screenLine(heading));
  if (found == screen.lines.end()) throw std::runtime_error("no section " + heading);
  first = static_cast<std::size_t>(found - screen.lines.begin()) + 3;
  std::vector<std::string> rows;
  for (std::size_t y = first; y < screen.lines.size() && screen.lines[y] != screenLine(""); ++y) {
    rows.push_back(screen.lines[y]);
  }
  return rows;
}

nlohmann::json reportJson(const BulletinBoard& board, const std::vector<std::string>& view) {
  const Outcome reported = board.zalto(with(with({"report", "--format", "json"}, kWindow), view));
  if (reported.status != 0) throw std::runtime_error("report failed: " + reported.err);
  return nlohmann::json::parse(reported.out);
}

TEST_F(BulletinBoard, TheAnsiBulletinOnATerminalSaysWhatTheReportSays) {
  if (runProgram(programRun({kPython, "-c", "import pyte"}, "")).status != 0) {
    GTEST_SKIP() << "the terminal emulator pyte is not installed (apt-get install python3-pyte)";
  }
  const Outcome made = zalto(with(with({"bulletin", "--top", "4"}, kWindow), {"doors.ans"}));
  ASSERT_EQ(made.status, 0) << made.err;
  const Screen screen = screenOf(root / "doors.ans");

  const nlohmann::json doors =
      reportJson(*this, {"--sort", "launches", "--hide-unplayed", "--top", "4"});
  const nlohmann::json callers = reportJson(*this, {"--by", "caller", "--top", "4"});
  const nlohmann::json days = reportJson(*this, {"--by", "day"});
  const long long total = doors["total_launches"].get<long long>();
  const std::size_t players = reportJson(*this, {"--by", "caller"})["callers"].size();
  long long seconds = 0;
  const nlohmann::json everyDoor = reportJson(*this, {});
  for (const auto& door : everyDoor["doors"]) {
    seconds += door["seconds_total"].is_null() ? 0 : door["seconds_total"].get<long long>();
  }
  ASSERT_GE(screen.lines.size(), 3U);
  EXPECT_EQ(screen.lines[0], screenLine(" Door statistics, 2026-12-11 to 2026-12-24"));
  EXPECT_EQ(screen.lines[2], screenLine(fmt::format(" {} launches by {} players, {} in the doors",
                                                    total, players, minutesText(seconds))));

  std::size_t first = 0;
  std::vector<std::string> expected;
  for (const auto& door : doors["doors"]) {
    expected.push_back(screenLine(
        fmt::format("{:>3}  {}  {:>8}  {:>7}  {:>14}", expected.size() + 1,
                    nameCell(door["name"].get<std::string>()), door["launches"].get<long long>(),
                    door["callers"].get<long long>(), minutesText(door["seconds_total"]))));
  }
  EXPECT_EQ(rowsUnder(screen, " Top doors", first), expected);
  // Each name in the names' colour, each figure in the figures'.
  for (std::size_t y = first; y < first + expected.size(); ++y) {
    for (std::size_t x = 5; x < 35; ++x) EXPECT_EQ(screen.colours[y][x], "green+bold") << y;
    EXPECT_EQ(screen.colours[y][44], "white+bold") << y;
  }

  expected.clear();
  for (const auto& caller : callers["callers"]) {
    expected.push_back(screenLine(fmt::format(
        "{:>3}  {}  {:>8}  {:>7}  {:>14}", expected.size() + 1,
        nameCell(caller["caller"].get<std::string>()), caller["launches"].get<long long>(),
        caller["doors"].get<long long>(), minutesText(caller["seconds_total"]))));
  }
  EXPECT_EQ(rowsUnder(screen, " Top players", first), expected);

  // Every day of the window, each with a bar to the scale of the busiest.
  long long most = 0;
  for (const auto& day : days["days"]) most = std::max(most, day["launches"].get<long long>());
  expected.clear();
  for (const auto& day : days["days"]) {
    const long long launches = day["launches"].get<long long>();
    const long long bar = launches == 0 ? 0 : std::max(1LL, (launches * 40 + most / 2) / most);
    std::string blocks;
    for (long long k = 0; k < bar; ++k) blocks += "\u2588";
    expected.push_back(screenLine(fmt::format("  {} {}  {}{}  {:>8}", weekdayOf(day["day"]),
                                              day["day"].get<std::string>(), blocks,
                                              std::string(40 - bar, ' '), launches)));
  }
  EXPECT_EQ(expected.size(), 14U);
  EXPECT_EQ(rowsUnder(screen, " Launches per day", first), expected);

  // Nothing reaches the 80th column, where a terminal would wrap.
  for (const std::string& line : screen.lines) EXPECT_EQ(line.back(), ' ') << line;
}

// --- Names that would be codes or controls ----------------------------------------

// The bytes of a form with the bulletin's own colour codes taken out.
std::string withoutOwnCodes(std::string bytes, BulletinFormat format) {
  static const char* const sgr[] = {"\x1B[0m",      "\x1B[0;1;37;44m", "\x1B[0;1;33m",
                                    "\x1B[0;36m",   "\x1B[0;1;36m",    "\x1B[0;1;32m",
                                    "\x1B[0;1;37m", "\x1B[0;1;31m"};
  static const char* const codes[] = {"@07@", "@1F@", "@0E@", "@03@",
                                      "@0B@", "@0A@", "@0F@", "@0C@"};
  for (std::size_t k = 0; k < 8; ++k) {
    const std::string own = format == BulletinFormat::ansi ? sgr[k] : codes[k];
    for (std::size_t at = bytes.find(own); at != std::string::npos; at = bytes.find(own, at)) {
      bytes.erase(at, own.size());
    }
  }
  return bytes;
}

TEST(BulletinText, NoNameBecomesACodeOrAControl) {
  // UTF-8 as a hand edit of the journal could leave it: a raw escape
  // sequence, display codes whole and built from what removing one leaves,
  // C1 and bidirectional controls, the graphic form of a control byte,
  // DEL, a byte that is no UTF-8, and a character beyond code page 437.
  const std::vector<std::string> names = {
      "\x1B[2J\x1B]0;owned\x07",
      "@0@0F@F@ and @CLS@",
      std::string("\xC2\x9B") + "31m" + "\xE2\x80\xAE" + "RLO",
      "\xE2\x98\xBA smile",
      "DEL\x7F \xFF bad",
      "\xE2\x82\xAC euro \xC3\x9C",
  };
  History history;
  history.totalLaunches = static_cast<long long>(names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    history.doors.push_back(DoorHistory{static_cast<int>(k + 1), names[k], 1, 60, 60, 1, "", ""});
    history.callers.push_back(CallerHistory{names[k], 1, 1, 60, ""});
  }
  history.days.push_back(DayHistory{"2026-12-24", static_cast<long long>(names.size()), 6});
  for (const BulletinFormat format :
       {BulletinFormat::ansi, BulletinFormat::codes, BulletinFormat::plain}) {
    SCOPED_TRACE(static_cast<int>(format));
    const std::string bytes = bulletinBytes(history, BulletinRequest{format, 10});
    const std::string text =
        format == BulletinFormat::plain ? bytes : withoutOwnCodes(bytes, format);
    for (const std::string& line : linesOf(text)) {
      EXPECT_LE(line.size(), 79U) << line;
      for (const char byte : line) {
        const auto value = static_cast<unsigned char>(byte);
        EXPECT_TRUE(value >= 0x20 && value != 0x7F) << line;
        if (format == BulletinFormat::plain) {
          EXPECT_LT(value, 0x7F) << line;
        }
        if (format == BulletinFormat::codes) {
          EXPECT_NE(byte, '@') << line;
        }
      }
    }
    // Every line ends with CR LF, and no lone CR or LF stands anywhere.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'),
              static_cast<long>(linesOf(bytes).size()));
    EXPECT_EQ(bytes.find("\r\n\n"), std::string::npos);
    if (format == BulletinFormat::ansi) {
      EXPECT_EQ(text.find('\x1B'), std::string::npos);
      // Code page 437's letters stay: U with diaeresis is 9Ah.
      EXPECT_NE(text.find("? euro \x9A"), std::string::npos);
    }
    if (format == BulletinFormat::plain) {
      EXPECT_NE(text.find("? euro ?"), std::string::npos);
    }
  }
}

// --- Callers left out -----------------------------------------------------------

std::string upperCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char byte) { return static_cast<char>(std::toupper(byte)); });
  return text;
}

TEST_F(BulletinBoard, CallersLeftOutAreInNoViewAndNoFigure) {
  // Every view of the history, with the callers each names while none is
  // left out: report's doors name their last callers, its days none.
  const struct {
    const char* view;
    std::vector<std::string> arguments;
    const char* output;  // the file written, or "" for standard output
    std::vector<std::string> named;
  } views[] = {
      {"report", with({"report", "--format", "json"}, kWindow), "", {"SYSOP"}},
      {"report --by caller",
       {"report", "--by", "caller", "--format", "csv"},
       "",
       {"SYSOP", "ANN LEE", "BOB"}},
      {"report --by day", with({"report", "--by", "day", "--format", "json"}, kWindow), "", {}},
      {"recent", {"recent", "--limit", "100", "--format", "csv"}, "", {"SYSOP", "ANN LEE", "BOB"}},
      {"web", {"web", "--days", "3660", "page.html"}, "page.html", {"SYSOP", "ANN LEE", "BOB"}},
      {"bulletin",
       with(with({"bulletin", "--format", "plain"}, kWindow), {"doors.txt"}),
       "doors.txt",
       {"SYSOP", "ANN LEE", "BOB"}},
  };
  const auto outputOf = [&](const std::vector<std::string>& arguments, const char* output) {
    const Outcome run = zalto(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    return upperCase(*output == '\0' ? run.out : bytesOf(root / output));
  };
  for (const auto& view : views) {
    SCOPED_TRACE(view.view);
    const std::string shown = outputOf(view.arguments, view.output);
    for (const std::string& name : view.named) EXPECT_NE(shown.find(name), std::string::npos);
  }
  // SYSOP by the board's standing list, Ann Lee (and ann lee, and ANN
  // LEE) by the command line's.
  writeFile(root / "ZALTO.BRD", "# test accounts\nexclude-caller = sysop\n");
  for (const auto& view : views) {
    SCOPED_TRACE(view.view);
    const std::string shown =
        outputOf(with(view.arguments, {"--exclude-caller", " Ann Lee "}), view.output);
    EXPECT_EQ(shown.find("SYSOP"), std::string::npos);
    EXPECT_EQ(shown.find("ANN LEE"), std::string::npos);
    if (!view.named.empty()) {
      EXPECT_NE(shown.find("BOB"), std::string::npos);
    }
  }
  // The figures are those of the other callers' launches alone: of 19
  // since the reset, 18 in the window, SYSOP's 3 and Ann Lee's 4 (3 in
  // the window) go.
  for (const auto& [arguments, launches] : std::vector<std::pair<std::vector<std::string>, int>>{
           {{"report", "--format", "json"}, 12},
           {with({"report", "--by", "day", "--format", "json"}, kWindow), 12},
           {with({"report", "--by", "caller", "--format", "json"}, kWindow), 12}}) {
    const Outcome report = zalto(with(arguments, {"--exclude-caller", "ann lee"}));
    ASSERT_EQ(report.status, 0) << report.err;
    const nlohmann::json reported = nlohmann::json::parse(report.out);
    EXPECT_EQ(reported["total_launches"], launches) << report.out;
    EXPECT_EQ(reported["source"], "journal");
  }
  const Outcome bulletin =
      zalto(with(with({"bulletin", "--format", "plain", "--exclude-caller", "ANN LEE"}, kWindow),
                 {"doors.txt"}));
  ASSERT_EQ(bulletin.status, 0) << bulletin.err;
  EXPECT_NE(bytesOf(root / "doors.txt").find(" 12 launches by 3 players"), std::string::npos)
      << bytesOf(root / "doors.txt");
}

TEST_F(BulletinBoard, WithoutTheJournalNoCallerCanBeLeftOut) {
  // ZALTO.STA counts every caller's launches and names each door's last
  // caller: only the journal tells whose launches they were.
  fs::remove(root / "ZALTO.LOG");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"report"}, {"web", "page.html"}}) {
    const Outcome refused = zalto(with(arguments, {"--exclude-caller", "SYSOP"}));
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    EXPECT_NE(refused.err.find("--exclude-caller"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(root / "page.html"));
  }
  const Outcome noJournal = zalto({"bulletin", "doors.ans"});
  EXPECT_EQ(noJournal.status, 1);
  EXPECT_NE(noJournal.err.find("ZALTO.LOG"), std::string::npos) << noJournal.err;
  EXPECT_FALSE(fs::exists(root / "doors.ans"));
}

// --- The command line and the file ------------------------------------------------

TEST_F(BulletinBoard, CommandLineMistakesExitWithOneLine) {
  const struct {
    std::vector<std::string> arguments;
    const char* part;
  } mistakes[] = {
      {{"bulletin"}, "FILE"},
      {{"bulletin", "--format", "rip", "b"}, "--format"},
      {{"bulletin", "--days", "0", "b"}, "--days"},
      {{"bulletin", "--days", "3661", "b"}, "--days"},
      {{"bulletin", "--days", "7", "--since", "yesterday", "b"}, "--since"},
      {{"bulletin", "--since", "2026-12-24", "--until", "2026-12-01", "b"}, "2026-12-01"},
      {{"bulletin", "--since", "someday", "b"}, "--since"},
      {{"bulletin", "--top", "0", "b"}, "--top"},
      {{"bulletin", "--exclude", "6", "b"}, "--exclude 6: no such door"},
      {{"bulletin", "--exclude-caller", "", "b"}, "--exclude-caller"},
      {{"bulletin", "--sort", "name", "b"}, "--sort"},
      {{"report", "--exclude-caller", " "}, "--exclude-caller"},
      {{"recent", "--exclude-caller"}, "--exclude-caller"},
  };
  for (const auto& mistake : mistakes) {
    const Outcome refused = zalto(mistake.arguments);
    SCOPED_TRACE(fmt::format("{}", fmt::join(mistake.arguments, " ")));
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err.rfind("zalto: ", 0), 0U) << refused.err;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    EXPECT_NE(refused.err.find(mistake.part), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(root / "b"));
  }
}

TEST_F(BulletinBoard, EveryViewRefusesABoardFileItCannotUse) {
  // A line of ZALTO.BRD that says nothing usable is a mistake like one of
  // the command line (2); a file that cannot be read, a failure (1). Each
  // view says so in one line and writes nothing.
  const std::vector<std::vector<std::string>> views = {
      {"report"}, {"recent"}, {"web", "b"}, {"bulletin", "b"}};
  writeFile(root / "ZALTO.BRD", "exclude-caller = SYSOP # a note\nexclude-caller =\n");
  for (const std::vector<std::string>& view : views) {
    SCOPED_TRACE(view.front());
    const Outcome badLine = zalto(view);
    EXPECT_EQ(badLine.status, 2) << badLine.err;
    EXPECT_EQ(badLine.out, "");
    EXPECT_EQ(std::count(badLine.err.begin(), badLine.err.end(), '\n'), 1) << badLine.err;
    EXPECT_NE(badLine.err.find("ZALTO.BRD line 2"), std::string::npos) << badLine.err;
    EXPECT_FALSE(fs::exists(root / "b"));
  }
  fs::remove(root / "ZALTO.BRD");
  fs::create_directory(root / "ZALTO.BRD");
  for (const std::vector<std::string>& view : views) {
    SCOPED_TRACE(view.front());
    const Outcome unreadable = zalto(view);
    EXPECT_EQ(unreadable.status, 1) << unreadable.err;
    EXPECT_EQ(unreadable.out, "");
    EXPECT_EQ(unreadable.err,
              "zalto: ZALTO.BRD: cannot be read (failure 75, Path/File access "
              "error); it must be a regular file that a run of root takes only "
              "when it and its folder are root's alone\n");
    EXPECT_FALSE(fs::exists(root / "b"));
  }
}

TEST_F(BulletinBoard, WrittenAsEveryFileIsReplaced) {
  // A new bulletin readable by the host's other users, less the umask; a
  // replaced one keeps its mode and is a new file, never written in place.
  fs::create_directory(root / "text");
  const fs::path bulletin = root / "text" / "doors.ans";
  ASSERT_EQ(zalto({"bulletin", bulletin.string()}).status, 0);
  struct stat made {};
  ASSERT_EQ(stat(bulletin.c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 07777, 0644U);
  ASSERT_EQ(chmod(bulletin.c_str(), 0640), 0);
  ASSERT_EQ(zalto({"bulletin", "--format", "codes", bulletin.string()}).status, 0);
  struct stat replaced {};
  ASSERT_EQ(stat(bulletin.c_str(), &replaced), 0);
  EXPECT_EQ(replaced.st_mode & 07777, 0640U);
  EXPECT_NE(replaced.st_ino, made.st_ino);
  EXPECT_EQ(bytesOf(bulletin).substr(0, 4), "@1F@");
  // A folder that is not there is named, and nothing is made.
  const Outcome missing = zalto({"bulletin", (root / "nowhere" / "doors.ans").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("nowhere of " + (root / "nowhere" / "doors.ans").string() +
                             " does not exist"),
            std::string::npos)
      << missing.err;
  EXPECT_FALSE(fs::exists(root / "nowhere"));
}

}  // namespace
