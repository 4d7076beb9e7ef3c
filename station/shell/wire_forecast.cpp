/*
 * Runs the forecast rules on the station's readings, beside the alarms. A status update adds its
 * reading to the engine, and evaluate gives the engine the alarm levels and states from the
 * journal's recorder and gets back the forecasts raised or cleared. Those are recorded as journal
 * events, and forecastsChanged then makes the exporters and the trend window read the active
 * forecasts from the engine again. The link keeps a reference to the journal attachment, so it has
 * to be destroyed before the journal stops.
 */
#include "station/shell/wire_forecast.h"

#include "station/core/settings_store.h"
#include "station/export/export_feed.h"
#include "station/history/aggregation.h"
#include "station/shell/wire_history.h"
#include "station/journal/journal.h"
#include "station/alarms/recorder.h"
#include "station/live/station.h"
#include "station/shell/wire_journal.h"

#include <QDateTime>
#include <QJsonObject>

#include <cmath>

#include <cstdio>

namespace txw {
namespace {

// Pairs a forecast target with the alarm whose level it is heading for. The switch has no default,
// so a compiler that checks enumerators can point out a target added without its alarm; the last
// return serves a value outside the enumeration.
AlarmId alarmOf(forecast::Target target) {
    switch (target) {
    case forecast::Target::Temperature:
        return AlarmId::Temperature;
    case forecast::Target::Reflected:
        return AlarmId::Reflected;
    case forecast::Target::Supply:
        return AlarmId::Supply;
    case forecast::Target::Current:
        return AlarmId::Current;
    case forecast::Target::ForwardLow:
        return AlarmId::ForwardLow;
    }
    return AlarmId::Temperature;
}

// Rounds for the event alone, the engine's numbers stay as they are: a reading of 61.2374 is
// written as 61.24 and a rate of 0.04567 as 0.046. The time to the crossing is in whole seconds,
// and the crossing itself is in UTC.
QJsonObject valuesOf(const forecast::Forecast& f) {
    return {
        {QStringLiteral("alarm"), QLatin1String(forecast::targetName(f.target))},
        {QStringLiteral("reading"), std::round(f.reading * 100) / 100},
        {QStringLiteral("rate"), std::round(f.ratePerMin * 1000) / 1000},
        {QStringLiteral("eta"), static_cast<qint64>(std::llround(f.etaSeconds))},
        {QStringLiteral("level"), f.level},
        {QStringLiteral("unit"), QString::fromUtf8(forecast::targetUnit(f.target))},
        {QStringLiteral("crossing"), QDateTime::fromMSecsSinceEpoch(f.crossingMs(), Qt::UTC).toString(Qt::ISODate)}};
}

}  // namespace

forecast::SettingsLoad loadForecastSettings(const SettingsStore& store) {
    // A value that cannot exist in an INI file marks a missing entry.
    static const QString absent = QStringLiteral("\x01absent");
    // The marker becomes nullopt here, so parseSettings can tell a key that is missing from one
    // that is there with an empty value.
    return forecast::parseSettings([&store](const QString& key) -> std::optional<QString> {
        const QString v = store.read(QStringLiteral("Forecast"), key, absent);
        if (v == absent) return std::nullopt;
        return v;
    });
}

ForecastLink::ForecastLink(Station& station, JournalAttachment& journal, forecast::Settings settings)
    : journal_(journal), engine_(settings) {
    // The readings are folded in with every update, and the rules run once a second with them;
    // an idle station wakes for nothing.
    QObject::connect(&station, &Station::statusUpdated, this, [this](const TxStatus& status) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        engine_.add(status.raw, now);
        // Readings are added with every update, but the rules run once per clock second on this
        // path. With lastSecond_ at 5, an update at 5400 ms is only added (5400 / 1000 is 5),
        // while one at 6010 ms also runs the rules.
        if (now / 1000 != lastSecond_) evaluate();
    });
    // The alarm takes over at once when it raises.
    QObject::connect(&journal_.recorder(), &Recorder::alarmsChanged, this, &ForecastLink::evaluate);
    // While a forecast stands, the clock runs it on when the readings stop (it clears for want
    // of them).
    timer_.setInterval(1000);
    QObject::connect(&timer_, &QTimer::timeout, this, &ForecastLink::evaluate);
}

// Copies the alarm configuration afresh for each run, so changed alarm levels count from the next
// evaluation on. The loop relies on the targets being numbered from 0 to kTargetCount - 1, because
// the number is also the index into sides.
forecast::AlarmSides ForecastLink::alarmSides() const {
    const AlarmEngine& alarms = journal_.recorder().engine();
    forecast::AlarmSides sides{};
    for (int i = 0; i < forecast::kTargetCount; ++i) {
        const auto target = static_cast<forecast::Target>(i);
        const AlarmId id = alarmOf(target);
        const AlarmConfig& c = alarms.configs()[static_cast<int>(id)];
        forecast::AlarmSide& s = sides[i];
        s.enabled = c.enabled;
        s.active = alarms.live(id).active();
        // Supply gets both levels, ForwardLow the low one alone, and the others the high one
        // alone. A level that does not apply keeps the value from the initialisation above.
        if (target != forecast::Target::ForwardLow) s.high = c.high;
        if (target == forecast::Target::ForwardLow || target == forecast::Target::Supply) s.low = c.low;
    }
    return sides;
}

