// The serial side of the simulated transmitter: telemetry frames out on every tick, the station's
// commands in, both over the pseudo-terminal line.
#pragma once

#include "tools/txsim/paced_writer.h"
#include "tools/txsim/pty_link.h"
#include "tools/txsim/serial_splitter.h"
#include "tools/txsim/transmitter.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <random>

class QSocketNotifier;

namespace txsim {

class SerialSim : public QObject {
    Q_OBJECT
public:
    SerialSim(PtyLink& link, Transmitter& transmitter, std::uint32_t seed, QObject* parent = nullptr);

    // Lets the frames already written reach the station (or the wait run out), then drained().
    void drain();

signals:
    void drained();

private:
    void sendFrame();
    void readLine();
    void settleCommands();
    void obeyAll(const std::vector<Command>& commands);
    void checkDrained();

    PtyLink& link_;
    Transmitter& transmitter_;
    PacedWriter writer_;
    SerialSplitter splitter_;
    QSocketNotifier* readable_ = nullptr;
    QElapsedTimer clock_;
    QTimer settle_;
    QTimer drainPoll_;
    QElapsedTimer drainClock_;
    std::mt19937 garbageRng_;
};

}  // namespace txsim
