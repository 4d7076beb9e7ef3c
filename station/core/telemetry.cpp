// Serial telemetry intake and the decoding of the transmitter's frames.
#include "station/core/telemetry.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace txw {
namespace {

// Positions follow the frame's numbering from 1, so position 0 would index before the text; the
// length check in decodeTelemetryFrame is what keeps each read inside. The cast keeps bytes of 128
// and above positive where char is signed.
unsigned byteAt(std::string_view frame, std::size_t position) {
    return static_cast<unsigned char>(frame[position - 1]);  // positions count from 1
}

// High byte first: bytes 3 and 232 give 3 * 256 + 232 = 1000. The result spans 0..65535, which
// fits the int32 fields.
unsigned unsignedPair(std::string_view frame, std::size_t position) {
    return byteAt(frame, position) * 256u + byteAt(frame, position + 1);
}

// The transmitter's signed 16-bit fields only carry 0..32767; a high byte of 128 or more
// would overflow that arithmetic, so such a field is left as it was.
std::optional<unsigned> signedPair(std::string_view frame, std::size_t position) {
    if (byteAt(frame, position) >= 128) return std::nullopt;
    return unsignedPair(frame, position);
}

// A whole raw value shown with `decimals` places by placing the point: no rounding occurs.
std::string withPoint(unsigned raw, int decimals) {
    // With raw 1005 and two decimals, scale is 100 and the remainder "5" is padded to "05", giving
    // "10.05"; unpadded it would read "10.5". `decimals` must be at least 1, or the padding count
    // would wrap below zero.
    unsigned scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    std::string fraction = std::to_string(raw % scale);
    fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
    return std::to_string(raw / scale) + '.' + fraction;
}

std::string fiveDigits(unsigned raw) {
    std::string text = std::to_string(raw);
    if (text.size() < 5) text.insert(0, 5 - text.size(), '0');
    return text;
}

// Text and whole value change together or not at all, so the two never describe different frames.
bool setIfValid(std::optional<unsigned> raw, std::string& field, std::string (*format)(unsigned), std::int32_t& whole) {
    if (!raw) return false;
    field = format(*raw);
    whole = static_cast<std::int32_t>(*raw);
    return true;
}

std::string plain(unsigned raw) { return std::to_string(raw); }
std::string twoDecimals(unsigned raw) { return withPoint(raw, 2); }
std::string oneDecimal(unsigned raw) { return withPoint(raw, 1); }

bool endsWithCrLf(const std::string& text) {
    return text.size() >= 2 && text[text.size() - 2] == '\r' && text.back() == '\n';
}

}  // namespace

void decodeTelemetryFrame(std::string_view frame, TxStatus& status) {
    if (frame.size() != kFrameLength) return;
    TxReadings& raw = status.raw;
    // The flag is set here and not cleared, so a later frame whose identifier is skipped keeps the
    // earlier identifier and its validity.
    if (setIfValid(signedPair(frame, 1), status.idText, fiveDigits, raw.id)) raw.idValid = true;
    status.onAir = byteAt(frame, 3) == 1;
    setIfValid(signedPair(frame, 4), status.frequencyText, twoDecimals, raw.freq);
    status.frequencyLocked = byteAt(frame, 6) == 1;
    raw.forward = static_cast<std::int32_t>(unsignedPair(frame, 7));
    status.forwardText = oneDecimal(unsignedPair(frame, 7));
    raw.reflect = static_cast<std::int32_t>(unsignedPair(frame, 9));
    status.reflectedText = oneDecimal(unsignedPair(frame, 9));
    setIfValid(signedPair(frame, 11), status.temperatureText, oneDecimal, raw.temp);
    raw.volt = static_cast<std::int32_t>(unsignedPair(frame, 13));
    status.voltageText = oneDecimal(unsignedPair(frame, 13));
    raw.current = static_cast<std::int32_t>(unsignedPair(frame, 15));
    status.currentText = oneDecimal(unsignedPair(frame, 15));
    setIfValid(signedPair(frame, 17), status.modulationText, plain, raw.mod);
    setIfValid(signedPair(frame, 19), status.audioLeftText, plain, raw.audioLeft);
    setIfValid(signedPair(frame, 21), status.audioRightText, plain, raw.audioRight);
    raw.valid = true;
}

bool TelemetryIntake::onComm(int commEvent, std::string_view chunk, TxStatus& status) {
    if (commEvent != kCommEventReceive) return false;
    // Tested before appending, so the buffer never outgrows the bound. Once a line is over-long,
    // its later chunks go the same way until CR LF ends it.
    if (overlong_ || buffer_.size() + chunk.size() > kBufferBound) {
        keepTailOnly(chunk);
    } else {
        buffer_.append(chunk);
    }
    // Looks at the collected text, so CR and LF may arrive in separate chunks. A 13, 10 pair among
    // the data bytes ends nothing when more of the frame follows in the same chunk.
    if (!endsWithCrLf(buffer_)) return false;
    const bool isFrame = !overlong_ && buffer_.size() == kFrameLength;
    if (isFrame) {
        decodeTelemetryFrame(buffer_, status);
        ++framesDecoded_;
    } else {
        ++linesDropped_;
    }
    buffer_.clear();
    // Left set, the flag would make the next line drop as well, even a good frame.
    overlong_ = false;
    return isFrame;
}

// The line is longer than any frame: only whether it ends in CR LF still matters.
void TelemetryIntake::keepTailOnly(std::string_view chunk) {
    // A chunk may bring no character or just one, so the old tail must stay until the new end is
    // joined to it: a kept CR followed by a chunk of LF alone still completes the line.
    const std::size_t fromChunk = std::min<std::size_t>(chunk.size(), 2);
    buffer_.append(chunk.substr(chunk.size() - fromChunk));
    if (buffer_.size() > 2) buffer_.erase(0, buffer_.size() - 2);
    overlong_ = true;
}

}  // namespace txw
