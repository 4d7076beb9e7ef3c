// The serial command splitter: byte stream and clock in, commands out.
#include "tools/txsim/serial_splitter.h"

namespace txsim {

std::vector<Command> SerialSplitter::feed(std::string_view bytes, std::int64_t nowMs)
{
    // What waited before these bytes is judged by the old arrival time: a late caller must not
    // glue a finished address frame to the next command.
    std::vector<Command> out = settle(nowMs);
    pending_.append(bytes);
    lastArrivalMs_ = nowMs;
    drain(out);
    return out;
}

std::vector<Command> SerialSplitter::settle(std::int64_t nowMs)
{
    std::vector<Command> out;
    if (const auto due = deadline(); due && nowMs >= *due)
        closeStalled(out);
    return out;
}

std::optional<std::int64_t> SerialSplitter::deadline() const
{
    if (pending_.empty())
        return std::nullopt;
    return lastArrivalMs_ + (pendingIsSetpointFrame() ? kFrameGapMs : kGroupGapMs);
}

bool SerialSplitter::pendingIsSetpointFrame() const
{
    return pending_[0] == 'S' && (pending_.size() == 1 || pending_[1] == '0' || pending_[1] == '1');
}

// Hands on the first `count` pending bytes as the command they make.
void SerialSplitter::take(std::size_t count, std::vector<Command> &out)
{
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

// Takes every set-point frame that is complete; groups wait for the quiet gap.
void SerialSplitter::drain(std::vector<Command> &out)
{
    while (pending_.size() >= kSerialSetpointSize && pendingIsSetpointFrame())
        take(decodeSerialSetpoints(std::string_view(pending_).substr(0, kSerialSetpointSize))
                 ? kSerialSetpointSize
                 : 1,
             out);
    flushJunk(junk_, out);
}

void SerialSplitter::closeStalled(std::vector<Command> &out)
{
    take(pending_.size(), out);
    flushJunk(junk_, out);
}

} // namespace txsim
