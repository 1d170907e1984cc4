#include "tool/completion.h"

#include <algorithm>

namespace {

constexpr const char* kDirectories = ":dirs";
constexpr const char* kFiles = ":files";
constexpr const char* kCommands = ":commands";
constexpr const char* kCommandMarker = "--";

// The option of the command or of a command above it named by the word:
// "--dir", "--dir=x", "-d".
const CLI::Option* optionOf(const CLI::App& command, const std::string& word) {
  const std::string name = word.substr(0, word.find('='));
  for (const CLI::App* at = &command; at != nullptr; at = at->get_parent()) {
    for (const CLI::Option* option : at->get_options()) {
      if (option->check_name(name)) return option;
    }
  }
  return nullptr;
}

bool takesValue(const CLI::Option& option) { return option.get_type_size_max() > 0; }

const CLI::App* subcommandOf(const CLI::App& command, const std::string& word) {
  for (const CLI::App* sub : command.get_subcommands([](const CLI::App*) { return true; })) {
    if (sub->get_name() == word && !sub->get_group().empty()) return sub;
  }
  return nullptr;
}

// The values an option or argument takes, from its type and its check:
// DIR a directory, FILE a file, "{a,b}" those words.
std::vector<std::string> valuesOf(const CLI::Option& option) {
  const std::string type = option.get_type_name();
  if (type.starts_with("DIR")) return {kDirectories};
  if (type.starts_with("FILE")) return {kFiles};
  const std::size_t open = type.find('{');
  const std::size_t close = type.find('}', open);
  if (open == std::string::npos || close == std::string::npos) return {};
  std::vector<std::string> values;
  std::string value;
  for (std::size_t k = open + 1; k <= close; ++k) {
    if (type[k] == ',' || k == close) {
      values.push_back(value);
      value.clear();
    } else {
      value += type[k];
    }
  }
  return values;
}

std::vector<std::string> optionNames(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::App* at = &command; at != nullptr; at = at->get_parent()) {
    for (const CLI::Option* option : at->get_options()) {
      for (const std::string& name : option->get_lnames()) {
        if (std::find(names.begin(), names.end(), "--" + name) == names.end()) {
          names.push_back("--" + name);
        }
      }
    }
    // zalto's own options are declared on every command already.
    if (!at->get_options().empty()) break;
  }
  return names;
}

std::vector<std::string> commandNames(const CLI::App& command) {
  std::vector<std::string> words;
  for (const CLI::App* sub : command.get_subcommands([](const CLI::App*) { return true; })) {
    if (!sub->get_group().empty()) words.push_back(sub->get_name());
  }
  return words;
}

// A new word that is no option: a command under this one, or the value
// of its next argument; an argument COMMAND (help's) takes the tool's
// commands.
std::vector<std::string> wordsAfter(const CLI::App& command, std::size_t argumentsTaken) {
  std::vector<std::string> words = commandNames(command);
  if (!words.empty()) return words;
  std::size_t position = 0;
  for (const CLI::Option* option : command.get_options()) {
    if (!option->get_positional()) continue;
    if (position++ != argumentsTaken) continue;
    if (!option->get_type_name().starts_with("COMMAND")) return valuesOf(*option);
    const CLI::App* root = &command;
    while (root->get_parent() != nullptr) root = root->get_parent();
    return commandNames(*root);
  }
  return {};
}

}  // namespace

std::vector<std::string> completionsOf(const CLI::App& app, const std::vector<std::string>& words) {
  const CLI::App* command = &app;
  std::size_t argumentsTaken = 0;
  const std::size_t last = words.empty() ? 0 : words.size() - 1;
  for (std::size_t k = 0; k < last; ++k) {
    const std::string& word = words[k];
    if (word == kCommandMarker) return {kCommands};
    if (word.size() > 1 && word[0] == '-') {
      const CLI::Option* option = optionOf(*command, word);
      if (option != nullptr && takesValue(*option) && word.find('=') == std::string::npos) {
        if (k + 1 == last) return valuesOf(*option);
        ++k;
      }
      continue;
    }
    if (const CLI::App* sub = subcommandOf(*command, word)) {
      command = sub;
      argumentsTaken = 0;
    } else if (command->get_prefix_command()) {
      return {kFiles};  // the words of the command lock runs
    } else {
      ++argumentsTaken;
    }
  }
  const std::string current = words.empty() ? "" : words.back();
  if (current.starts_with("-")) return optionNames(*command);
  if (command->get_prefix_command()) return {kCommands};
  return wordsAfter(*command, argumentsTaken);
}
