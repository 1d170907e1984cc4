// The words an operator most likely meant when a word of the command line
// names nothing: a command or an option with a letter wrong, missing,
// doubled or two swapped, or the start of one.
#pragma once

#include <string>
#include <vector>

// The candidates nearest to the word: those the word begins, or else those
// within a few edits of it, the nearest first; none when nothing is near.
std::vector<std::string> nearestWords(const std::string& word,
                                      const std::vector<std::string>& candidates);

// "did you mean 'report'?", or "did you mean 'recent' or 'report'?"; empty
// when there is nothing near.
std::string didYouMean(const std::string& word, const std::vector<std::string>& candidates);

// "a, b or c" (or "a, b and c"), each word between the quotes given.
std::string listOfWords(const std::vector<std::string>& words, const char* quote = "",
                        const char* last = " or ");
