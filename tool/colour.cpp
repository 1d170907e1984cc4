#include "tool/colour.h"

#include <unistd.h>

#include <cstdlib>

namespace {

constexpr const char* kNoColourVariable = "NO_COLOR";

// Present and not empty, as the NO_COLOR convention has it: an empty
// NO_COLOR asks for nothing.
bool noColourRequested() {
  const char* value = std::getenv(kNoColourVariable);
  return value != nullptr && *value != '\0';
}

}  // namespace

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
