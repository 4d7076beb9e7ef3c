// Steady-run telemetry frames: identifier, on air, frequency, lock, powers, temperature,
// supply, modulation and the two audio levels, each a 16-bit field high byte first.
#include "bench/frames.h"

namespace txbench {
namespace {

void put16(std::string& frame, unsigned value) {
    frame += static_cast<char>((value >> 8) & 0xff);
    frame += static_cast<char>(value & 0xff);
}

}  // namespace

std::string steadyFrame(unsigned n) {
    const unsigned wobble = n % 7;
    std::string frame;
    put16(frame, 8001);              // identifier
    frame += '\x01';                 // on air
    put16(frame, 9870);              // 98.70 MHz
    frame += '\x01';                 // locked
    put16(frame, 5000 + wobble);     // forward, tenths of W
    put16(frame, 120 + wobble);      // reflect, tenths of W
    put16(frame, 352 + wobble);      // temperature, tenths of C
    put16(frame, 480);               // voltage, tenths of V
    put16(frame, 92 + wobble);       // current, tenths of A
    put16(frame, 75);                // modulation
    put16(frame, 40 + 10 * wobble);  // audio left
    put16(frame, 95 - 10 * wobble);  // audio right
    frame += "\r\n";
    return frame;
}

}  // namespace txbench
