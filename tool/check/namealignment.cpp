#include "tool/check/namealignment.h"

#include <algorithm>

namespace {

// The part of both lists between their common start and their common end.
struct Middle {
  std::size_t start = 0;  // names before it, the same in both
  std::size_t firstEnd = 0;
  std::size_t secondEnd = 0;
};

Middle middleOf(const std::vector<Text>& first, const std::vector<Text>& second) {
  Middle middle{0, first.size(), second.size()};
  while (middle.start < middle.firstEnd && middle.start < middle.secondEnd &&
         first[middle.start] == second[middle.start]) {
    ++middle.start;
  }
  while (middle.firstEnd > middle.start && middle.secondEnd > middle.start &&
         first[middle.firstEnd - 1] == second[middle.secondEnd - 1]) {
    --middle.firstEnd;
    --middle.secondEnd;
  }
  return middle;
}

// The furthest position in the first list on each diagonal k (first minus
// second position), k from -limit to limit, after each number of steps.
using Frontier = std::vector<long>;

struct Search {
  const Text* first;
  const Text* second;
  long firstSize;
  long secondSize;
  long limit;
  std::vector<Frontier> frontiers;  // before each number of steps
};

std::size_t slot(const Search& search, long diagonal) {
  return static_cast<std::size_t>(diagonal + search.limit + 1);
}

// Whether the path to `diagonal` after `steps` steps comes down from the
// diagonal above (a name inserted) rather than across (a name removed).
bool comesDown(const Search& search, const Frontier& frontier, long diagonal, long steps) {
  return diagonal == -steps || (diagonal != steps && frontier[slot(search, diagonal - 1)] <
                                                         frontier[slot(search, diagonal + 1)]);
}

// The fewest steps (Myers' greedy search); none beyond the limit.
std::optional<long> searchSteps(Search& search) {
  Frontier frontier(static_cast<std::size_t>(2 * search.limit + 3), 0);
  for (long steps = 0; steps <= search.limit; ++steps) {
    search.frontiers.push_back(frontier);
    for (long diagonal = -steps; diagonal <= steps; diagonal += 2) {
      long x = comesDown(search, frontier, diagonal, steps)
                   ? frontier[slot(search, diagonal + 1)]
                   : frontier[slot(search, diagonal - 1)] + 1;
      long y = x - diagonal;
      while (x < search.firstSize && y < search.secondSize && search.first[x] == search.second[y]) {
        ++x;
        ++y;
      }
      frontier[slot(search, diagonal)] = x;
      if (x >= search.firstSize && y >= search.secondSize) return steps;
    }
  }
  return std::nullopt;
}

// The steps of the middle, last first, positions counted from its start.
std::vector<AlignedName> stepsBack(const Search& search, long steps) {
  std::vector<AlignedName> back;
  long x = search.firstSize;
  long y = search.secondSize;
  for (long d = steps; d >= 0; --d) {
    const Frontier& frontier = search.frontiers[static_cast<std::size_t>(d)];
    const long diagonal = x - y;
    long fromX = 0;
    long fromY = 0;
    if (d > 0) {
      const long fromDiagonal =
          comesDown(search, frontier, diagonal, d) ? diagonal + 1 : diagonal - 1;
      fromX = frontier[slot(search, fromDiagonal)];
      fromY = fromX - fromDiagonal;
    }
    for (; x > fromX && y > fromY; --x, --y) {
      back.push_back(
          AlignedName{NameStep::same, static_cast<std::size_t>(x), static_cast<std::size_t>(y)});
    }
    if (d == 0) break;
    if (x == fromX) {
      back.push_back(AlignedName{NameStep::inserted, 0, static_cast<std::size_t>(y)});
    } else {
      back.push_back(AlignedName{NameStep::removed, static_cast<std::size_t>(x), 0});
    }
    x = fromX;
    y = fromY;
  }
  return back;
}

}  // namespace

std::optional<std::vector<AlignedName>> alignedNames(const std::vector<Text>& first,
                                                     const std::vector<Text>& second,
                                                     std::size_t mostSteps) {
  const Middle middle = middleOf(first, second);
  Search search{first.data() + middle.start,
                second.data() + middle.start,
                static_cast<long>(middle.firstEnd - middle.start),
                static_cast<long>(middle.secondEnd - middle.start),
                static_cast<long>(mostSteps),
                {}};
  const std::optional<long> steps = searchSteps(search);
  if (!steps) return std::nullopt;
  std::vector<AlignedName> aligned;
  for (std::size_t k = 1; k <= middle.start; ++k) aligned.push_back({NameStep::same, k, k});
  std::vector<AlignedName> back = stepsBack(search, *steps);
  for (auto step = back.rbegin(); step != back.rend(); ++step) {
    AlignedName name = *step;
    if (name.first != 0) name.first += middle.start;
    if (name.second != 0) name.second += middle.start;
    aligned.push_back(name);
  }
  const std::size_t common = first.size() - middle.firstEnd;
  for (std::size_t k = 1; k <= common; ++k) {
    aligned.push_back({NameStep::same, middle.firstEnd + k, middle.secondEnd + k});
  }
  return aligned;
}
