// Keeps the set command's exchanges and the status polls apart on the station's one socket.
// A poll marks its exchange while it runs; a set command that arrives meanwhile (also nested
// inside that very poll's waits) is kept and run as soon as no poll exchange is running, before
// the poll restarts its timer. Set commands run one at a time in the order they were given, so a
// press during another press's exchange waits for it. Nothing is dropped or run twice.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <functional>

#include "station/net/link_choice.h"

namespace txw {

class ExchangeGate {
public:
    using Job = std::function<void()>;

    // Runs `job` at once when nothing holds it back and returns true; otherwise keeps it and
    // returns false. A job that needs the socket is held back by a running poll exchange; every
    // job by a running or kept earlier job. Jobs must not throw.
    bool submit(bool needsSocket, Job job);

    // A poll's exchange (Link::Tcp or Link::Ddns) begins and ends; the end runs the kept jobs that became free to run.
    void beginPoll(Link link);
    void endPoll(Link link);

    bool pollInProgress(Link link) const;
    std::size_t waiting() const { return kept_.size(); }

private:
    struct Kept {
        bool needsSocket;
        Job job;
    };

    bool anyPollInProgress() const;
    bool mayRun(bool needsSocket) const;
    void runKept();
    void run(Job& job);

    // A count, not a flag: the operator may restart a poll's timer during its own tick, so
    // that a tick of the same link runs nested inside it.
    std::array<int, 2> pollDepth_{};
    bool jobRunning_ = false;
    std::deque<Kept> kept_;
};

}  // namespace txw
