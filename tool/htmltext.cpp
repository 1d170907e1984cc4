#include "tool/htmltext.h"

#include <cstddef>
#include <cstdint>

#include "tool/displaycodes.h"

namespace {

constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD
constexpr char32_t kFirstNonControl = 0x20;
constexpr char32_t kDelete = 0x7F;
constexpr char32_t kLastC1Control = 0x9F;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;
constexpr char32_t kLastCodePoint = 0x10FFFF;

// One UTF-8 character at the start of `rest`: its code point and length;
// length 0 for bytes that are no well-formed character (a stray
// continuation byte, a cut sequence, an overlong form, a surrogate).
struct Character {
  char32_t point = 0;
  std::size_t length = 0;
};

Character characterAt(const std::string& text, std::size_t position) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[position + k]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  char32_t point = 0;
  char32_t smallest = 0;
  if (lead < 0x80) return {lead, 1};
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    point = lead & 0x1F;
    smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    point = lead & 0x0F;
    smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    point = lead & 0x07;
    smallest = 0x10000;
  } else {
    return {};
  }
  if (position + length > text.size()) return {};
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return {};
    point = (point << 6) | (byte(k) & 0x3F);
  }
  if (point < smallest || point > kLastCodePoint) return {};
  if (point >= kFirstSurrogate && point <= kLastSurrogate) return {};
  return {point, length};
}

bool isControl(char32_t point) {
  return point < kFirstNonControl || (point >= kDelete && point <= kLastC1Control);
}

const char* referenceFor(char byte) {
  switch (byte) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    default:
      return nullptr;
  }
}

}  // namespace

std::string htmlEscaped(const std::string& utf8) {
  std::string html;
  html.reserve(utf8.size());
  std::size_t k = 0;
  while (k < utf8.size()) {
    const Character character = characterAt(utf8, k);
    if (character.length == 0 || isControl(character.point)) {
      html += kReplacementCharacter;
      k += character.length == 0 ? 1 : character.length;
      continue;
    }
    const char* reference = character.length == 1 ? referenceFor(utf8[k]) : nullptr;
    if (reference != nullptr) {
      html += reference;
    } else {
      html.append(utf8, k, character.length);
    }
    k += character.length;
  }
  return html;
}

std::string htmlOfName(const std::string& utf8) { return htmlEscaped(withoutDisplayCodes(utf8)); }
