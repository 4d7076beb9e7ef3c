// The alerts of the station: journal events in, mails, webhook POSTs and desktop notices out,
// through the outbox; the dead-man's ping while telemetry is alive and the daily report. Runs
// on the main thread and never waits there: the outbox's worker thread does the sending.
#pragma once

#include "station/alerts/alert_rules.h"
#include "station/alerts/alert_secrets.h"
#include "station/alerts/alert_settings.h"
#include "station/alerts/day_report.h"
#include "station/alerts/outbox.h"
#include "station/core/subsystem_health.h"
#include "station/core/tx_status.h"
#include "station/events/journal_event.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace txw {

class SettingsStore;

// The journal's database: `[Files] Journal`, by default $XDG_STATE_HOME/Vesk/journal.db.
QString journalDatabasePath(const SettingsStore& store);

// What the outbox needs of the settings and the secrets to send.
DeliveryConfig deliveryConfigOf(const AlertSettings& settings, const AlertSecretValues& secrets);

class AlertService : public QObject {
    Q_OBJECT
public:
    using Notifier = std::function<void(const QString& title, const QString& text, Severity severity)>;

    struct Options {
        Clock clock;              // defaults to the system clock
        int outboxPollMs = 5000;  // how often the outbox looks for due retries
        int tickMs = 10000;       // how often repeats, digests, pings and the report are checked
        // Where the outbox that cannot open and messages that keep failing are said; none: only
        // the problem signal.
        SubsystemHealth* health = nullptr;
        int failingAttempts = 3;  // a message that failed this often makes the alerts "failing"
    };
    AlertService(SettingsStore& store, Options options, QObject* parent = nullptr);
    ~AlertService() override;

    // Reads [Alerts] and the secrets again (after the dialog saved them).
    void reload();
    const AlertSettings& settings() const { return settings_; }
    // The lines about bad keys of the last reload.
    const QStringList& problems() const { return settings_.problems; }

    // The desktop notice (the shell's tray icon); without one, desktop alerts are dropped.
    void setNotifier(Notifier notifier) { notifier_ = std::move(notifier); }

    OutboxThread& outbox() { return *outbox_; }
    bool ready() const { return ready_; }

    // The daily report now, by mail, through the outbox.
    void sendReportNow();
    // One test message through each configured channel, sent once and not kept; each outcome
    // comes back in testResult.
    void sendTestAlert();
    // The same through the channels of `draft` and `secrets` (the Alerts dialog's fields as they
    // stand, saved or not); the station's own configuration stays as it is.
    void sendTestAlert(AlertSettings draft, const AlertSecretValues& secrets);

public slots:
    void onEvent(const txw::JournalEvent& event);
    void onAcknowledged(const QString& alarm);
    void onStatus(const txw::TxStatus& status);
    void onLinkChanged(bool alive);
    void onSerialLost(const QString& reason) { lossReason_ = QStringLiteral("serial port lost: ") + reason; }
    void tick();

signals:
    // The secrets are loaded and the outbox knows where to send.
    void readyChanged();
    void testResult(const QString& channel, bool ok, const QString& text);
    void problem(const QString& text);

private:
    QDateTime now() const;
    void dispatch(const std::vector<Alert>& alerts);
    void sendTest(const AlertSettings& settings, const DeliveryConfig* config);
    void enqueueMail(const QStringList& to, const QString& subject, const QString& text, qint64 eventId);
    void ping(const QString& body);

    SettingsStore& store_;
    Options options_;
    AlertSettings settings_;
    std::unique_ptr<AlertRules> rules_;
    std::unique_ptr<OutboxThread> outbox_;
    AlertSecrets secrets_;
    Notifier notifier_;
    QTimer timer_;
    bool ready_ = false;
    int reloadGeneration_ = 0;

    TxReadings readings_;
    qint64 transmitterId_ = -1;
    bool alive_ = false;
    bool lossNoticeShown_ = false;  // the desktop shows "Telemetry lost" until telemetry is back
    QDateTime lastPing_;
    QString lossReason_;
    DayStats day_;
    QDateTime runningSince_;
    QDateTime nextReport_;
};

}  // namespace txw
