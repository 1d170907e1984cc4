// What is wrong with a command line the tool does not understand, in the
// operator's words: one line, what is wrong first, then what to do, with
// the nearest command or option for a word that names nothing.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

// The sub-command the parse reached, the deepest one; the app itself when
// none.
const CLI::App& reachedCommand(const CLI::App& app);

// "report", "journal start"; empty for the app itself.
std::string commandPath(const CLI::App& command);

// The refusal of the first word the parse took for nothing (an unknown
// command, an unknown option, an argument too many); empty when every
// word was taken. A sub-command that runs a command keeps the words from
// its first one on, so only an option before them counts there.
std::string unknownWordText(const CLI::App& app);

// The parser's refusal in the operator's words.
std::string parseErrorText(const CLI::App& app, const CLI::ParseError& error);
