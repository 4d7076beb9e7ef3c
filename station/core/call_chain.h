// The error call chain (modCallChain) and the text routine of modUser.
//
// One process-wide list of the station routines that are running, outermost first, so that an
// error report can show how it was reached. A routine registers "<ModuleName>-<routine>" on
// entry and takes it off on every normal exit. An error that passes through a routine without
// a handler leaves its entry behind; the handler that renders the chain shows those entries
// and removes them. Main-window thread only, no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace txw {

// Appends `label` and returns its position, which is the chain's new length (1 = outermost).
std::int32_t fncCallChainAdd(std::string_view label);

// Removes the entries from the last one down to `pos`, that one included. A position below 1
// or beyond the length raises StationError(6, "Overflow") and leaves the chain unchanged.
void subCallChainRemove(std::int32_t pos);

// The chain rendered for an error report, one "<i>).<label>" line per entry, each ending CR LF;
// the line of `pos` carries "   <=== Current Module ". The entries above `pos` (callees that
// failed without taking their labels off) are removed afterwards. Same range check as removal.
std::string fncCallChainText(std::int32_t pos);

// The part of `text` before its first NUL, the whole text when it holds none. Registers
// "modUser-fncTrimNulls" while it runs.
std::string fncTrimNulls(std::string_view text);

std::size_t callChainLength();
// Empties the chain; for tests that must start from a known state.
void callChainReset();

// Registers a routine for the length of a scope: the entry is added on construction and taken
// off when the scope is left normally. When the scope is left by an exception the entry stays,
// as it does for a routine without an error handler, so that the handler's report shows it.
class CallChainEntry {
public:
    explicit CallChainEntry(std::string_view label);
    ~CallChainEntry();
    CallChainEntry(const CallChainEntry&) = delete;
    CallChainEntry& operator=(const CallChainEntry&) = delete;

    std::int32_t position() const noexcept { return pos_; }

private:
    std::int32_t pos_;
    int exceptionsAtEntry_ = std::uncaught_exceptions();
};

}  // namespace txw
