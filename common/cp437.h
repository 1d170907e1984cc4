// Code page 437, the code page of every text of the system, as UTF-8 for
// Linux terminals and for the files other programs read; and any text read
// from a file as the tool shows it to a person.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Each byte becomes the character a DOS screen shows for it: the control
// bytes 01h to 1Fh and 7Fh their graphic forms (ESC is an arrow), so that
// no text of the system can send a control sequence to a terminal. 00h,
// which the readers drop, becomes a blank.
std::string utf8FromCp437(const std::string& bytes);

// The other way, for the files the host shows callers: each character of
// a UTF-8 text as its byte of code page 437. A character the code page
// has no printable byte for becomes '?': a control (C0, DEL, C1), the
// graphic forms utf8FromCp437 gives the control bytes (which a terminal
// would take as controls again), any character beyond the code page, and
// each byte that is no part of a well-formed character.
std::string cp437FromUtf8(std::string_view text);

// How a text read from a file is written: code page 437, the programs'
// own files, or UTF-8, the journal's and Linux's.
enum class TextCode { cp437, utf8 };

// A text read from a file as the tool shows it to a person, whatever the
// form (a table, CSV, a finding, a message): UTF-8 in which each control
// character stands as its name in angle brackets ("<ESC>", "<CSI>",
// "<RLO>"), so that no text read can send a terminal a command, move its
// cursor, or reorder what a line shows. Anyone who can write the journal
// can put any bytes in it, and what the recorder never writes must not
// reach the screen raw either. The controls are C0, DEL, and in UTF-8 text
// C1 and the bidirectional embeddings, overrides and isolates (U+202A to
// U+202E, U+2066 to U+2069); code page 437 has neither, and its other
// bytes are shown as utf8FromCp437 shows them. A byte of UTF-8 text that
// is no part of a well-formed character becomes U+FFFD, as in the JSON.
std::string visibleText(std::string_view text, TextCode code);

// One UTF-8 character at `position`: its code point and length; length 0
// for bytes that are no well-formed character (a stray continuation byte,
// a cut sequence, an overlong form, a surrogate).
struct Utf8Character {
  char32_t point = 0;
  std::size_t length = 0;
};
Utf8Character utf8CharacterAt(std::string_view text, std::size_t position);

// Whether visibleText shows the character by its name.
bool isControlCharacter(char32_t point);
// Whether it is one of the bidirectional embeddings, overrides and
// isolates, which reorder the text after them.
bool isBidirectionalControl(char32_t point);
// "ESC", "CSI", "RLO": the name of a control character.
std::string controlCharacterName(char32_t point);
