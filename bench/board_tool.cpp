// Lays out a sample board for the whole-process benchmarks.
//
//   zalto_board DIRECTORY DOORS [LAUNCHES LAST-DAY]
//
// With LAUNCHES, the board gets a journal of that many launches, the
// last of them on LAST-DAY ("YYYY-MM-DD").
#include <cstdio>
#include <cstdlib>

#include "bench/board.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: zalto_board DIRECTORY DOORS [LAUNCHES LAST-DAY]\n");
    return 2;
  }
  writeBoard(argv[1], std::atoi(argv[2]));
  if (argc == 5) writeHistory(argv[1], std::atoi(argv[2]), std::atoll(argv[3]), argv[4]);
  return 0;
}
