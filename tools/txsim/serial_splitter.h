// Tells the station's serial commands apart in the byte stream that reaches the transmitter.
//
// The serial line carries two commands with nothing to frame them alike: the set-point frame
// ("S", "0" or "1", six bytes, CR), which the station paces out one byte at a time with a pause
// of about 120 ms after each, and the address frame, two bare bytes written together. The rule:
//   - "S" followed by "0" or "1" at the front starts a set-point frame. It is taken when its
//     ninth byte arrives and is CR. A ninth byte that is not CR makes the bytes up to the next
//     "S0" or "S1" junk. While it is incomplete it waits as long as each byte follows the one
//     before within kFrameGapMs; when it stalls, a remainder of just two bytes was an address
//     frame after all ("S0" and "S1" are the addresses 21296 and 21297), anything else is junk.
//   - Any other bytes form a group that ends when the line has been quiet for kGroupGapMs, or
//     where "S0" or "S1" begins. A group of exactly two bytes is an address frame; any other
//     group is junk.
// An address frame must therefore be followed by kGroupGapMs of quiet before the next address.
#pragma once

#include "tools/txsim/protocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace txsim {

class SerialSplitter {
public:
    static constexpr std::int64_t kGroupGapMs = 50;
    static constexpr std::int64_t kFrameGapMs = 1000;

    // Bytes that arrived at nowMs (a monotonic clock in milliseconds).
    std::vector<Command> feed(std::string_view bytes, std::int64_t nowMs);
    // The clock moved on without bytes; call it at deadline() or later.
    std::vector<Command> settle(std::int64_t nowMs);
    // When settle() may have something to hand over; nullopt while nothing waits.
    std::optional<std::int64_t> deadline() const;

private:
    bool frontIsSetpointFrame() const;
    // Where "S0" or "S1" begins at or after `from`; a lone "S" at the end counts when loneS is set.
    std::size_t nextFrameStart(std::size_t from, bool loneS) const;
    // Hands on the first `count` pending bytes as the one command they make, or as junk.
    void take(std::size_t count, std::vector<Command>& out);
    void discard(std::size_t count);
    void drain(std::vector<Command>& out);

    std::string pending_;
    std::string junk_;
    std::int64_t lastArrivalMs_ = 0;
};

}  // namespace txsim
