// The commands about the board's own files that no room of the tool
// holds, since they need nothing beyond its ground: zalto show (the text
// menu as a caller sees it), zalto journal start (a journal begun on a
// running board) and zalto board (ZALTO.BRD shown or changed).
#pragma once

#include "tool/base/toolcommand.h"

extern const ToolCommand kShowCommand;
extern const ToolCommand kJournalStartCommand;
extern const ToolCommand kBoardCommand;
