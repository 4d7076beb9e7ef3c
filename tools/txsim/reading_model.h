// The simulated transmitter itself: it holds the set-points the station last sent and produces
// readings that behave like a real one, drifting a little around the set-points, and bent the
// way the chosen scenario wants. Seeded, so that a run can be repeated.
#pragma once

#include "tools/txsim/protocol.h"
#include "tools/txsim/scenario.h"

#include <cstdint>
#include <random>

namespace txsim {

class ReadingModel {
public:
    // The power the amplifier is built for; temperature and supply sag scale with it.
    static constexpr double kRatedWatts = 1000.0;

    ReadingModel(Scenario scenario, std::uint32_t seed, const Setpoints& initial, std::uint16_t id);

    void apply(const Setpoints& setpoints);
    // A new address becomes the identifier the frames carry. The station reads the identifier as
    // a signed 16-bit number, so an address above 32767 cannot be shown and the old one stays.
    void setIdentifier(std::uint16_t id);
    // The slow failures (fan-failure, icing, supply-sag) begin this many seconds into the run.
    void setFailureAfter(double seconds) { failureAfter_ = seconds; }
    // Moves the transmitter on by dt seconds.
    void step(double dt);
    Readings readings() const;

private:
    bool onAir() const;
    double forwardTarget() const;
    double temperatureGoal() const;
    void moveTemperature(double dt);
    double noise(double sigma);
    // Seconds since the slow failure began; zero before it does and in the other scenarios.
    double failing() const;
    // A random walk kept inside [lo, hi] by reflecting at the walls.
    double wander(double value, double sigmaPerSqrtSecond, double dt, double lo, double hi);

    Scenario scenario_;
    std::mt19937 rng_;
    Setpoints setpoints_;
    std::uint16_t id_ = 0;
    double forward_ = 0;  // W, smooth
    double shownForward_ = 0;
    double ratio_ = 0.02;  // reflected / forward
    double temp_ = 0;      // degrees C
    double shownTemp_ = 0;
    double volt_ = 0;     // V
    double current_ = 0;  // A
    double elapsed_ = 0;  // s
    double failureAfter_ = 600;
    double mod_ = 70;
    double left_ = 70;
    double right_ = 70;
};

}  // namespace txsim
