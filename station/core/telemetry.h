// Serial telemetry intake: collects the characters the serial port delivers, recognises the
// transmitter's 24-character frames and decodes each into TxStatus.
#pragma once

#include "station/core/tx_status.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace txw {

inline constexpr std::size_t kFrameLength = 24;
// The serial port's event code for "received data is waiting".
inline constexpr int kCommEventReceive = 2;

// Decodes one frame (24 characters, each one byte 0..255, the last two CR LF) into `status`
// and marks its whole values valid. Every field is decoded on its own: a signed 16-bit field
// whose high byte is 128 or more keeps its previous text, the others go on regardless (a valid
// identifier also sets raw.idValid). A text of any other length changes nothing.
void decodeTelemetryFrame(std::string_view frame, TxStatus& status);

// The line collector behind the serial port's receive notification.
//
// Characters are appended as they arrive; a line ends when the collected text ends in CR LF.
// A line of exactly 24 characters is a frame and is decoded; a line of any other length is
// dropped whole, which also brings the intake back in step after a partial frame.
//
// Bound: a line that has grown past kBufferBound without ending can never be a frame, since
// only its length and its last two characters still matter. The collector then keeps only the
// last two characters and remembers that the line is over-long, so that the next CR LF drops
// it exactly as an unbounded collector would. Memory stays bounded whatever the line noise,
// and no character that could belong to a frame is lost.
class TelemetryIntake {
public:
    static constexpr std::size_t kBufferBound = 4096;

    // One receive notification with the characters read from the port (read them only when
    // the event code is kCommEventReceive). Returns true when a frame was decoded into
    // `status`; the caller then shows it. Other event codes change nothing.
    bool onComm(int commEvent, std::string_view chunk, TxStatus& status);

    // Characters currently held towards the next line.
    std::size_t buffered() const { return buffer_.size(); }
    // Lines decoded as frames and lines dropped, since the intake was made.
    std::uint64_t framesDecoded() const { return framesDecoded_; }
    std::uint64_t linesDropped() const { return linesDropped_; }

private:
    void keepTailOnly(std::string_view chunk);

    std::string buffer_;
    bool overlong_ = false;
    std::uint64_t framesDecoded_ = 0;
    std::uint64_t linesDropped_ = 0;
};

}  // namespace txw
