/*
 * Turns one ExportSnapshot into text for its readers: a Prometheus exposition, or a JSON status
 * document as an object or as compact bytes. Both forms start from the same raw integers and scale
 * them; while the readings are not valid, the exposition leaves their samples out and the document
 * writes null. No clock is read here, so remaining times count from the snapshot's own time. The
 * JSON bytes can take an events array rendered beforehand, which is spliced in without being
 * parsed.
 */
#include "station/export/export_snapshot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cstdlib>

namespace txw {
namespace {

// A whole number of tenths as a decimal text: -5 -> "-0.5", 1234 -> "123.4".
QByteArray tenths(std::int32_t value) {
    // Widened first, because negating the lowest 32-bit value would overflow. The sign is written
    // apart from the digits, since -5 / 10 is 0 and would lose it.
    const std::int64_t v = value;
    const std::int64_t a = v < 0 ? -v : v;
    QByteArray out = v < 0 ? "-" : "";
    out += QByteArray::number(a / 10) + '.' + QByteArray::number(a % 10);
    return out;
}

// Builds the exposition text by appending. A family's header has to be written once, ahead of its
// samples; gauge() does both for a metric with a single sample.
class Exposition {
public:
    // The labels go into the text as they are, so their values must be escaped already.
    explicit Exposition(QByteArray labels) : labels_(std::move(labels)) {}

