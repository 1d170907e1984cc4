#include "tool/commandline.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>

#include "tool/base/errorline.h"
#include "tool/base/suggestions.h"
#include "tool/completion.h"
#include "tool/history/daywords.h"
#include "tool/history/history.h"
#include "tool/report/recentformats.h"
#include "tool/usageerrors.h"
#include "tool/version.h"

namespace {

constexpr const char* kToolName = "zalto";
constexpr const char* kDescription =
    "zalto: the system operator's companion to ZALTOM and ZAINITM.\n"
    "Checks a set-up, reports the door statistics and the latest launches, shows the\n"
    "door menu as callers see it, runs a command under the programs' run lock,\n"
    "launches a door for a Linux host and writes the board's web page. It works in\n"
    "the statistics folder (the one that holds ZALTOM.CFG): --dir DIR, else the one\n"
    "ZALTO_DIR or /etc/zalto.conf names, else the current directory. It reads the\n"
    "files with the programs' own readers; of the board's files only launch, journal\n"
    "start and board write, and web writes its page alone.";
constexpr const char* kFooter =
    "First step after writing ZALTOM.CFG: zalto check\n"
    "Exit status: 0 success, 1 a check found a problem or a file could not be read,\n"
    "2 a command line that is not understood; zalto lock and zalto launch exit with\n"
    "their command's.\n"
    "Colours only on a terminal (--color auto), not when NO_COLOR is set and not empty\n"
    "or TERM is dumb; --color always colours all the same. Long output on a terminal\n"
    "goes through $PAGER (less -R unless set), but for --no-pager.\n"
    "zalto help COMMAND shows the help of one command.";

constexpr const char* kCheckHelp =
    "Check everything a launch needs: ZALTOM.CFG, the host root, DISP, each\n"
    "WCWORK/NODEn and its DOOR.SYS, ZALTO.STA and ZALTO.LCK; on a board whose host\n"
    "hands over a drop file of its own (zalto board --handover drop-file), each\n"
    "node's latest launch in the journal in place of the node folders. One line a finding, with\n"
    "the failure number a run would end with and what to do. Exit status 0 when a\n"
    "launch on every node found would succeed, 1 otherwise.";
constexpr const char* kReportHelp =
    "Show the statistics per door from ZALTO.STA: number, name, launches, last\n"
    "caller, the date of the last launch and each door's share of all launches;\n"
    "with the journal ZALTO.LOG, the time in each door and its callers since the\n"
    "last reset too. --since, --until and --days count the launches of those days\n"
    "from the journal instead; --by caller and --by day list callers or days.";
constexpr const char* kShowHelp =
    "Show the text menu DISP/DOORS.BBS under the host root, or FILE, as a caller\n"
    "sees it: the host's colour codes @XY@ as terminal colours, @CLS@ as a clear\n"
    "when standard output is a terminal, code page 437 as UTF-8.";
constexpr const char* kLockHelp =
    "zalto lock [OPTIONS] -- COMMAND [ARGS...]\n"
    "Run COMMAND while holding the run lock of ZALTOM and ZAINITM, for backups and\n"
    "hand edits that must not race a launch: zalto lock -- cp ZALTO.STA backup/\n"
    "Waits for the lock as a run does, 10 seconds at most (then exit status 70).\n"
    "The command holds the lock with zalto until it ends: TERM, HUP and INT sent to\n"
    "zalto go on to it. Exits with the command's status. Never run ZALTOM or ZAINITM\n"
    "under it: they would wait for the lock it holds.";

constexpr const char* kLaunchHelp =
    "zalto launch [OPTIONS] NODE DOOR -- COMMAND [ARGS...]\n"
    "Count a launch of door DOOR on node NODE exactly as ZALTOM does (statistics,\n"
    "menus, the launch journal), then run COMMAND, the door, on this terminal, in the\n"
    "folder zalto was started in. NODE and DOOR as a host writes them: 1 or 01, 5.\n"
    "When the door ends, the journal ZALTO.LOG gets its end: the seconds in the door\n"
    "and its exit status. TERM, HUP and INT sent to zalto go on to the door. A launch\n"
    "that cannot be counted is logged to syslog and the door runs all the same.\n"
    "Exits with the door's status (128+N for signal N).";
constexpr const char* kJournalHelp =
    "The launch journal ZALTO.LOG beside ZALTO.STA: one line a launch, an end, a reset.";
constexpr const char* kJournalStartHelp =
    "Make ZALTO.LOG on a board that is running already, so that every launch from now\n"
    "on is journalled; the statistics stay as they are. A journal there already is\n"
    "left as it is. Remove or rename ZALTO.LOG to stop the journal.";
constexpr const char* kBoardHelp =
    "zalto board [--handover door-sys|drop-file] [--drop-files deleted|kept]\n"
    "            [--nodes N|A-B] [--caller-name handle|real-name]\n"
    "Show or change how the board's host hands over the caller, the settings of\n"
    "ZALTO.BRD in the statistics folder that zalto launch and zalto check read:\n"
    "WCWORK/NODEn/DOOR.SYS (door-sys, the default) or a drop file the host names\n"
    "(drop-file), kept between doors (the default) or deleted after each, the\n"
    "board's nodes, and which name of DOOR32.SYS the statistics keep: line 7, the\n"
    "handle (the default), or line 6, the real name. The settings given are changed,\n"
    "the others kept, the file replaced under the run lock; then all are shown.";
constexpr const char* kRecentHelp =
    "Show the latest launches from the journal ZALTO.LOG, the newest first: time,\n"
    "node, door, name, caller and, for launches by zalto launch, the time in the door\n"
    "and the exit status.";

constexpr const char* kWebHelp =
    "zalto web [OPTIONS] FILE\n"
    "Write the board's statistics page to FILE, a Linux path: one HTML5 file with no\n"
    "script and nothing from elsewhere, for a web server to serve as it is. The top\n"
    "doors from ZALTO.STA and, from the journal ZALTO.LOG, the launches per day, the\n"
    "recent plays, the top callers and the time in door of the last --days days. The\n"
    "page replaces FILE in one step, keeping its mode and owner; a new page gets 0644\n"
    "less the umask.";

const std::map<std::string, ColourChoice> kColourChoices = {{"auto", ColourChoice::automatic},
                                                            {"always", ColourChoice::always},
                                                            {"never", ColourChoice::never}};
const std::map<std::string, ReportOrder> kOrders = {{"door", ReportOrder::door},
                                                    {"launches", ReportOrder::launches},
                                                    {"name", ReportOrder::name},
                                                    {"date", ReportOrder::date}};
const std::map<std::string, ReportFormat> kFormats = {
    {"table", ReportFormat::table}, {"csv", ReportFormat::csv}, {"json", ReportFormat::json}};
const std::map<std::string, DateFormat> kDateFormats = {{"iso", DateFormat::iso},
                                                        {"us", DateFormat::us}};

constexpr const char* kCommandMarker = "--";
constexpr const char* kHelpHelp =
    "Show the help of zalto or of COMMAND, the text of --help: zalto help report,\n"
    "zalto help journal start.";
// A node in the command tail's two-character field; a door of the largest
// board.
constexpr long kLastNode = 99;
constexpr long kLastDoor = 16383;
// "01" and "5", as a host writes them: decimal digits, leading zeros too
// (CLI11's own integer options would read "08" as octal).
constexpr std::size_t kLongestNumberWord = 5;
constexpr const char* kSubcommandFooter =
    "The options of zalto itself, --dir, --color and --no-pager, may stand before or\n"
    "after the command.";

// The words of an option as the command line gives them, before they
// become the options' values. CLI11's own map from words to values,
// CheckedTransformer, also takes each value's number in place of its word
// (--sort 1) and names those numbers in its help and its errors; so
// choiceCheck checks the words (any letter case) and valueOf maps them.
struct OptionWords {
  std::string colours = "auto";
  std::string order;  // none given: door order
  std::string format = "table";
  std::string node;
  std::string door;
  std::string dropFormat;
  // report
  std::string view = "door";
  std::string reportDoor;
  std::string days;
  std::string dateFormat;
  std::vector<std::string> excludedDoors;  // report and web
  std::string nodes;
  // board
  std::string handover;
  std::string dropFiles;
  std::string boardNodes;
  std::string callerName;
  // web: its days, bounded apart from report's
  std::string webDays;
  bool noPager = false;
  std::vector<std::string> helpTopic;
  bool help = false;
};

template <typename Value>
std::vector<std::string> wordsOf(const std::map<std::string, Value>& choices) {
  std::vector<std::string> words;
  words.reserve(choices.size());
  for (const auto& choice : choices) words.push_back(choice.first);
  return words;
}

std::string lowerCase(std::string word) {
  std::transform(word.begin(), word.end(), word.begin(),
                 [](unsigned char byte) { return static_cast<char>(std::tolower(byte)); });
  return word;
}

// The words are checked by the parser already, in any letter case.
template <typename Value>
Value valueOf(const std::map<std::string, Value>& choices, const std::string& word) {
  return choices.at(lowerCase(word));
}

bool allDigits(const std::string& word) {
  return !word.empty() && std::all_of(word.begin(), word.end(),
                                      [](unsigned char byte) { return std::isdigit(byte); });
}

// One of the words, in any letter case: "must be table, csv or json, not
// 'xml'", with the nearest word when one is near.
CLI::Validator choiceCheck(const std::vector<std::string>& words) {
  return CLI::Validator(
      [words](std::string& value) -> std::string {
        const std::string folded = lowerCase(value);
        if (std::find(words.begin(), words.end(), folded) != words.end()) {
          value = folded;
          return "";
        }
        std::string text = fmt::format("must be {}, not '{}'", listOfWords(words), value);
        const std::string suggestion = didYouMean(value, words);
        if (!suggestion.empty()) text += "; " + suggestion;
        return text;
      },
      "{" + fmt::format("{}", fmt::join(words, ",")) + "}");
}

// A whole number, `least` or more: "must be 1 or more". A number too large
// to hold is as good as the largest: it leaves nothing out.
CLI::Validator countCheck(std::size_t least) {
  return CLI::Validator(
      [least](std::string& value) -> std::string {
        if (!allDigits(value)) {
          return fmt::format("must be a whole number, {} or more, not '{}'", least, value);
        }
        std::size_t number = 0;
        const auto read = std::from_chars(value.data(), value.data() + value.size(), number);
        if (read.ec == std::errc::result_out_of_range) {
          value = std::to_string(std::numeric_limits<std::size_t>::max());
          return "";
        }
        if (number < least) return fmt::format("must be {} or more", least);
        return "";
      },
      "");
}

// A number as a host writes it, from 1 to `last`; none for anything else.
std::optional<int> hostNumber(const std::string& word, long last) {
  if (word.size() > kLongestNumberWord || !allDigits(word)) return std::nullopt;
  const long number = std::stol(word);
  if (number < 1 || number > last) return std::nullopt;
  return static_cast<int>(number);
}

// "must be a number from 1 to 99, not '0'"; `what` names the number.
CLI::Validator hostNumberCheck(long last, const char* what = "a number") {
  return CLI::Validator(
      [last, what](const std::string& word) -> std::string {
        if (hostNumber(word, last)) return "";
        return fmt::format("must be {} from 1 to {}, not '{}'", what, last, word);
      },
      "");
}

std::string versionText() { return std::string(kToolName) + " " + kToolVersion; }

// The options of zalto itself, on the app and on every command.
void addCommonOptions(CLI::App& app, ToolOptions& options, OptionWords& words) {
  app.add_option("-d,--dir", options.directory,
                 "The statistics folder, which holds ZALTOM.CFG (default: ZALTO_DIR, else "
                 "/etc/zalto.conf, else the current directory)")
      ->type_name("DIR");
  app.add_option("--color", words.colours,
                 "Colours: auto (on a terminal, not for NO_COLOR or TERM=dumb), always or never")
      ->type_name("WHEN")
      ->check(choiceCheck(wordsOf(kColourChoices)));
  app.add_flag("--no-pager", words.noPager, "Long output straight to the terminal, not $PAGER");
}

CLI::Validator nodeRangeCheck() {
  return CLI::Validator(
      [](const std::string& word) -> std::string {
        if (nodeRangeOf(word)) return "";
        return fmt::format("the nodes must be N (1 to {0}) or A-B (0 to {0}): {1}", kLastNodeNumber,
                           word);
      },
      "N|A-B");
}

// --nodes and --quiet of check.
void addCheckNodesAndQuiet(CLI::App& check, ToolOptions& options, OptionWords& words) {
  check
      .add_option("--nodes", words.nodes,
                  "The board's nodes, N for 1 to N or A-B: a node among them without its "
                  "folder or DOOR.SYS is a problem (default: the nodes of zalto board)")
      ->type_name("NODES")
      ->check(nodeRangeCheck());
  check.add_flag("-q,--quiet", options.quiet,
                 "Write nothing: the exit status alone (0 good, 1 problems), for monitoring");
}

// The drop file a host names by its path, for launch and check alike.
const std::map<std::string, DropFormat> kDropFormats = {{"door-sys", DropFormat::doorSys},
                                                        {"door32", DropFormat::door32}};

void addDropFileOptions(CLI::App& subcommand, ToolOptions& options, OptionWords& words,
                        const char* dropFileHelp) {
  // An empty path, as a host leaves a specifier it does not know, would
  // otherwise read the node's DOOR.SYS unasked.
  const CLI::Validator somePath(
      [](const std::string& path) -> std::string {
        return path.empty() ? "the drop file's path is empty" : "";
      },
      "PATH");
  CLI::Option* dropFile = subcommand.add_option("--drop-file", options.dropFile, dropFileHelp)
                              ->type_name("PATH")
                              ->check(somePath);
  subcommand
      .add_option("--drop-format", words.dropFormat,
                  "door-sys (the caller on line 10) or door32 (the handle on line 7, or the "
                  "real name on line 6 where it is empty); default: door32 for a file of 11 "
                  "lines, line 1 a digit 0 to 2 and line 11 a number, door-sys for any other "
                  "(where line 1 is such a digit, a file named DOOR32.SYS is door32)")
      ->type_name("FORMAT")
      ->check(choiceCheck(wordsOf(kDropFormats)))
      ->needs(dropFile);
}

void addCheck(CLI::App& app, ToolOptions& options, OptionWords& words) {
  CLI::App* check = app.add_subcommand("check", kCheckHelp);
  check->add_option("--format", words.format, "table (a line a finding) or json")
      ->type_name("FORMAT")
      ->check(choiceCheck({"table", "json"}));
  addDropFileOptions(*check, options, words,
                     "Check the drop file at PATH as zalto launch --drop-file PATH would read "
                     "it, in place of the node folders");
  addCheckNodesAndQuiet(*check, options, words);
  check->callback([&options] { options.subcommand = Subcommand::check; });
}

// --- zalto report: the views of the journal ---------------------------------------

const std::map<std::string, ReportView> kViews = {
    {"door", ReportView::doors}, {"caller", ReportView::callers}, {"day", ReportView::days}};
constexpr const char* kDaysNumber = "a number of days";

// A day of the calendar or one counted back from today (tool/history/daywords.h),
// kept as given: today is the clock's at the run.
CLI::Validator dayWordCheck() { return CLI::Validator(dayWordRefusal, ""); }

void addReportHistory(CLI::App& report, ToolOptions& options, OptionWords& words) {
  report
      .add_option("--by", words.view,
                  "List doors (door, the default), callers (caller: most launches first) or "
                  "days (day), from the journal")
      ->type_name("WHAT")
      ->check(choiceCheck(wordsOf(kViews)));
  report
      .add_option("--door", words.reportDoor,
                  "Only door N's launches: with --by caller, its callers")
      ->type_name("N")
      ->check(hostNumberCheck(kLastDoor));
  CLI::Option* since = report
                           .add_option("--since", options.sinceDay,
                                       "Count from the journal from this day on: YYYY-MM-DD, "
                                       "today, yesterday, 'N days ago', 'N weeks ago'")
                           ->type_name("DAY")
                           ->check(dayWordCheck());
  CLI::Option* until = report
                           .add_option("--until", options.untilDay,
                                       "Count from the journal up to this day, as --since")
                           ->type_name("DAY")
                           ->check(dayWordCheck());
  report.add_option("--days", words.days, "Count from the journal the last N days, today included")
      ->type_name("N")
      ->check(hostNumberCheck(kMostDays, kDaysNumber))
      ->excludes(since)
      ->excludes(until);
  report
      .add_option("--exclude", words.excludedDoors,
                  "Leave these doors out of the report and its totals: N[,N...]")
      ->type_name("N,...")
      ->delimiter(',')
      ->check(hostNumberCheck(kLastDoor));
  report.add_flag("--hide-unplayed", options.hideUnplayed, "Leave out the doors never launched");
}

// The keys of --sort each view of report orders by; the doors take every
// one. The callers come by launches unless sorted otherwise, and the days
// in day order.
std::vector<std::string> sortKeysOf(ReportView view) {
  switch (view) {
    case ReportView::callers:
      return {"date", "launches", "name"};
    case ReportView::days:
      return {"date", "launches"};
    case ReportView::doors:
      break;
  }
  return wordsOf(kOrders);
}

// A key the view does not have would be passed over without a word.
void refuseSortKeyOfAnotherView(const OptionWords& words, ReportView view) {
  if (words.order.empty()) return;
  const std::vector<std::string> keys = sortKeysOf(view);
  if (std::find(keys.begin(), keys.end(), lowerCase(words.order)) != keys.end()) return;
  throw UsageRefusal{fmt::format("--sort must be {} with --by {}, not '{}'", listOfWords(keys),
                                 lowerCase(words.view), words.order)};
}

// The words of report's journal options as their values (the doors left
// out for web as well), and what no one option can check alone.
void takeReportWords(ToolOptions& options, const OptionWords& words) {
  options.view = valueOf(kViews, words.view);
  refuseSortKeyOfAnotherView(words, options.view);
  if (!words.dateFormat.empty()) {
    // CSV and JSON give every date in fixed fields, which no option moves.
    if (lowerCase(words.format) != "table") {
      throw UsageRefusal{fmt::format(
          "--date-format is for the table; --format {} writes its dates in fixed fields",
          lowerCase(words.format))};
    }
    options.dateFormat = valueOf(kDateFormats, words.dateFormat);
  }
  if (!words.reportDoor.empty()) options.reportDoor = hostNumber(words.reportDoor, kLastDoor);
  if (!words.days.empty()) options.lastDays = hostNumber(words.days, kMostDays);
  for (const std::string& door : words.excludedDoors) {
    options.excludedDoors.push_back(*hostNumber(door, kLastDoor));
  }
  // Days counted back are compared once the run knows today.
  if (options.sinceDay && options.untilDay && isCalendarDay(*options.sinceDay) &&
      isCalendarDay(*options.untilDay)) {
    const std::string backwards = backwardsWindowRefusal(*options.sinceDay, *options.sinceDay,
                                                         *options.untilDay, *options.untilDay);
    if (!backwards.empty()) throw UsageRefusal{backwards};
  }
}

void addReport(CLI::App& app, ToolOptions& options, OptionWords& words) {
  CLI::App* report = app.add_subcommand("report", kReportHelp);
  report
      ->add_option("--sort", words.order,
                   "Order: door (door 1 first), launches (most first), name, date (latest "
                   "first); --by caller takes launches, name and date, --by day launches and "
                   "date")
      ->type_name("KEY")
      ->check(choiceCheck(wordsOf(kOrders)));
  report->add_option("--top", options.top, "Only the first N doors (callers, days) of that order")
      ->type_name("N")
      ->check(countCheck(1));
  report->add_option("--format", words.format, "table (for the terminal), csv or json")
      ->type_name("FORMAT")
      ->check(choiceCheck(wordsOf(kFormats)));
  report
      ->add_option("--date-format", words.dateFormat,
                   "The table's dates: iso (2026-12-24) or us (12-24-2026); the doors' are us "
                   "unless given, every other iso")
      ->type_name("FORM")
      ->check(choiceCheck(wordsOf(kDateFormats)));
  addReportHistory(*report, options, words);
  report->footer(std::string(kReportShapes) + "\n" + kSubcommandFooter);
  report->callback([&options] { options.subcommand = Subcommand::report; });
}

void addLaunch(CLI::App& app, ToolOptions& options, OptionWords& words) {
  CLI::App* launch = app.add_subcommand("launch", kLaunchHelp);
  launch->add_option("node", words.node, "The node, as the host writes it: 1 or 01")
      ->type_name("NODE")
      ->required()
      ->check(hostNumberCheck(kLastNode));
  launch->add_option("door", words.door, "The door's number in ZALTOM.CFG")
      ->type_name("DOOR")
      ->required()
      ->check(hostNumberCheck(kLastDoor));
  addDropFileOptions(*launch, options, words,
                     "Read the caller from the drop file the host wrote at PATH (a Linux path, "
                     "as the host gives it) in place of WCWORK/NODEn/DOOR.SYS");
  launch->callback([&options] { options.subcommand = Subcommand::launch; });
}

void addBoard(CLI::App& app, OptionWords& words, ToolOptions& options) {
  CLI::App* board = app.add_subcommand("board", kBoardHelp);
  board
      ->add_option("--handover", words.handover,
                   "door-sys: the node's WCWORK/NODEn/DOOR.SYS; drop-file: a drop file the "
                   "host names with zalto launch --drop-file, no node folders")
      ->type_name("HOW")
      ->check(choiceCheck({"door-sys", "drop-file"}));
  board
      ->add_option("--drop-files", words.dropFiles,
                   "kept: the host leaves the drop file between doors; deleted: it deletes it "
                   "after each door, and check expects none")
      ->type_name("WHAT")
      ->check(choiceCheck({"deleted", "kept"}));
  board
      ->add_option("--nodes", words.boardNodes,
                   "The board's nodes, N for 1 to N or A-B, as check --nodes takes them")
      ->type_name("NODES")
      ->check(nodeRangeCheck());
  board
      ->add_option("--caller-name", words.callerName,
                   "The name of DOOR32.SYS a launch keeps: handle (line 7) or real-name "
                   "(line 6, as DOOR.SYS gives on line 10)")
      ->type_name("NAME")
      ->check(choiceCheck({"handle", "real-name"}));
  board->callback([&options] { options.subcommand = Subcommand::board; });
}

// The settings zalto board was given, in the file's order of keys.
void takeBoardWords(ToolOptions& options, const OptionWords& words) {
  const std::pair<const char*, const std::string*> given[] = {{"handover", &words.handover},
                                                              {"drop-files", &words.dropFiles},
                                                              {"nodes", &words.boardNodes},
                                                              {"caller-name", &words.callerName}};
  for (const auto& [key, value] : given) {
    if (!value->empty()) options.boardChanges.push_back(BoardChange{key, lowerCase(*value)});
  }
}

void addJournal(CLI::App& app, ToolOptions& options) {
  CLI::App* journal = app.add_subcommand("journal", kJournalHelp);
  journal->require_subcommand(1);
  CLI::App* start = journal->add_subcommand("start", kJournalStartHelp);
  start->callback([&options] { options.subcommand = Subcommand::journalStart; });
}

void addRecent(CLI::App& app, ToolOptions& options, OptionWords& words) {
  CLI::App* recent = app.add_subcommand("recent", kRecentHelp);
  recent->add_option("--limit", options.limit, "Only the latest N launches (default: 20)")
      ->type_name("N")
      ->check(countCheck(1));
  recent->add_option("--format", words.format, "table (for the terminal), csv or json")
      ->type_name("FORMAT")
      ->check(choiceCheck(wordsOf(kFormats)));
  recent->footer(std::string(kRecentShapes) + "\n" + kSubcommandFooter);
  recent->callback([&options] { options.subcommand = Subcommand::recent; });
}

void addWeb(CLI::App& app, ToolOptions& options, OptionWords& words) {
  CLI::App* web = app.add_subcommand("web", kWebHelp);
  web->add_option("file", options.pageFile, "The page to write, a Linux path")
      ->type_name("FILE")
      ->required();
  web->add_option("--days", words.webDays,
                  "The journal's figures of the last N days, today the last (default: 30)")
      ->type_name("N")
      ->check(hostNumberCheck(kMostDays, kDaysNumber));
  web->add_option("--exclude", words.excludedDoors, "Leave these doors out of every figure")
      ->type_name("N[,N...]")
      ->delimiter(',')
      ->check(hostNumberCheck(kLastDoor));
  web->add_option("--title", options.title, "The page's title (default: Door statistics)")
      ->type_name("TEXT");
  web->callback([&options] { options.subcommand = Subcommand::web; });
}

// The days of web as their value; the parser checked them. Its doors left
// out are report's (takeReportWords).
void takeWebWords(ToolOptions& options, const OptionWords& words) {
  if (!words.webDays.empty()) options.days = *hostNumber(words.webDays, kMostDays);
}

void addShow(CLI::App& app, ToolOptions& options) {
  CLI::App* show = app.add_subcommand("show", kShowHelp);
  show->add_option("file", options.menuFile,
                   "A menu file to show in place of the host's DISP/DOORS.BBS")
      ->type_name("FILE");
  show->add_flag("--plain", options.plain, "Drop the display codes: no colours, no clear");
  show->callback([&options] { options.subcommand = Subcommand::show; });
}

void addLock(CLI::App& app, ToolOptions& options) {
  CLI::App* lock = app.add_subcommand("lock", kLockHelp);
  // From the first word that is no option on, everything is the command's,
  // its options too; the words after "--" are taken apart before the parse.
  lock->prefix_command();
  lock->callback([&options, lock] {
    options.subcommand = Subcommand::lock;
    options.command = lock->remaining();
  });
}

void addHelp(CLI::App& app, OptionWords& words) {
  CLI::App* help = app.add_subcommand("help", kHelpHelp);
  help->add_option("command", words.helpTopic, "The command, as in zalto help journal start")
      ->type_name("COMMAND");
  help->callback([&words] { words.help = true; });
}

// Every command and the commands under it: zalto's own options, the same
// footer, whichever block declared the command.
void addOptionsOfTheTool(CLI::App& command, ToolOptions& options, OptionWords& words) {
  for (CLI::App* sub : command.get_subcommands([](CLI::App*) { return true; })) {
    if (sub->get_name() == "help") continue;
    addCommonOptions(*sub, options, words);
    if (sub->get_footer().empty()) sub->footer(kSubcommandFooter);
    addOptionsOfTheTool(*sub, options, words);
  }
}

// The arguments, and the command after the first "--" apart. CLI11 (2.1)
// ends the parse of a sub-command that has no positional arguments at
// "--" and hands every word after it back to the main app, where they are
// extras, not the words lock->remaining() gives (App::_parse_single); so
// the command is taken off before the parse and put back by takeCommand.
struct SplitArguments {
  std::vector<std::string> arguments;
  std::optional<std::vector<std::string>> command;
};

SplitArguments splitAtMarker(int argc, char** argv) {
  SplitArguments split;
  for (int k = 1; k < argc; ++k) {
    if (split.command) {
      split.command->push_back(argv[k]);
    } else if (std::string(argv[k]) == kCommandMarker) {
      split.command.emplace();
    } else {
      split.arguments.push_back(argv[k]);
    }
  }
  return split;
}

// For lock, a "--" after the command's first word is the command's own
// (zalto lock rsync -a -- a b).
void takeCommand(ToolOptions& options, const std::optional<std::vector<std::string>>& command,
                 const std::string& path) {
  if (options.subcommand == Subcommand::launch) {
    if (!command || command->empty()) {
      throw UsageRefusal{
          "launch needs the door's command after \"--\": zalto launch 1 5 -- /usr/games/door"};
    }
    options.command = *command;
    return;
  }
  if (options.subcommand != Subcommand::lock) {
    if (command) {
      throw UsageRefusal{fmt::format("{} runs no command: nothing may follow \"--\"", path)};
    }
    return;
  }
  if (command) {
    if (!options.command.empty()) options.command.push_back(kCommandMarker);
    options.command.insert(options.command.end(), command->begin(), command->end());
  }
  if (options.command.empty()) {
    throw UsageRefusal{"lock needs a command: zalto lock -- cp ZALTO.STA backup/"};
  }
}

// The command `help` names: the app, or one of its commands.
const CLI::App& helpTopicOf(const CLI::App& app, const std::vector<std::string>& topic) {
  const CLI::App* at = &app;
  for (const std::string& word : topic) {
    const CLI::App* found = nullptr;
    std::vector<std::string> names;
    for (const CLI::App* sub : at->get_subcommands([](const CLI::App*) { return true; })) {
      if (sub->get_name() == word) found = sub;
      names.push_back(sub->get_name());
    }
    if (found == nullptr) {
      const std::string suggestion = didYouMean(word, names);
      throw UsageRefusal{
          fmt::format("no help on '{}': {}", word,
                      suggestion.empty() ? "the commands are " + listOfWords(names) : suggestion)};
    }
    at = found;
  }
  return *at;
}

// The text of --help for the app or a command: "Usage: zalto report ...".
std::string helpText(const CLI::App& command) {
  const std::string path = commandPath(command);
  const std::string name = path.empty() ? kToolName : std::string(kToolName) + " " + path;
  return command.get_formatter()->make_help(&command, name, CLI::AppFormatMode::Normal);
}

}  // namespace

