/*
 * Converts between code page 437 bytes and UTF-8, and rewrites text so that control characters
 * appear as names. One table indexed by byte serves both directions: going to UTF-8 looks a byte
 * up, coming back searches the table for a code point. Both readers of UTF-8 rely on one decoder,
 * whose zero length tells them to mark a single byte as bad and go on, so malformed input never
 * stops a conversion. The control ranges exist as name tables with their first code points, shared
 * by the test for a control and the lookup of its name.
 */
#include "common/cp437.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace {

// The character of every byte, by its code point.
constexpr std::array<char32_t, 256> kCodePoints = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

constexpr char32_t kLastOneByte = 0x7F;
constexpr char32_t kLastTwoBytes = 0x7FF;

// The leading byte carries the top bits and each later byte six more. U+00E9 becomes C3 A9, and
// U+2502, the entry for B3h, becomes E2 94 82.
void appendUtf8(std::string& text, char32_t point) {
  if (point <= kLastOneByte) {
    text.push_back(static_cast<char>(point));
  } else if (point <= kLastTwoBytes) {
    text.push_back(static_cast<char>(0xC0 | (point >> 6)));
    text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  } else {
    // Every character of the code page lies below U+10000.
    text.push_back(static_cast<char>(0xE0 | (point >> 12)));
    text.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  }
}

constexpr char kUnmappedByte = '?';
constexpr std::size_t kFirstPrintableByte = 0x20;
constexpr std::size_t kDeleteByte = 0x7F;

// The printable byte of a character, '?' when the code page has none; a
// blank is 20h, never the 00h that shows as one.
char printableByteOf(char32_t point) {
  // Starting at 20h and skipping 7Fh keeps the graphic forms out of the result: U+00A7 stands only
  // at 15h and U+2302 only at 7Fh, so both end as the question mark.
  for (std::size_t byte = kFirstPrintableByte; byte < kCodePoints.size(); ++byte) {
    if (byte != kDeleteByte && kCodePoints[byte] == point) return static_cast<char>(byte);
  }
  return kUnmappedByte;
}

// --- Control characters ---------------------------------------------------------

constexpr std::array<const char*, 32> kC0Names = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "TAB", "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
// U+0080 to U+009F: a terminal takes CSI and OSC as it takes ESC [ and ESC ].
constexpr std::array<const char*, 32> kC1Names = {
    "PAD", "HOP", "BPH", "NBH", "IND", "NEL", "SSA", "ESA", "HTS", "HTJ", "VTS",
    "PLD", "PLU", "RI",  "SS2", "SS3", "DCS", "PU1", "PU2", "STS", "CCH", "MW",
    "SPA", "EPA", "SOS", "SGC", "SCI", "CSI", "ST",  "OSC", "PM",  "APC"};
// U+202A to U+202E, and U+2066 to U+2069.
constexpr std::array<const char*, 5> kEmbeddingNames = {"LRE", "RLE", "PDF", "LRO", "RLO"};
constexpr std::array<const char*, 4> kIsolateNames = {"LRI", "RLI", "FSI", "PDI"};
// Each first code point belongs to entry 0 of its name table, so the order of the names matters:
// U+009B minus U+0080 is 27, the entry "CSI".
constexpr char32_t kFirstC1 = 0x80;
constexpr char32_t kFirstEmbedding = 0x202A;
constexpr char32_t kFirstIsolate = 0x2066;
constexpr char32_t kDelete = 0x7F;
constexpr const char* kDeleteName = "DEL";

constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;
constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// The range ends before first + count: with U+202A and five names, U+202E is inside and U+202F is
// not.
bool within(char32_t point, char32_t first, std::size_t count) {
  return point >= first && point - first < count;
}

std::string shownControl(char32_t point) { return "<" + controlCharacterName(point) + ">"; }

