#include "tests/platform_support.h"

#include <gtest/gtest.h>

void PrintTo(DosError error, std::ostream* out) {
  *out << "DosError 0x" << std::hex << static_cast<int>(error);
}

void PrintTo(const ReadResult& result, std::ostream* out) {
  PrintTo(result.error, out);
  *out << " " << testing::PrintToString(result.bytes);
}

ReadResult readThrough(Files& files, const std::string& name, std::uint8_t openMode) {
  const OpenResult opened = files.openFile(name, openMode);
  if (opened.error != DosError::none) return {opened.error, ""};
  ReadResult result;
  // Small pieces, so that reading to the end takes several calls.
  char buffer[64];
  for (;;) {
    const TransferResult read = files.readFile(opened.handle, buffer, sizeof buffer);
    EXPECT_EQ(read.error, DosError::none);
    if (read.error != DosError::none || read.count == 0) break;
    result.bytes.append(buffer, read.count);
  }
  EXPECT_EQ(files.closeFile(opened.handle), DosError::none);
  return result;
}
