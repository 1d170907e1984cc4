#include "tool/usageerrors.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "tool/base/suggestions.h"

namespace {

constexpr const char* kToolName = "zalto";

// "zalto help report"; "zalto help" for the app itself.
std::string helpCommandOf(const CLI::App& command) {
  const std::string path = commandPath(command);
  return path.empty() ? std::string(kToolName) + " help" : std::string(kToolName) + " help " + path;
}

std::vector<std::string> commandNames(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::App* sub : command.get_subcommands([](const CLI::App*) { return true; })) {
    names.push_back(sub->get_name());
  }
  return names;
}

// Every name of every option the command takes, "--top" and "-d".
std::vector<std::string> optionNames(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::Option* option : command.get_options()) {
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    for (const std::string& name : option->get_snames()) names.push_back("-" + name);
  }
  return names;
}

// "--top=5" is the option "--top".
std::string optionPart(const std::string& word) { return word.substr(0, word.find('=')); }

// The commands under this one that take the option: "--top" is report's.
std::vector<std::string> commandsTaking(const CLI::App& command, const std::string& option) {
  std::vector<std::string> takers;
  for (const CLI::App* sub : command.get_subcommands([](const CLI::App*) { return true; })) {
    const std::vector<std::string> names = optionNames(*sub);
    if (std::find(names.begin(), names.end(), option) != names.end()) {
      takers.push_back(std::string(kToolName) + " " + commandPath(*sub) + " " + option);
    }
    const std::vector<std::string> deeper = commandsTaking(*sub, option);
    takers.insert(takers.end(), deeper.begin(), deeper.end());
  }
  return takers;
}

std::string unknownOptionText(const CLI::App& command, const std::string& word) {
  const std::string option = optionPart(word);
  const std::string path = commandPath(command);
  const std::string where = path.empty() ? "" : " for " + path;
  const std::vector<std::string> takers = commandsTaking(command, option);
  if (!takers.empty()) {
    return fmt::format("{} is an option of a command; it stands after it: {}", option,
                       listOfWords(takers));
  }
  const std::string suggestion = didYouMean(option, optionNames(command));
  if (!suggestion.empty())
    return fmt::format("unknown option '{}'{}; {}", option, where, suggestion);
  return fmt::format("unknown option '{}'{}; {} lists the options", option, where,
                     helpCommandOf(command));
}

std::string unknownCommandText(const CLI::App& command, const std::string& word) {
  const std::string path = commandPath(command);
  const std::string where = path.empty() ? "" : " for " + path;
  const std::vector<std::string> names = commandNames(command);
  const std::string suggestion = didYouMean(word, names);
  if (!suggestion.empty())
    return fmt::format("unknown command '{}'{}; {}", word, where, suggestion);
  return fmt::format("unknown command '{}'{}; the commands are {}", word, where,
                     listOfWords(names));
}

std::string unexpectedArgumentText(const CLI::App& command, const std::string& word) {
  return fmt::format("unexpected argument '{}' for {}; {} tells what it takes", word,
                     commandPath(command), helpCommandOf(command));
}

