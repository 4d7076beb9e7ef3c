// The serial intake under arbitrary read sequences: every byte the line can deliver, split in
// every way the port may hand it over, with other port notifications in between.
//
// Input: a header byte per notification, then its characters. Header bit 7 set: a notification
// other than "data received" (length in bits 3-6; its characters must be ignored). Otherwise
// the low 7 bits are the length, and 127 stands for a burst of line noise: kBurst copies of the
// next byte, enough to push a line past the collector's bound.
//
// The intake must decode exactly the lines that a plain unbounded collector would (24
// characters ending in CR LF, nothing else), decode each frame field by field into
// well-shaped readings, and never hold much more than its bound.
#include "station/core/display_rules.h"
#include "station/core/telemetry.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/reading_text.h"
#include "tests/fuzz/status_view_check.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using txw::TxStatus;

constexpr std::size_t kBurst = 3000;
constexpr std::array<int, 8> kOtherEvents{1, 3, 4, 5, 6, 7, 1001, 1009};

struct Notification {
    int event = txw::kCommEventReceive;
    std::string chars;
};

std::vector<Notification> notificationsOf(const std::uint8_t* data, std::size_t size) {
    std::vector<Notification> list;
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t header = data[i++];
        Notification n;
        std::size_t length = header & 0x7F;
        if (header & 0x80) {
            n.event = kOtherEvents[header & 0x07];
            length = (header >> 3) & 0x0F;
        } else if (length == 0x7F) {
            n.chars.assign(kBurst, i < size ? static_cast<char>(data[i++]) : '\0');
            list.push_back(std::move(n));
            continue;
        }
        length = std::min(length, size - i);
        n.chars.assign(reinterpret_cast<const char*>(data + i), length);
        i += length;
        list.push_back(std::move(n));
    }
    return list;
}

// The line rule at its plainest: keep everything, look at the line when it ends in CR LF.
class ReferenceLines {
public:
    // The frame that this notification completes, if any.
    std::optional<std::string> onComm(const Notification& n) {
        if (n.event != txw::kCommEventReceive) return std::nullopt;
        line_ += n.chars;
        if (line_.size() < 2 || line_.compare(line_.size() - 2, 2, "\r\n") != 0) return std::nullopt;
        std::optional<std::string> frame;
        if (line_.size() == txw::kFrameLength) frame = line_;
        line_.clear();
        return frame;
    }

private:
    std::string line_;
};

struct FieldRule {
    std::string TxStatus::*field;
    std::size_t position;  // of the high byte, counting from 1
    txfuzz::ReadingShape shape;
    bool signed16;  // only 0..32767; a high byte of 128 or more keeps the old text
};

const std::array<FieldRule, 10> kFields{{
    {&TxStatus::idText, 1, {0, 5}, true},
    {&TxStatus::frequencyText, 4, {2, 1}, true},
    {&TxStatus::forwardText, 7, {1, 1}, false},
    {&TxStatus::reflectedText, 9, {1, 1}, false},
    {&TxStatus::temperatureText, 11, {1, 1}, true},
    {&TxStatus::voltageText, 13, {1, 1}, false},
    {&TxStatus::currentText, 15, {1, 1}, false},
    {&TxStatus::modulationText, 17, {0, 1}, true},
    {&TxStatus::audioLeftText, 19, {0, 1}, true},
    {&TxStatus::audioRightText, 21, {0, 1}, true},
}};

unsigned byteAt(std::string_view frame, std::size_t position) {
    return static_cast<unsigned char>(frame[position - 1]);
}

void checkDecoded(std::string_view frame, const TxStatus& before, const TxStatus& after) {
    for (const FieldRule& rule : kFields) {
        const unsigned high = byteAt(frame, rule.position);
        if (rule.signed16 && high >= 128) {
            FUZZ_CHECK(after.*rule.field == before.*rule.field);
            continue;
        }
        const auto units = txfuzz::readingUnits(after.*rule.field, rule.shape);
        FUZZ_CHECK(units.has_value());
        FUZZ_CHECK(*units == high * 256 + byteAt(frame, rule.position + 1));
    }
    FUZZ_CHECK(after.onAir == (byteAt(frame, 3) == 1));
    FUZZ_CHECK(after.frequencyLocked == (byteAt(frame, 6) == 1));
    FUZZ_CHECK(after.raw.valid);
    FUZZ_CHECK(after.raw.idValid == (before.raw.idValid || byteAt(frame, 1) < 128));
}

bool sameStatus(const TxStatus& a, const TxStatus& b) {
    for (const FieldRule& rule : kFields) {
        if (a.*rule.field != b.*rule.field) return false;
    }
    return a.onAir == b.onAir && a.frequencyLocked == b.frequencyLocked && a.raw.valid == b.raw.valid &&
           a.raw.idValid == b.raw.idValid;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    txw::TelemetryIntake intake;
    ReferenceLines reference;
    TxStatus status;
    txw::subBlankStatus(status);
    for (const Notification& n : notificationsOf(data, size)) {
        const TxStatus before = status;
        const bool decoded = intake.onComm(n.event, n.chars, status);
        const std::optional<std::string> frame = reference.onComm(n);
        FUZZ_CHECK(decoded == frame.has_value());
        FUZZ_CHECK(intake.buffered() <= txw::TelemetryIntake::kBufferBound + txw::kFrameLength);
        if (frame) {
            checkDecoded(*frame, before, status);
            txfuzz::checkStatusView(status);
        } else {
            FUZZ_CHECK(sameStatus(before, status));
        }
    }
    return 0;
}
