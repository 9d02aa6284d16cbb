#pragma once

// What a test program finds out about its own build at run time: where the build folder is and
// whether the sanitizers run.

#include <QString>

namespace norvik::test {

// The build folder: the parent of the folder that holds the running program (test programs and their
// helpers live in <build>/tests, benchmarks in <build>/bench).
QString binaryDir();

// True when the program runs with the address sanitizer's runtime: loops over large data sets then
// take smaller ones.
bool sanitized();

} // namespace norvik::test
