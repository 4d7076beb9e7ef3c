// What the station reports, as journal events.
#include "station/alarms/recorder.h"

#include "station/core/settings_store.h"
#include "station/events/event_kinds.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

namespace txw {
namespace {

// Turns what happens in the station into journal events and drives the alarm engine. start checks
// and rewrites a run marker and starts the one-second ticker; stop removes the marker once the
// journal is flushed. Status updates, link changes and ticks go through the engine, and apply
// writes its transitions to the journal before it signals alarmsChanged. A setpoint that was sent
// is handed to the verifier, whose verdict comes with later readings or ticks. All events pass
// through record, which settles the time and adds the operator to events of operator actions.
const QString kInfo = severityName(Severity::Info);
const QString kWarning = severityName(Severity::Warning);

// An option other than 0 or 1 leaves "power" as an empty text, so the key is present in every
// case.
QJsonObject setpointsJson(const SetpointInput& s) {
    return QJsonObject{{QStringLiteral("power"), s.option == 0   ? QStringLiteral("on")
                                                 : s.option == 1 ? QStringLiteral("off")
                                                                 : QString()},
                       {QStringLiteral("freq"), QString::fromStdString(s.freq)},
                       {QStringLiteral("forward"), QString::fromStdString(s.forward)},
                       {QStringLiteral("reflect"), QString::fromStdString(s.reflect)},
                       {QStringLiteral("temp"), QString::fromStdString(s.temp)}};
}

// An unchanged value is shown once: 98.5 and 98.5 give "98.5", while 98.5 and 99.1 give "98.5 →
// 99.1".
QString change(const std::string& before, const std::string& after) {
    const QString b = QString::fromStdString(before), a = QString::fromStdString(after);
    return b == a ? a : b + QStringLiteral(" → ") + a;
}

QString powerText(int option) {
    return option == 0 ? QStringLiteral("ON") : option == 1 ? QStringLiteral("OFF") : QStringLiteral("-");
}

// Names typed at a login prompt may be anything: one line, not too long.
QString oneLine(QString s, int most = 64) {
    // Each control character, line breaks and tabs included, becomes one question mark, so the
    // length is unchanged before the cut.
    s.replace(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")), QStringLiteral("?"));
    return s.left(most);
}

}  // namespace

// Everything in the Login section counts as secret, whatever its key. Elsewhere a key matches if
// it contains one of the words in any case, except "pin", which must end the key: "UserPin"
// matches, "pinned" does not.
bool isSecretSetting(const QString& section, const QString& key) {
    static const QRegularExpression secret(QStringLiteral("pass|hash|secret|token|pin$|credential|apikey|api_key"),
                                           QRegularExpression::CaseInsensitiveOption);
    return section.compare(QLatin1String("Login"), Qt::CaseInsensitive) == 0 || secret.match(key).hasMatch();
}

// An empty value stays empty, so the journal still shows whether a secret was set or removed. The
// mask has one fixed length and does not tell how long the value is.
QString journalValueOf(const QString& section, const QString& key, const QString& value) {
    if (value.isEmpty() || !isSecretSetting(section, key)) return value;
    return QStringLiteral("********");
}

AlarmSettingsLoad loadAlarmSettings(const SettingsStore& store) {
    // A value that cannot exist in an INI file marks a missing entry.
    static const QString absent = QStringLiteral("\x01absent");
    return parseAlarmSettings([&store](const QString& key) -> std::optional<QString> {
        // Reading back the marker means there is no entry, and the parser then keeps the default.
        // An entry that is present but empty is passed on and judged as a value.
        const QString v = store.read(QStringLiteral("Alarms"), key, absent);
        if (v == absent) return std::nullopt;
        return v;
    });
}

// The ticker is set up here but runs from start() on, so no delay runs out by itself before that.
// An empty clock means the system time.
Recorder::Recorder(EventLog& journal, AlarmConfigs alarms, Clock clock, QObject* parent)
    : AlarmBoard(parent), journal_(journal), engine_(alarms), clock_(std::move(clock)) {
    connect(&journal_, &EventLog::acknowledgeRequested, this, &Recorder::acknowledge);
    ticker_.setInterval(1000);
    connect(&ticker_, &QTimer::timeout, this, &Recorder::tick);
}

QDateTime Recorder::now() const { return clock_ ? clock_().toUTC() : QDateTime::currentDateTimeUtc(); }

QString Recorder::markerPath() const { return journal_.path() + QStringLiteral(".run"); }

namespace {

// The events of what an operator did, which say who did it.
bool isOperatorEvent(const QString& kind) {
    return kind.startsWith(QStringLiteral("set.")) || kind.startsWith(QStringLiteral("address.")) ||
           kind.startsWith(QStringLiteral("login.")) || kind == eventkind::kAlarmAcknowledged ||
           kind == QStringLiteral("settings.changed");
}

}  // namespace

// An invalid `at` stands for the present moment; the restored telemetry event passes an earlier
// time of its own.
void Recorder::record(const QString& kind, const QString& severity, const QString& subject, const QString& text,
                      const QJsonObject& values, const QDateTime& at) {
    JournalEvent ev;
    ev.time = at.isValid() ? at : now();
    ev.kind = kind;
    ev.severity = severity;
    ev.subject = subject;
    ev.text = text;
    ev.values = values;
    // operatorSource_ may be unset, and then the values are written as the caller gave them.
    if (operatorSource_ && isOperatorEvent(kind)) {
        const auto [user, role] = operatorSource_();
        // The user is filled in when missing or empty, the role just when its key is missing. A
        // caller can therefore set the role to null to keep the current operator's role out of the
        // event, as the failed login does.
        if (ev.values.value(QStringLiteral("user")).toString().isEmpty())
            ev.values.insert(QStringLiteral("user"), user);
        if (!ev.values.contains(QStringLiteral("role"))) ev.values.insert(QStringLiteral("role"), role);
    }
    journal_.record(std::move(ev));
}

void Recorder::start(const QString& version) {
    // stop() removes the marker after a flushed journal, so one that is still here tells of a run
    // that did not get that far. It has to be read before the new marker replaces it below.
    QFile previous(markerPath());
    if (previous.open(QIODevice::ReadOnly)) {
        const QJsonObject marker = QJsonDocument::fromJson(previous.readAll()).object();
        previous.close();
        // Content that is not a JSON object gives an empty one, and the event then goes out
        // without the start time.
        const QString started = marker.value(QStringLiteral("started")).toString();
        record(QStringLiteral("station.unclean_stop"), kWarning, QString(),
               started.isEmpty()
                   ? QStringLiteral("The previous run ended without a clean stop")
                   : QStringLiteral("The previous run (started %1) ended without a clean stop").arg(started),
               marker);
    }
    const QDateTime t = now();
    // QSaveFile puts the new content in place at commit(), so an interrupted write does not leave
    // half a marker. If the file cannot be opened, the station starts without one.
    QSaveFile marker(markerPath());
    if (marker.open(QIODevice::WriteOnly)) {
        const QJsonObject m{{QStringLiteral("started"), t.toString(Qt::ISODate)},
                            {QStringLiteral("pid"), static_cast<qint64>(QCoreApplication::applicationPid())}};
        marker.write(QJsonDocument(m).toJson(QJsonDocument::Compact));
        marker.commit();
    }
    record(QStringLiteral("station.start"), kInfo, QString(),
           version.isEmpty() ? QStringLiteral("Station started") : QStringLiteral("Station %1 started").arg(version),
           QJsonObject{{QStringLiteral("version"), version}});
    ticker_.start();
}

void Recorder::stop() {
    ticker_.stop();
    record(QStringLiteral("station.stop"), kInfo, QString(), QStringLiteral("Station stopped"));
    // If the flush fails the marker stays, and the next start reports an unclean stop.
    if (journal_.flush(3000)) QFile::remove(markerPath());
}

QList<AlarmState> Recorder::alarms() const {
    QList<AlarmState> out;
    for (int i = 0; i < kAlarmCount; ++i) {
        const auto id = static_cast<AlarmId>(i);
        const AlarmConfig& c = engine_.configs()[i];
        const AlarmLive& l = engine_.live(id);
        AlarmState s;
        s.name = QLatin1String(alarmName(id));
        s.severity = severityName(c.severity);
        s.enabled = c.enabled;
        s.active = l.active();
        s.acknowledged = l.acknowledged;
        // The raise time is meaningful while the alarm is active; otherwise `since` stays an
        // invalid date.
        if (s.active) s.since = QDateTime::fromMSecsSinceEpoch(l.raisedAtMs, Qt::UTC);
        out.push_back(s);
    }
    return out;
}

void Recorder::setAlarmConfigs(const AlarmConfigs& configs) {
    apply(engine_.reconfigure(configs, now().toMSecsSinceEpoch()));
    // Sent even when no alarm cleared, because the severity and the enabled flag shown by alarms()
    // may have changed. If one did clear, apply() has already signalled once.
    emit alarmsChanged();
}

void Recorder::recordSettingsWarnings(const QStringList& warnings) {
    for (const QString& w : warnings) record(QStringLiteral("settings.invalid"), kWarning, QStringLiteral("Alarms"), w);
}

// Both values are read when a SET has been sent, so a change takes effect with the next one sent.
void Recorder::setVerifyWindow(qint64 ms, double tolerancePercent) {
    verifyWindowMs_ = ms;
    verifyTolerance_ = tolerancePercent;
}

// Cleared and acknowledged events are info for the journal, while their values keep the severity
// of the alarm itself.
void Recorder::apply(const std::vector<AlarmTransition>& transitions, const QString& user) {
    for (const AlarmTransition& t : transitions) {
        const QString name = QLatin1String(alarmName(t.alarm));
        const QString severity = severityName(t.severity);
        QJsonObject values{{QStringLiteral("alarm"), name},
                           {QStringLiteral("severity"), severity},
                           {QStringLiteral("reading"), t.detail}};
        switch (t.kind) {
        case AlarmTransition::Raised:
            record(eventkind::kAlarmRaised, severity, name,
                   QStringLiteral("Alarm %1 raised: %2").arg(name, t.detail), values);
            break;
        case AlarmTransition::Cleared:
            record(eventkind::kAlarmCleared, kInfo, name, QStringLiteral("Alarm %1 cleared").arg(name), values);
            break;
        case AlarmTransition::Acknowledged:
            values.insert(QStringLiteral("user"), user);
            record(eventkind::kAlarmAcknowledged, kInfo, name,
                   user.isEmpty() ? QStringLiteral("Alarm %1 acknowledged").arg(name)
                                  : QStringLiteral("Alarm %1 acknowledged by %2").arg(name, user),
                   values);
            break;
        }
    }
    // Signalled once for the whole batch and after the records, so a listener that asks for
    // alarms() finds the journal calls already made.
    if (!transitions.empty()) emit alarmsChanged();
}

// Takes the verifier's result as it comes; without a verdict nothing is recorded.
void Recorder::verdict(const std::optional<SetVerdict>& v) {
    if (!v) return;
    record(v->reached ? QStringLiteral("set.reached") : QStringLiteral("set.not_reached"),
           v->reached ? kInfo : kWarning, QStringLiteral("SET"), v->text,
           QJsonObject{{QStringLiteral("after_s"), v->afterMs / 1000.0}});
}

void Recorder::onStatusUpdated(const TxStatus& status, UpdateSource source) {
    // A frame or a reply (not the watchdog's blanking): the times the dropout is told by.
    if (source != UpdateSource::Watchdog) {
        const QDateTime t = now();
        // While no loss is noted each frame moves lastFrameAt_ on. After a loss it stands still,
        // and the first frame is kept in backAt_; later ones do not move it, so onLinkChanged can
        // measure the gap between the two.
        if (!lostAt_.isValid())
            lastFrameAt_ = t;
        else if (!backAt_.isValid())
            backAt_ = t;
    }
    onStatus(status);
}

// Changes of the transmitter are recorded before the alarms they may raise, so the journal reads
// cause first.
void Recorder::onStatus(const TxStatus& status) {
    const qint64 t = now().toMSecsSinceEpoch();
    if (status.raw.valid) {
        // On air and lock: a change of valid readings; the first ones only set the baseline.
        if (onAir_ && *onAir_ != status.onAir)
            record(status.onAir ? QStringLiteral("transmitter.on_air") : QStringLiteral("transmitter.off_air"),
                   status.onAir ? kInfo : kWarning, QString(),
                   status.onAir ? QStringLiteral("Transmitter on air") : QStringLiteral("Transmitter off air"));
        if (locked_ && *locked_ != status.frequencyLocked)
            record(
                status.frequencyLocked ? QStringLiteral("transmitter.locked") : QStringLiteral("transmitter.unlocked"),
                status.frequencyLocked ? kInfo : kWarning, QString(),
                status.frequencyLocked ? QStringLiteral("Frequency lock back") : QStringLiteral("Frequency lock lost"));
        // Updated with valid readings alone, so a change that happens during a gap is reported at
        // the first valid reading after it.
        onAir_ = status.onAir;
        locked_ = status.frequencyLocked;
    }
    // Blanked readings go to the engine as well, because the telemetry alarm depends on them.
    apply(engine_.update(status, t));
    verdict(verifier_.update(status.raw, t));
}

// Lets the alarm delays and the verification window run on while no readings arrive.
void Recorder::tick() {
    const qint64 t = now().toMSecsSinceEpoch();
    apply(engine_.tick(t));
    verdict(verifier_.tick(t));
}

void Recorder::onLinkChanged(bool alive) {
    const QDateTime t = now();
    // The change of the link first, then what it does to the telemetry alarm.
    const auto transitions = engine_.setLinkAlive(alive, t.toMSecsSinceEpoch());
    // A repeated report of the same link state records no link event, but the engine has evaluated
    // its delays in the meantime and those transitions must not be lost. The first report passes
    // this test even if it matches the initial value.
    if (linkKnown_ && alive == linkAlive_) {
        apply(transitions);
        return;
    }
    if (!alive) {
        lostAt_ = t;
        // A first report that the link is down is recorded as a loss too; a first report that it
        // is up records nothing, since lostAt_ is not valid then.
        record(eventkind::kTelemetryLost, kWarning, QString(), QStringLiteral("Telemetry lost"));
    } else if (lostAt_.isValid()) {
        // Stamped at the first frame after the loss; the gap runs from the last frame before it
        // (the watchdog's tick comes only later, on both sides).
        const QDateTime back = backAt_.isValid() ? backAt_ : t;
        // Last frame at 12:00:00, loss noted at 12:00:05, first frame back at 12:00:30, link
        // reported at 12:00:31: the gap is 30 s and the event is stamped 12:00:30. With no frame
        // seen before the loss, the gap runs from the moment it was noted.
        const QDateTime before = lastFrameAt_.isValid() && lastFrameAt_ <= lostAt_ ? lastFrameAt_ : lostAt_;
        const double gap = before.msecsTo(back) / 1000.0;
        record(eventkind::kTelemetryRestored, kInfo, QString(),
               QStringLiteral("Telemetry restored after %1 s").arg(QString::number(gap, 'f', 0)),
               QJsonObject{{QStringLiteral("gap_s"), gap}}, back);
        // Clearing both times lets onStatusUpdated follow the last frame again and readies them
        // for the next loss.
        lostAt_ = QDateTime();
        backAt_ = QDateTime();
        lastFrameAt_ = back;
    }
    linkKnown_ = true;
    linkAlive_ = alive;
    apply(transitions);
}

void Recorder::onSerialLost(const QString& reason) {
    record(QStringLiteral("serial.lost"), kWarning, QStringLiteral("serial"),
           QStringLiteral("Serial port lost: %1").arg(reason), QJsonObject{{QStringLiteral("reason"), reason}});
}

void Recorder::onSerialRestored() {
    record(QStringLiteral("serial.restored"), kInfo, QStringLiteral("serial"), QStringLiteral("Serial port back"));
}

// Records the attempt with the setpoints before and after it, whether it was sent or not. An empty
// user is left out of the text, while record() may still fill it into the values.
void Recorder::onSetFinished(const SetOutcome& o) {
    const QString user = oneLine(o.user);
    const QJsonObject values{{QStringLiteral("link"), o.link},
                             {QStringLiteral("user"), user},
                             {QStringLiteral("before"), setpointsJson(o.before)},
                             {QStringLiteral("after"), setpointsJson(o.after)},
                             {QStringLiteral("message"), o.message}};
    const QString targets = QStringLiteral("frequency %1 MHz, forward %2 W, power %3")
                                .arg(change(o.before.freq, o.after.freq), change(o.before.forward, o.after.forward),
                                     powerText(o.after.option));
    const QString by = user.isEmpty() ? QString() : QStringLiteral(" by ") + user;
    if (o.sent) {
        record(QStringLiteral("set.sent"), kInfo, QStringLiteral("SET"),
               QStringLiteral("SET sent over %1%2: %3").arg(o.link, by, targets), values);
        const qint64 t = now().toMSecsSinceEpoch();
        // Started after the event is recorded, so set.sent stands before its verdict. An attempt
        // that was not sent does not touch a verification in progress.
        verifier_.start(setTargetsOf(o.after.freq, o.after.forward, o.after.option), t, verifyWindowMs_,
                        verifyTolerance_);
    } else {
        record(QStringLiteral("set.not_sent"), kWarning, QStringLiteral("SET"),
               QStringLiteral("SET not sent%1: %2 (%3)")
                   .arg(by, o.message.isEmpty() ? QStringLiteral("no message") : o.message, targets),
               values);
    }
}

void Recorder::onAddressWritten(const AddressOutcome& o) {
    // The new address may be typed text, so it is cut to one line here and in the message.
    const QJsonObject values{{QStringLiteral("old"), o.oldAddress},
                             {QStringLiteral("new"), oneLine(o.address)},
                             {QStringLiteral("message"), o.message}};
    const QString change =
        o.oldAddress.isEmpty() ? oneLine(o.address) : o.oldAddress + QStringLiteral(" → ") + oneLine(o.address);
    if (o.written)
        record(QStringLiteral("address.written"), kInfo, QStringLiteral("address"),
               QStringLiteral("Address written: %1").arg(change), values);
    else
        // A typing error pages nobody (info); a write the port did not take is a warning.
        record(QStringLiteral("address.not_written"), o.refused ? kInfo : kWarning, QStringLiteral("address"),
               QStringLiteral("Address not written: %1 (%2)").arg(change, o.message), values);
}

void Recorder::onLogin(const QString& user, bool ok) {
    const QString name = oneLine(user);
    // The role is left out on success so that record() can add it from operatorSource_.
    if (ok) {
        record(QStringLiteral("login.ok"), kInfo, name, QStringLiteral("User %1 logged in").arg(name),
               {{QStringLiteral("user"), name}});
    } else {
        // Nobody logged in with this attempt: no role.
        record(QStringLiteral("login.failed"), kWarning, name, QStringLiteral("Login failed for user %1").arg(name),
               {{QStringLiteral("user"), name}, {QStringLiteral("role"), QJsonValue::Null}});
    }
}

// The text cuts the wait to whole seconds, 2500 ms reading as 2 s; "wait_ms" keeps the exact
// figure. The null role has the same reason as in a failed login.
void Recorder::onLoginLocked(const QString& user, int failuresInRow, int nextWaitMs) {
    const QString name = oneLine(user);
    record(QStringLiteral("login.locked"), kWarning, name,
           QStringLiteral("Logins for user %1 locked after %2 failures in a row; the next attempt waits %3 s")
               .arg(name)
               .arg(failuresInRow)
               .arg(nextWaitMs / 1000),
           {{QStringLiteral("user"), name},
            {QStringLiteral("role"), QJsonValue::Null},
            {QStringLiteral("failures"), failuresInRow},
            {QStringLiteral("wait_ms"), nextWaitMs}});
}

void Recorder::onSettingChanged(const QString& section, const QString& key, const QString& oldValue,
                                const QString& newValue) {
    // Both values are masked before they reach the text or the JSON. Replacing one secret by
    // another therefore shows the same mask twice, and the event still tells that the key was
    // changed.
    const QString o = journalValueOf(section, key, oldValue), n = journalValueOf(section, key, newValue);
    const QString subject = section + QLatin1Char('/') + key;
    record(QStringLiteral("settings.changed"), kInfo, subject, QStringLiteral("%1: %2 → %3").arg(subject, o, n),
           QJsonObject{{QStringLiteral("section"), section},
                       {QStringLiteral("key"), key},
                       {QStringLiteral("old"), o},
                       {QStringLiteral("new"), n}});
}

// Called through the journal's acknowledgeRequested signal. An unknown alarm name is ignored, and
// so is an alarm that is not active or already acknowledged, for which the engine returns no
// transitions.
void Recorder::acknowledge(const QString& alarm, const QString& user) {
    const auto id = alarmByName(alarm);
    if (!id) return;
    apply(engine_.acknowledge(*id, now().toMSecsSinceEpoch()), oneLine(user));
}

}  // namespace txw
