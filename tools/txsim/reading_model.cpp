// How the simulated transmitter's readings move.
#include "tools/txsim/reading_model.h"

#include <algorithm>
#include <cmath>

namespace txsim {
namespace {

constexpr double kAmbient = 27.0;       // degrees C at rest
constexpr double kFullLoadRise = 12.0;  // degrees C above ambient at rated power
constexpr double kThermalTau = 60.0;    // s, the heat sink is slow
constexpr double kOverheatGoal = 54.0;  // degrees C, well past the 45.0 alarm
constexpr double kOverheatClimb = 4.0;  // degrees C per s
constexpr double kPowerTau = 1.5;       // s, the amplifier ramps after a change
constexpr double kSupply = 48.0;        // V, no load
constexpr double kSupplySag = 1.0;      // V at rated power
constexpr double kEfficiency = 0.72;
constexpr double kIdleCurrent = 0.5;    // A
constexpr double kMaxForward = 6553.5;  // W, the frame's two bytes in tenths
// The slow failures: a stopped fan heats the amplifier at a steady pace until its protection
// would trip, ice on the antenna raises the reflected share a tenth of a point a minute, a
// failing rectifier lets the supply sag a fifth of a volt a minute.
constexpr double kFanClimb = 0.5 / 60;      // degrees C per s
constexpr double kFanCeiling = 70.0;        // degrees C
constexpr double kIcingCreep = 0.001 / 60;  // reflected share per s
constexpr double kIcingCeiling = 0.30;
constexpr double kSupplySagRate = 0.2 / 60;  // V per s
constexpr double kSupplyFloor = 30.0;        // V

struct Band {
    double lo, hi;
};
constexpr Band kHealthyVswr{0.012, 0.028};
constexpr Band kHighVswr{0.075, 0.10};
constexpr Band kAudio{30.0, 100.0};

// Fields that the station reads as signed 16-bit numbers stay below 32768.
constexpr std::uint16_t kSignedMost = 32767;
constexpr std::uint16_t kWordMost = 65535;

std::uint16_t raw(double value, double scale, std::uint16_t most) {
    return static_cast<std::uint16_t>(std::clamp(std::lround(value * scale), 0L, static_cast<long>(most)));
}

}  // namespace

ReadingModel::ReadingModel(Scenario scenario, std::uint32_t seed, const Setpoints& initial, std::uint16_t id)
    : scenario_(scenario), rng_(seed), setpoints_(initial) {
    setIdentifier(id);
    // Start warmed up, as a transmitter that has been on the air for a while.
    forward_ = shownForward_ = forwardTarget();
    const Band vswr = scenario_ == Scenario::HighVswr ? kHighVswr : kHealthyVswr;
    ratio_ = (vswr.lo + vswr.hi) / 2;
    temp_ = kAmbient + kFullLoadRise * std::min(forward_ / kRatedWatts, 1.2);
    step(0);
}

void ReadingModel::apply(const Setpoints& setpoints) { setpoints_ = setpoints; }

void ReadingModel::setIdentifier(std::uint16_t id) {
    if (id <= kSignedMost) id_ = id;
}

bool ReadingModel::onAir() const { return setpoints_.powerOn && scenario_ != Scenario::OffAir; }

double ReadingModel::forwardTarget() const { return onAir() ? std::min<double>(setpoints_.forward, kMaxForward) : 0.0; }

double ReadingModel::temperatureGoal() const {
    if (scenario_ == Scenario::Overheat) return kOverheatGoal;
    return kAmbient + kFullLoadRise * std::min(forward_ / kRatedWatts, 1.2);
}

double ReadingModel::failing() const {
    const bool slow =
        scenario_ == Scenario::FanFailure || scenario_ == Scenario::Icing || scenario_ == Scenario::SupplySag;
    return slow ? std::max(0.0, elapsed_ - failureAfter_) : 0.0;
}

void ReadingModel::moveTemperature(double dt) {
    const double goal = temperatureGoal();
    if (scenario_ == Scenario::FanFailure && failing() > 0) {
        // Without air the sink gains heat at a steady pace, from wherever it stood.
        temp_ = std::min(kFanCeiling, temp_ + kFanClimb * std::min(dt, failing()));
        return;
    }
    if (scenario_ == Scenario::Overheat && temp_ < goal)
        temp_ = std::min(goal, temp_ + kOverheatClimb * dt);
    else
        temp_ += (goal - temp_) * (1 - std::exp(-dt / kThermalTau));
}

double ReadingModel::noise(double sigma) {
    return sigma > 0 ? std::normal_distribution<double>(0.0, sigma)(rng_) : 0.0;
}

double ReadingModel::wander(double value, double sigmaPerSqrtSecond, double dt, double lo, double hi) {
    value += noise(sigmaPerSqrtSecond * std::sqrt(dt));
    if (value < lo) value = lo + (lo - value);
    if (value > hi) value = hi - (value - hi);
    return std::clamp(value, lo, hi);
}

void ReadingModel::step(double dt) {
    elapsed_ += dt;
    forward_ += (forwardTarget() - forward_) * (1 - std::exp(-dt / kPowerTau));
    shownForward_ = std::max(0.0, forward_ * (1 + noise(0.002)));
    const Band vswr = scenario_ == Scenario::HighVswr ? kHighVswr : kHealthyVswr;
    // Ice moves the whole band up; the share still wanders inside it.
    const double ice = std::min(kIcingCeiling, kIcingCreep * (scenario_ == Scenario::Icing ? failing() : 0.0));
    ratio_ = wander(ratio_, 0.002, dt, vswr.lo + ice, vswr.hi + ice);
    moveTemperature(dt);
    shownTemp_ = temp_ + noise(0.08);
    const double load = forward_ / kRatedWatts;
    const double sag = scenario_ == Scenario::SupplySag ? kSupplySagRate * failing() : 0.0;
    volt_ = std::max(kSupplyFloor, kSupply - kSupplySag * load - sag) + noise(0.05);
    current_ = std::max(0.0, shownForward_ / (volt_ * kEfficiency) + kIdleCurrent + noise(0.03));
    mod_ = wander(mod_, 6.0, dt, kAudio.lo, kAudio.hi);
    left_ = wander(left_, 6.0, dt, kAudio.lo, kAudio.hi);
    right_ = wander(right_, 6.0, dt, kAudio.lo, kAudio.hi);
}

Readings ReadingModel::readings() const {
    Readings r;
    r.id = id_;
    r.onAir = onAir();
    r.freq = std::min(setpoints_.freq, kSignedMost);
    r.locked = scenario_ != Scenario::Unlock;
    r.forward = raw(shownForward_, 10, kWordMost);
    // Reflected power from the forward reading as sent, so that its share is exact on the wire.
    r.reflect = raw(r.forward * ratio_, 1, kWordMost);
    r.temp = raw(shownTemp_, 10, kSignedMost);
    r.volt = raw(volt_, 10, kWordMost);
    r.current = raw(current_, 10, kWordMost);
    r.mod = r.onAir ? raw(mod_, 1, kSignedMost) : 0;
    r.left = raw(left_, 1, kSignedMost);
    r.right = raw(right_, 1, kSignedMost);
    return r;
}

}  // namespace txsim
