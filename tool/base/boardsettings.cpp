/*
 * Parses, edits and prints the board file, whose lines of the form key = value say how the host
 * hands over the caller. The bytes are split into lines, each line is cut into a key and a value,
 * and the value is checked and stored in the settings. A BoardFile keeps the raw lines beside the
 * parsed settings, so an edit works on the lines and leaves notes and blank lines in place. Edited
 * lines go through the same parser again before they are returned. Content that breaks the rules
 * is thrown as BoardSettingsRefused, and nothing here writes to disk.
 */
#include "tool/base/boardsettings.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "common/cp437.h"
#include "common/failures.h"
#include "common/runframe.h"
#include "tool/base/lettercase.h"
#include "tool/base/suggestions.h"
#include "tool/base/systemfiles.h"

namespace {

// The keys are spelled in lower case because settingOf folds a line's key before it is compared
// with them.
constexpr const char* kHandoverKey = "handover";
constexpr const char* kDropFilesKey = "drop-files";
constexpr const char* kNodesKey = "nodes";
constexpr const char* kCallerNameKey = "caller-name";
constexpr const char* kExcludeCallerKey = "exclude-caller";
// In the order the file's own note and zalto board list them.
const std::vector<std::string> kKeys = {kHandoverKey, kDropFilesKey, kNodesKey, kCallerNameKey,
                                        kExcludeCallerKey};

constexpr char kNoteMark = '#';
constexpr char kAssignment = '=';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kFirstNote =
    "# How the host hands over the caller; zalto board changes these settings.";

// A word the file may hold and the enum value it stands for, kept as int so that one table type
// serves three enums. The word must be in lower case, since chosen folds only the file's value.
struct Choice {
  const char* word;
  int value;
};

const std::vector<Choice> kHandoverWords = {{"door-sys", static_cast<int>(Handover::doorSys)},
                                            {"drop-file", static_cast<int>(Handover::dropFile)}};
const std::vector<Choice> kDropFilesWords = {{"kept", static_cast<int>(DropFiles::kept)},
                                             {"deleted", static_cast<int>(DropFiles::deleted)}};
const std::vector<Choice> kCallerNameWords = {
    {"handle", static_cast<int>(Door32Name::handle)},
    {"real-name", static_cast<int>(Door32Name::realName)}};

// Strips spaces and tabs only. A line end stays in the text, which lets excludedCallerLine find
// one even at the end of a name.
std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return "";
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// Builds the refusal without throwing it; the callers throw. Lines count from 1.
BoardSettingsRefused contentRefusal(std::size_t line, const std::string& text) {
  return BoardSettingsRefused{fmt::format("{} line {}: {}", kBoardFileName, line, text),
                              static_cast<int>(Failure::typeMismatch), true};
}

std::vector<std::string> wordsOf(const std::vector<Choice>& choices) {
  std::vector<std::string> words;
  words.reserve(choices.size());
  for (const Choice& choice : choices) words.emplace_back(choice.word);
  return words;
}

// The value of a word of `choices`, in any letter case.
int chosen(const std::vector<Choice>& choices, const std::string& key, const std::string& value,
           std::size_t line) {
  const std::string folded = lowerCase(value);
  for (const Choice& choice : choices) {
    if (folded == choice.word) return choice.value;
  }
  throw contentRefusal(
      line, fmt::format("{} must be {}, not '{}'", key, listOfWords(wordsOf(choices)), value));
}

void setValue(BoardSettings& settings, const std::string& key, const std::string& value,
              std::size_t line) {
  if (key == kHandoverKey) {
    settings.handover = static_cast<Handover>(chosen(kHandoverWords, key, value, line));
  } else if (key == kDropFilesKey) {
    settings.dropFiles = static_cast<DropFiles>(chosen(kDropFilesWords, key, value, line));
  } else if (key == kCallerNameKey) {
    settings.callerName = static_cast<Door32Name>(chosen(kCallerNameWords, key, value, line));
  } else if (key == kExcludeCallerKey) {
    // Reached by "exclude-caller =" and also by "exclude-caller = # note", whose value is empty
    // once the note is cut.
    if (value.empty()) {
      throw contentRefusal(line, "exclude-caller needs a caller's name, as the journal holds it");
    }
    // Adds to the list, where the other keys overwrite one value. The letter case of the name is
    // kept.
    settings.excludedCallers.push_back(value);
  } else if (key == kNodesKey) {
    // The empty optional marks text that is no range. It is stored first and then refused, which
    // does no harm because the throw abandons the whole parse.
    settings.nodes = nodeRangeOf(value);
    if (!settings.nodes) {
      throw contentRefusal(line, fmt::format("nodes must be N (nodes 1 to N, at most {0}) or A-B "
                                             "(0 <= A <= B <= {0}), not '{1}'",
                                             kLastNodeNumber, value));
    }
  } else {
    std::string text =
        fmt::format("no setting '{}': the settings are {}", key, listOfWords(kKeys, "", " and "));
    const std::string suggestion = didYouMean(key, kKeys);
    if (!suggestion.empty()) text += "; " + suggestion;
    throw contentRefusal(line, text);
  }
}

// A setting's line: its key and value, none for a note or a blank line.
struct SettingLine {
  std::string key;
  std::string value;
};

// Cuts at the first "=", so a later one belongs to the value. "Nodes = 0-4 # lab" gives the key
// "nodes" and the value "0-4"; only the key is folded to lower case. An empty key passes here and
// is refused by setValue as an unknown setting.
std::optional<SettingLine> settingOf(const std::string& line, std::size_t number) {
  const std::string text = trimmed(line);
  if (text.empty() || text.front() == kNoteMark) return std::nullopt;
  const std::size_t assignment = text.find(kAssignment);
  if (assignment == std::string::npos) {
    throw contentRefusal(number, fmt::format("'{}' is no setting: write key = value ({}), or # "
                                             "before a note",
                                             text, listOfWords(kKeys, "", " or ")));
  }
  // No value holds a "#": one after the value begins a note.
  std::string_view value = std::string_view(text).substr(assignment + 1);
  value = value.substr(0, value.find(kNoteMark));
  return SettingLine{lowerCase(trimmed(std::string_view(text).substr(0, assignment))),
                     trimmed(value)};
}

// Blank lines are kept, so that an index plus one is the line number in the file. "a\r\n\r\nb\n"
// gives "a", "" and "b": a final line end adds no empty line.
std::vector<std::string> linesOf(std::string_view bytes) {
  // Left in place, the mark would hide a "#" at the start of the first line, or become part of its
  // key.
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return lines;
}

// The file's settings from its lines.
BoardFile boardFileOf(std::vector<std::string> lines) {
  BoardFile file;
  file.exists = true;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::optional<SettingLine> setting = settingOf(lines[k], k + 1);
    if (!setting) continue;
    // Runs before the check for a second line, so a repeated key with a bad value is refused for
    // the value.
    setValue(file.settings, setting->key, setting->value, k + 1);
    const bool givenBefore =
        std::find(file.given.begin(), file.given.end(), setting->key) != file.given.end();
    // Each caller left out has a line of its own.
    if (setting->key == kExcludeCallerKey) {
      // The key is listed once however many callers are left out.
      if (!givenBefore) file.given.push_back(setting->key);
      continue;
    }
    if (givenBefore) {
      throw contentRefusal(k + 1,
                           fmt::format("{} is set twice; keep one line of it", setting->key));
    }
    file.given.push_back(setting->key);
  }
  // Moved only after the loop, which still reads the lines.
  file.lines = std::move(lines);
  return file;
}

