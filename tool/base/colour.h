// When the tool colours its output, and the one terminal sequence beyond
// colours that it uses.
#pragma once

// --color: auto colours on a terminal that shows colours, unless NO_COLOR
// is set and not empty (the NO_COLOR convention); always colours, into a
// pipe too and whatever NO_COLOR says, for a pager that shows colours;
// never not at all. A flag on the command line is the operator's latest
// word, so it beats the environment.
enum class ColourChoice { automatic, always, never };

// Whether output to the handle is coloured.
bool coloursWanted(ColourChoice choice, int handle);

// Whether the handle is a terminal that takes control sequences: not
// TERM=dumb, which shows them as they are.
bool capableTerminal(int handle);

// Clears the screen and puts the cursor at its top left. The colours
// themselves are fmt's (fmt/color.h).
extern const char* const kClearScreen;
