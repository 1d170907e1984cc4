// What the tests of the platforms share: printing the platform's answers,
// and reading a file whole through a platform.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "platform/platform.h"

void PrintTo(DosError error, std::ostream* out);

// What reading a whole file through a platform gives: its bytes, or the
// error of the opening.
struct ReadResult {
  DosError error = DosError::none;
  std::string bytes;
  bool operator==(const ReadResult&) const = default;
};

void PrintTo(const ReadResult& result, std::ostream* out);

// Opens, reads in small pieces to the end and closes, expecting no error
// past the opening.
ReadResult readThrough(Files& files, const std::string& name,
                       std::uint8_t openMode = kOpenReadShared);
