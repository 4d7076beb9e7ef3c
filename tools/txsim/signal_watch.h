// Turns SIGINT, SIGTERM and SIGHUP into a Qt signal, so that the simulator leaves through its
// normal end and removes its link. The signals are blocked and read from a signalfd; block them
// with blockStopSignals() first thing in main, before any thread exists, so none of them gets
// the signal delivered the old way.
#pragma once

#include "tools/txsim/unique_fd.h"

#include <QObject>

class QSocketNotifier;

namespace txsim {

class SignalWatch : public QObject {
    Q_OBJECT
public:
    static void blockStopSignals();

    // Throws Failure when the signalfd cannot be made.
    explicit SignalWatch(QObject* parent = nullptr);

signals:
    void stopRequested(int signalNumber);

private:
    void readSignal();

    UniqueFd fd_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace txsim
