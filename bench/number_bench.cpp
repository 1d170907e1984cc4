// Number texts both ways, on the counts a statistics file holds.
#include <benchmark/benchmark.h>

#include <vector>

#include "common/numbertext.h"

namespace {

// Count fields as readNumberField hands them over: the recorder's form
// without its blanks, the initializer's "0000", counts past 9999, the
// exponent form of counts past ten million, and a stray fraction.
const std::vector<Text> kCountTexts = {"0",    "7",     "42",    "999",          "1000",
                                       "9998", "9999",  "10000", "0000",         "123456",
                                       "-3",   "65535", ".5",    "1.234568E+07", "2500"};

// Counts of every width, as the statistics file and the menus write them.
const std::vector<float> kCounts = {0,    1,    7,     42,     99, 100,      999, 1000,
                                    9998, 9999, 10000, 123456, -3, 12345678, 0.5f};

std::size_t totalBytes(const std::vector<Text>& texts) {
  std::size_t bytes = 0;
  for (const Text& text : texts) bytes += text.size();
  return bytes;
}

void parseCountTexts(benchmark::State& state) {
  for (auto _ : state) {
    for (const Text& text : kCountTexts) benchmark::DoNotOptimize(parseNumber(text));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kCountTexts.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(totalBytes(kCountTexts)));
}
BENCHMARK(parseCountTexts);

void writeCountTexts(benchmark::State& state) {
  std::size_t bytes = 0;
  for (float count : kCounts) bytes += numberText(count).size();
  for (auto _ : state) {
    for (float count : kCounts) benchmark::DoNotOptimize(numberText(count));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kCounts.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(writeCountTexts);

}  // namespace