std::string wordOf(const std::vector<Choice>& choices, int value) {
  for (const Choice& choice : choices) {
    if (choice.value == value) return choice.word;
  }
  return "";
}

// The short form stands for a range from 1: 1 to 4 gives "4", while 0 to 4 gives "0-4" and 3 to 3
// gives "3-3".
std::string nodesWord(const NodeRange& nodes) {
  if (nodes.first == 1) return std::to_string(nodes.last);
  return fmt::format("{}-{}", nodes.first, nodes.last);
}

// The value of a key as the file would say it; "" for nodes not set.
std::string valueText(const BoardSettings& settings, const std::string& key) {
  if (key == kHandoverKey) return wordOf(kHandoverWords, static_cast<int>(settings.handover));
  if (key == kDropFilesKey) return wordOf(kDropFilesWords, static_cast<int>(settings.dropFiles));
  if (key == kCallerNameKey) {
    return wordOf(kCallerNameWords, static_cast<int>(settings.callerName));
  }
  // Takes whatever key is left, which is nodes: boardSettingsText handles exclude-caller before it
  // calls this.
  return settings.nodes ? nodesWord(*settings.nodes) : "";
}

}  // namespace

BoardFile parseBoardFile(const std::string& bytes) { return boardFileOf(linesOf(bytes)); }

// A file that does not exist is no failure and gives a default BoardFile. One that is too large
// becomes a refusal here; other failures pass on to the caller.
BoardFile boardFileInRun(Files& files) {
  if (!files.traceName(kBoardFileName).exists) return BoardFile{};
  try {
    return parseBoardFile(readTrustedFileBytes(files, kBoardFileName));
  } catch (const OversizedFile& oversized) {
    throw BoardSettingsRefused{fmt::format("{}: {}; not read", kBoardFileName, oversized.text),
                               static_cast<int>(Failure::typeMismatch), false};
  }
}

std::string unreadableBoardText(int failure) {
  return fmt::format("{}: cannot be read {}; it must be a regular file{}", kBoardFileName,
                     failureInWords(failure),
                     failure == static_cast<int>(Failure::pathFileAccessError)
                         ? " that a run of root takes only when it and its folder are root's "
                           "alone"
                         : "");
}

