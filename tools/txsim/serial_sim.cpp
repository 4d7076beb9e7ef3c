// Serial link of the simulated transmitter.
#include "tools/txsim/serial_sim.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace txsim {
namespace {

constexpr int kDrainPollMs = 20;
// Bytes written to the pseudo-terminal reach the terminal side's queue a moment later, handed on
// by the kernel in the background; an empty queue right after a write proves nothing.
constexpr qint64 kDrainSettleMs = 200;
constexpr qint64 kDrainWaitMs = 2000;

// A real wire keeps nothing for a receiver that is not listening. The pseudo-terminal would keep
// kilobytes, which the station would read as a burst of stale frames when it opens the port;
// more than two seconds of frames (and never under two frames) counts as nobody listening.
std::size_t staleLimit(double tickSeconds) {
    const double twoSeconds = 2.0 / tickSeconds * kTelemetryFrameSize;
    return std::clamp<std::size_t>(static_cast<std::size_t>(twoSeconds), 2 * kTelemetryFrameSize, 2048);
}

// The garbage scenario's pauses between reads: long enough for a prompt reader to see each
// piece on its own, short enough that a whole burst fits well inside one tick.
int garbageGapMs(double tickSeconds) { return std::clamp(static_cast<int>(tickSeconds * 1000 / 8), 2, 20); }

}  // namespace

SerialSim::SerialSim(PtyLink& link, Transmitter& transmitter, std::uint32_t seed, QObject* parent)
    : QObject(parent),
      link_(link),
      transmitter_(transmitter),
      writer_(link.masterFd()),
      garbageRng_(seed ^ 0x9e3779b9u) {
    clock_.start();
    settle_.setSingleShot(true);
    settle_.setTimerType(Qt::PreciseTimer);
    connect(&settle_, &QTimer::timeout, this, &SerialSim::settleCommands);
    readable_ = new QSocketNotifier(link_.masterFd(), QSocketNotifier::Read, this);
    connect(readable_, &QSocketNotifier::activated, this, &SerialSim::readLine);
    connect(&transmitter_, &Transmitter::ticked, this, &SerialSim::sendFrame);
    drainPoll_.setInterval(kDrainPollMs);
    connect(&drainPoll_, &QTimer::timeout, this, &SerialSim::checkDrained);
}

void SerialSim::sendFrame() {
    if (transmitter_.silent() || drainPoll_.isActive()) return;
    if (link_.unread() > staleLimit(transmitter_.tickSeconds())) link_.dropUnread();
    const std::string frame = encodeTelemetryFrame(transmitter_.readings());
    if (transmitter_.scenario() == Scenario::Garbage)
        writer_.enqueue(garbageBurst(frame, garbageRng_, garbageGapMs(transmitter_.tickSeconds())));
    else
        writer_.enqueue({Chunk{0, frame}});
    transmitter_.countFrame();
}

void SerialSim::readLine() {
    char buf[512];
    std::string bytes;
    for (;;) {
        const ssize_t n = ::read(link_.masterFd(), buf, sizeof buf);
        if (n > 0)
            bytes.append(buf, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    if (!bytes.empty()) obeyAll(splitter_.feed(bytes, clock_.elapsed()));
}

void SerialSim::settleCommands() { obeyAll(splitter_.settle(clock_.elapsed())); }

void SerialSim::obeyAll(const std::vector<Command>& commands) {
    for (const auto& command : commands) transmitter_.obey(command);
    if (const auto due = splitter_.deadline())
        settle_.start(static_cast<int>(std::max<qint64>(0, *due - clock_.elapsed())));
    else
        settle_.stop();
}

void SerialSim::drain() {
    drainClock_.start();
    drainPoll_.start();
}

void SerialSim::checkDrained() {
    const qint64 waited = drainClock_.elapsed();
    if ((waited >= kDrainSettleMs && writer_.idle() && link_.unread() == 0) || waited >= kDrainWaitMs) {
        drainPoll_.stop();
        emit drained();
    }
}

}  // namespace txsim
