/*
 * Puts findings into lines of text and counts them by severity. labelOf holds the word and colour
 * of each severity, and both findingLine and severityWord draw on it, so their wording cannot
 * differ. shellWord works on its own, on a word meant for an advice.
 */
#include "tool/base/findings.h"

#include <fmt/color.h>
#include <fmt/format.h>

#include <algorithm>

#include "common/failures.h"

namespace {

struct Label {
  const char* text;
  fmt::text_style colours;
};

Label labelOf(Severity severity) {
  switch (severity) {
    case Severity::good:
      return {"ok", fmt::fg(fmt::terminal_color::green)};
    case Severity::note:
      return {"note", fmt::fg(fmt::terminal_color::cyan)};
    case Severity::warning:
      return {"warning", fmt::fg(fmt::terminal_color::yellow)};
    case Severity::problem:
      return {"problem", fmt::emphasis::bold | fmt::fg(fmt::terminal_color::red)};
  }
  return {"", {}};
}

// The length of the longest labels, warning and problem; ok gets five blanks after it, so that the
// subjects line up.
constexpr int kLabelWidth = 7;

// The bytes a shell takes as they are in a word, in any locale.
constexpr const char* kPlainShellBytes =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./:@+,%=";

std::string labelText(Severity severity, bool colours) {
  const Label label = labelOf(severity);
  // Padded before it is coloured, since the width would otherwise count the bytes of the colour
  // sequences too.
  std::string padded = fmt::format("{:<{}}", label.text, kLabelWidth);
  if (!colours) return padded;
  return fmt::format(label.colours, "{}", padded);
}

}  // namespace

std::string findingLine(const Finding& finding, bool colours) {
  std::string line =
      labelText(finding.severity, colours) + " " + finding.subject + ": " + finding.text;
  if (finding.failure != 0) {
    line += " " + failureInWords(finding.failure);
  }
  if (!finding.advice.empty()) line += ". " + finding.advice;
  return line;
}

std::string shellWord(const std::string& word) {
  if (!word.empty() && word.find_first_not_of(kPlainShellBytes) == std::string::npos) return word;
  std::string quoted = "'";
  // Nothing inside single quotes can stand for a quote, so each one closes the quoting, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'. An empty word becomes '', which
  // keeps its place as an argument.
  for (const char byte : word) quoted += byte == '\'' ? std::string("'\\''") : std::string(1, byte);
  return quoted + "'";
}

std::size_t countOf(const std::vector<Finding>& findings, Severity severity) {
  return static_cast<std::size_t>(
      std::count_if(findings.begin(), findings.end(),
                    [severity](const Finding& finding) { return finding.severity == severity; }));
}

std::string severityWord(Severity severity) { return labelOf(severity).text; }
