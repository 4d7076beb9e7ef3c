// The early warning: Theil-Sen lines over per-second means, the crossing of the alarm level,
// and the raise and clear with their margins.
#include "station/forecast/forecast_rules.h"

#include "station/core/setting_values.h"

#include <algorithm>
#include <cmath>

namespace txw::forecast {
namespace {

constexpr std::array<const char*, kTargetCount> kNames{"temperature", "reflected", "supply", "current", "forward_low"};
constexpr std::array<const char*, kTargetCount> kUnits{"°C", "%", "V", "A", "W"};

// The fit reads at most about this many stretches of a window: a few thousand slopes a second.
constexpr double kPointsPerWindow = 90.0;
constexpr std::size_t kMinPoints = 6;
constexpr std::size_t kMinRecentPoints = 3;

double median(std::vector<double>& v) {
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    if (v.size() % 2 == 1) return *mid;
    const double upper = *mid;
    const double lower = *std::max_element(v.begin(), mid);
    return (lower + upper) / 2;
}

// The median of the slopes between every pair of points.
double theilSen(const std::vector<Point>& p, std::size_t from) {
    std::vector<double> slopes;
    slopes.reserve((p.size() - from) * (p.size() - from - 1) / 2);
    for (std::size_t i = from; i < p.size(); ++i)
        for (std::size_t j = i + 1; j < p.size(); ++j)
            if (p[j].t != p[i].t) slopes.push_back((p[j].y - p[i].y) / (p[j].t - p[i].t));
    return slopes.empty() ? 0.0 : median(slopes);
}

// The same over the points [from, to).
double theilSenRange(const std::vector<Point>& p, std::size_t from, std::size_t to) {
    const std::vector<Point> part(p.begin() + static_cast<std::ptrdiff_t>(from),
                                  p.begin() + static_cast<std::ptrdiff_t>(to));
    return theilSen(part, 0);
}

// The intercept at `origin` of the line with `slope` that halves the points.
double interceptAt(const std::vector<Point>& p, std::size_t from, double slope, double origin) {
    std::vector<double> r;
    r.reserve(p.size() - from);
    for (std::size_t i = from; i < p.size(); ++i) r.push_back(p[i].y - slope * (p[i].t - origin));
    return median(r);
}

QString number(double v, int decimals) { return QString::number(v, 'f', decimals); }

// A rate is shown with two significant digits at most, and never as "0.0".
QString rateText(double perMin) {
    const double a = std::abs(perMin);
    return number(a, a >= 9.95 ? 0 : a >= 0.095 ? 1 : 2);
}

QString etaText(double seconds) {
    if (seconds < 60) return QStringLiteral("in less than a minute");
    const double minutes = seconds / 60.0;
    if (minutes < 120) return QStringLiteral("in about %1 min").arg(std::llround(minutes));
    return QStringLiteral("in about %1 h").arg(number(minutes / 60.0, 1));
}

}  // namespace

const char* targetName(Target target) { return kNames[static_cast<int>(target)]; }
const char* targetUnit(Target target) { return kUnits[static_cast<int>(target)]; }

std::optional<Target> targetByName(const QString& name) {
    for (int i = 0; i < kTargetCount; ++i)
        if (name == QLatin1String(kNames[i])) return static_cast<Target>(i);
    return std::nullopt;
}

std::optional<double> targetValue(Target target, const TxReadings& r) {
    if (!r.valid) return std::nullopt;
    switch (target) {
    case Target::Temperature:
        return r.temp / 10.0;
    case Target::Reflected:
        // The alarm's own measure: reflected power as a share of forward.
        if (r.forward <= 0) return std::nullopt;
        return r.reflect * 100.0 / r.forward;
    case Target::Supply:
        return r.volt / 10.0;
    case Target::Current:
        return r.current / 10.0;
    case Target::ForwardLow:
        return r.forward / 10.0;
    }
    return std::nullopt;
}

Settings defaultSettings() {
    Settings s;
    // In the order of Target. Why these values:
    //  - temperature: a heat sink follows a change of power within a few of its time constants
    //    (one minute in the simulator, five to ten on a real amplifier), and the daily cycle of
    //    the room moves it by a few hundredths of a degree a minute; a stopped fan or a clogged
    //    filter climbs 0.3 to 1 degree a minute. 0.2 C/min over 15 min lies between the two, and
    //    a 30 min horizon leaves at least 10 min before a 45 C alarm at 0.5 C/min.
    //  - reflected: a healthy antenna's share wanders inside a band of about 1.5 points, from
    //    one side to the other within a minute, and keeps no trend; ice or water in a feeder
    //    creeps a tenth of a point a minute and more. Against that wander the line needs half
    //    an hour to explain the creep; 0.05 %/min.
    //  - supply: the supply moves by about a volt at a change of power (a step, which the
    //    robust line ignores) and by a tenth of a volt over a day; a failing rectifier or a
    //    discharging battery sags a tenth of a volt a minute and more. 0.05 V/min over 20 min.
    //  - current: follows the power in a second or two (steps again); a degrading amplifier
    //    drifts up. 0.1 A/min.
    //  - forward_low: an amplifier that loses its devices one by one falls by several watts a
    //    minute; a change of the power set-point is a step. 5 W/min.
    s.targets = {{
        {.windowMin = 15.0, .horizonMin = 30.0, .minRate = 0.2},   // temperature
        {.windowMin = 30.0, .horizonMin = 30.0, .minRate = 0.05},  // reflected
        {.windowMin = 20.0, .horizonMin = 30.0, .minRate = 0.05},  // supply
        {.windowMin = 15.0, .horizonMin = 30.0, .minRate = 0.1},   // current
        {.windowMin = 15.0, .horizonMin = 30.0, .minRate = 5.0},   // forward_low
    }};
    return s;
}

SettingsLoad parseSettings(const std::function<std::optional<QString>(const QString&)>& lookup) {
    SettingsLoad load{defaultSettings(), {}};
    const auto warn = [&load](const QString& key, const QString& fallback) {
        load.warnings
            << QStringLiteral("[Forecast] %1: the value is not usable; it keeps its default %2").arg(key, fallback);
    };
    if (const auto text = lookup(QStringLiteral("Enabled"))) {
        if (const auto b = settingBool(*text))
            load.settings.enabled = *b;
        else
            warn(QStringLiteral("Enabled"), QStringLiteral("true"));
    }
    for (int i = 0; i < kTargetCount; ++i) {
        TargetConfig& c = load.settings.targets[i];
        const QString prefix = QLatin1String(kNames[i]) + QLatin1Char('/');
        if (const auto text = lookup(prefix + QStringLiteral("enabled"))) {
            if (const auto b = settingBool(*text))
                c.enabled = *b;
            else
                warn(prefix + QStringLiteral("enabled"), QStringLiteral("true"));
        }
        const struct {
            const char* field;
            double* value;
            double lo;  // exclusive for rates, inclusive for the others
            double hi;
            bool open;
        } numbers[] = {
            {"window_min", &c.windowMin, kShortestWindowMin, kLongestWindowMin, false},
            {"horizon_min", &c.horizonMin, 0.0, kLongestHorizonMin, true},
            {"min_rate", &c.minRate, 0.0, 1e6, true},
        };
        for (const auto& n : numbers) {
            const QString key = prefix + QLatin1String(n.field);
            const auto text = lookup(key);
            if (!text) continue;
            const auto v = settingNumber(*text);
            const bool good = v && *v <= n.hi && (n.open ? *v > n.lo : *v >= n.lo);
            if (good)
                *n.value = *v;
            else
                warn(key, QString::number(*n.value));
        }
    }
    return load;
}

std::optional<Fit> fitLine(const std::vector<Point>& all, double windowSec, double nowSec) {
    if (!(windowSec > 0)) return std::nullopt;
    std::vector<Point> p;
    p.reserve(all.size());
    double weight = 0;
    for (const Point& q : all)
        if (q.t >= nowSec - windowSec && q.t <= nowSec && std::isfinite(q.y)) {
            p.push_back(q);
            weight += q.weight;
        }
    if (p.size() < kMinPoints) return std::nullopt;
    std::sort(p.begin(), p.end(), [](const Point& a, const Point& b) { return a.t < b.t; });

    Fit f;
    f.coverage = std::clamp(weight / windowSec, 0.0, 1.0);
    f.slope = theilSen(p, 0);
    const double a = interceptAt(p, 0, f.slope, nowSec);
    double mean = 0;
    for (const Point& q : p) mean += q.y;
    mean /= static_cast<double>(p.size());
    double total = 0, residual = 0;
    for (const Point& q : p) {
        total += (q.y - mean) * (q.y - mean);
        const double e = q.y - (a + f.slope * (q.t - nowSec));
        residual += e * e;
    }
    f.explained = total > 0 ? std::max(0.0, 1.0 - residual / total) : 0.0;

    // The last third of the window, or its last few points.
    std::size_t from = p.size();
    while (from > 0 && p[from - 1].t >= nowSec - windowSec / 3) --from;
    from = std::min(from, p.size() - kMinRecentPoints);
    // The middle third, for the bend of the rise.
    std::size_t middle = from;
    while (middle > 0 && p[middle - 1].t >= nowSec - 2 * windowSec / 3) --middle;
    f.middleSlope = from - middle >= kMinRecentPoints ? theilSenRange(p, middle, from) : f.slope;
    double recentWeight = 0;
    for (std::size_t i = from; i < p.size(); ++i)
        if (p[i].t >= nowSec - windowSec / 3) recentWeight += p[i].weight;
    f.recentCoverage = std::clamp(recentWeight * 3 / windowSec, 0.0, 1.0);
    f.recentSlope = theilSen(p, from);
    f.valueNow = interceptAt(p, from, f.recentSlope, nowSec);
    return f;
}

std::optional<double> settlesAt(const Fit& f, double windowSec, double bend) {
    if (f.middleSlope == 0 || (f.middleSlope > 0) != (f.recentSlope > 0)) return std::nullopt;
    const double q = f.recentSlope / f.middleSlope;
    if (q >= bend) return std::nullopt;
    return f.valueNow + f.recentSlope * (windowSec / 3) * q / (1 - q);
}

QString raisedText(const Forecast& f) {
    const QString unit = QString::fromUtf8(targetUnit(f.target));
    return QStringLiteral("%1 %2 %3 %4 %5 %3/min: alarm level %6 %3 %7")
        .arg(QLatin1String(targetName(f.target)), number(f.reading, f.target == Target::Reflected ? 2 : 1), unit,
             f.ratePerMin < 0 ? QStringLiteral("falling") : QStringLiteral("rising"), rateText(f.ratePerMin),
             QString::number(f.level), etaText(f.etaSeconds));
}

Decision decide(Target target, const TargetConfig& config, bool forecastsOn, const AlarmSide& alarm,
                const std::optional<Fit>& fit, const std::optional<Forecast>& active, qint64 nowMs, bool holdRaise) {
    const bool watching = forecastsOn && config.enabled && alarm.enabled && (alarm.high || alarm.low);
    // The rate towards a level, per minute: the last third's, so that a rise that slows down
    // (a heat sink settling after a change of power) is projected at its slower pace and one
    // that has just begun at its present one. Zero when the window and its last third head
    // different ways; the whole window's rate must reach `min_rate` as well for a raise.
    const auto rateTowards = [&](bool rising) {
        if (!fit) return 0.0;
        const double s = rising ? fit->slope : -fit->slope;
        const double r = rising ? fit->recentSlope : -fit->recentSlope;
        return s > 0 && r > 0 ? r * 60.0 : 0.0;
    };
    // True when the line settles before it reaches `level`.
    const auto levelsOffShort = [&](bool rising, double level) {
        const std::optional<double> end = fit ? settlesAt(*fit, config.windowMin * 60.0, kRaiseBend) : std::nullopt;
        return end && (rising ? *end < level : *end > level);
    };
    const auto keepRate = [&](bool rising) {
        if (!fit) return 0.0;
        const double s = rising ? fit->slope : -fit->slope;
        const double r = rising ? fit->recentSlope : -fit->recentSlope;
        return std::max({s, r, 0.0}) * 60.0;
    };
    const bool covered = fit && fit->coverage >= kMinCoverage && fit->recentCoverage >= kMinCoverage;
    const auto clear = [&](const QString& reason) {
        return Decision{std::nullopt, Transition{Transition::Cleared, *active, reason}};
    };

    if (active) {
        if (!watching) return clear(QStringLiteral("the forecast is switched off"));
        if (alarm.active) return clear(QStringLiteral("the alarm has raised"));
        if (!covered) return clear(QStringLiteral("too few readings"));
        const bool rising = active->ratePerMin > 0;
        // Held by the faster of the window's and its last third's rates: a noisy rise keeps
        // its forecast until both have fallen.
        const double rate = keepRate(rising);
        if (rate < config.minRate * kRateMargin)
            return clear(rising ? QStringLiteral("the rise has stopped") : QStringLiteral("the fall has stopped"));
        const double distance = rising ? active->level - fit->valueNow : fit->valueNow - active->level;
        const double eta = std::max(0.0, distance / rate * 60.0);
        if (eta > config.horizonMin * 60.0 * kHorizonMargin)
            return clear(QStringLiteral("the crossing is beyond the horizon"));
        Forecast f = *active;
        f.reading = fit->valueNow;
        f.ratePerMin = rising ? rate : -rate;
        f.etaSeconds = eta;
        f.updatedMs = nowMs;
        return Decision{f, std::nullopt};
    }

    if (!watching || holdRaise || alarm.active || !covered || fit->explained < kMinExplained) return {};
    const bool rising = fit->slope > 0;
    const std::optional<double> level = rising ? alarm.high : alarm.low;
    if (!level) return {};
    const double rate = rateTowards(rising);
    if (rate < config.minRate || std::abs(fit->slope) * 60.0 < config.minRate) return {};
    const double distance = rising ? *level - fit->valueNow : fit->valueNow - *level;
    if (distance <= 0) return {};  // past the level already: the alarm's delay is running
    if (levelsOffShort(rising, *level)) return {};
    const double eta = distance / rate * 60.0;
    if (eta > config.horizonMin * 60.0) return {};
    Forecast f;
    f.target = target;
    f.sinceMs = nowMs;
    f.reading = fit->valueNow;
    f.ratePerMin = rising ? rate : -rate;
    f.level = *level;
    f.etaSeconds = eta;
    f.updatedMs = nowMs;
    return Decision{f, Transition{Transition::Raised, f, {}}};
}

namespace {

qint64 secondOf(qint64 ms) { return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000); }

int binSecondsFor(const TargetConfig& c) {
    return std::max(1, static_cast<int>(std::floor(c.windowMin * 60.0 / kPointsPerWindow)));
}

}  // namespace

