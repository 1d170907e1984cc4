// Code page 437, the code page of every text of the system, as UTF-8 for
// Linux terminals and for the files other programs read.
#pragma once

#include <string>

// Each byte becomes the character a DOS screen shows for it: the control
// bytes 01h to 1Fh and 7Fh their graphic forms (ESC is an arrow), so that
// no text of the system can send a control sequence to a terminal. 00h,
// which the readers drop, becomes a blank.
std::string utf8FromCp437(const std::string& bytes);
