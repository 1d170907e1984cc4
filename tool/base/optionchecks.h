// The checks of the values the commands' options take, and the options
// more than one command declares, so that every command refuses a value
// in the same words:
// - a word of a few (choiceCheck), in any letter case: "must be table, csv
//   or json, not 'xml'", with the nearest word when one is near;
// - a count (countCheck): "must be 1 or more";
// - a number as a host writes it (hostNumberCheck): "must be a number
//   from 1 to 99, not '0'", decimal digits with leading zeros too;
// - the board's nodes (nodeRangeCheck), as tool/base/noderange.h takes
//   them.
// A word is checked by the parser and taken as its value afterwards
// (valueOf): CLI11's own map from words to values would take each value's
// number in place of its word (--sort 1) and name those numbers in its
// help and its errors.
#pragma once

#include <CLI/CLI.hpp>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/dropfile.h"
#include "tool/base/lettercase.h"

// A node in the command tail's two-character field; a door of the largest
// board.
constexpr long kLastNode = 99;
constexpr long kLastDoor = 16383;
// What a number of days is called in a refusal.
constexpr const char* kDaysNumber = "a number of days";

template <typename Value>
std::vector<std::string> wordsOf(const std::map<std::string, Value>& choices) {
  std::vector<std::string> words;
  words.reserve(choices.size());
  for (const auto& choice : choices) words.push_back(choice.first);
  return words;
}

// The value of a word choiceCheck took, in any letter case.
template <typename Value>
Value valueOf(const std::map<std::string, Value>& choices, const std::string& word) {
  return choices.at(lowerCase(word));
}

// One of the words, in any letter case; the word as given becomes the
// word in lower case.
CLI::Validator choiceCheck(const std::vector<std::string>& words);

// A whole number, `least` or more. A number too large to hold is as good
// as the largest: it leaves nothing out.
CLI::Validator countCheck(std::size_t least);

// A number as a host writes it, from 1 to `last`; none for anything else.
std::optional<int> hostNumber(const std::string& word, long last);

// A number hostNumber takes; `what` names the number in the refusal.
CLI::Validator hostNumberCheck(long last, const char* what = "a number");

// N or A-B, as nodeRangeOf takes it.
CLI::Validator nodeRangeCheck();

// --drop-file and --drop-format, of launch and check alike: a drop file
// the host names by its path, read in place of the node's DOOR.SYS.
struct DropFileOptions {
  std::string path;  // none given: empty
  std::string formatWord;
  std::optional<DropFormat> format;  // none: by the file's content
};

void addDropFileOptions(CLI::App& command, DropFileOptions& options, const char* dropFileHelp);

// The format's word as its value; the parser checked it.
void takeDropFileWords(DropFileOptions& options);

// The drop file the host names, in the layout asked for; without one, the
// reader takes the node's DOOR.SYS.
CallerSource callerSourceOf(const DropFileOptions& options);

// --exclude-caller NAME, as often as there are callers to leave out, for
// every view of the history: names as tool/history/excludedcallers.h
// compares them, none of them blank.
void addExcludeCaller(CLI::App& view, std::vector<std::string>& callers);

// A file named on the command line is found from where the tool was
// started, not from the statistics folder: the path made absolute while
// the tool is still there. An empty path stays empty.
void makeAbsolute(std::string& path);
