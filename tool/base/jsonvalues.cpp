#include "tool/base/jsonvalues.h"

#include <fmt/format.h>

#include "common/cp437.h"

namespace {

// Below it, the dump has escaped every control within a string, and what
// is left is its own line ends.
constexpr char32_t kDelete = 0x7F;

}  // namespace

nlohmann::ordered_json numberOrNull(const std::optional<long long>& number) {
  if (number) return *number;
  return nullptr;
}

std::string withControlsEscaped(const std::string& json) {
  std::string escaped;
  escaped.reserve(json.size());
  std::size_t k = 0;
  while (k < json.size()) {
    const Utf8Character character = utf8CharacterAt(json, k);
    const std::size_t length = character.length == 0 ? 1 : character.length;
    if (character.length > 0 && character.point >= kDelete && isControlCharacter(character.point)) {
      escaped += fmt::format("\\u{:04x}", static_cast<unsigned>(character.point));
    } else {
      escaped.append(json, k, length);
    }
    k += length;
  }
  return escaped;
}
