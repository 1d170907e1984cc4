// The host's display codes in a menu file, shown on a Linux terminal: "@XY@"
// sets the colours, background X and foreground Y, both hexadecimal digits
// of the 16 colours of a DOS screen; "@CLS@" clears the screen. Any other
// "@" text is shown as it stands.
#pragma once

#include <cstddef>
#include <string>

struct MenuStyle {
  bool colours = false;  // the colour codes as terminal colours, else dropped
  bool clear = false;    // @CLS@ as a clear, else dropped
};

// The menu as UTF-8 lines for the terminal: CR LF, a lone CR or a lone LF
// ends a line, 1Ah ends the data and 00h is dropped. The programs write
// every line with CR LF and never read a menu back; unlike their readers,
// which end a line at CR only and keep a lone LF as data, a lone LF ends a
// line here too, so that a menu edited by hand with Linux line ends still
// shows each of its lines.
std::string renderedMenu(const std::string& bytes, const MenuStyle& style);

// The length of the display code that starts at `position`, "@XY@" or
// "@CLS@"; 0 when none starts there. The host shows none of its bytes.
std::size_t displayCodeLengthAt(const std::string& bytes, std::size_t position);

// The text with every display code taken out: "@XY@" and "@CLS@" go, any
// other "@" text stays as it stands, and every other byte is kept as it
// is. The codes are ASCII, so the text may be code page 437 or UTF-8: for
// names shown where no terminal colours apply, on a web page.
std::string withoutDisplayCodes(const std::string& bytes);