ParsedCommandLine parseCommandLine(int argc, char** argv) {
  ToolOptions options;
  OptionWords words;
  CLI::App app(kDescription, kToolName);
  app.set_version_flag("--version", versionText(), "Show the version and exit");
  app.require_subcommand(1);
  // Set before any option or command is declared, so that each inherits
  // them: an option given again takes its last value, and a word that
  // names nothing is kept for unknownWordText, which names the nearest.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.allow_extras();
  addCommonOptions(app, options, words);
  addCheck(app, options, words);
  addReport(app, options, words);
  addShow(app, options);
  addLock(app, options);
  addLaunch(app, options, words);
  addJournal(app, options);
  addRecent(app, options, words);
  addWeb(app, options, words);
  addBoard(app, words, options);
  addHelp(app, words);
  addOptionsOfTheTool(app, options, words);
  app.footer(kFooter);
  if (argc > 1 && std::string(argv[1]) == kCompletionRequest) {
    for (const std::string& candidate :
         completionsOf(app, std::vector<std::string>(argv + 2, argv + argc))) {
      std::puts(candidate.c_str());
    }
    return ParsedCommandLine{std::nullopt, 0};
  }
  SplitArguments split = splitAtMarker(argc, argv);
  try {
    // CLI11 takes a vector of arguments last first.
    std::reverse(split.arguments.begin(), split.arguments.end());
    app.parse(split.arguments);
    const std::string unknown = unknownWordText(app);
    if (!unknown.empty()) throw UsageRefusal{unknown};
    if (words.help) {
      const std::string text = helpText(helpTopicOf(app, words.helpTopic));
      std::fwrite(text.data(), 1, text.size(), stdout);
      return ParsedCommandLine{std::nullopt, 0};
    }
    takeCommand(options, split.command, commandPath(reachedCommand(app)));
    takeReportWords(options, words);
    if (options.subcommand == Subcommand::web) takeWebWords(options, words);
    if (options.subcommand == Subcommand::board) takeBoardWords(options, words);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return ParsedCommandLine{std::nullopt, app.exit(error)};
    // A refusal quotes the words it did not take, which may be the names
    // of files a shell put on the command line: writeError shows them as
    // every text read is.
    writeError(parseErrorText(app, error));
    return ParsedCommandLine{std::nullopt, kUsageStatus};
  } catch (const UsageRefusal& refusal) {
    writeError(refusal.text);
    return ParsedCommandLine{std::nullopt, kUsageStatus};
  }
  options.colours = valueOf(kColourChoices, words.colours);
  if (!words.order.empty()) options.order = valueOf(kOrders, words.order);
  options.format = valueOf(kFormats, words.format);
  if (!words.dropFormat.empty()) options.dropFormat = valueOf(kDropFormats, words.dropFormat);
  if (!words.nodes.empty()) options.nodes = nodeRangeOf(words.nodes);
  options.pager = !words.noPager;
  if (options.subcommand == Subcommand::launch) {
    options.node = *hostNumber(words.node, kLastNode);
    options.door = *hostNumber(words.door, kLastDoor);
  }
  return ParsedCommandLine{options, 0};
}
