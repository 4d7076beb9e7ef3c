// The frames and the writer thread of the side-by-side run.
#include "bench/line_writer.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace txbench {
namespace {

void put16(std::string& frame, unsigned value) {
    frame += static_cast<char>((value >> 8) & 0xff);
    frame += static_cast<char>(value & 0xff);
}

// A small, fixed pseudo-random sequence (the same on every machine).
unsigned mix(unsigned x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// An audio level wandering over the scale: a smooth swing plus a few units of noise.
unsigned audio(unsigned n, unsigned seed, unsigned phase) {
    const unsigned swing = (n * 3 + phase) % 180;
    const unsigned base = swing < 90 ? swing : 180 - swing;
    return 5 + base + mix(n * 31 + seed + phase) % 7;
}

}  // namespace

std::string realisticFrame(unsigned n, unsigned seed) {
    const unsigned r = mix(n ^ (seed * 0x9e3779b9U));
    std::string frame;
    put16(frame, 8001);                                // identifier
    frame += '\x01';                                   // on air
    put16(frame, 9870);                                // 98.70 MHz
    frame += '\x01';                                   // locked
    put16(frame, 5000 + r % 3);                        // forward, tenths of W: the last digit flickers
    put16(frame, 120 + (r >> 4) % 2);                  // reflect, tenths of W
    put16(frame, 352 + (n / 400) % 4);                 // temperature, tenths of C, creeping
    put16(frame, 480 + ((r >> 8) % 16 == 0 ? 1 : 0));  // supply, now and then a tenth up
    put16(frame, 92 + (r >> 12) % 2);                  // current, tenths of A
    put16(frame, 75 + (r >> 16) % 3);                  // modulation
    put16(frame, audio(n, seed, 0));                   // audio left
    put16(frame, audio(n, seed, 47));                  // audio right
    frame += "\r\n";
    return frame;
}

Line::Line() {
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) return;
    // A reader that falls behind must not stop the writer: its frames are counted as refused.
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    path_ = QString::fromLocal8Bit(name);
}

Line::~Line() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
}

void LineWriter::start(int rate, long long frames, unsigned seed) {
    stop();
    stop_ = false;
    finished_ = false;
    thread_ = std::thread([this, rate, frames, seed] {
        const long long periodNs = 1000000000LL / rate;
        timespec next{};
        ::clock_gettime(CLOCK_MONOTONIC, &next);
        for (long long i = 0; i < frames && !stop_; ++i) {
            const std::string frame = realisticFrame(static_cast<unsigned>(i), seed);
            for (int fd : masters_) {
                const ssize_t n = ::write(fd, frame.data(), frame.size());
                if (n != static_cast<ssize_t>(frame.size())) ++refused_;
            }
            ++sent_;
            next.tv_nsec += periodNs;
            while (next.tv_nsec >= 1000000000L) {
                next.tv_nsec -= 1000000000L;
                ++next.tv_sec;
            }
            while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {}
        }
        finished_ = true;
    });
}

void LineWriter::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

}  // namespace txbench
