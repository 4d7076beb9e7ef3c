// The error call chain (modCallChain) and fncTrimNulls of modUser.
#include "station/core/call_chain.h"

#include "station/core/station_error.h"

#include <vector>

namespace txw {
namespace {

constexpr std::string_view kCurrentMarker = "   <=== Current Module ";
constexpr std::string_view kCrLf = "\r\n";

std::vector<std::string>& chain() {
    static std::vector<std::string> entries;
    return entries;
}

void checkPosition(std::int32_t pos) {
    if (pos < 1 || static_cast<std::size_t>(pos) > chain().size()) {
        throw StationError(kErrOverflow, "Overflow");
    }
}

}  // namespace

std::int32_t fncCallChainAdd(std::string_view label) {
    chain().emplace_back(label);
    return static_cast<std::int32_t>(chain().size());
}

void subCallChainRemove(std::int32_t pos) {
    checkPosition(pos);
    chain().resize(static_cast<std::size_t>(pos) - 1);
}

std::string fncCallChainText(std::int32_t pos) {
    checkPosition(pos);
    std::string text;
    for (std::size_t i = 1; i <= chain().size(); ++i) {
        text += std::to_string(i) + ")." + chain()[i - 1];
        if (i == static_cast<std::size_t>(pos)) text += kCurrentMarker;
        text += kCrLf;
    }
    chain().resize(static_cast<std::size_t>(pos));
    return text;
}

std::string fncTrimNulls(std::string_view text) {
    const CallChainEntry entry("modUser-fncTrimNulls");
    return std::string(text.substr(0, text.find('\0')));
}

std::size_t callChainLength() { return chain().size(); }

void callChainReset() { chain().clear(); }

CallChainEntry::CallChainEntry(std::string_view label) : pos_(fncCallChainAdd(label)) {}

CallChainEntry::~CallChainEntry() {
    // An exception on its way out leaves the entry for the handler's report. The check on the
    // length keeps a destructor from throwing when a test has emptied the chain meanwhile.
    if (std::uncaught_exceptions() > exceptionsAtEntry_) return;
    if (static_cast<std::size_t>(pos_) <= chain().size()) subCallChainRemove(pos_);
}

}  // namespace txw
