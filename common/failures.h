// The failures a run can end with, in one table: the name the code raises
// each by, its number (also the exit status of the failed run) and the
// message text of its report.
#pragma once

#include <cstdint>
#include <string>

#define ZALTO_FAILURE_TABLE(ROW)                                      \
  ROW(illegalFunctionCall, 5, "Illegal function call")                \
  ROW(overflow, 6, "Overflow")                                        \
  ROW(outOfMemory, 7, "Out of memory")                                \
  ROW(subscriptOutOfRange, 9, "Subscript out of range")               \
  ROW(typeMismatch, 13, "Type mismatch")                              \
  ROW(outOfStringSpace, 14, "Out of string space")                    \
  ROW(deviceFault, 25, "Device fault")                                \
  ROW(badFileNameOrNumber, 52, "Bad file name or number")             \
  ROW(fileNotFound, 53, "File not found")                             \
  ROW(deviceIoError, 57, "Device I/O error")                          \
  ROW(diskFull, 61, "Disk full")                                      \
  ROW(inputPastEndOfFile, 62, "Input past end of file")               \
  ROW(badFileName, 64, "Bad file name")                               \
  ROW(tooManyFiles, 67, "Too many files")                             \
  ROW(deviceUnavailable, 68, "Device unavailable")                    \
  ROW(permissionDenied, 70, "Permission denied")                      \
  ROW(diskNotReady, 71, "Disk not ready")                             \
  ROW(diskMediaError, 72, "Disk-media error")                         \
  ROW(advancedFeatureUnavailable, 73, "Advanced feature unavailable") \
  ROW(pathFileAccessError, 75, "Path/File access error")              \
  ROW(pathNotFound, 76, "Path not found")

enum class Failure : std::uint8_t {
#define ZALTO_FAILURE_NAME(name, number, message) name = (number),
  ZALTO_FAILURE_TABLE(ZALTO_FAILURE_NAME)
#undef ZALTO_FAILURE_NAME
};

// The message of a failure number; "Unprintable error" for a number that
// has no row in the table.
std::string failureMessage(std::uint8_t number);

// A failure as the tool names it after what went wrong: "(failure 62,
// Input past end of file)".
std::string failureInWords(int number);
