// What every fuzz target needs: a run on the fake platform around the code
// under test, and checks that stop the fuzzer, keeping the input, when a
// property does not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "platform/fake_platform.h"

// Starts a run on `fake`, runs `body` and ends the run. Returns 0 after a
// normal end, otherwise the number of the failure that ended the run. The
// console counts as redirected, so a failure never waits for a key.
int runFuzzed(FakePlatform& fake, const std::function<void()>& body);
// The same on a fresh fake, for code that touches no file.
int runFuzzed(const std::function<void()>& body);

// Aborts with the property's description when it does not hold; libFuzzer
// reports that as a crash and keeps the input.
void require(bool holds, const std::string& property);
// The same for a fixed description, which costs nothing while it holds:
// the checks run for every byte of every input.
void require(bool holds, const char* property);

// A run that failed ended with one of the failures the code under test may
// raise, every one a number of the failure table, and wrote exactly one
// report, which names it.
void requireFailureAmong(int status, std::initializer_list<int> allowed, const FakePlatform& fake);

std::string inputText(const std::uint8_t* data, std::size_t size);
