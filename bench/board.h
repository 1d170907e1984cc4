// A sample board for the benchmarks: the settings, a statistics file with
// a record for every door, the journal with its first line, the node
// directories with their drop files and an empty DISP directory, as a host
// installation holds them.
#pragma once

#include <filesystem>
#include <string>

constexpr int kBoardNodes = 16;

// Writes the board for `doors` doors into `directory`, which becomes both
// the current directory of the programs and the host root.
void writeBoard(const std::filesystem::path& directory, int doors);

// The bytes of a whole file.
std::string fileBytes(const std::filesystem::path& file);
