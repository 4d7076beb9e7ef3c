// The simulated transmitter as both links see it: the reading model stepped on a steady tick,
// the scenario's silent spell, the commands the station sends, and the count of frames sent.
#pragma once

#include "tools/txsim/options.h"
#include "tools/txsim/reading_model.h"

#include <QObject>
#include <QTimer>

#include <cstdint>

namespace txsim {

class Transmitter : public QObject {
    Q_OBJECT
public:
    Transmitter(const Options& options, std::uint32_t seed, QObject* parent = nullptr);

    // Starts the ticks; the first comes at once.
    void start();
    double tickSeconds() const { return 1.0 / options_.rate; }
    Scenario scenario() const { return options_.scenario; }

    // Prints what the station sent and applies set-points and addresses.
    void obey(const Command& command);
    Readings readings() const { return model_.readings(); }
    // True during the dropout scenario's silent spell.
    bool silent() const;
    // One frame or reply went out; after the last one that --frames allows, finished() follows.
    void countFrame();
    std::uint64_t framesSent() const { return framesSent_; }

signals:
    // The model has moved on; a frame is due.
    void ticked();
    void finished();

private:
    void tick();

    Options options_;
    ReadingModel model_;
    QTimer timer_;
    bool started_ = false;
    std::uint64_t tickIndex_ = 0;
    std::uint64_t framesSent_ = 0;
};

}  // namespace txsim
