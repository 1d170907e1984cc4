#include "tool/colour.h"

#include <unistd.h>

#include <cstdlib>

namespace {

constexpr const char* kNoColourVariable = "NO_COLOR";
constexpr const char* kControlSequenceIntroducer = "\x1B[";

bool noColourRequested() {
  const char* value = std::getenv(kNoColourVariable);
  return value != nullptr && *value != '\0';
}

}  // namespace

const char* const kResetColours = "\x1B[0m";
const char* const kClearScreen = "\x1B[H\x1B[2J";

bool coloursWanted(ColourChoice choice, int handle) {
  if (noColourRequested()) return false;
  switch (choice) {
    case ColourChoice::always:
      return true;
    case ColourChoice::never:
      return false;
    case ColourChoice::automatic:
      break;
  }
  return isatty(handle) == 1;
}

std::string graphicSequence(const std::string& parameters) {
  return std::string(kControlSequenceIntroducer) + parameters + "m";
}
