#include "tool/commandline.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "tool/base/errorline.h"
#include "tool/base/optionchecks.h"
#include "tool/base/suggestions.h"
#include "tool/completion.h"
#include "tool/subcommands.h"
#include "tool/usageerrors.h"
#include "tool/version.h"

namespace {

constexpr const char* kToolName = "zalto";
constexpr const char* kDescription =
    "zalto: the system operator's companion to ZALTOM and ZAINITM.\n"
    "Checks a set-up, reports the door statistics and the latest launches, shows the\n"
    "door menu as callers see it, runs a command under the programs' run lock,\n"
    "launches a door for a Linux host and writes the board's web page and bulletin.\n"
    "It works in the statistics folder (the one that holds ZALTOM.CFG): --dir DIR,\n"
    "else the one ZALTO_DIR or /etc/zalto.conf names, else the current directory. It\n"
    "reads the files with the programs' own readers; of the board's files only\n"
    "launch, journal start and board write, and web and bulletin write their own\n"
    "files alone.";
constexpr const char* kFooter =
    "First step after writing ZALTOM.CFG: zalto check\n"
    "Exit status: 0 success, 1 a check found a problem or a file could not be read,\n"
    "2 a command line that is not understood; zalto lock and zalto launch exit with\n"
    "their command's.\n"
    "Colours only on a terminal (--color auto), not when NO_COLOR is set and not empty\n"
    "or TERM is dumb; --color always colours all the same. Long output on a terminal\n"
    "goes through $PAGER (less -R unless set), but for --no-pager.\n"
    "zalto help COMMAND shows the help of one command.";

const std::map<std::string, ColourChoice> kColourChoices = {{"auto", ColourChoice::automatic},
                                                            {"always", ColourChoice::always},
                                                            {"never", ColourChoice::never}};

constexpr const char* kCommandMarker = "--";
constexpr const char* kHelpHelp =
    "Show the help of zalto or of COMMAND, the text of --help: zalto help report,\n"
    "zalto help journal start.";
constexpr const char* kSubcommandFooter =
    "The options of zalto itself, --dir, --color and --no-pager, may stand before or\n"
    "after the command.";

// The words of zalto's own options as the command line gives them, before
// they become CommonOptions, and what help was asked for.
struct CommonWords {
  std::string colours = "auto";
  bool noPager = false;
  std::vector<std::string> helpTopic;
  bool help = false;
};

std::string versionText() { return std::string(kToolName) + " " + kToolVersion; }

// The options of zalto itself, on the app and on every command.
void addCommonOptions(CLI::App& app, CommonOptions& options, CommonWords& words) {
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

// The commands of the table, each on its sub-command (under its group's,
// when it stands under one), with its own options in `options`, one for
// each command of the table; the sub-commands in the table's order.
std::vector<CLI::App*> addCommands(CLI::App& app, std::vector<std::any>& options) {
  const std::vector<const ToolCommand*>& table = commandTable();
  std::vector<CLI::App*> commands;
  std::map<const CommandGroup*, CLI::App*> groups;
  for (std::size_t k = 0; k < table.size(); ++k) {
    const ToolCommand& command = *table[k];
    CLI::App* parent = &app;
    if (command.under != nullptr) {
      const auto made = groups.find(command.under);
      if (made == groups.end()) {
        parent = app.add_subcommand(command.under->name, command.under->help);
        parent->require_subcommand(1);
        groups[command.under] = parent;
      } else {
        parent = made->second;
      }
    }
    CLI::App* sub = parent->add_subcommand(command.name, command.help);
    command.addOptions(*sub, options[k]);
    commands.push_back(sub);
  }
  return commands;
}

void addHelp(CLI::App& app, CommonWords& words) {
  CLI::App* help = app.add_subcommand("help", kHelpHelp);
  help->add_option("command", words.helpTopic, "The command, as in zalto help journal start")
      ->type_name("COMMAND");
  help->callback([&words] { words.help = true; });
}

// Every command and the commands under it: zalto's own options, and the
// same footer after the command's own, whichever room declared the
// command.
void addOptionsOfTheTool(CLI::App& command, CommonOptions& options, CommonWords& words) {
  for (CLI::App* sub : command.get_subcommands([](CLI::App*) { return true; })) {
    if (sub->get_name() == "help") continue;
    addCommonOptions(*sub, options, words);
    const std::string footer = sub->get_footer();
    sub->footer(footer.empty() ? std::string(kSubcommandFooter)
                               : footer + "\n" + kSubcommandFooter);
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

// The command to run that the command takes: for lock, the words from its
// first that is no option on, and after them what follows "--", where a
// "--" after the command's first word is the command's own (zalto lock
// rsync -a -- a b).
std::vector<std::string> commandWordsOf(const ToolCommand& command, const CLI::App& parsed,
                                        const std::optional<std::vector<std::string>>& marked) {
  std::vector<std::string> words;
  switch (command.tail) {
    case CommandTail::none:
      if (marked) {
        throw UsageRefusal{
            fmt::format("{} runs no command: nothing may follow \"--\"", commandPath(parsed))};
      }
      return words;
    case CommandTail::required:
      if (marked) words = *marked;
      break;
    case CommandTail::words:
      words = parsed.remaining();
      if (marked) {
        if (!words.empty()) words.push_back(kCommandMarker);
        words.insert(words.end(), marked->begin(), marked->end());
      }
      break;
  }
  if (words.empty()) throw UsageRefusal{command.noCommandRefusal};
  return words;
}

// The command of the table the parse reached, the deepest one; it
// reached one.
std::size_t reachedEntry(const CLI::App& app, const std::vector<CLI::App*>& commands) {
  const CLI::App* reached = &reachedCommand(app);
  std::size_t entry = 0;
  while (entry + 1 < commands.size() && commands[entry] != reached) ++entry;
  return entry;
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
  CommonOptions common;
  CommonWords words;
  CLI::App app(kDescription, kToolName);
  app.set_version_flag("--version", versionText(), "Show the version and exit");
  app.require_subcommand(1);
  // Set before any option or command is declared, so that each inherits
  // them: an option given again takes its last value, and a word that
  // names nothing is kept for unknownWordText, which names the nearest.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.allow_extras();
  addCommonOptions(app, common, words);
  // Sized once, before any option is bound to a record in it.
  std::vector<std::any> options(commandTable().size());
  const std::vector<CLI::App*> commands = addCommands(app, options);
  addHelp(app, words);
  addOptionsOfTheTool(app, common, words);
  app.footer(kFooter);
  if (argc > 1 && std::string(argv[1]) == kCompletionRequest) {
    for (const std::string& candidate :
         completionsOf(app, std::vector<std::string>(argv + 2, argv + argc))) {
      std::puts(candidate.c_str());
    }
    return ParsedCommandLine{std::nullopt, 0};
  }
  SplitArguments split = splitAtMarker(argc, argv);
  ToolCommandLine line;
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
    // The app and each group require a command, so the parse reached one.
    const std::size_t entry = reachedEntry(app, commands);
    line.command = commandTable()[entry];
    line.commandWords = commandWordsOf(*line.command, *commands[entry], split.command);
    line.command->finish(options[entry], common);
    line.options = std::move(options[entry]);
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
  common.colours = valueOf(kColourChoices, words.colours);
  common.pager = !words.noPager;
  line.common = common;
  return ParsedCommandLine{std::move(line), 0};
}
