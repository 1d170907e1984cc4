#include "tool/base/displaycodes.h"

#include <fmt/color.h>

#include <array>
#include <optional>

#include "common/cp437.h"
#include "tool/base/colour.h"

namespace {

constexpr char kCodeMark = '@';
constexpr const char* kClearCode = "@CLS@";
constexpr std::size_t kColourCodeLength = 4;  // "@0F@"
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfDataMark = '\x1A';
constexpr char kNul = '\0';

// The terminal colour of each DOS colour 0 to 7 (black, blue, green, cyan,
// red, magenta, brown, grey); 8 to 15 are their bright forms.
constexpr std::array<int, 8> kTerminalColour = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kBrightFlag = 8;
constexpr int kForeground = 30;
constexpr int kBrightForeground = 90;

std::optional<int> hexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return std::nullopt;
}

// The terminal colour of a DOS colour; fmt takes the same colour as a
// background by its own offset.
fmt::terminal_color terminalColour(int dosColour) {
  const int base = (dosColour & kBrightFlag) != 0 ? kBrightForeground : kForeground;
  return static_cast<fmt::terminal_color>(
      base + kTerminalColour[static_cast<std::size_t>(dosColour & (kBrightFlag - 1))]);
}

// The colours of "@XY@" at `position`; none when no colour code starts
// there. Both are always set, so each code replaces whatever came before.
std::optional<fmt::text_style> coloursAt(const std::string& bytes, std::size_t position) {
  if (position + kColourCodeLength > bytes.size()) return std::nullopt;
  if (bytes[position + kColourCodeLength - 1] != kCodeMark) return std::nullopt;
  const std::optional<int> background = hexValue(bytes[position + 1]);
  const std::optional<int> foreground = hexValue(bytes[position + 2]);
  if (!background || !foreground) return std::nullopt;
  return fmt::fg(terminalColour(*foreground)) | fmt::bg(terminalColour(*background));
}

// The colours are set only around characters that show them and end with
// each run of them, so that no background runs on past a line as the
// terminal scrolls.
struct Rendering {
  std::string text;
  std::optional<fmt::text_style> colours;  // the colours in force
  std::string run;                         // shown since the colours were set
};

void appendShown(Rendering& rendering, char byte) {
  rendering.run += utf8FromCp437(std::string(1, byte));
}

void endRun(Rendering& rendering) {
  if (rendering.run.empty()) return;
  rendering.text +=
      rendering.colours ? fmt::format(*rendering.colours, "{}", rendering.run) : rendering.run;
  rendering.run.clear();
}

void setColours(Rendering& rendering, const fmt::text_style& colours) {
  endRun(rendering);
  rendering.colours = colours;
}

}  // namespace

std::string renderedMenu(const std::string& bytes, const MenuStyle& style) {
  const std::string clearCode = kClearCode;
  Rendering rendering;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    const char byte = bytes[k];
    if (byte == kEndOfDataMark) break;
    if (byte == kNul) continue;
    if (byte == kCarriageReturn || byte == kLineFeed) {
      if (byte == kCarriageReturn && k + 1 < bytes.size() && bytes[k + 1] == kLineFeed) ++k;
      endRun(rendering);
      rendering.text += kLineFeed;
      continue;
    }
    if (byte == kCodeMark && bytes.compare(k, clearCode.size(), clearCode) == 0) {
      endRun(rendering);
      if (style.clear) rendering.text += kClearScreen;
      k += clearCode.size() - 1;
      continue;
    }
    const std::optional<fmt::text_style> colours =
        byte == kCodeMark ? coloursAt(bytes, k) : std::nullopt;
    if (colours) {
      if (style.colours) setColours(rendering, *colours);
      k += kColourCodeLength - 1;
      continue;
    }
    appendShown(rendering, byte);
  }
  endRun(rendering);
  return rendering.text;
}

std::size_t displayCodeLengthAt(const std::string& bytes, std::size_t position) {
  if (position >= bytes.size() || bytes[position] != kCodeMark) return 0;
  const std::string clearCode = kClearCode;
  if (bytes.compare(position, clearCode.size(), clearCode) == 0) return clearCode.size();
  return coloursAt(bytes, position) ? kColourCodeLength : 0;
}

std::string withoutDisplayCodes(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    const std::size_t code = displayCodeLengthAt(bytes, k);
    if (code > 0) {
      k += code - 1;
    } else {
      text.push_back(bytes[k]);
    }
  }
  return text;
}
