// inotify: a replacement by rename arrives as IN_MOVED_TO, a write in place as IN_CLOSE_WRITE.
#include "bench/rewrite_counter.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

namespace txbench {

// Counts the events inotify reports for one file name in a watched folder and keeps the times of
// the first and last. The socket notifier calls readEvents from the event loop, so counts advance
// only while that loop runs. The clock is held by reference and must outlive the counter.
RewriteCounter::RewriteCounter(const QString& folder, const QString& fileName, const QElapsedTimer& clock)
    : fileName_(fileName.toLocal8Bit()), clock_(clock) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return;
    if (::inotify_add_watch(fd_, folder.toLocal8Bit().constData(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &RewriteCounter::readEvents);
}

RewriteCounter::~RewriteCounter() {
    // The notifier goes before the descriptor it watches is closed.
    notifier_.reset();
    if (fd_ >= 0) ::close(fd_);
}

void RewriteCounter::readEvents() {
    alignas(inotify_event) char buf[16384];
    const double now = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
    for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        // The descriptor is non-blocking, so an emptied queue ends the loop here.
        if (n <= 0) return;
        for (ssize_t at = 0; at < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
            if (ev->len > 0 && fileName_ == ev->name) {
                if (count_++ == 0) firstMs_ = now;
                lastMs_ = now;
            }
            // Records vary in length, as the name follows the header.
            at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        }
    }
}

}  // namespace txbench
