// When the tool colours its output, and the terminal sequences it uses.
#pragma once

#include <string>

// --color: auto colours on a terminal only; always also into a pipe, for a
// pager that shows colours; never not at all. NO_COLOR, set and not empty,
// switches colours off whatever was chosen.
enum class ColourChoice { automatic, always, never };

// Whether output to the handle is coloured.
bool coloursWanted(ColourChoice choice, int handle);

// The select-graphic-rendition sequence of the parameters ("1;31").
std::string graphicSequence(const std::string& parameters);

// Back to the terminal's own colours.
extern const char* const kResetColours;
// Clears the screen and puts the cursor at its top left.
extern const char* const kClearScreen;
