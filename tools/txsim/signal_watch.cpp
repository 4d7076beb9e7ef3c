// Stop signals through a signalfd.
#include "tools/txsim/signal_watch.h"

#include "tools/txsim/failure.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/signalfd.h>

namespace txsim {
namespace {

// The blocked mask and the signalfd both come from this one set. A signal blocked but not watched
// would stay pending unread, and one watched but not blocked would still take its default action.
sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
    return set;
}

}  // namespace

void SignalWatch::blockStopSignals() {
    const sigset_t set = stopSignals();
    // A new thread inherits the mask of the thread that starts it.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SignalWatch::SignalWatch(QObject* parent) : QObject(parent) {
    const sigset_t set = stopSignals();
    fd_ = UniqueFd(::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!fd_.valid()) throw Failure(errno, std::string("cannot watch for signals: ") + std::strerror(errno));
    notifier_ = new QSocketNotifier(fd_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalWatch::readSignal);
}

void SignalWatch::readSignal() {
    signalfd_siginfo info{};
    // One wake-up may stand for several signals, so reading goes on until the non-blocking
    // descriptor has no whole record left.
    while (::read(fd_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        emit stopRequested(static_cast<int>(info.ssi_signo));
}

}  // namespace txsim