BoardFile readBoardFile(ToolPlatform& platform) {
  BoardFile file;
  std::optional<BoardSettingsRefused> refused;
  const RunOutcome read = runCaptured(platform, [&] {
    try {
      file = boardFileInRun(platform.files);
    } catch (const BoardSettingsRefused& refusal) {
      // Carried out of the run by hand, so that the refusal reaches the caller with its own text
      // and status.
      refused = refusal;
    }
  });
  // Comes before the status check, so a specific refusal wins over the general text for an
  // unreadable file.
  if (refused) throw *refused;
  if (read.status != 0) {
    throw BoardSettingsRefused{unreadableBoardText(read.status), read.status, false};
  }
  return file;
}

// Applies the changes in order, so a later change of the same key replaces an earlier one. The key
// must be in lower case to match a held line; otherwise the new line is appended and the parser
// refuses the key as set twice.
BoardFile changedBoardFile(const BoardFile& file, const std::vector<BoardChange>& changes) {
  std::vector<std::string> lines = file.lines;
  if (!file.exists) lines.emplace_back(kFirstNote);
  for (const BoardChange& change : changes) {
    const std::string line = change.key + " = " + change.value;
    bool replaced = false;
    for (std::string& held : lines) {
      // A caller left out never replaces another, so its line is always appended.
      if (change.key == kExcludeCallerKey) break;
      const std::optional<SettingLine> setting = settingOf(held, 0);
      if (setting && setting->key == change.key) {
        // The whole line is replaced, with any note after the value: "nodes = 4 # lab" changed to
        // 0-8 becomes "nodes = 0-8".
        held = line;
        replaced = true;
      }
    }
    if (!replaced) lines.push_back(line);
  }
  // Read back by the file's own rules, which check the values given.
  return boardFileOf(std::move(lines));
}

BoardFile withoutExcludedCallers(const BoardFile& file) {
  // Parsing even an empty list of lines would mark the file as existing.
  if (!file.exists) return file;
  std::vector<std::string> lines;
  for (std::size_t k = 0; k < file.lines.size(); ++k) {
    const std::optional<SettingLine> setting = settingOf(file.lines[k], k + 1);
    if (!setting || setting->key != kExcludeCallerKey) lines.push_back(file.lines[k]);
  }
  return boardFileOf(std::move(lines));
}

// Returns the trimmed name alone, fit to be the value of an exclude-caller change, and not the
// whole line. The checks refuse what the parser would cut or split when the line is read back.
std::string excludedCallerLine(const std::string& name) {
  std::string held = trimmed(name);
  const auto refusal = [&](const std::string& why) {
    return BoardSettingsRefused{fmt::format("'{}' {}", visibleText(name, TextCode::utf8), why),
                                static_cast<int>(Failure::typeMismatch), true};
  };
  if (held.empty()) {
    throw BoardSettingsRefused{"needs a caller's name, as the journal holds it",
                               static_cast<int>(Failure::typeMismatch), true};
  }
  if (held.find(kNoteMark) != std::string::npos) {
    throw refusal(
        fmt::format("cannot stand in {}, where '#' begins a note; leave the caller "
                    "out with each view's --exclude-caller",
                    kBoardFileName));
  }
  if (held.find_first_of("\r\n") != std::string::npos) {
    throw refusal(
        fmt::format("cannot stand in {}, where a line end ends the setting", kBoardFileName));
  }
  // Steps through the name character by character: "Zoë" is four bytes, visited at 0, 1 and 2. A
  // length of 0 marks bytes that form no character, and must throw because the loop would
  // otherwise never advance.
  for (std::size_t at = 0; at < held.size();) {
    const std::size_t length = utf8CharacterAt(held, at).length;
    if (length == 0) throw refusal("is no UTF-8 text, as every name the journal holds is");
    at += length;
  }
  return held;
}

// Ends every line with "\n", the last one too. A byte order mark or "\r\n" in the file read is
// therefore not reproduced.
std::string boardFileBytes(const BoardFile& file) {
  std::string bytes;
  for (const std::string& line : file.lines) bytes += line + "\n";
  return bytes;
}

std::string boardSettingsText(const BoardFile& file) {
  std::string text;
  for (const std::string& key : kKeys) {
    // The callers left out are shown when there are any.
    if (key == kExcludeCallerKey) {
      for (const std::string& name : file.settings.excludedCallers) {
        text += fmt::format("{} = {}\n", key, visibleText(name, TextCode::utf8));
      }
      continue;
    }
    // Tells a key the file sets from one left alone: a line that spells out the default value is
    // not marked as the default.
    const bool given = std::find(file.given.begin(), file.given.end(), key) != file.given.end();
    const std::string value = valueText(file.settings, key);
    if (value.empty()) {
      text += fmt::format("# {} not set: zalto check looks at the nodes it finds\n", key);
    } else {
      text += fmt::format("{} = {}{}\n", key, value, given ? "" : "  # the default");
    }
  }
  return text;
}
