// Paced, non-blocking writes to the line.
#include "tools/txsim/paced_writer.h"

#include <QSocketNotifier>

#include <cerrno>
#include <unistd.h>

namespace txsim {

PacedWriter::PacedWriter(int fd, QObject* parent) : QObject(parent), fd_(fd) {
    gap_.setSingleShot(true);
    gap_.setTimerType(Qt::PreciseTimer);
    connect(&gap_, &QTimer::timeout, this, [this] {
        queue_.front().gapMs = 0;
        pump();
    });
    writable_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
    writable_->setEnabled(false);
    connect(writable_, &QSocketNotifier::activated, this, &PacedWriter::pump);
}

void PacedWriter::enqueue(std::vector<Chunk> chunks) {
    for (auto& chunk : chunks) queue_.push_back(std::move(chunk));
    pump();
}

void PacedWriter::pump() {
    // A chunk's pause starts once everything before it has gone to the line.
    while (writeOut() && !queue_.empty() && !gap_.isActive()) {
        if (queue_.front().gapMs > 0) {
            gap_.start(queue_.front().gapMs);
            return;
        }
        out_ += queue_.front().bytes;
        queue_.pop_front();
    }
}

bool PacedWriter::writeOut() {
    while (!out_.empty()) {
        const ssize_t n = ::write(fd_, out_.data(), out_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            writable_->setEnabled(true);
            return false;
        }
        if (n < 0)
            out_.clear();  // the line is gone; there is no one to deliver to
        else
            out_.erase(0, static_cast<std::size_t>(n));
    }
    writable_->setEnabled(false);
    return true;
}

}  // namespace txsim
