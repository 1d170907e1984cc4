#include "tool/displaycodes.h"

#include <array>
#include <optional>

#include "tool/colour.h"
#include "tool/cp437.h"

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
constexpr int kBackground = 40;
constexpr int kBrightBackground = 100;

std::optional<int> hexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return std::nullopt;
}

int terminalColour(int dosColour, int normal, int bright) {
  const int base = (dosColour & kBrightFlag) != 0 ? bright : normal;
  return base + kTerminalColour[static_cast<std::size_t>(dosColour & (kBrightFlag - 1))];
}

// The terminal's sequence for the colours of "@XY@" at `position`; none
// when no colour code starts there.
std::optional<std::string> colourSequenceAt(const std::string& bytes, std::size_t position) {
  if (position + kColourCodeLength > bytes.size()) return std::nullopt;
  if (bytes[position + kColourCodeLength - 1] != kCodeMark) return std::nullopt;
  const std::optional<int> background = hexValue(bytes[position + 1]);
  const std::optional<int> foreground = hexValue(bytes[position + 2]);
  if (!background || !foreground) return std::nullopt;
  return graphicSequence(
      "0;" + std::to_string(terminalColour(*foreground, kForeground, kBrightForeground)) + ";" +
      std::to_string(terminalColour(*background, kBackground, kBrightBackground)));
}

struct Rendering {
  std::string text;
  std::string colours;          // the colours in force
  bool coloursShown = false;    // set on the terminal since the last line end
  bool coloursChanged = false;  // in force, but not yet set on the terminal
};

// The colours are set only before a character that shows them and end with
// each line, so that no background runs on past a line as the terminal
// scrolls.
void appendShown(Rendering& rendering, char byte) {
  if (!rendering.colours.empty() && (!rendering.coloursShown || rendering.coloursChanged)) {
    rendering.text += rendering.colours;
    rendering.coloursShown = true;
    rendering.coloursChanged = false;
  }
  rendering.text += utf8FromCp437(std::string(1, byte));
}

void endColours(Rendering& rendering) {
  if (rendering.coloursShown) rendering.text += kResetColours;
  rendering.coloursShown = false;
}

// The colours shown before stay on the terminal until they are ended, even
// when a code changes them after the line's last character.
void setColours(Rendering& rendering, const std::string& colours) {
  rendering.colours = colours;
  rendering.coloursChanged = true;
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
      endColours(rendering);
      rendering.text += kLineFeed;
      continue;
    }
    if (byte == kCodeMark && bytes.compare(k, clearCode.size(), clearCode) == 0) {
      if (style.clear) rendering.text += kClearScreen;
      k += clearCode.size() - 1;
      continue;
    }
    const std::optional<std::string> colours =
        byte == kCodeMark ? colourSequenceAt(bytes, k) : std::nullopt;
    if (colours) {
      if (style.colours) setColours(rendering, *colours);
      k += kColourCodeLength - 1;
      continue;
    }
    appendShown(rendering, byte);
  }
  endColours(rendering);
  return rendering.text;
}
