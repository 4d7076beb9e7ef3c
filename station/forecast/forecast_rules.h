// The early warning: for every alarm with a level, a robust line through the last minutes of
// per-second means, and the time at which it crosses the level. A forecast is raised while the
// crossing is near, the rise is steady and the alarm itself is not yet active; it clears when
// the crossing moves away, the rise stops or the alarm takes over. Pure rules: time comes in as
// milliseconds since the epoch, nothing is read from a clock, and the alarm's levels come in as
// plain numbers.
#pragma once

#include "station/core/tx_status.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace txw::forecast {

// The readings that an alarm level watches. The names are the alarms' own.
enum class Target { Temperature, Reflected, Supply, Current, ForwardLow };
inline constexpr int kTargetCount = 5;

// "temperature", "reflected", "supply", "current", "forward_low".
const char* targetName(Target target);
std::optional<Target> targetByName(const QString& name);
// "°C", "%", "V", "A", "W".
const char* targetUnit(Target target);
// The value the alarm compares with its level: degrees C, reflected in percent of forward, V,
// A, W. Nothing while the readings are blanked, or for reflected while there is no forward.
std::optional<double> targetValue(Target target, const TxReadings& readings);

// One target's settings, read from `[Forecast]` as "<alarm>/<field>".
struct TargetConfig {
    bool enabled = true;
    double windowMin = 15.0;   // the line is fitted to this many minutes of readings
    double horizonMin = 30.0;  // raised when the crossing is at most this far away
    double minRate = 0.1;      // per minute, in the target's unit
    bool operator==(const TargetConfig&) const = default;
};

struct Settings {
    bool enabled = true;  // `[Forecast] Enabled`
    std::array<TargetConfig, kTargetCount> targets{};
    bool operator==(const Settings&) const = default;
};

// The built-in settings (the reasons are beside each value in forecast_rules.cpp).
Settings defaultSettings();

// The limits of a sane setting: a window of six seconds to four hours, a horizon up to a day.
inline constexpr double kShortestWindowMin = 0.1;
inline constexpr double kLongestWindowMin = 240.0;
inline constexpr double kLongestHorizonMin = 1440.0;

// The `[Forecast]` settings through `lookup` (key -> stored text, nothing when absent). A value
// that is not usable (text for a number, a window out of range, a rate of zero, ...) takes its
// default, with one warning naming the key.
struct SettingsLoad {
    Settings settings;
    QStringList warnings;
};
SettingsLoad parseSettings(const std::function<std::optional<QString>(const QString&)>& lookup);

// The alarm's side, as the alarm engine has it now.
struct AlarmSide {
    bool enabled = false;
    std::optional<double> high;  // the alarm raises above this
    std::optional<double> low;   // the alarm raises below this
    bool active = false;         // raised (or latched): the alarm has taken over
};
using AlarmSides = std::array<AlarmSide, kTargetCount>;

// One point of the series: a stretch of seconds, its mean time and mean value.
struct Point {
    double t = 0;       // seconds, relative to any fixed origin
    double y = 0;       // the mean of the per-second means
    double weight = 0;  // seconds of readings in it
};

// The robust line through the points of the last `windowSec` before `nowSec`.
struct Fit {
    double slope = 0;           // per second, the Theil-Sen slope of the whole window
    double recentSlope = 0;     // per second, the same over its last third
    double middleSlope = 0;     // per second, the same over its middle third
    double valueNow = 0;        // the recent line's value at `nowSec`
    double explained = 0;       // 1 - residual / total variance of the whole line (R squared)
    double coverage = 0;        // share of the window's seconds that have readings, 0 to 1
    double recentCoverage = 0;  // the same for its last third
};
// Nothing when fewer than six points lie in the window.
std::optional<Fit> fitLine(const std::vector<Point>& points, double windowSec, double nowSec);

// The share of the window (and of its last third) that must hold readings, and how much of the variance the line must
// explain, before a forecast is raised.
inline constexpr double kMinCoverage = 2.0 / 3.0;
inline constexpr double kMinExplained = 0.6;
// An active forecast clears once the crossing is this many horizons away, or the rate falls
// below this share of `min_rate`.
inline constexpr double kHorizonMargin = 1.5;
inline constexpr double kRateMargin = 0.5;

