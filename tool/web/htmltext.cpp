#include "tool/web/htmltext.h"

#include <cstddef>

#include "common/cp437.h"
#include "tool/base/displaycodes.h"

namespace {

constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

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
    const Utf8Character character = utf8CharacterAt(utf8, k);
    // An override or isolate left in would reorder the rest of its cell;
    // the page has no use for one, so it is left out.
    if (character.length > 0 && isBidirectionalControl(character.point)) {
      k += character.length;
      continue;
    }
    if (character.length == 0 || isControlCharacter(character.point)) {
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
