// How a fuzz target reports a broken invariant: it names the condition and aborts, so that
// libFuzzer keeps the input that broke it as a crash file.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace txfuzz {

[[noreturn]] inline void invariantBroken(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    std::abort();
}

}  // namespace txfuzz

// A macro so that the report can quote the condition as written.
#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::txfuzz::invariantBroken(#condition, __FILE__, __LINE__))
