/*
 * Looks at the command line's choice first: always and never are answered at once, and NO_COLOR,
 * the handle and TERM count for the automatic choice alone.
 */
#include "tool/base/colour.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kNoColourVariable = "NO_COLOR";
constexpr const char* kTerminalVariable = "TERM";
constexpr const char* kDumbTerminal = "dumb";

// Present and not empty, as the NO_COLOR convention has it: an empty
// NO_COLOR asks for nothing.
bool noColourRequested() {
  const char* value = std::getenv(kNoColourVariable);
  return value != nullptr && *value != '\0';
}

bool dumbTerminal() {
  const char* value = std::getenv(kTerminalVariable);
  // With TERM unset or empty, a terminal still passes as capable.
  return value != nullptr && std::strcmp(value, kDumbTerminal) == 0;
}

}  // namespace

// The cursor goes home first, since erasing the screen does not move it.
const char* const kClearScreen = "\x1B[H\x1B[2J";

bool capableTerminal(int handle) { return isatty(handle) == 1 && !dumbTerminal(); }

bool coloursWanted(ColourChoice choice, int handle) {
  switch (choice) {
    case ColourChoice::always:
      return true;
    case ColourChoice::never:
      return false;
    case ColourChoice::automatic:
      break;
  }
  return !noColourRequested() && capableTerminal(handle);
}
