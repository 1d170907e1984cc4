// The program's own code, mapped in one step at its start, on Linux.
//
// ZALTOM starts anew at every door launch and runs for about two
// milliseconds, most of which is its start and its file work. Left to
// itself the kernel maps a program's code a window of 64 KiB at a time,
// each at the first instruction run from it, and the recorder's run
// touches most windows of its code, each a page fault of its own. Asked
// to map the whole code at once, the kernel does the same mapping in one
// call: a 10-door launch takes about a quarter fewer page faults.
//
// Nothing depends on it: a kernel that does not know the request (before
// Linux 5.14), or refuses it, leaves the code to be mapped as it is run,
// as before.
#pragma once

// Maps the code of the running program, from the start of its image to
// the end of its code, into its page tables now. Never fails.
void mapProgramCodeAtOnce();
