// The tool's complaints on standard error: one line each, "zalto: " and
// the text, shown as every text read is (common/cp437 visibleText), since
// a complaint may quote what a file holds or what a process is called.
// Written straight to the handle, unbuffered, so that it may be called in
// a child between its fork and its exec as well.
#pragma once

#include <string>

// "zalto: TEXT\n" on standard error.
void writeError(const std::string& text);
