#pragma once

#include <string>

// Results go to standard output through here, so that the end of the program can tell whether
// one was printed and whether it reached its file.
void PrintResult(const std::string& text);
// True once a result was printed.
bool ResultPrinted();
// Flushes standard output: false with the reason when anything printed did not reach it (a
// full disk, a closed pipe). Every command's end calls it; a command that must know earlier
// may call it too.
bool FlushResult(std::string& error);