// An active forecast as it stands.
struct Forecast {
    Target target = Target::Temperature;
    qint64 sinceMs = 0;     // when it was raised
    double reading = 0;     // the line's value now
    double ratePerMin = 0;  // signed: negative while falling
    double level = 0;       // the alarm level it heads for
    double etaSeconds = 0;  // until the crossing, from `updatedMs`
    qint64 updatedMs = 0;
    qint64 crossingMs() const { return updatedMs + static_cast<qint64>(etaSeconds * 1000.0); }
};

// "temperature 51.2 °C rising 0.6 °C/min: alarm level 60 °C in about 15 min"
QString raisedText(const Forecast& forecast);

struct Transition {
    enum Kind { Raised, Cleared } kind = Raised;
    Forecast forecast;
    QString reason;  // Cleared: why, for a person
};

// The decision for one target on one fit: what an active forecast becomes (nothing: none is
// active), and the transition, if any.
struct Decision {
    std::optional<Forecast> active;
    std::optional<Transition> transition;
};
// `holdRaise`: nothing new is raised (the temperature for a window after a change of power,
// while the heat sink settles to its new level); an active forecast goes on.
Decision decide(Target target, const TargetConfig& config, bool forecastsOn, const AlarmSide& alarm,
                const std::optional<Fit>& fit, const std::optional<Forecast>& active, qint64 nowMs,
                bool holdRaise = false);

// Where the line heads: its value now plus what is still to come. A rise that slows down third
// by third (a heat sink settling) is taken for the approach of a level, as a decaying
// exponential: each third adds q times what the one before it added, q = last / middle slope,
// and the rest adds up to last third's rise times q / (1 - q). Nothing for a steady or
// quickening line (it goes on for ever), nor while q is `bend` or more: noise makes a steady
// line's thirds differ a little.
// An active forecast is not cleared by it: the thirds of a noisy rise differ by chance, and an
// active one clears once the rate falls instead.
std::optional<double> settlesAt(const Fit& fit, double windowSec, double bend);
inline constexpr double kRaiseBend = 0.8;

// A change of the forward power by more than this share holds the temperature's forecasts off
// for one window.
inline constexpr double kPowerChange = 0.1;

// The per-second means of every target, folded into the stretches the fit reads, and the live
// forecasts. Feed it every update; evaluate it (at most) once a second.
class Engine {
public:
    explicit Engine(Settings settings = defaultSettings());

    // New readings; blanked ones are left out (they leave a gap in the window).
    void add(const TxReadings& readings, qint64 nowMs);
    // Folds the seconds that have ended, fits every target and decides.
    std::vector<Transition> evaluate(const AlarmSides& alarms, qint64 nowMs);
    // New settings: a target whose window changed starts its series over; one switched off
    // clears.
    std::vector<Transition> reconfigure(const Settings& settings, qint64 nowMs);

    const Settings& settings() const { return settings_; }
    const std::optional<Forecast>& active(Target target) const { return active_[static_cast<int>(target)]; }
    std::vector<Forecast> activeForecasts() const;
    // The points of a target's window (for the offline evaluation and the tests).
    std::vector<Point> points(Target target) const;

private:
    struct Bin {
        qint64 index = 0;  // the second it starts at, divided by the bin's width
        double tSum = 0;   // of the seconds' times
        double ySum = 0;   // of the seconds' means
        int seconds = 0;
    };
    struct Series {
        int binSeconds = 1;
        std::deque<Bin> bins;
        qint64 second = -1;  // the second being gathered
        double sum = 0;
        int count = 0;
        // The line is fitted again once a bin's width has passed; in between its value moves
        // along it.
        std::optional<Fit> fit;
        qint64 fitSecond = 0;
    };
    void foldSecond(Series& s) const;
    static void prune(Series& s, double windowSec, qint64 nowMs);
    void resetSeries(int i);

    Settings settings_;
    std::array<Series, kTargetCount> series_{};
    std::array<std::optional<Forecast>, kTargetCount> active_{};
    std::optional<double> powerReference_;  // W: the forward power the heat sink settles to
    qint64 powerChangedMs_ = 0;
    bool powerChanged_ = false;
};

}  // namespace txw::forecast
