// The order of set-command exchanges and status polls on the one socket.
#include "station/net/exchange_gate.h"

#include <utility>

namespace txw {

namespace {

std::size_t slot(Link link) { return link == Link::Tcp ? 0 : 1; }

}  // namespace

bool ExchangeGate::submit(bool needsSocket, Job job) {
    // A job also waits when others are already kept, even if it could run now: one that needs no
    // socket stays behind an earlier one held back by a poll, which keeps the order.
    if (!kept_.empty() || !mayRun(needsSocket)) {
        kept_.push_back({needsSocket, std::move(job)});
        return false;
    }
    run(job);
    runKept();
    return true;
}

void ExchangeGate::beginPoll(Link link) { ++pollDepth_[slot(link)]; }

void ExchangeGate::endPoll(Link link) {
    // The count drops first, or this poll would still hold the jobs back. With a nested tick it
    // goes from 2 to 1 and socket jobs keep waiting.
    --pollDepth_[slot(link)];
    runKept();
}

bool ExchangeGate::pollInProgress(Link link) const { return pollDepth_[slot(link)] > 0; }

bool ExchangeGate::anyPollInProgress() const { return pollInProgress(Link::Tcp) || pollInProgress(Link::Ddns); }

bool ExchangeGate::mayRun(bool needsSocket) const { return !jobRunning_ && !(needsSocket && anyPollInProgress()); }

void ExchangeGate::runKept() {
    while (!kept_.empty() && mayRun(kept_.front().needsSocket)) {
        // Taken off the queue before it runs, because the job may itself submit another.
        Job job = std::move(kept_.front().job);
        kept_.pop_front();
        run(job);
    }
}

void ExchangeGate::run(Job& job) {
    jobRunning_ = true;
    struct Done {
        bool& running;
        ~Done() { running = false; }
    } done{jobRunning_};
    job();
}

}  // namespace txw
