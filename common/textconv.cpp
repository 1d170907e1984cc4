#include "common/textconv.h"

#include <string_view>

#include "common/runframe.h"
#include "platform/dosname.h"

namespace {

std::size_t sizeOf(std::int16_t count) { return static_cast<std::size_t>(count); }

}  // namespace

char upperCased(char byte) { return upperCasedLetter(byte); }

Text upperCased(const Text& text) { return upperCasedLetters(text); }

Text commandTailOf(const std::string& raw) {
  Text tail = raw.substr(0, raw.find_first_of(std::string_view("\r\0", 2)));
  tail.erase(0, tail.find_first_not_of(' '));
  return upperCased(tail);
}

bool textEquals(const Text& a, const Text& b) { return a == b; }

Text leftPart(const Text& text, std::int16_t count) {
  if (count < 0) raiseFailure(Failure::illegalFunctionCall);
  return text.substr(0, sizeOf(count));
}

Text rightPart(const Text& text, std::int16_t count) {
  if (count < 0) raiseFailure(Failure::illegalFunctionCall);
  if (sizeOf(count) >= text.size()) return text;
  return text.substr(text.size() - sizeOf(count));
}

Text midPart(const Text& text, std::int16_t start) {
  if (start < 1) raiseFailure(Failure::illegalFunctionCall);
  if (sizeOf(start) > text.size()) return "";
  return text.substr(sizeOf(start) - 1);
}

Text blankRun(std::int16_t count) {
  if (count < 0) raiseFailure(Failure::illegalFunctionCall);
  return Text(sizeOf(count), ' ');
}

std::int16_t textLength(const Text& text) { return static_cast<std::int16_t>(text.size()); }

Text concat(const Text& a, const Text& b) {
  if (a.size() + b.size() > kTextLimit) raiseFailure(Failure::illegalFunctionCall);
  return a + b;
}
