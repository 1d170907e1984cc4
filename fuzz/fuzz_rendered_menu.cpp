// The tool's menu display (renderedMenu) over arbitrary bytes, in every
// style: what reaches the terminal is UTF-8 whose only control sequences
// are the tool's own, one line for each line end of the menu, and the
// colours never outlast the line that shows them.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tool/base/colour.h"
#include "tool/base/displaycodes.h"

namespace {

constexpr char kEscape = '\x1B';
constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kEndOfDataMark = '\x1A';

// The menu's data: everything before the first 1Ah.
std::string dataOf(const std::string& bytes) { return bytes.substr(0, bytes.find(kEndOfDataMark)); }

// CR LF, a lone CR and a lone LF each end one line.
std::size_t lineEndsIn(const std::string& data) {
  std::size_t ends = 0;
  for (std::size_t at = 0; at < data.size(); ++at) {
    if (data[at] == kLineFeed) ++ends;
    if (data[at] == kCarriageReturn && (at + 1 == data.size() || data[at + 1] != kLineFeed)) {
      ++ends;
    }
  }
  return ends;
}

std::size_t continuationBytesAfter(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return 0;
}

// Well-formed UTF-8: no stray continuation byte, no overlong form, no
// surrogate, nothing beyond U+10FFFF. Returns the number of characters.
std::size_t checkedCharacters(const std::string& text) {
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size(); ++characters) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
      ++at;
      continue;
    }
    const std::size_t more = continuationBytesAfter(lead);
    require(more != 0, "every byte from 80h on is part of a well-formed UTF-8 character");
    require(at + more < text.size(), "no UTF-8 character is cut off");
    char32_t point = lead & (0x3F >> more);
    for (std::size_t k = 1; k <= more; ++k) {
      const auto next = static_cast<unsigned char>(text[at + k]);
      require((next & 0xC0) == 0x80, "a UTF-8 character continues with 80h to BFh");
      point = (point << 6) | (next & 0x3F);
    }
    const char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    require(point >= smallest[more], "no UTF-8 character is in an overlong form");
    require(point < 0xD800 || point > 0xDFFF, "no UTF-8 character is a surrogate");
    require(point <= 0x10FFFF, "no UTF-8 character lies beyond U+10FFFF");
    at += more + 1;
  }
  return characters;
}

// A colour of the 16 as the terminal numbers it: normal, or normal + 60
// for the bright ones.
bool isColourNumber(const std::string& digits, int normal) {
  if (digits.empty() || digits.size() > 3) return false;
  const int value = std::stoi(digits);
  return (value >= normal && value <= normal + 7) || (value >= normal + 60 && value <= normal + 67);
}

// One "ESC[Nm" at `at`: the digits N, and the sequence's length; none when
// no such sequence starts there.
struct Sequence {
  std::string digits;
  std::size_t length = 0;
};

Sequence sequenceAt(const std::string& text, std::size_t at) {
  const std::string start = std::string(1, kEscape) + "[";
  if (text.compare(at, start.size(), start) != 0) return {};
  const std::size_t end = text.find('m', at + start.size());
  if (end == std::string::npos) return {};
  const std::string digits = text.substr(at + start.size(), end - at - start.size());
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return {};
  return {digits, end + 1 - at};
}

// The colours the tool sets: "ESC[Fm" then "ESC[Bm", F a foreground of 30
// to 37 or 90 to 97, B a background of 40 to 47 or 100 to 107. Their
// length when they start at `at`, else 0.
std::size_t colourSequenceLength(const std::string& text, std::size_t at) {
  const Sequence foreground = sequenceAt(text, at);
  if (foreground.length == 0 || !isColourNumber(foreground.digits, 30)) return 0;
  const Sequence background = sequenceAt(text, at + foreground.length);
  if (background.length == 0 || !isColourNumber(background.digits, 40)) return 0;
  return foreground.length + background.length;
}

bool startsWith(const std::string& text, std::size_t at, const std::string& part) {
  return text.compare(at, part.size(), part) == 0;
}

struct Sequences {
  std::string shown;  // the text with the tool's sequences taken out
  std::size_t colours = 0;
  std::size_t clears = 0;
};

// Takes the tool's sequences out of a styled rendering. Every ESC must
// start one of them, and each line that sets colours must give them back
// at its end, after the last character it shows; a colour is set only just
// before a character that shows it.
Sequences takenApart(const std::string& text) {
  Sequences found;
  // fmt ends every styled run so.
  const std::string reset = std::string(1, kEscape) + "[0m";
  const std::string clear = kClearScreen;
  bool coloured = false;  // colours set since the line began and not reset
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] == kLineFeed) {
      require(!coloured, "the colours end before the end of their line");
      found.shown += kLineFeed;
      ++at;
      continue;
    }
    if (text[at] != kEscape) {
      found.shown += text[at];
      ++at;
      continue;
    }
    if (startsWith(text, at, clear)) {
      ++found.clears;
      at += clear.size();
      continue;
    }
    if (startsWith(text, at, reset)) {
      require(coloured, "the colours are given back only where they were set");
      coloured = false;
      at += reset.size();
      continue;
    }
    const std::size_t length = colourSequenceLength(text, at);
    require(length != 0, "every ESC starts one of the tool's own sequences");
    at += length;
    require(at < text.size() && text[at] != kEscape && text[at] != kLineFeed,
            "colours are set just before a character that shows them");
    ++found.colours;
    coloured = true;
  }
  require(!coloured, "the colours end before the end of the menu");
  return found;
}

void checkPlain(const std::string& bytes, const std::string& plain) {
  for (const char byte : plain) {
    const auto value = static_cast<unsigned char>(byte);
    require(value == static_cast<unsigned char>(kLineFeed) || (value >= 0x20 && value != 0x7F),
            "no control byte but LF reaches the terminal without a style");
  }
  const std::string data = dataOf(bytes);
  const std::size_t lines = static_cast<std::size_t>(std::count(plain.begin(), plain.end(), '\n'));
  require(lines == lineEndsIn(data), "each line end of the menu ends one line, and only they");
  // Each shown byte is one character; codes show none, line ends LF only.
  const std::size_t shownBytes =
      data.size() - static_cast<std::size_t>(std::count(data.begin(), data.end(), '\0')) -
      static_cast<std::size_t>(std::count(data.begin(), data.end(), kCarriageReturn)) -
      static_cast<std::size_t>(std::count(data.begin(), data.end(), kLineFeed));
  require(checkedCharacters(plain) - lines <= shownBytes,
          "no character is shown that the menu does not hold");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes = inputText(data, size);
  const std::string plain = renderedMenu(bytes, MenuStyle{});
  checkPlain(bytes, plain);
  require(renderedMenu(dataOf(bytes), MenuStyle{}) == plain, "nothing after 1Ah is shown");

  const std::vector<MenuStyle> styles = {{true, false}, {false, true}, {true, true}};
  for (const MenuStyle& style : styles) {
    const std::string styled = renderedMenu(bytes, style);
    checkedCharacters(styled);
    const Sequences found = takenApart(styled);
    require(found.shown == plain, "a style adds sequences and changes nothing that is shown");
    require(style.colours || found.colours == 0, "without colours no colour is set");
    require(style.clear || found.clears == 0, "without clears no clear is sent");
  }
  return 0;
}
