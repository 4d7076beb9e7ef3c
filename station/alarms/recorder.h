// The recorder: turns what the station reports (readings, link changes, commands, logins,
// settings) into events in the event log (the journal), runs the qualified alarms over every
// update and watches the readings after a SET. It knows nothing of windows nor of the journal's
// storage; the shell connects the station's signals to its slots and hands it the journal.
#pragma once

#include "station/alarms/alarm_rules.h"
#include "station/alarms/set_verify.h"
#include "station/core/tx_status.h"
#include "station/events/event_log.h"
#include "station/setpoints/setpoint_frame.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace txw {

class SettingsStore;

// What a finished SET did, as the operator saw it.
struct SetOutcome {
    QString link;          // "serial", "tcp", "ddns" or "none"
    QString user;          // who was logged in, empty when no login is configured
    SetpointInput before;  // the stored set-points before the press
    SetpointInput after;   // the set-points of the press
    bool sent = false;
    QString message;  // the operator's message, as shown
};

struct AddressOutcome {
    QString oldAddress;
    QString address;
    bool written = false;
    bool refused = false;  // the operator's entry was not an address: an input error, nothing tried
    QString message;
};

// A settings key whose value is a secret: a password, a hash, a token, a key of an account.
bool isSecretSetting(const QString& section, const QString& key);
// The value as the journal keeps it: secrets as "********" (an empty one stays empty).
QString journalValueOf(const QString& section, const QString& key, const QString& value);

// The [Alarms] settings of the profile; the warnings name the keys that were not usable.
AlarmSettingsLoad loadAlarmSettings(const SettingsStore& store);

class Recorder : public AlarmBoard {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    Recorder(EventLog& journal, AlarmConfigs alarms, Clock clock = {}, QObject* parent = nullptr);

    // The run marker beside the journal: a marker left over from the previous run means that
    // run ended without a clean stop. Records station.start (and station.unclean_stop first).
    void start(const QString& version = {});
    // Records station.stop, waits briefly for the journal and removes the run marker.
    void stop();

    QList<AlarmState> alarms() const override;
    const AlarmEngine& engine() const { return engine_; }
    // New alarm settings (the "Alarms" dialog); the warnings of the load are recorded.
    void setAlarmConfigs(const AlarmConfigs& configs);
    void recordSettingsWarnings(const QStringList& warnings);

    // Who the operator is now: a name and a role (null without one). The operator's events
    // (set.*, address.*, alarm.acknowledged, settings.changed, login.*) carry them as `user` and
    // `role`; a `user` the event already names is kept.
    using OperatorFields = std::function<std::pair<QString, QJsonValue>()>;
    void setOperatorSource(OperatorFields source) { operatorSource_ = std::move(source); }

    // The SET watch: how long and how close (defaults 60 s, 5 %).
    void setVerifyWindow(qint64 ms, double tolerancePercent);

public slots:
    void onStatusUpdated(const txw::TxStatus& status, txw::UpdateSource source);
    void onStatus(const txw::TxStatus& status);
    void onLinkChanged(bool alive);
    void onSerialLost(const QString& reason);
    void onSerialRestored();
    void onSetFinished(const txw::SetOutcome& outcome);
    void onAddressWritten(const txw::AddressOutcome& outcome);
    void onLogin(const QString& user, bool ok);
    // An account's failed logins in a row reached the count at which it counts as locked.
    void onLoginLocked(const QString& user, int failuresInRow, int nextWaitMs);
    void onSettingChanged(const QString& section, const QString& key, const QString& oldValue, const QString& newValue);
    void acknowledge(const QString& alarm, const QString& user);
    // The delays and the SET watch run out between updates too (every second by default).
    void tick();

private:
    QDateTime now() const;
    void apply(const std::vector<AlarmTransition>& transitions, const QString& user = {});
    void verdict(const std::optional<SetVerdict>& v);
    void record(const QString& kind, const QString& severity, const QString& subject, const QString& text,
                const QJsonObject& values = {}, const QDateTime& at = {});
    QString markerPath() const;

    EventLog& journal_;
    OperatorFields operatorSource_;
    AlarmEngine engine_;
    Clock clock_;
    SetVerifier verifier_;
    qint64 verifyWindowMs_ = 60000;
    double verifyTolerance_ = 5.0;
    QTimer ticker_;
    bool linkKnown_ = false;
    bool linkAlive_ = false;
    QDateTime lostAt_;       // the tick that found the telemetry gone
    QDateTime lastFrameAt_;  // the last frame or reply (before the loss, while there is one)
    QDateTime backAt_;       // the first frame or reply after the loss
    std::optional<bool> onAir_;
    std::optional<bool> locked_;
};

}  // namespace txw

Q_DECLARE_METATYPE(txw::SetOutcome)
Q_DECLARE_METATYPE(txw::AddressOutcome)