Engine::Engine(Settings settings) : settings_(settings) {
    for (int i = 0; i < kTargetCount; ++i) resetSeries(i);
}

void Engine::resetSeries(int i) {
    series_[i] = Series{};
    series_[i].binSeconds = binSecondsFor(settings_.targets[i]);
}

void Engine::foldSecond(Series& s) const {
    if (s.count > 0) {
        const qint64 index = s.second / s.binSeconds;
        if (s.bins.empty() || s.bins.back().index != index) s.bins.push_back(Bin{index, 0, 0, 0});
        Bin& b = s.bins.back();
        b.tSum += static_cast<double>(s.second) + 0.5;
        b.ySum += s.sum / s.count;
        ++b.seconds;
    }
    s.second = -1;
    s.sum = 0;
    s.count = 0;
}

void Engine::prune(Series& s, double windowSec, qint64 nowMs) {
    const double oldest = static_cast<double>(nowMs) / 1000.0 - windowSec;
    while (!s.bins.empty() && static_cast<double>((s.bins.front().index + 1) * s.binSeconds) <= oldest)
        s.bins.pop_front();
}

void Engine::add(const TxReadings& readings, qint64 nowMs) {
    const qint64 second = secondOf(nowMs);
    if (readings.valid) {
        const double watts = readings.forward / 10.0;
        if (!powerReference_ || std::abs(watts - *powerReference_) > kPowerChange * std::max(*powerReference_, 10.0)) {
            if (powerReference_) {
                powerChanged_ = true;
                powerChangedMs_ = nowMs;
            }
            powerReference_ = watts;
        } else {
            // A slow drift of the power moves the reference along.
            *powerReference_ += (watts - *powerReference_) * 0.01;
        }
    }
    for (int i = 0; i < kTargetCount; ++i) {
        const auto v = targetValue(static_cast<Target>(i), readings);
        if (!v) continue;
        Series& s = series_[i];
        if (s.second != second) {
            if (s.second >= 0) foldSecond(s);
            s.second = second;
        }
        s.sum += *v;
        ++s.count;
    }
}

