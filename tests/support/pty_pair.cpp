/*
 * Opens a pseudo-terminal pair and moves bytes through its master end, so that a test can play the
 * device on a serial line. The master is non-blocking; waiting is done in poll().
 */
#include "tests/support/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace txwtest {

PtyPair::PtyPair() {
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    slavePath_ = QString::fromLocal8Bit(name);
}

PtyPair::~PtyPair() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
}

void PtyPair::write(const std::string& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            // The line may take only part of the bytes; the next round sends the rest.
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd pfd{master_, POLLOUT, 0};
            ::poll(&pfd, 1, 1000);
        } else {
            throw std::runtime_error("pty write failed");
        }
    }
}

std::string PtyPair::readAvailable(int waitMs) const {
    std::string out;
    pollfd pfd{master_, POLLIN, 0};
    while (::poll(&pfd, 1, waitMs) > 0 && (pfd.revents & POLLIN)) {
        char buf[512];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        // Later rounds take only what is already there, so the loop ends once the line is empty.
        waitMs = 0;
    }
    return out;
}

std::string workedFrame() {
    // Numbers are high byte first: 31, 65 is 31 * 256 + 65 = 8001, and 195, 80 is 50000 tenths of
    // a watt.
    const unsigned char b[] = {31, 65,  1, 34, 46, 0, 195, 80,  34, 46, 1,  66,
                               5,  210, 0, 72, 0,  9, 0,   100, 0,  99, 13, 10};
    // The explicit length matters: the sixth byte is zero and would end a C string.
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

}  // namespace txwtest
