// The serial command splitter: byte stream and clock in, commands out.
#include "tools/txsim/serial_splitter.h"

#include <algorithm>

namespace txsim {

std::vector<Command> SerialSplitter::feed(std::string_view bytes, std::int64_t nowMs) {
    // What waited before these bytes is judged by the old arrival time: a late caller must not
    // glue a finished address frame to the next command.
    std::vector<Command> out = settle(nowMs);
    pending_.append(bytes);
    lastArrivalMs_ = nowMs;
    drain(out);
    return out;
}

std::vector<Command> SerialSplitter::settle(std::int64_t nowMs) {
    std::vector<Command> out;
    if (const auto due = deadline(); due && nowMs >= *due) {
        take(pending_.size(), out);
        flushJunk(junk_, out);
    }
    return out;
}

std::optional<std::int64_t> SerialSplitter::deadline() const {
    if (pending_.empty()) return std::nullopt;
    return lastArrivalMs_ + (frontIsSetpointFrame() ? kFrameGapMs : kGroupGapMs);
}

bool SerialSplitter::frontIsSetpointFrame() const { return !pending_.empty() && nextFrameStart(0, true) == 0; }

std::size_t SerialSplitter::nextFrameStart(std::size_t from, bool loneS) const {
    for (std::size_t i = from; i < pending_.size(); ++i) {
        if (pending_[i] != 'S') continue;
        if (i + 1 == pending_.size()) return loneS ? i : std::string::npos;
        if (pending_[i + 1] == '0' || pending_[i + 1] == '1') return i;
    }
    return std::string::npos;
}

void SerialSplitter::take(std::size_t count, std::vector<Command>& out) {
    const std::string_view bytes = std::string_view(pending_).substr(0, count);
    if (const auto setpoints = decodeSerialSetpoints(bytes)) {
        flushJunk(junk_, out);
        out.emplace_back(*setpoints);
    } else if (count == kAddressFrameSize) {
        flushJunk(junk_, out);
        out.emplace_back(AddressFrame{decodeAddress(bytes)});
    } else {
        junk_.append(bytes);
    }
    pending_.erase(0, count);
}

void SerialSplitter::discard(std::size_t count) {
    junk_.append(pending_, 0, count);
    pending_.erase(0, count);
}

// Takes what is complete; a set-point frame waits for its ninth byte, a group for its end.
void SerialSplitter::drain(std::vector<Command>& out) {
    while (!pending_.empty()) {
        if (frontIsSetpointFrame()) {
            if (pending_.size() < kSerialSetpointSize) break;
            if (decodeSerialSetpoints(std::string_view(pending_).substr(0, kSerialSetpointSize)))
                take(kSerialSetpointSize, out);
            else
                discard(std::min(nextFrameStart(1, true), pending_.size()));
            continue;
        }
        const std::size_t groupEnd = nextFrameStart(1, false);
        if (groupEnd == std::string::npos) break;
        take(groupEnd, out);
    }
    flushJunk(junk_, out);
}

}  // namespace txsim
