// Line output on stdout and stderr.
#include "tools/txsim/console.h"

#include <cstdio>
#include <string>

namespace txsim {
namespace {

// One write of the whole line: fwrite must not be given a null buffer, not even for zero
// bytes, and an empty string_view (the prefix of a plain line) may hold one.
void writeLine(std::FILE* to, std::string_view prefix, std::string_view line) {
    std::string text(prefix);
    text.append(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
}

}  // namespace

void printLine(std::string_view line) { writeLine(stdout, {}, line); }

void printProblem(std::string_view what) { writeLine(stderr, "txsim: ", what); }

}  // namespace txsim
