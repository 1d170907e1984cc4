// The recorder's file work, whole and step by step, on boards of 10, 1,000
// and 16,383 doors (the largest table the settings allow).
#pragma once

#include <filesystem>

// Lays out one board per size under `root` and registers its benchmarks.
// Needs a started run: the file operations go through its platform.
void registerBoardBenchmarks(const std::filesystem::path& root);
