// The simulated transmitter's clock and command handling.
#include "tools/txsim/transmitter.h"

#include "tools/txsim/console.h"

#include <cmath>

namespace txsim {

Transmitter::Transmitter(const Options& options, std::uint32_t seed, QObject* parent)
    : QObject(parent), options_(options), model_(options.scenario, seed, options.initial, options.address) {
    timer_.setTimerType(Qt::PreciseTimer);
    // Rounded to whole milliseconds: a rate of 3 gives 333 ms. The model is still stepped by the
    // unrounded tickSeconds().
    timer_.setInterval(static_cast<int>(std::lround(1000.0 / options_.rate)));
    connect(&timer_, &QTimer::timeout, this, &Transmitter::tick);
    model_.setFailureAfter(options_.failureAfter);
}

void Transmitter::start() {
    timer_.start();
    // The timer first fires after a full interval, so this extra tick is queued to run as soon as
    // the event loop does.
    QTimer::singleShot(0, this, &Transmitter::tick);
}

// The first tick leaves the index at 0 and the model unstepped, so the initial readings go out
// first.
void Transmitter::tick() {
    // Time runs in ticks, not by the wall clock, so that a seeded run repeats exactly.
    if (started_) {
        ++tickIndex_;
        model_.step(tickSeconds() * options_.speed);
    }
    started_ = true;
    if (feed_) {
        // Checked before at(), so a feed that is over is not asked for readings, and finished()
        // takes the place of ticked().
        if (feed_->over(tickIndex_)) {
            timer_.stop();
            emit finished();
            return;
        }
        fed_ = feed_->at(tickIndex_);
    }
    emit ticked();
}

void Transmitter::obey(const Command& command) {
    printLine(describe(command));
    if (const auto* setpoints = std::get_if<Setpoints>(&command))
        model_.apply(*setpoints);
    else if (const auto* address = std::get_if<AddressFrame>(&command))
        model_.setIdentifier(address->address);
}

bool Transmitter::silent() const {
    // With a feed the scenario has no say: a tick without readings is silent.
    if (feed_) return !fed_;
    if (options_.scenario != Scenario::Dropout) return false;
    const double now = static_cast<double>(tickIndex_) * tickSeconds();
    // The start is included and the end is not: dropoutAfter 10 and dropoutFor 5 are silent from
    // 10 s up to just before 15 s.
    return now >= options_.dropoutAfter && now < options_.dropoutAfter + options_.dropoutFor;
}

void Transmitter::countFrame() {
    ++framesSent_;
    if (options_.frames && framesSent_ == *options_.frames) emit finished();
}

}  // namespace txsim
