// What the simulator tells whoever runs it: one line per event on stdout, flushed at once so that
// a test or a script reading the pipe sees it without delay; problems as one "txsim: ..." line on
// stderr.
#pragma once

#include <string_view>

namespace txsim {

void printLine(std::string_view line);
void printProblem(std::string_view what);

}  // namespace txsim
