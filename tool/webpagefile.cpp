#include "tool/webpagefile.h"

void writePageFile(const std::string& path, const std::string& bytes, Platform& platform) {
  const std::string refusal = platform.publishFile(path, bytes);
  if (!refusal.empty()) throw PageFileRefused{refusal};
}
