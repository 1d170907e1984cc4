// The findings of a check: one line each, in plain words, with the failure
// number a run would end with and what to do.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Only a problem stops a launch; a warning names something that works but
// may not be what the operator wants.
enum class Severity { good, note, warning, problem };

struct Finding {
  Severity severity = Severity::good;
  std::string subject;  // the file or directory, "node 3"
  std::string text;     // what was found
  int failure = 0;      // the failure a run would end with; 0 for none
  std::string advice;   // what to do; empty when there is nothing to do
};

// "problem ZALTOM.CFG: ... (failure 62, Input past end of file). Convert
// it: ...", the label coloured when asked.
std::string findingLine(const Finding& finding, bool colours);

// A word of a command in an advice, such as a path, as a shell takes it:
// as it is when it holds nothing a shell acts on, else in single quotes.
std::string shellWord(const std::string& word);

std::size_t countOf(const std::vector<Finding>& findings, Severity severity);

// "ok", "note", "warning", "problem": the label of a finding's line.
std::string severityWord(Severity severity);
