// The bulletin zalto bulletin writes for the host to show its callers: the
// top doors and the top players of a window of days, the launches of its
// latest days and the time spent in the doors, from the history the
// journal tells (tool/history/history.h), the figures report and web show.
//
// Three forms, every line ended by CR LF as a DOS host sends it:
// - ansi: code page 437 with ANSI colour sequences (SGR), for the .ANS
//   files hosts show callers with ANSI terminals;
// - codes: code page 437 with the host's own display codes "@XY@", as the
//   door menu DOORS.BBS has them;
// - plain: printable ASCII alone: a character of a name outside ASCII
//   becomes '?', so that the bulletin reads the same on every terminal and
//   in every code page, where code page 437's letters and lines would show
//   as other characters.
// No line is wider than 79 columns: a line that fills the 80th column
// makes many terminals wrap before its line end, leaving a blank line
// after it.
//
// Names are UTF-8 in the history and become code page 437 here (ASCII
// for plain), cut to the width of their column. The host's display codes
// in them are taken out and any other "@" blanked, as the recorder blanks
// it in a caller's name, so that no name can make a code the host acts
// on; a character code page 437 has no printable byte for (a control, one
// beyond the code page) becomes '?', so that no name can send a control
// to a caller's terminal.
#pragma once

#include <cstddef>
#include <string>

#include "tool/history/history.h"

enum class BulletinFormat { ansi, plain, codes };

// The rows of the top doors and the top players when not asked.
constexpr std::size_t kBulletinTop = 10;
// The days the launches per day show at most, the window's latest.
constexpr std::size_t kBulletinDaysShown = 14;

struct BulletinRequest {
  BulletinFormat format = BulletinFormat::ansi;
  std::size_t top = kBulletinTop;
};

// The bulletin's bytes, from the history of the window asked for: its
// days, first to last, are those the heading names.
std::string bulletinBytes(const History& history, const BulletinRequest& request);
