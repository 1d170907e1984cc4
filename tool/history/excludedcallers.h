// Callers left out of every view of the history: the operator's own and
// the test accounts, named with --exclude-caller or in ZALTO.BRD, so that
// they appear in no view and their launches are in no figure.
//
// A name is compared with a launch's caller as the journal holds it
// (UTF-8), with the letter case of A to Z aside and blanks at either end
// aside: hosts write one account's name in different cases (DOOR.SYS
// often in capitals, the handle of DOOR32.SYS as the caller typed it), and
// the operator should not need to know which the journal got. Any other
// character is compared as it is: folding it needs the case tables of
// every script, and the names a host hands over are code page 437, whose
// few letters beyond ASCII an operator types as the host shows them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Whether the caller is one of the names left out.
bool isExcludedCaller(const std::vector<std::string>& excluded, std::string_view caller);
