// Writes chunks to the simulator's side of the line in order, keeping the pause before each, and
// without ever blocking: what the line does not take now waits until it can take more.
#pragma once

#include "tools/txsim/garbage.h"

#include <QObject>
#include <QTimer>

#include <deque>
#include <string>

class QSocketNotifier;

namespace txsim {

class PacedWriter : public QObject {
    Q_OBJECT
public:
    // fd must be non-blocking and outlive the writer.
    explicit PacedWriter(int fd, QObject* parent = nullptr);

    void enqueue(std::vector<Chunk> chunks);
    // Nothing waits to be written.
    bool idle() const { return queue_.empty() && out_.empty(); }

private:
    // Moves chunks on to the line as far as their pauses and the line allow.
    void pump();
    // Writes what is pending; false while the line cannot take all of it.
    bool writeOut();

    int fd_;
    std::deque<Chunk> queue_;
    std::string out_;
    QTimer gap_;
    QSocketNotifier* writable_ = nullptr;
};

}  // namespace txsim