void ForecastLink::evaluate() {
    // Must be read before the engine decides, because a forecast cleared in this run is no longer
    // active afterwards.
    const bool hadActive = !engine_.activeForecasts().empty();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Marked here and not in the update handler, so a run from the timer or from an alarm change
    // also counts as the run of this second.
    lastSecond_ = now / 1000;
    const auto transitions = engine_.evaluate(alarmSides(), now);
    for (const forecast::Transition& t : transitions) {
        const QString name = QLatin1String(forecast::targetName(t.forecast.target));
        QJsonObject values = valuesOf(t.forecast);
        if (t.kind == forecast::Transition::Raised) {
            journal_.journal().record(QStringLiteral("forecast.raised"), QStringLiteral("warning"), name,
                                      forecast::raisedText(t.forecast), values);
        } else {
            values.insert(QStringLiteral("reason"), t.reason);
            journal_.journal().record(QStringLiteral("forecast.cleared"), QStringLiteral("info"), name,
                                      QStringLiteral("Forecast %1 cleared: %2").arg(name, t.reason), values);
        }
    }
    const bool active = !engine_.activeForecasts().empty();
    // A running timer is left alone, since QTimer::start would begin its interval anew. Once no
    // forecast is active it stops, and the next status update or alarm change is what runs the
    // rules again.
    if (active && !timer_.isActive()) timer_.start();
    if (!active) timer_.stop();
    // A standing forecast can move its crossing without a transition, so having had one active is
    // enough to signal. With none before and no transition, listeners are left in peace.
    if (!transitions.empty() || hadActive) emit forecastsChanged();
}

void connectForecastToExport(ForecastLink& forecast, ExportFeed& feed, QObject* lifetime) {
    // Builds the whole list each time, so a cleared forecast goes by no longer being in it, and
    // with none active the feed gets an empty list.
    const auto publish = [&forecast, &feed] {
        std::vector<ForecastState> states;
        for (const forecast::Forecast& f : forecast.engine().activeForecasts()) {
            ForecastState s;
            s.alarm = QLatin1String(forecast::targetName(f.target));
            s.unit = QString::fromUtf8(forecast::targetUnit(f.target));
            s.text = forecast::raisedText(f);
            s.reading = f.reading;
            s.ratePerMin = f.ratePerMin;
            s.level = f.level;
            s.since = QDateTime::fromMSecsSinceEpoch(f.sinceMs, Qt::UTC);
            s.crossing = QDateTime::fromMSecsSinceEpoch(f.crossingMs(), Qt::UTC);
            states.push_back(std::move(s));
        }
        feed.setForecasts(std::move(states), QDateTime::currentDateTimeUtc());
    };
    // publish holds the feed by reference, so without a lifetime the feed must outlive the
    // forecast link.
    QObject::connect(&forecast, &ForecastLink::forecastsChanged, lifetime ? lifetime : &forecast, publish);
    publish();
}

void connectForecastToTrends(ForecastLink& forecast, HistoryAttachment& history) {
    // The forecast link is its own context here, so history, held by reference, must outlive it.
    // Nothing is drawn at once: the lines come with the next change.
    QObject::connect(&forecast, &ForecastLink::forecastsChanged, &forecast, [&forecast, &history] {
        QList<history::TrendProjection> lines;
        for (const forecast::Forecast& f : forecast.engine().activeForecasts()) {
            history::TrendProjection p;
            switch (f.target) {
            case forecast::Target::Temperature:
                p.reading = history::Temperature;
                break;
            case forecast::Target::Reflected:
                p.reading = -1;  // the reflected share
                break;
            case forecast::Target::Supply:
                p.reading = history::Supply;
                break;
            case forecast::Target::Current:
                p.reading = history::Current;
                break;
            case forecast::Target::ForwardLow:
                p.reading = history::Forward;
                break;
            }
            // The projection counts in whole seconds and the engine in milliseconds: 90500 becomes
            // 90.
            p.fromS = f.updatedMs / 1000;
            p.fromValue = f.reading;
            p.crossingS = f.crossingMs() / 1000;
            p.level = f.level;
            // The clock time in the label is local, unlike the UTC used for the events and the
            // exporters.
            p.label = QStringLiteral("%1 %2 at %3")
                          .arg(QString::number(f.level), QString::fromUtf8(forecast::targetUnit(f.target)),
                               QDateTime::fromMSecsSinceEpoch(f.crossingMs()).toString(QStringLiteral("HH:mm")));
            lines << p;
        }
        history.showProjections(std::move(lines));
    });
}

// Warnings do not keep the forecasts off: the link is made with the settings that parseSettings
// returned, whatever it complained about.
std::unique_ptr<ForecastLink> attachForecast(Station& station, JournalAttachment& journal, const SettingsStore& store) {
    const forecast::SettingsLoad load = loadForecastSettings(store);
    for (const QString& w : load.warnings) {
        std::fprintf(stderr, "txwatch: %s\n", qPrintable(w));
        journal.journal().record(QStringLiteral("settings.invalid"), QStringLiteral("warning"),
                                 QStringLiteral("Forecast"), w);
    }
    return std::make_unique<ForecastLink>(station, journal, load.settings);
}

ForecastSubsystem::ForecastSubsystem(const SubsystemContext& context, JournalSubsystem& journal)
    : StationSubsystem(context), journal_(journal) {}

ForecastSubsystem::~ForecastSubsystem() = default;

QString ForecastSubsystem::name() const { return QStringLiteral("forecast"); }

// Without a running journal there are no alarm levels to forecast against, so the link stays null.
// The journal therefore has to be started first.
void ForecastSubsystem::start() {
    if (JournalAttachment* journal = journal_.attachment())
        link_ = attachForecast(context_.station, *journal, context_.store);
}

void ForecastSubsystem::stop() { link_.reset(); }

}  // namespace txw
