/*
 * Makes a text fit for a CSV cell in two steps: textCell guards the content, then csvField quotes
 * it. The guard must come first, as it looks at the first byte. Inside quotes a quote is doubled:
 * a"b becomes "a""b".
 */
#include "tool/report/csvcells.h"

#include <string_view>

namespace {

constexpr const char* kCsvSpecials = ",\"\r\n";
constexpr const char* kFormulaStarts = "=+-@\t\r";
constexpr char kTextMark = '\'';

}  // namespace

std::string textCell(const std::string& text) {
  if (!text.empty() && std::string_view(kFormulaStarts).find(text.front()) != std::string::npos) {
    return kTextMark + text;
  }
  return text;
}

std::string csvField(const std::string& field) {
  const bool blankEnds = !field.empty() && (field.front() == ' ' || field.back() == ' ');
  if (field.find_first_of(kCsvSpecials) == std::string::npos && !blankEnds) return field;
  std::string quoted = "\"";
  for (const char byte : field) {
    if (byte == '"') quoted += '"';
    quoted += byte;
  }
  return quoted + "\"";
}