std::string visibleCp437(std::string_view bytes) {
  std::string shown;
  // Only a starting size, since one byte can grow to three bytes of UTF-8 or to a bracketed name
  // such as "<NUL>".
  shown.reserve(bytes.size());
  for (const char byte : bytes) {
    // Where char is signed, a byte from 80h up would be negative and index outside the table
    // without this cast.
    const auto value = static_cast<std::uint8_t>(byte);
    // 80h to 9Fh are letters of the code page, no C1 controls.
    if (value <= kLastOneByte && isControlCharacter(value)) {
      shown += shownControl(value);
    } else {
      appendUtf8(shown, kCodePoints[value]);
    }
  }
  return shown;
}

std::string visibleUtf8(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  std::size_t k = 0;
  while (k < text.size()) {
    const Utf8Character character = utf8CharacterAt(text, k);
    if (character.length == 0) {
      shown += kReplacementCharacter;
      // Only one byte is passed over, so a good character after a broken lead survives: E2 41
      // gives U+FFFD and then "A", while the cut sequence E2 94 gives U+FFFD twice.
      ++k;
      continue;
    }
    if (isControlCharacter(character.point)) {
      shown += shownControl(character.point);
    } else {
      // The bytes are copied as they stand, because a character the decoder accepts has just one
      // encoding.
      shown.append(text, k, character.length);
    }
    k += character.length;
  }
  return shown;
}

}  // namespace

std::string utf8FromCp437(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char byte : bytes) appendUtf8(text, kCodePoints[static_cast<std::uint8_t>(byte)]);
  return text;
}

std::string cp437FromUtf8(std::string_view text) {
  std::string bytes;
  // Each step consumes at least one byte and yields exactly one, so the result never outgrows this
  // reservation.
  bytes.reserve(text.size());
  std::size_t k = 0;
  while (k < text.size()) {
    const Utf8Character character = utf8CharacterAt(text, k);
    bytes.push_back(character.length == 0 ? kUnmappedByte : printableByteOf(character.point));
    k += character.length == 0 ? 1 : character.length;
  }
  return bytes;
}

std::string visibleText(std::string_view text, TextCode code) {
  return code == TextCode::cp437 ? visibleCp437(text) : visibleUtf8(text);
}

// The position must lie inside the text, because the lead byte is read before any length is
// checked; the loops above ensure this.
Utf8Character utf8CharacterAt(std::string_view text, std::size_t position) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[position + k]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  char32_t point = 0;
  // The least code point that needs the chosen length. C0 AF would decode to 2Fh, below 80h, and
  // is refused as overlong.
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
    // Continuation bytes 80h to BFh and the bytes F8h to FFh cannot begin a character.
    return {};
  }
  // Must come before the loop, which reads every byte of the sequence without checking the end
  // again.
  if (position + length > text.size()) return {};
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return {};
    point = (point << 6) | (byte(k) & 0x3F);
  }
  // The upper limit is needed because the lead mask admits F4h to F7h in full: F4 90 80 80 decodes
  // to 110000h.
  if (point < smallest || point > kLastCodePoint) return {};
  if (point >= kFirstSurrogate && point <= kLastSurrogate) return {};
  return {point, length};
}

bool isBidirectionalControl(char32_t point) {
  return within(point, kFirstEmbedding, kEmbeddingNames.size()) ||
         within(point, kFirstIsolate, kIsolateNames.size());
}

bool isControlCharacter(char32_t point) {
  return within(point, 0, kC0Names.size()) || point == kDelete ||
         within(point, kFirstC1, kC1Names.size()) || isBidirectionalControl(point);
}

// Call this only for a point that isControlCharacter accepts: whatever lies outside the four
// tables is named "DEL", even a letter.
std::string controlCharacterName(char32_t point) {
  if (within(point, 0, kC0Names.size())) return kC0Names[point];
  if (within(point, kFirstC1, kC1Names.size())) return kC1Names[point - kFirstC1];
  if (within(point, kFirstEmbedding, kEmbeddingNames.size())) {
    return kEmbeddingNames[point - kFirstEmbedding];
  }
  if (within(point, kFirstIsolate, kIsolateNames.size())) {
    return kIsolateNames[point - kFirstIsolate];
  }
  return kDeleteName;
}
