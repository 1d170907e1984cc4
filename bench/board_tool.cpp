// Lays out a sample board for the whole-process benchmarks.
//
//   zalto_board DIRECTORY DOORS
#include <cstdio>
#include <cstdlib>

#include "bench/board.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zalto_board DIRECTORY DOORS\n");
    return 2;
  }
  writeBoard(argv[1], std::atoi(argv[2]));
  return 0;
}
