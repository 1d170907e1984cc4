#include "tool/findings.h"

#include <fmt/format.h>

#include <algorithm>

#include "common/failures.h"
#include "tool/colour.h"

namespace {

struct Label {
  const char* text;
  const char* colours;
};

Label labelOf(Severity severity) {
  switch (severity) {
    case Severity::good:
      return {"ok", "32"};
    case Severity::note:
      return {"note", "36"};
    case Severity::warning:
      return {"warning", "33"};
    case Severity::problem:
      return {"problem", "1;31"};
  }
  return {"", ""};
}

constexpr int kLabelWidth = 7;

std::string labelText(Severity severity, bool colours) {
  const Label label = labelOf(severity);
  std::string padded = fmt::format("{:<{}}", label.text, kLabelWidth);
  if (!colours) return padded;
  return graphicSequence(label.colours) + padded + kResetColours;
}

}  // namespace

std::string findingLine(const Finding& finding, bool colours) {
  std::string line =
      labelText(finding.severity, colours) + " " + finding.subject + ": " + finding.text;
  if (finding.failure != 0) {
    line += fmt::format(" (failure {}, {})", finding.failure,
                        failureMessage(static_cast<std::uint8_t>(finding.failure)));
  }
  if (!finding.advice.empty()) line += ". " + finding.advice;
  return line;
}

std::size_t countOf(const std::vector<Finding>& findings, Severity severity) {
  return static_cast<std::size_t>(
      std::count_if(findings.begin(), findings.end(),
                    [severity](const Finding& finding) { return finding.severity == severity; }));
}
