#include "common/failures.h"

namespace {

constexpr const char* kUnprintableError = "Unprintable error";

const char* messageOrNull(int number) {
  switch (number) {
#define ZALTO_FAILURE_CASE(name, number, message) \
  case number:                                    \
    return message;
    ZALTO_FAILURE_TABLE(ZALTO_FAILURE_CASE)
#undef ZALTO_FAILURE_CASE
    default:
      return nullptr;
  }
}

}  // namespace

std::string failureMessage(std::uint8_t number) {
  const char* message = messageOrNull(number);
  return message != nullptr ? message : kUnprintableError;
}

std::string failureInWords(int number) {
  return "(failure " + std::to_string(number) + ", " +
         failureMessage(static_cast<std::uint8_t>(number)) + ")";
}