bool isOptionWord(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

// The first word one command of the chain left untaken.
std::string untakenWordText(const CLI::App& command) {
  const std::vector<std::string> untaken = command.remaining(false);
  if (untaken.empty()) return "";
  const std::string& word = untaken.front();
  if (isOptionWord(word)) return unknownOptionText(command, word);
  // The words of a command that runs one are that command's.
  if (command.get_prefix_command()) return "";
  if (command.get_parent() == nullptr || !command.get_subcommands({}).empty()) {
    return unknownCommandText(command, word);
  }
  return unexpectedArgumentText(command, word);
}

// The option of the command, or of a command above it, that the parser
// names so; none when there is none.
const CLI::Option* optionNamed(const CLI::App& command, const std::string& name) {
  for (const CLI::App* at = &command; at != nullptr; at = at->get_parent()) {
    for (const CLI::Option* option : at->get_options()) {
      if (option->get_name() == name) return option;
    }
  }
  return nullptr;
}

// An option by its name, an argument by the word of the help (NODE).
std::string displayName(const CLI::App& command, const std::string& name) {
  const CLI::Option* option = optionNamed(command, name);
  if (option == nullptr || !option->get_positional()) return name;
  const std::string type = option->get_type_name();
  return type.substr(0, type.find(':'));
}

// What the parser's message says after "NAME: ", and NAME.
struct NamedMessage {
  std::string name;
  std::string message;
};

NamedMessage splitAtName(const std::string& text) {
  const std::size_t colon = text.find(": ");
  if (colon == std::string::npos) return NamedMessage{"", text};
  return NamedMessage{text.substr(0, colon), text.substr(colon + 2)};
}

// CLI11's own range checks (CLI::Range, PositiveNumber) in plain numbers:
// "0.000000" is 0, and a bound beyond any count is no bound.
// CLI11's own word check (CLI::IsMember), "x not in {a,b,c}", as the
// tool's own says it.
std::string plainMemberText(const std::string& message) {
  const std::string middle = " not in {";
  const std::size_t at = message.find(middle);
  if (at == std::string::npos || !message.ends_with("}")) return message;
  std::vector<std::string> words;
  std::string word;
  for (std::size_t k = at + middle.size(); k < message.size(); ++k) {
    if (message[k] == ',' || message[k] == '}') {
      words.push_back(word);
      word.clear();
    } else {
      word += message[k];
    }
  }
  const std::string given = message.substr(0, at);
  std::string text = fmt::format("must be {}, not '{}'", listOfWords(words), given);
  const std::string suggestion = didYouMean(given, words);
  if (!suggestion.empty()) text += "; " + suggestion;
  return text;
}

std::string plainRangeText(const std::string& message) {
  const std::string lead = "Value ";
  const std::string middle = " not in range ";
  const std::size_t at = message.find(middle);
  const std::size_t to = message.find(" to ", at == std::string::npos ? 0 : at);
  if (!message.starts_with(lead) || at == std::string::npos || to == std::string::npos) {
    return message;
  }
  const std::string given = message.substr(lead.size(), at - lead.size());
  const double low = std::strtod(message.substr(at + middle.size()).c_str(), nullptr);
  const double high = std::strtod(message.substr(to + 4).c_str(), nullptr);
  constexpr double kNoBound = 1e18;
  // A value refused though it looks inside the range meets a bound shown
  // rounded: CLI::PositiveNumber's is the least double above 0.
  const double value = std::strtod(given.c_str(), nullptr);
  const bool roundedBound = value >= low && value <= high;
  std::string range;
  if (high >= kNoBound) {
    range = roundedBound ? fmt::format("more than {:g}", low) : fmt::format("{:g} or more", low);
  } else {
    range = fmt::format("from {:g} to {:g}", low, high);
  }
  return fmt::format("must be {}, not '{}'", range, given);
}

// The required options and arguments the command still lacks.
std::vector<std::string> missingRequirements(const CLI::App& command) {
  std::vector<std::string> missing;
  for (const CLI::Option* option : command.get_options()) {
    if (option->get_required() && option->count() == 0) {
      missing.push_back(displayName(command, option->get_name()));
    }
  }
  return missing;
}

std::string requiredText(const CLI::App& command) {
  const std::string path = commandPath(command);
  if (!command.get_subcommands({}).empty() && command.get_subcommands().empty()) {
    const std::string names = listOfWords(commandNames(command));
    if (path.empty()) return fmt::format("a command is needed: {}; zalto help tells more", names);
    return fmt::format("{} needs a command: {}; {} tells more", path, names,
                       helpCommandOf(command));
  }
  const std::vector<std::string> missing = missingRequirements(command);
  return fmt::format("{} needs {}; {} tells more", path.empty() ? kToolName : path,
                     missing.empty() ? "more" : listOfWords(missing, "", " and "),
                     helpCommandOf(command));
}

}  // namespace

const CLI::App& reachedCommand(const CLI::App& app) {
  const CLI::App* at = &app;
  while (!at->get_subcommands().empty()) at = at->get_subcommands().front();
  return *at;
}

std::string commandPath(const CLI::App& command) {
  std::string path;
  for (const CLI::App* at = &command; at->get_parent() != nullptr; at = at->get_parent()) {
    path = path.empty() ? at->get_name() : fmt::format("{} {}", at->get_name(), path);
  }
  return path;
}

std::string unknownWordText(const CLI::App& app) {
  for (const CLI::App* at = &app;; at = at->get_subcommands().front()) {
    std::string text = untakenWordText(*at);
    if (!text.empty()) return text;
    if (at->get_subcommands().empty()) return "";
  }
}

std::string parseErrorText(const CLI::App& app, const CLI::ParseError& error) {
  std::string unknown = unknownWordText(app);
  if (!unknown.empty()) return unknown;
  const CLI::App& command = reachedCommand(app);
  const std::string what = error.what();
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) return requiredText(command);
  const NamedMessage named = splitAtName(what);
  const std::string name = displayName(command, named.name);
  if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) {
    return fmt::format("{} {}", name, plainMemberText(plainRangeText(named.message)));
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr && !named.name.empty()) {
    return fmt::format("{} needs a value; {} tells more", name, helpCommandOf(command));
  }
  if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
    return fmt::format("{}; {} tells more", what, helpCommandOf(command));
  }
  return fmt::format("{}; {} tells more", what, helpCommandOf(command));
}
