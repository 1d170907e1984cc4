/*
 * Shows the host's text menu, starts the launch journal and shows or changes the board's settings,
 * as three command records at the end for the command table. For a record, addOptions makes the
 * command's own options record in the std::any, finish converts it in place once the line is
 * parsed, and run reads it and returns the exit status. File work goes through runCaptured, which
 * turns a failure raised by a reader into a status number, so results are carried out of the
 * lambda in variables declared before it and messages are written after it. The journal and the
 * board's settings are changed under the run lock.
 */
#include "tool/boardcommands.h"

#include <fmt/format.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <filesystem>

#include "common/failures.h"
#include "common/journal.h"
#include "common/menufiles.h"
#include "common/runlock.h"
#include "common/settings.h"
#include "tool/base/commandreads.h"
#include "tool/base/displaycodes.h"
#include "tool/base/errorline.h"
#include "tool/base/lettercase.h"
#include "tool/base/lockcause.h"
#include "tool/base/optionchecks.h"
#include "tool/base/owners.h"
#include "tool/base/pager.h"
#include "tool/base/statisticsfolder.h"
#include "tool/base/systemfiles.h"
#include "tool/history/excludedcallers.h"

namespace {

constexpr const char* kShowHelp =
    "Show the text menu DISP/DOORS.BBS under the host root, or FILE, as a caller\n"
    "sees it: the host's colour codes @XY@ as terminal colours, @CLS@ as a clear\n"
    "when standard output is a terminal, code page 437 as UTF-8.";
constexpr const char* kJournalHelp =
    "The launch journal ZALTO.LOG beside ZALTO.STA: one line a launch, an end, a reset.";
constexpr const char* kJournalStartHelp =
    "Make ZALTO.LOG on a board that is running already, so that every launch from now\n"
    "on is journalled; the statistics stay as they are. A journal there already is\n"
    "left as it is. Remove or rename ZALTO.LOG to stop the journal.";
constexpr const char* kBoardHelp =
    "zalto board [--handover door-sys|drop-file] [--drop-files deleted|kept]\n"
    "            [--nodes N|A-B] [--caller-name handle|real-name]\n"
    "            [--no-exclude-caller] [--exclude-caller NAME]...\n"
    "Show or change how the board's host hands over the caller, the settings of\n"
    "ZALTO.BRD in the statistics folder that zalto launch and zalto check read:\n"
    "WCWORK/NODEn/DOOR.SYS (door-sys, the default) or a drop file the host names\n"
    "(drop-file), kept between doors (the default) or deleted after each, the\n"
    "board's nodes, and which name of DOOR32.SYS the statistics keep: line 7, the\n"
    "handle (the default), or line 6, the real name; and the callers that report,\n"
    "recent, web and bulletin always leave out. The settings given are changed, the\n"
    "others kept, the file replaced under the run lock; then all are shown.";

// --- zalto show ------------------------------------------------------------------

struct ShowOptions {
  std::string menuFile;  // empty for the host's DISP/DOORS.BBS
  bool plain = false;
};

// The record must be made before the options are added, as they are bound to its members.
// finishShowOptions and runShow have to name the same type: std::any_cast throws std::bad_any_cast
// for another one.
void addShowOptions(CLI::App& show, std::any& options) {
  auto& own = options.emplace<ShowOptions>();
  show.add_option("file", own.menuFile, "A menu file to show in place of the host's DISP/DOORS.BBS")
      ->type_name("FILE");
  show.add_flag("--plain", own.plain, "Drop the display codes: no colours, no clear");
}

// The run works in the statistics folder, so a relative FILE has to be settled before that folder
// is entered. runShow reads an empty menuFile as "the host's menu", so a FILE not given must still
// be empty after this.
void finishShowOptions(std::any& options, CommonOptions& /*common*/) {
  makeAbsolute(std::any_cast<ShowOptions&>(options).menuFile);
}

// The host's text menu, named as the programs name it.
std::optional<Text> hostMenuName(ToolPlatform& platform) {
  // Declared outside the lambda so that what is read outlives the captured run; it is used only
  // when the status is 0.
  Settings settings;
  const RunOutcome read = runCaptured(platform, [&] {
    // The size is checked first, with an open and close of its own, and readSettings then opens
    // the file again. OversizedFile is no RunEnded, so runCaptured does not turn it into a status:
    // it passes on through hostMenuName and runShow to their caller.
    refuseOversizedFile(platform.files, kSettingsFileName);
    settings = readSettings(platform.files, Sharing::shared, NameRule::untilEnd);
  });
  // A missing ZALTOM.CFG is told as a wrong folder, since a statistics folder has one; any other
  // failure is told as that file being unreadable, with its number.
  if (read.status != 0) {
    writeError(read.status == static_cast<int>(Failure::fileNotFound)
                   ? wrongFolderText()
                   : unreadableText(kSettingsFileName, read.status));
    return std::nullopt;
  }
  return concat(settings.hostRoot, kTextMenuName);
}

int runShow(const CommandRun& run, const std::any& options) {
  const auto& own = std::any_cast<const ShowOptions&>(options);
  // A FILE given by name skips the settings altogether, so a missing or damaged ZALTOM.CFG does
  // not stop it from being shown. With no FILE, hostMenuName has already written the error when it
  // gives nothing.
  const std::optional<Text> menu =
      own.menuFile.empty() ? hostMenuName(run.platform) : std::optional<Text>(own.menuFile);
  if (!menu) return kFailedStatus;
  std::string bytes;
  // The bound goes by the last part of the name: a menu may take (16383 + 16) * 256 = 4,198,144
  // bytes, but a FILE called DOOR.SYS is held to 65,536.
  const RunOutcome read =
      runCaptured(run.platform, [&] { bytes = readFileBytes(run.platform.files, *menu); });
  if (read.status != 0) {
    writeError(unreadableText(*menu, read.status));
    return kFailedStatus;
  }
  MenuStyle style;
  style.colours = !own.plain && coloursWanted(run.common.colours, STDOUT_FILENO);
  // A pager keeps its own screen: the clear is for a menu shown straight.
  const std::string menuText = renderedMenu(bytes, style);
  // pagerWanted decides from the text itself, so the menu is rendered once before the clear can be
  // settled, and a second time only when the clear is wanted. --plain rules out both the colours
  // and the clear, whatever the colour choice says.
  style.clear =
      !own.plain && capableTerminal(STDOUT_FILENO) && !pagerWanted(menuText, run.common.pager);
  writeLongOutput(style.clear ? renderedMenu(bytes, style) : menuText, run.common.pager);
  return 0;
}

// --- zalto journal start ------------------------------------------------------------

// The command journal start stands under.
const CommandGroup kJournalGroup = {"journal", kJournalHelp};

// Gives the std::any a value for a command without options, as the others have; runJournalStart
// does not look at it.
struct NoOptions {};

void addNoOptions(CLI::App& /*command*/, std::any& options) { options.emplace<NoOptions>(); }

void finishNoOptions(std::any& /*options*/, CommonOptions& /*common*/) {}

// A journal made by root on a board of another user's would be root's, and
// every launch of that user would be refused at it: such a run makes none
// and names the user to run it as.
std::string journalOfRootRefusal() {
  // symlink_status does not follow a link, so a link named ZALTO.LOG counts as a journal that is
  // there even when its target is gone. A journal already there keeps its owner, so root may go on
  // and is told that it exists.
  if (geteuid() != 0 ||
      std::filesystem::exists(std::filesystem::symlink_status(kJournalFileName))) {
    return "";
  }
  // The current folder is the statistics folder here, because the record asks for
  // CommandFolder::ofSettings. An owner that cannot be found out does not refuse the run, and in a
  // folder of root's own a journal of root's is no surprise.
  const std::optional<EntryOwner> folder = ownerOf(".");
  if (!folder || folder->user == 0) return "";
  return fmt::format(
      "the statistics folder belongs to {0}, and a {1} made by root would be root's, refusing "
      "every launch of {0}; {1} is not made. Run it as {0}: sudo -u {2} zalto journal start",
      userText(folder->user), kJournalFileName, sudoUserWord(folder->user));
}

int runJournalStart(const CommandRun& run, const std::any& /*options*/) {
  // Asked before the run lock is taken, so that a refused run of root's goes near neither
  // ZALTO.LCK nor the journal.
  const std::string refusal = journalOfRootRefusal();
  if (!refusal.empty()) {
    writeError(refusal);
    return kFailedStatus;
  }
  bool made = false;
  const RunOutcome outcome = runCaptured(run.platform, [&] {
    RunLock lock = takeRunLock(run.platform.locks, run.platform.clock);
    // False means that a journal was there already, which is no failure: the status stays 0 and
    // only the message differs, so the command can be repeated.
    made = startJournal(run.platform.files);
    releaseRunLock(lock);
  });
  if (outcome.status != 0) {
    // The journal is made under the run lock: a lock file found unusable
    // is the cause, not the journal.
    const std::string lockCause = lockFileCause();
    writeError(lockCause.empty()
                   ? fmt::format("{}: cannot be made or written {}; zalto check tells more",
                                 kJournalFileName, failureInWords(outcome.status))
                   : fmt::format("the run lock ZALTO.LCK cannot be taken {}: {}; {} is not made",
                                 failureInWords(outcome.status), lockCause, kJournalFileName));
    return kFailedStatus;
  }
  writeOut(made ? fmt::format("{} made: every launch from now on is journalled\n", kJournalFileName)
                : fmt::format("{} is there already: the journal is on\n", kJournalFileName));
  return 0;
}

// --- zalto board ---------------------------------------------------------------------

struct BoardOptions {
  // These four hold the words as typed, empty when the option was not given; finishBoardOptions
  // turns those that are set into `changes`, and the later steps read only that.
  std::string handover;
  std::string dropFiles;
  std::string nodes;
  std::string callerName;
  // The settings to change, as "key", "value", in the file's order of keys.
  std::vector<BoardChange> changes;
  // The callers to leave out, added to those the file names, after the
  // file's are taken out where `keepNobodyOut`.
  std::vector<std::string> excludedCallers;
  // Where the flag stands on the command line does not matter: "--exclude-caller GUEST
  // --no-exclude-caller" still ends with GUEST listed, since boardFileChanged empties the list
  // before it adds names.
  bool keepNobodyOut = false;
};

// A name ZALTO.BRD can hold, as its reader takes it.
CLI::Validator storableCallerCheck() {
  // CLI11 takes an empty string from a validator as acceptance and any other text as the error to
  // report. The converted name is dropped here; finishBoardOptions calls excludedCallerLine again
  // to keep it.
  return CLI::Validator(
      [](const std::string& name) -> std::string {
        try {
          excludedCallerLine(name);
        } catch (const BoardSettingsRefused& refused) {
          return refused.text;
        }
        return "";
      },
      "");
}

void addBoardOptions(CLI::App& board, std::any& options) {
  auto& own = options.emplace<BoardOptions>();
  board
      .add_option("--handover", own.handover,
                  "door-sys: the node's WCWORK/NODEn/DOOR.SYS; drop-file: a drop file the "
                  "host names with zalto launch --drop-file, no node folders")
      ->type_name("HOW")
      ->check(choiceCheck({"door-sys", "drop-file"}));
  board
      .add_option("--drop-files", own.dropFiles,
                  "kept: the host leaves the drop file between doors; deleted: it deletes it "
                  "after each door, and check expects none")
      ->type_name("WHAT")
      ->check(choiceCheck({"deleted", "kept"}));
  board
      .add_option("--nodes", own.nodes,
                  "The board's nodes, N for 1 to N or A-B, as check --nodes takes them")
      ->type_name("NODES")
      ->check(nodeRangeCheck());
  board
      .add_option("--caller-name", own.callerName,
                  "The name of DOOR32.SYS a launch keeps: handle (line 7) or real-name "
                  "(line 6, as DOOR.SYS gives on line 10)")
      ->type_name("NAME")
      ->check(choiceCheck({"handle", "real-name"}));
  board
      .add_option("--exclude-caller", own.excludedCallers,
                  "A caller report, recent, web and bulletin always leave out, letter case "
                  "aside: added to the list unless it holds the name (again for more)")
      ->type_name("NAME")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->check(storableCallerCheck());
  board.add_flag("--no-exclude-caller", own.keepNobodyOut,
                 "Empty the list of callers left out, before --exclude-caller adds any");
}

void finishBoardOptions(std::any& options, CommonOptions& /*common*/) {
  auto& own = std::any_cast<BoardOptions&>(options);
  // Pointers to the members, in the order of the file's keys, which is the order `changes` must
  // have. "--nodes 4" alone gives the one change "nodes", "4".
  const std::pair<const char*, const std::string*> given[] = {{"handover", &own.handover},
                                                              {"drop-files", &own.dropFiles},
                                                              {"nodes", &own.nodes},
                                                              {"caller-name", &own.callerName}};
  for (const auto& [key, value] : given) {
    if (!value->empty()) own.changes.push_back(BoardChange{key, lowerCase(*value)});
  }
  // Names are brought to the form the file holds before boardFileChanged compares them with the
  // names listed there.
  for (std::string& name : own.excludedCallers) name = excludedCallerLine(name);
}

// The file changed as the options say. Each caller is added once: a name
// the list holds already, as the views compare names, is not added again.
BoardFile boardFileChanged(const BoardFile& file, const BoardOptions& options) {
  BoardFile kept = options.keepNobodyOut ? withoutExcludedCallers(file) : file;
  std::vector<BoardChange> changes = options.changes;
  // Taken from `kept`, not from `file`: after --no-exclude-caller a name the file used to hold
  // must count as new, or it would be lost instead of added again.
  std::vector<std::string> listed = kept.settings.excludedCallers;
  for (const std::string& name : options.excludedCallers) {
    if (isExcludedCaller(listed, name)) continue;
    // The list grows with the changes, so a name given twice is caught too. With SYSOP in the file
    // and "sysop", "GUEST", "guest" given, only GUEST becomes a change.
    listed.push_back(name);
    changes.push_back(BoardChange{"exclude-caller", name});
  }
  // Nothing to change leaves a board without the file without one.
  if (!kept.exists && changes.empty()) return kept;
  return changedBoardFile(kept, changes);
}

// The settings shown, or changed under the run lock and shown.
int runBoard(const CommandRun& run, const std::any& options) {
  const auto& own = std::any_cast<const BoardOptions&>(options);
  // All three are needed: excluded callers and the flag are not part of `changes`, so a line with
  // only one of those would otherwise just show the settings.
  if (own.changes.empty() && own.excludedCallers.empty() && !own.keepNobodyOut) {
    writeOut(boardSettingsText(readBoardFile(run.platform)));
    return 0;
  }
  const std::string path = (std::filesystem::current_path() / kBoardFileName).string();
  // A captured run can go wrong in three ways, told apart afterwards: the settings are refused,
  // the run ends with a failure number, or publishFile returns a reason.
  BoardFile changed;
  std::optional<BoardSettingsRefused> refused;
  std::string notWritten;
  const RunOutcome outcome = runCaptured(run.platform, [&] {
    RunLock lock = takeRunLock(run.platform.locks, run.platform.clock);
    // Caught inside the run because runCaptured catches only RunEnded: a refusal leaving the
    // lambda would skip both releaseRunLock and the normal end of the run.
    try {
      // Read under the lock, so that a change another zalto board made while this one waited is
      // built upon and not overwritten.
      const BoardFile held = boardFileInRun(run.platform.files);
      changed = boardFileChanged(held, own);
      // A file the options leave as it was is not written again.
      if (changed.lines != held.lines || changed.exists != held.exists) {
        notWritten = run.platform.files.publishFile(path, boardFileBytes(changed));
      }
    } catch (const BoardSettingsRefused& refusal) {
      refused = refusal;
    }
    releaseRunLock(lock);
  });
  // Looked at before the status, because a refusal caught in the lambda lets the run end normally
  // with status 0.
  if (refused) {
    writeError(refused->text + "; nothing changed");
    return refused->wrongContent ? kUsageStatus : kFailedStatus;
  }
  if (outcome.status != 0) {
    const std::string lockCause = lockFileCause();
    writeError(lockCause.empty()
                   ? unreadableBoardText(outcome.status) + "; nothing changed"
                   : fmt::format("the run lock ZALTO.LCK cannot be taken {}: {}; {} is not "
                                 "changed",
                                 failureInWords(outcome.status), lockCause, kBoardFileName));
    return kFailedStatus;
  }
  // publishFile reports by its text and not by raising a failure, so the status is 0 here too;
  // without this test settings that never reached the file would be shown as the board's.
  if (!notWritten.empty()) {
    writeError(fmt::format("{}: not written: {}", kBoardFileName, notWritten));
    return kFailedStatus;
  }
  writeOut(boardSettingsText(changed));
  return 0;
}

}  // namespace

