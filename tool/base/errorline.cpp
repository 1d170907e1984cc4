/*
 * Builds the complaint whole, then hands it to a single write whose result is dropped.
 */
#include "tool/base/errorline.h"

#include <unistd.h>

#include "common/cp437.h"

void writeError(const std::string& text) {
  const std::string line = "zalto: " + visibleText(text, TextCode::utf8) + "\n";
  const ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  static_cast<void>(ignored);
}
