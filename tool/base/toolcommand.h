// One command of zalto as the command table (tool/subcommands.h) holds it:
// its name and help, a function that adds its options to its sub-command
// of the command line, one that turns what the parse took into the
// command's values, and one that runs it. Each room exports the records of
// its own commands, so that a command's options and its run stand side by
// side and the front knows nothing of either.
//
// A command's options are a record of its own, held for it in a std::any
// that the front keeps from the parse to the run: addOptions makes the
// record there and binds its options to it, finish converts the words
// given and refuses what no single option can check alone, run reads it.
// The any is not moved between addOptions and the end of the parse, so
// that what the options are bound to stays where it is.
#pragma once

#include <any>
#include <string>
#include <vector>

#include "tool/base/colour.h"
#include "tool/base/foldersetting.h"
#include "tool/base/toolplatform.h"

namespace CLI {
class App;
}

// The exit statuses every command shares; a command that runs another
// exits with that one's.
constexpr int kFailedStatus = 1;  // a problem found, a file that cannot be read
constexpr int kUsageStatus = 2;   // a command line that is not understood

// A refusal of the command line beyond what the parser checks: one line,
// exit status 2.
struct UsageRefusal {
  std::string text;
};

// The options of zalto itself, which stand before or after any command.
struct CommonOptions {
  std::string directory;  // -d/--dir; empty: as tool/base/foldersetting.h says
  ColourChoice colours = ColourChoice::automatic;
  bool pager = true;  // --no-pager: long output straight to the terminal
  // Nothing written, not even why the folder cannot be used: the exit
  // status alone (check --quiet, which sets it).
  bool quiet = false;
};

// Where a command works.
enum class CommandFolder {
  statistics,  // the statistics folder, entered before the run
  // The statistics folder, refused unless it holds ZALTOM.CFG: the command
  // makes files there (ZALTO.LCK, ZALTO.LOG, ZALTO.BRD), which a folder
  // that is none should not get.
  ofSettings,
  // Where the tool was started: the run chooses and enters the statistics
  // folder itself, since its command runs whether or not it can (launch).
  start,
};

// What the command takes after "--".
enum class CommandTail {
  none,      // nothing: a "--" is refused
  required,  // the command to run, which must be there (launch)
  // The command to run: the words from the first that is no option on,
  // those after "--" too; one of them must be there (lock).
  words,
};

// What a command's run is given.
struct CommandRun {
  // The tool's platform, in the statistics folder unless the command
  // works where the tool was started.
  ToolPlatform& platform;
  const CommonOptions& common;
  // Where the statistics folder was named; empty for a command that
  // chooses it itself.
  const FolderSetting& setting;
  // The setting file of the machine (empty for none), for a command that
  // chooses the folder itself.
  const std::string& settingsPath;
  const std::vector<std::string>& command;  // the command after "--"
};

// A command that others stand under ("journal" for journal start), which
// runs nothing itself.
struct CommandGroup {
  const char* name;
  const char* help;
};

struct ToolCommand {
  const char* name;           // as typed: "check", "start"
  const CommandGroup* under;  // the command it stands under; null for none
  const char* help;
  CommandFolder folder;
  CommandTail tail;
  // The refusal of a command line that gives no command for a tail that
  // needs one; null for a command that takes none.
  const char* noCommandRefusal;
  void (*addOptions)(CLI::App& command, std::any& options);
  // Throws UsageRefusal; `common` as the command line gave it, for a
  // command whose options bear on it.
  void (*finish)(std::any& options, CommonOptions& common);
  // The exit status.
  int (*run)(const CommandRun& run, const std::any& options);
};

// A command line parsed: the command it names with its own options, and
// zalto's.
struct ToolCommandLine {
  const ToolCommand* command = nullptr;
  std::any options;
  CommonOptions common;
  std::vector<std::string> commandWords;  // the command after "--", for lock and launch
};
