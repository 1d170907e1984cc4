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

// Gives the board of `doors` doors in `directory` a history of `launches`
// launches, each with its end, as runs and zalto launch write them: a
// reset, then the launches spread over the 1,000 days up to `lastDay`
// ("YYYY-MM-DD") on every node, by 500 callers, each door's count going
// up by one a launch; ZALTO.STA then holds the counts the journal ends
// with. Every 10,000th launch is a run killed before its count took its
// place, which the next launch of the door counts again.
void writeHistory(const std::filesystem::path& directory, int doors, long long launches,
                  const std::string& lastDay);

// The bytes of a whole file.
std::string fileBytes(const std::filesystem::path& file);
