// How the tool counts a file's line ends (lineEndsOf) over arbitrary
// bytes: every LF before the end-of-data mark counted once, as the end of
// a CR LF or as a bare one, and the first bare one at the line an editor
// shows it on.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tool/base/systemfiles.h"

namespace {

constexpr char kEndOfDataMark = '\x1A';

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The first LF that no CR comes directly before.
std::size_t firstBareLineFeed(const std::string& data) {
  for (std::size_t at = data.find('\n'); at != std::string::npos; at = data.find('\n', at + 1)) {
    if (at == 0 || data[at - 1] != '\r') return at;
  }
  return std::string::npos;
}

bool sameEnds(const LineEnds& one, const LineEnds& other) {
  return one.carriageReturnLineFeeds == other.carriageReturnLineFeeds &&
         one.bareLineFeeds == other.bareLineFeeds &&
         one.firstBareLineFeedLine == other.firstBareLineFeedLine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string text = inputText(bytes, size);
  const std::string data = text.substr(0, text.find(kEndOfDataMark));
  const LineEnds ends = lineEndsOf(text);

  const auto lineFeeds = static_cast<std::size_t>(std::count(data.begin(), data.end(), '\n'));
  require(ends.carriageReturnLineFeeds + ends.bareLineFeeds == lineFeeds,
          "every LF before the end-of-data mark is counted once");
  require(ends.carriageReturnLineFeeds == occurrences(data, "\r\n"),
          "a LF right after a CR ends a CR LF");

  const std::size_t bare = firstBareLineFeed(data);
  if (bare == std::string::npos) {
    require(ends.bareLineFeeds == 0 && ends.firstBareLineFeedLine == 0,
            "without a bare LF there is no line of one");
  } else {
    const auto linesBefore = static_cast<std::size_t>(
        std::count(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(bare), '\n'));
    require(ends.firstBareLineFeedLine == linesBefore + 1,
            "the first bare LF is on the line an editor shows it on");
  }
  require(hasOnlyLinuxLineEnds(ends) == (lineFeeds > 0 && ends.carriageReturnLineFeeds == 0),
          "only Linux line ends means LFs and none after a CR");
  require(sameEnds(lineEndsOf(data), ends), "nothing after the end-of-data mark counts");
  return 0;
}
