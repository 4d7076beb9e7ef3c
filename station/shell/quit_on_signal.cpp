/*
 * Turns termination signals into a normal exit of the event loop. The signal handler does little
 * more than write the signal's number as one byte into a socket pair; a notifier on the other end
 * reads it on the main thread, where running Qt code is allowed. The handler and the notifier
 * share the socket pair and the reload flag.
 */
#include "station/shell/quit_on_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <functional>

namespace txw {
namespace {

int signalPipe[2] = {-1, -1};
volatile sig_atomic_t stopping = 0;
volatile sig_atomic_t reloadOnHangup = 0;
std::function<void()>* hangupHandler = nullptr;

void onSignal(int number) {
    // Leaves stopping untouched, so repeated hangups never count as a second request to stop.
    if (number == SIGHUP && reloadOnHangup) {
        const char byte = static_cast<char>(number);
        [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
        return;
    }
    if (stopping) {
        // Asked twice: the operator means it.
        signal(number, SIG_DFL);
        // The signal is blocked while its own handler runs, so the default action strikes when
        // this handler returns.
        raise(number);
        return;
    }
    stopping = 1;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

bool quitOnTerminationSignals(std::function<void()> onHangup) {
    // Stored before the handlers are installed, so the first SIGHUP already finds it.
    if (onHangup) {
        hangupHandler = new std::function<void()>(std::move(onHangup));
        reloadOnHangup = 1;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) return false;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        bool quit = false;
        int hangups = 0;
        // Non-blocking, so the loop ends once the socket is drained. Two hangups give one reload;
        // a hangup and a SIGTERM together give only the exit.
        while (::read(signalPipe[0], &byte, 1) > 0) {
            if (byte == SIGHUP && reloadOnHangup)
                ++hangups;
            else
                quit = true;
        }
        if (quit) {
            QCoreApplication::exit(0);
        } else if (hangups > 0) {
            (*hangupHandler)();  // several at once: one reload reads the newest settings
        }
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        if (sigaction(number, &action, nullptr) != 0) return false;
    }
    return true;
}

}  // namespace txw
