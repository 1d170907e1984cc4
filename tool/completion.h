// Shell completion from the command line's own declarations, so that a
// command or option declared later completes without more code: the
// shells' scripts (completion/) ask "zalto __complete WORD... CURRENT" and
// offer what it prints, one candidate a line, or let the shell complete
// directories (":dirs"), files (":files") or commands (":commands").
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

constexpr const char* kCompletionRequest = "__complete";

// The candidates for the last word, `words` being the words after "zalto"
// with the one being completed last (empty when it is a new word).
std::vector<std::string> completionsOf(const CLI::App& app, const std::vector<std::string>& words);