    void family(const char* name, const char* type, const char* help) {
        out_ += "# HELP ";
        out_ += name;
        out_ += ' ';
        out_ += help;
        out_ += "\n# TYPE ";
        out_ += name;
        out_ += ' ';
        out_ += type;
        out_ += '\n';
    }
    // `extraLabels` follows the common labels after a comma, for example
    // {station="A",transmitter="00042",channel="left"}.
    void sample(const char* name, const QByteArray& value, const QByteArray& extraLabels = {}) {
        out_ += name;
        out_ += '{';
        out_ += labels_;
        if (!extraLabels.isEmpty()) {
            out_ += ',';
            out_ += extraLabels;
        }
        out_ += "} ";
        out_ += value;
        out_ += '\n';
    }
    void gauge(const char* name, const char* help, const QByteArray& value) {
        family(name, "gauge", help);
        sample(name, value);
    }
    // Moves the text out, so this is the last call on the object.
    QByteArray take() { return std::move(out_); }

private:
    QByteArray labels_;
    QByteArray out_;
};

QByteArray flag(bool b) { return b ? "1" : "0"; }

// Padded with zeros to five digits: 42 gives "00042". A negative id means none and gives an empty
// text, hence an empty label in the metrics; statusDocument() tests the sign itself to write null.
QString transmitterText(std::int32_t id) {
    return id < 0 ? QString() : QStringLiteral("%1").arg(id, 5, 10, QChar(u'0'));
}

QJsonArray eventsArray(const ExportSnapshot& s) {
    QJsonArray events;
    for (const JournalEvent& ev : s.events) {
        QJsonObject j;
        j.insert("time", isoUtc(ev.time));
        j.insert("kind", ev.kind);
        j.insert("severity", ev.severity);
        j.insert("subject", ev.subject);
        j.insert("text", ev.text);
        events.append(j);
    }
    return events;
}

// Keeps the milliseconds as a fraction: 1500 ms gives 1.5.
double secondsOf(const QDateTime& t) { return static_cast<double>(t.toMSecsSinceEpoch()) / 1000.0; }

}  // namespace

// Going byte by byte is sound in UTF-8: the bytes of a multi-byte character are all 0x80 or above
// and cannot match the three ASCII characters escaped here.
QByteArray escapeLabelValue(const QString& value) {
    QByteArray out;
    const QByteArray utf8 = value.toUtf8();
    out.reserve(utf8.size());
    for (char c : utf8) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

QByteArray renderMetrics(const ExportSnapshot& s, const BuildInfo& build) {
    Exposition e("station=\"" + escapeLabelValue(s.station) + "\",transmitter=\"" +
                 escapeLabelValue(transmitterText(s.transmitterId)) + '"');
    const TxReadings& r = s.raw;
    if (r.valid) {
        // The raw value counts steps of 10 kHz: 10140 gives 101400000 Hz, and 101.4 MHz in
        // statusDocument(). The product is formed in 64 bits.
        e.gauge("txwatch_frequency_hertz", "Carrier frequency.", QByteArray::number(std::int64_t{r.freq} * 10000));
        e.gauge("txwatch_forward_power_watts", "Forward power.", tenths(r.forward));
        e.gauge("txwatch_reflected_power_watts", "Reflected power.", tenths(r.reflect));
        e.gauge("txwatch_temperature_celsius", "Transmitter temperature.", tenths(r.temp));
        e.gauge("txwatch_supply_volts", "Supply voltage.", tenths(r.volt));
        e.gauge("txwatch_current_amperes", "Supply current.", tenths(r.current));
        e.gauge("txwatch_modulation_percent", "Modulation.", QByteArray::number(r.mod));
        // Two samples share one header here, so gauge(), which writes a header each time, does not
        // fit.
        e.family("txwatch_audio_level", "gauge", "Audio level by channel, as the transmitter reports it.");
        e.sample("txwatch_audio_level", QByteArray::number(r.audioLeft), "channel=\"left\"");
        e.sample("txwatch_audio_level", QByteArray::number(r.audioRight), "channel=\"right\"");
        e.gauge("txwatch_on_air", "1 while the transmitter is on air.", flag(s.onAir));
        e.gauge("txwatch_frequency_locked", "1 while the frequency is locked.", flag(s.locked));
    }
    // Stands outside the block above so that a 0 is still written when the readings are not valid.
    e.gauge("txwatch_telemetry_up", "1 while telemetry arrives.", flag(s.telemetryUp && r.valid));
    bool anyAlarm = false;
    for (const AlarmState& a : s.alarms) {
        if (!a.enabled) continue;
        // The header waits for the first enabled alarm, so no bare header appears when there is
        // none. A disabled alarm has no sample at all, while an enabled quiet one has 0.
        if (!anyAlarm) e.family("txwatch_alarm_active", "gauge", "1 while the qualified alarm is active.");
        anyAlarm = true;
        e.sample("txwatch_alarm_active", flag(a.active), "alarm=\"" + escapeLabelValue(a.name) + '"');
    }
    for (std::size_t i = 0; i < s.forecasts.size(); ++i) {
        const ForecastState& f = s.forecasts[i];
        if (i == 0)
            e.family("txwatch_forecast_seconds", "gauge",
                     "Seconds until the reading's trend crosses the alarm's level, while a forecast is active.");
        // A crossing already past gives 0, not a negative time. The text is rounded to whole
        // seconds: 90.4 gives "90".
        const double left = std::max(0.0, secondsOf(f.crossing) - secondsOf(s.time));
        e.sample("txwatch_forecast_seconds", QByteArray::number(left, 'f', 0),
                 "alarm=\"" + escapeLabelValue(f.alarm) + '"');
    }
    e.family("txwatch_frames_decoded_total", "counter", "Telemetry frames decoded since start.");
    e.sample("txwatch_frames_decoded_total", QByteArray::number(static_cast<qulonglong>(s.framesDecoded)));
    e.family("txwatch_lines_dropped_total", "counter", "Serial lines dropped since start.");
    e.sample("txwatch_lines_dropped_total", QByteArray::number(static_cast<qulonglong>(s.linesDropped)));
    // Fixed notation with three decimals keeps the milliseconds; the default six significant
    // digits would cut an epoch time short.
    if (s.lastFrame.isValid())
        e.gauge("txwatch_last_frame_timestamp_seconds", "Time of the last telemetry frame.",
                QByteArray::number(secondsOf(s.lastFrame), 'f', 3));
    e.family("txwatch_build_info", "gauge", "The station program's build.");
    e.sample("txwatch_build_info", "1",
             "version=\"" + escapeLabelValue(build.version) + "\",qt=\"" + escapeLabelValue(build.qtVersion) + '"');
    return e.take();
}

// An invalid time gives an empty text, so callers that want null test isValid() first.
QString isoUtc(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }

QJsonObject statusDocument(const ExportSnapshot& s, bool withEvents) {
    const TxReadings& r = s.raw;
    // Null instead of a number lets a reader tell a missing reading from a true zero.
    const auto reading = [&](double v) { return r.valid ? QJsonValue(v) : QJsonValue(QJsonValue::Null); };
    QJsonObject o;
    o.insert("station", s.station);
    o.insert("transmitter",
             s.transmitterId < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(transmitterText(s.transmitterId)));
    o.insert("frequency_mhz", reading(r.freq / 100.0));
    o.insert("forward_w", reading(r.forward / 10.0));
    o.insert("reflected_w", reading(r.reflect / 10.0));
    o.insert("temperature_c", reading(r.temp / 10.0));
    o.insert("supply_v", reading(r.volt / 10.0));
    o.insert("current_a", reading(r.current / 10.0));
    o.insert("modulation", reading(r.mod));
    o.insert("audio_left", reading(r.audioLeft));
    o.insert("audio_right", reading(r.audioRight));
    // While the readings are blanked nothing is known of the carrier or the lock either.
    const auto state = [&](bool v) { return r.valid ? QJsonValue(v) : QJsonValue(QJsonValue::Null); };
    o.insert("on_air", state(s.onAir));
    o.insert("locked", state(s.locked));
    o.insert("telemetry_up", s.telemetryUp && r.valid);
    QJsonArray alarms;
    // Both flags are tested, so a disabled alarm is not listed even if its active flag is set.
    // insertPageMembers() uses the same test, which keeps the two lists in step.
    for (const AlarmState& a : s.alarms)
        if (a.enabled && a.active) alarms.append(a.name);
    o.insert("alarms", alarms);
    QJsonArray forecasts;
    // "seconds" counts from the snapshot's time and stops at 0 once the crossing has passed.
    for (const ForecastState& f : s.forecasts)
        forecasts.append(QJsonObject{{"alarm", f.alarm},
                                     {"reading", f.reading},
                                     {"unit", f.unit},
                                     {"rate_per_min", f.ratePerMin},
                                     {"level", f.level},
                                     {"since", isoUtc(f.since)},
                                     {"crossing", isoUtc(f.crossing)},
                                     {"seconds", std::max<qint64>(0, s.time.secsTo(f.crossing))},
                                     {"text", f.text}});
    o.insert("forecasts", forecasts);
    o.insert("time", isoUtc(s.time));
    if (withEvents) {
        insertPageMembers(o, s);
        o.insert("events", eventsArray(s));
    }
    return o;
}

// Shared by statusDocument() and statusJson(), so a member added here reaches both forms.
void insertPageMembers(QJsonObject& o, const ExportSnapshot& s) {
    o.insert("last_frame", s.lastFrame.isValid() ? QJsonValue(isoUtc(s.lastFrame)) : QJsonValue(QJsonValue::Null));
    QJsonArray active;
    for (const AlarmState& a : s.alarms) {
        if (!a.enabled || !a.active) continue;
        QJsonObject alarm;
        alarm.insert("name", a.name);
        alarm.insert("severity", a.severity);
        alarm.insert("since", a.since.isValid() ? QJsonValue(isoUtc(a.since)) : QJsonValue(QJsonValue::Null));
        alarm.insert("acknowledged", a.acknowledged);
        active.append(alarm);
    }
    o.insert("active_alarms", active);
}

// Lets a caller render the array once and hand the bytes to statusJson().
QByteArray eventsJson(const ExportSnapshot& s) { return QJsonDocument(eventsArray(s)).toJson(QJsonDocument::Compact); }

// `events` must point to complete JSON, because it is copied in unchecked. With a null pointer the
// page's members are left out too.
QByteArray statusJson(const ExportSnapshot& s, const QByteArray* events) {
    QByteArray out = QJsonDocument(statusDocument(s, false)).toJson(QJsonDocument::Compact);
    if (events) {
        // Members are written in key order; "events" sorts between "current_a" and "forward_w",
        // but a JSON object's members have no order to keep: the page's members go last.
        QJsonObject page;
        insertPageMembers(page, s);
        QByteArray extra = QJsonDocument(page).toJson(QJsonDocument::Compact);
        // Joins two objects as text: {"a":1} loses its closing brace, {"b":2} loses both, and the
        // result is {"a":1,"b":2,"events":[...]}. The commas are right only because neither object
        // is ever empty.
        extra.chop(1);
        out.chop(1);
        out += ',' + extra.mid(1) + ",\"events\":" + *events + '}';
    }
    return out;
}

}  // namespace txw
