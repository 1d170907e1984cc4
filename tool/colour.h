// When the tool colours its output, and the one terminal sequence beyond
// colours that it uses.
#pragma once

// --color: auto colours on a terminal only; always also into a pipe, for a
// pager that shows colours; never not at all. NO_COLOR, set and not empty,
// switches colours off whatever was chosen.
enum class ColourChoice { automatic, always, never };

// Whether output to the handle is coloured.
bool coloursWanted(ColourChoice choice, int handle);

// Clears the screen and puts the cursor at its top left. The colours
// themselves are fmt's (fmt/color.h).
extern const char* const kClearScreen;