std::vector<Point> Engine::points(Target target) const {
    const Series& s = series_[static_cast<int>(target)];
    std::vector<Point> out;
    out.reserve(s.bins.size());
    for (const Bin& b : s.bins)
        if (b.seconds > 0) out.push_back(Point{b.tSum / b.seconds, b.ySum / b.seconds, static_cast<double>(b.seconds)});
    return out;
}

std::vector<Transition> Engine::evaluate(const AlarmSides& alarms, qint64 nowMs) {
    std::vector<Transition> out;
    const qint64 second = secondOf(nowMs);
    for (int i = 0; i < kTargetCount; ++i) {
        Series& s = series_[i];
        if (s.second >= 0 && s.second < second) foldSecond(s);
        const auto target = static_cast<Target>(i);
        const TargetConfig& c = settings_.targets[i];
        prune(s, c.windowMin * 60.0, nowMs);
        const bool watching = settings_.enabled && c.enabled && alarms[i].enabled;
        // Nothing to fit for a target nobody watches, and nothing to clear.
        if (!watching && !active_[i]) continue;
        std::optional<Fit> fit;
        if (watching) {
            if (!s.fit || second - s.fitSecond >= s.binSeconds || second < s.fitSecond) {
                s.fit = fitLine(points(target), c.windowMin * 60.0, static_cast<double>(nowMs) / 1000.0);
                s.fitSecond = second;
            }
            fit = s.fit;
            if (fit) fit->valueNow += fit->recentSlope * static_cast<double>(second - s.fitSecond);
        }
        const bool settling = target == Target::Temperature && powerChanged_ &&
                              static_cast<double>(nowMs - powerChangedMs_) < c.windowMin * 60000.0;
        Decision d = decide(target, c, settings_.enabled, alarms[i], fit, active_[i], nowMs, settling);
        active_[i] = d.active;
        if (d.transition) {
            d.transition->forecast.updatedMs = nowMs;
            out.push_back(*d.transition);
        }
    }
    return out;
}

std::vector<Transition> Engine::reconfigure(const Settings& settings, qint64 nowMs) {
    std::vector<Transition> out;
    const Settings old = settings_;
    settings_ = settings;
    for (int i = 0; i < kTargetCount; ++i) {
        if (binSecondsFor(old.targets[i]) != binSecondsFor(settings.targets[i])) resetSeries(i);
        if (active_[i] && (!settings.enabled || !settings.targets[i].enabled)) {
            Forecast f = *active_[i];
            f.updatedMs = nowMs;
            out.push_back(Transition{Transition::Cleared, f, QStringLiteral("the forecast is switched off")});
            active_[i].reset();
        }
    }
    return out;
}

std::vector<Forecast> Engine::activeForecasts() const {
    std::vector<Forecast> out;
    for (const auto& a : active_)
        if (a) out.push_back(*a);
    return out;
}

}  // namespace txw::forecast
