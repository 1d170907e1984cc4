// A word in lower case, as the tool compares the words an operator types
// and the keys of ZALTO.BRD: the letters A to Z become a to z, every other
// byte, code page 437's letters above 7Fh among them, stays as it is.
#pragma once

#include <string>

std::string lowerCase(std::string word);
