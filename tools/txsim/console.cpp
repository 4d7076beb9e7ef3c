// Line output on stdout and stderr.
#include "tools/txsim/console.h"

#include <cstdio>

namespace txsim {
namespace {

void writeLine(std::FILE *to, std::string_view prefix, std::string_view line)
{
    std::fwrite(prefix.data(), 1, prefix.size(), to);
    std::fwrite(line.data(), 1, line.size(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

} // namespace

void printLine(std::string_view line)
{
    writeLine(stdout, {}, line);
}

void printProblem(std::string_view what)
{
    writeLine(stderr, "txsim: ", what);
}

} // namespace txsim
