// The simulated transmitter as both links see it: the reading model stepped on a steady tick,
// the scenario's silent spell, the commands the station sends, and the count of frames sent.
#pragma once

#include "tools/txsim/options.h"
#include "tools/txsim/reading_model.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <optional>

namespace txsim {

// What a recording plays instead of the model (txsim --replay): the readings of a tick, none
// for a silent one, and whether the recording is over.
class TickFeed {
public:
    virtual ~TickFeed() = default;
    virtual std::optional<Readings> at(std::uint64_t tick) = 0;
    virtual bool over(std::uint64_t tick) const = 0;
};

class Transmitter : public QObject {
    Q_OBJECT
public:
    Transmitter(const Options& options, std::uint32_t seed, QObject* parent = nullptr);

    // Starts the ticks; the first comes at once.
    void start();
    // Plays `feed` (owned by the caller) on the ticks in place of the model; finished() when
    // it is over.
    void setFeed(TickFeed* feed) { feed_ = feed; }
    double tickSeconds() const { return 1.0 / options_.rate; }
    Scenario scenario() const { return options_.scenario; }

    // Prints what the station sent and applies set-points and addresses.
    void obey(const Command& command);
    Readings readings() const { return feed_ ? fed_.value_or(Readings{}) : model_.readings(); }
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
    TickFeed* feed_ = nullptr;
    std::optional<Readings> fed_;
};

}  // namespace txsim
