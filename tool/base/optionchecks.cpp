/*
 * Checks the words of command-line options and prepares the drop file options for use. The
 * validators run while CLI11 parses: an empty text accepts the word, any other is the refusal
 * shown, and some rewrite the word in place. Once parsing is done, takeDropFileWords turns the
 * checked words into a format and an absolute path, and callerSourceOf builds the caller's source
 * from these.
 */
#include "tool/base/optionchecks.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <limits>

#include "tool/base/noderange.h"
#include "tool/base/suggestions.h"

namespace {

// "01" and "5", as a host writes them: decimal digits, leading zeros too
// (CLI11's own integer options would read "08" as octal).
constexpr std::size_t kLongestNumberWord = 5;

// The keys must be in lower case, since choiceCheck compares and stores the folded word.
const std::map<std::string, DropFormat> kDropFormats = {{"door-sys", DropFormat::doorSys},
                                                        {"door32", DropFormat::door32}};

bool allDigits(const std::string& word) {
  return !word.empty() && std::all_of(word.begin(), word.end(),
                                      [](unsigned char byte) { return std::isdigit(byte); });
}

}  // namespace

// The accepted word is replaced by its lower-case form, so "Door-Sys" reaches the option as
// "door-sys" and a later lookup needs no folding. The list is captured by copy, because the
// validator outlives this call.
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

CLI::Validator countCheck(std::size_t least) {
  return CLI::Validator(
      [least](std::string& value) -> std::string {
        // Signs, blanks and an empty word are refused here, so from_chars below can only succeed
        // or run out of range.
        if (!allDigits(value)) {
          return fmt::format("must be a whole number, {} or more, not '{}'", least, value);
        }
        std::size_t number = 0;
        const auto read = std::from_chars(value.data(), value.data() + value.size(), number);
        // A number too large for size_t is still a whole number of at least `least`. It becomes
        // the largest size_t, which the option can then convert without failing.
        if (read.ec == std::errc::result_out_of_range) {
          value = std::to_string(std::numeric_limits<std::size_t>::max());
          return "";
        }
        if (number < least) return fmt::format("must be {} or more", least);
        return "";
      },
      "");
}

// The length is tested first, so std::stol sees 99999 at most and cannot throw. It reads base ten:
// "08" gives 8, and "00005" gives 5, while "000005" is refused for its six digits.
std::optional<int> hostNumber(const std::string& word, long last) {
  if (word.size() > kLongestNumberWord || !allDigits(word)) return std::nullopt;
  const long number = std::stol(word);
  if (number < 1 || number > last) return std::nullopt;
  return static_cast<int>(number);
}

// Only the pointer `what` is captured, so its text must live as long as the validator, as a string
// literal does.
CLI::Validator hostNumberCheck(long last, const char* what) {
  return CLI::Validator(
      [last, what](const std::string& word) -> std::string {
        if (hostNumber(word, last)) return "";
        return fmt::format("must be {} from 1 to {}, not '{}'", what, last, word);
      },
      "");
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

void addDropFileOptions(CLI::App& command, DropFileOptions& options, const char* dropFileHelp) {
  // An empty path, as a host leaves a specifier it does not know, would
  // otherwise read the node's DOOR.SYS unasked.
  const CLI::Validator somePath(
      [](const std::string& path) -> std::string {
        return path.empty() ? "the drop file's path is empty" : "";
      },
      "PATH");
  // Kept for needs() below, which refuses --drop-format when --drop-file is not given.
  CLI::Option* dropFile = command.add_option("--drop-file", options.path, dropFileHelp)
                              ->type_name("PATH")
                              ->check(somePath);
  command
      .add_option("--drop-format", options.formatWord,
                  "door-sys (the caller on line 10) or door32 (the handle on line 7, or the "
                  "real name on line 6 where it is empty); default: door32 for a file of 11 "
                  "lines, line 1 a digit 0 to 2 and line 11 a number, door-sys for any other "
                  "(where line 1 is such a digit, a file named DOOR32.SYS is door32)")
      ->type_name("FORMAT")
      ->check(choiceCheck(wordsOf(kDropFormats)))
      ->needs(dropFile);
}

// To be called after parsing, when choiceCheck has made the format word one of the map's keys.
// Without a word the format stays as it was. The path is resolved against the current directory of
// this moment, so a change of folder has to come later.
void takeDropFileWords(DropFileOptions& options) {
  if (!options.formatWord.empty()) options.format = valueOf(kDropFormats, options.formatWord);
  makeAbsolute(options.path);
}

// The path alone decides: with none, a default CallerSource is returned and the format is ignored.
CallerSource callerSourceOf(const DropFileOptions& options) {
  if (options.path.empty()) return CallerSource{};
  return CallerSource{options.path, options.format};
}

void addExcludeCaller(CLI::App& view, std::vector<std::string>& callers) {
  const CLI::Validator someName(
      [](const std::string& name) -> std::string {
        // Only a name made up of spaces and tabs, or an empty one, is refused; blanks around a
        // real name are kept.
        return name.find_first_not_of(" \t") == std::string::npos
                   ? "needs a caller's name, as the journal holds it"
                   : "";
      },
      "");
  view.add_option("--exclude-caller", callers,
                  "Leave this caller out of every figure, letter case aside (again for more; "
                  "beside exclude-caller in ZALTO.BRD)")
      ->type_name("NAME")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->check(someName);
}

// An empty path stays empty, since callerSourceOf takes that as no drop file given. The file need
// not exist, and when the current directory cannot be told the path is left as typed.
void makeAbsolute(std::string& path) {
  if (path.empty()) return;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (!error) path = absolute.string();
}