// A namespace-scope const is visible to other sources only when declared extern first, so these
// records depend on their declarations in the included header. Designated initialisers must keep
// the order of ToolCommand's members.
const ToolCommand kShowCommand = {
    .name = "show",
    .under = nullptr,
    .help = kShowHelp,
    .folder = CommandFolder::statistics,
    .tail = CommandTail::none,
    .noCommandRefusal = nullptr,
    .addOptions = addShowOptions,
    .finish = finishShowOptions,
    .run = runShow,
};

// Typed as "journal start": `under` points at the group, which has to live as long as the record
// does.
const ToolCommand kJournalStartCommand = {
    .name = "start",
    .under = &kJournalGroup,
    .help = kJournalStartHelp,
    .folder = CommandFolder::ofSettings,
    .tail = CommandTail::none,
    .noCommandRefusal = nullptr,
    .addOptions = addNoOptions,
    .finish = finishNoOptions,
    .run = runJournalStart,
};

// The folder must hold ZALTOM.CFG even when the settings are only shown, since the folder is
// chosen for the command and not for the options given.
const ToolCommand kBoardCommand = {
    .name = "board",
    .under = nullptr,
    .help = kBoardHelp,
    .folder = CommandFolder::ofSettings,
    .tail = CommandTail::none,
    .noCommandRefusal = nullptr,
    .addOptions = addBoardOptions,
    .finish = finishBoardOptions,
    .run = runBoard,
};
