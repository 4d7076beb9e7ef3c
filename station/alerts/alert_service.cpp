/*
 * Journal events, telemetry readings and link changes come in here and leave as queued mails and
 * webhook posts, desktop notices and pings. Events and timer ticks pass through the alert rules,
 * and dispatch renders the alerts they return: desktop ones go straight to the notifier, the rest
 * to the outbox thread. The latest readings are kept as shared state, so a message shows them as
 * they stand when it is rendered. Reload builds the rules at once, while the secrets arrive
 * through a callback, so an item can be queued before the outbox has its delivery configuration.
 */
#include "station/alerts/alert_service.h"

#include "station/core/station_name.h"

#include "station/alerts/alert_message.h"
#include "station/core/settings_store.h"
#include "station/core/status_log.h"

#include <QSysInfo>
#include <algorithm>
#include <QUuid>

namespace txw {

QString journalDatabasePath(const SettingsStore& store) { return journalPath(store); }

namespace {
QString newUid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
}  // namespace

// With mail off, the mail fields, the password included, keep their defaults. The certificate file
// is set regardless, because it is not tied to mail alone.
DeliveryConfig deliveryConfigOf(const AlertSettings& settings, const AlertSecretValues& secrets) {
    DeliveryConfig c;
    if (settings.mail.on) {
        c.smtpUrl = settings.mail.url;
        c.requireTls = settings.mail.requireTls;
        c.smtpUser = settings.mail.user;
        c.mailFrom = settings.mail.from;
        c.smtpPassword = secrets.smtpPassword;
    }
    c.caFile = settings.caFile;
    c.webhookToken = secrets.webhookToken;
    return c;
}

AlertService::AlertService(SettingsStore& store, Options options, QObject* parent)
    : QObject(parent), store_(store), options_(std::move(options)), secrets_(store) {
    // Must come before the outbox is built and before the first now(): calling an empty
    // std::function throws.
    if (!options_.clock) options_.clock = [] { return QDateTime::currentDateTimeUtc(); };
    outbox_ = std::make_unique<OutboxThread>(journalDatabasePath(store_), options_.clock, options_.outboxPollMs);
    connect(outbox_->outbox(), &Outbox::opened, this, [this](bool ok, const QString& error) {
        if (!ok) emit problem(QStringLiteral("alerts outbox: %1").arg(error));
        if (!options_.health) return;
        if (ok)
            options_.health->resumed(QStringLiteral("alerts"), QStringLiteral("The alerts' outbox works again."));
        else
            options_.health->failed(QStringLiteral("alerts"), QStringLiteral("alerts outbox: %1").arg(error),
                                    QStringLiteral("[Files] Journal=%1").arg(journalDatabasePath(store_)));
    });
    if (options_.health) {
        // With the default of 3, tries 1 and 2 raise nothing here; the third and each later one
        // report the failure.
        connect(outbox_->outbox(), &Outbox::failed, this, [this](const QString&, const QString& error, int attempts) {
            if (attempts >= options_.failingAttempts)
                options_.health->failed(
                    QStringLiteral("alerts"),
                    QStringLiteral("an alert could not be sent after %1 tries: %2").arg(attempts).arg(error));
        });
        // Uses the same "alerts" key as the failures above, so a single delivered message reports
        // the whole subsystem as resumed.
        connect(outbox_->outbox(), &Outbox::delivered, this, [this] {
            options_.health->resumed(QStringLiteral("alerts"), QStringLiteral("Alerts are sent again."));
        });
    }
    // Strips the five characters of "test-", so "test-mail" comes back as channel "mail". The
    // regular ping is tagged "ping" and falls through, so its outcome is not reported here.
    connect(outbox_->outbox(), &Outbox::sentOnce, this, [this](const QString& tag, const Outcome& out) {
        if (tag.startsWith(QLatin1String("test-")))
            emit testResult(tag.mid(5), out.ok, out.ok ? out.answer : out.error);
    });
    runningSince_ = now();
    day_.reset(runningSince_);
    connect(&timer_, &QTimer::timeout, this, &AlertService::tick);
    timer_.start(options_.tickMs);
    // Creates rules_, which tick and onEvent use without a null check. The timer is already
    // started, but it can fire only once the event loop runs.
    reload();
}

AlertService::~AlertService() = default;

QDateTime AlertService::now() const { return options_.clock(); }

void AlertService::reload() {
    settings_ =
        parseAlertSettings([this](const QString& key) { return store_.read(alertkey::kGroup, key, QString()); });
    // Replaces the name the parser read, with the same 120 character limit. It has to precede the
    // next line, which hands the settings to the rules.
    settings_.stationName = stationName(store_).left(120);
    // New rules begin with no open alarms and nothing held for a digest; repeats and escalations
    // start again from later events.
    rules_ = std::make_unique<AlertRules>(settings_);
    // An invalid time means no daily report; tick checks for that before comparing.
    nextReport_ = settings_.reportTime ? nextReportTime(*settings_.reportTime, now().toLocalTime()) : QDateTime();
    for (const QString& p : settings_.problems) emit problem(p);
    ready_ = false;
    // Each reload takes a number, and its callback acts only if that number is still the latest.
    // After two quick reloads, the answer to number 1 finds the counter at 2 and returns, so late
    // secrets cannot replace newer ones or set ready_ too early.
    const int generation = ++reloadGeneration_;
    secrets_.load([this, generation](const AlertSecretValues& secrets) {
        if (generation != reloadGeneration_) return;
        outbox_->setConfig(deliveryConfigOf(settings_, secrets),
                           settings_.webhook.on ? settings_.webhook.url : QString());
        ready_ = true;
        emit readyChanged();
    });
}

void AlertService::enqueueMail(const QStringList& to, const QString& subject, const QString& text, qint64 eventId) {
    MailEnvelope m;
    m.from = settings_.mail.from;
    m.to = to;
    m.subject = subject;
    m.text = text;
    // One id serves as the outbox key and the left part of the Message-ID. The message is rendered
    // here, so the queued item already carries its final id and date.
    const QString uid = newUid();
    m.messageId = uid + QStringLiteral("@txwatch");
    m.date = now();
    outbox_->enqueue(OutboxItem{uid, QStringLiteral("mail"), to, subject, mailMessage(m), eventId});
}

void AlertService::dispatch(const std::vector<Alert>& alerts) {
    const QJsonObject readings = readingsJson(readings_);
    for (const Alert& a : alerts) {
        const QString title = alertTitle(a, settings_.stationName);
        // A digest is filed under its first event's id; 0 stands for no event, as in reports,
        // pings and tests.
        const qint64 eventId = a.events.isEmpty() ? 0 : a.events.first().id;
        switch (a.channel) {
        case Channel::Desktop:
            if (notifier_) {
                // A digest takes its highest severity: info and warning together show as warning.
                // This relies on the Severity values rising with gravity.
                Severity s = Severity::Info;
                for (const JournalEvent& e : a.events) s = std::max(s, eventSeverity(e));
                notifier_(title, alertText(a, readings), s);
                // Set only when a notifier really received the loss, alone or inside a digest, so
                // onEvent never replaces a notice that was not shown.
                for (const JournalEvent& e : a.events)
                    if (e.kind == eventkind::kTelemetryLost) lossNoticeShown_ = true;
            }
            break;
        case Channel::Mail:
            enqueueMail(a.recipients, title, alertText(a, readings), eventId);
            break;
        case Channel::Webhook: {
            // The same id goes into the item and the body.
            const QString uid = newUid();
            outbox_->enqueue(OutboxItem{uid,
                                        QStringLiteral("webhook"),
                                        {},
                                        title,
                                        webhookBody(a, settings_.stationName, readings_, transmitterId_, uid),
                                        eventId});
            break;
        }
        }
    }
}

void AlertService::onEvent(const JournalEvent& event) {
    // Counted before the rules decide, so the daily report includes events that no channel sends.
    day_.addEvent(event);
    const std::vector<Alert> alerts = rules_->onEvent(event, now());
    dispatch(alerts);
    // A "Telemetry lost" notice on the desktop does not stay when telemetry is back: the return
    // takes its place, whether or not its own severity would be shown.
    if (event.kind == eventkind::kTelemetryRestored && lossNoticeShown_) {
        lossNoticeShown_ = false;
        const bool shown =
            std::any_of(alerts.begin(), alerts.end(), [](const Alert& a) { return a.channel == Channel::Desktop; });
        // Goes to the notifier directly, past the rules, and only if they returned no desktop
        // alert for this event; otherwise the return would show twice.
        if (!shown && notifier_) {
            const Alert back{Channel::Desktop, AlertReason::Event, {}, {event}};
            notifier_(alertTitle(back, settings_.stationName), alertText(back, readingsJson(readings_)),
                      Severity::Info);
        }
    }
}

void AlertService::onAcknowledged(const QString& alarm) { rules_->onAcknowledged(alarm); }

void AlertService::onStatus(const TxStatus& status) {
    readings_ = status.raw;
    // An invalid frame replaces the readings but not the id, so webhook bodies keep naming the
    // last known transmitter; -1 until one is seen.
    if (status.raw.valid) transmitterId_ = status.raw.id;
    day_.addReadings(status, now());
}

void AlertService::ping(const QString& body) {
    if (!settings_.ping.on) return;
    outbox_->sendOnce(QStringLiteral("ping"),
                      OutboxItem{newUid(), QStringLiteral("ping"), {settings_.ping.url}, QString(), body.toUtf8(), 0});
}

void AlertService::onLinkChanged(bool alive) {
    // Only changes count. alive_ starts false, so a link that is down from the start sends no loss
    // ping.
    if (alive == alive_) return;
    alive_ = alive;
    if (alive) {
        // A reason from onSerialLost is used only if it arrives before the link is reported down.
        // Clearing it here keeps an old serial fault out of a later watchdog loss.
        lossReason_.clear();
        lastPing_ = now();
        ping(QStringLiteral("telemetry alive: %1").arg(settings_.stationName));
    } else {
        ping(QStringLiteral("telemetry lost: %1: %2")
                 .arg(settings_.stationName,
                      lossReason_.isEmpty() ? QStringLiteral("no frame from the transmitter within the watchdog period")
                                            : lossReason_));
    }
}

void AlertService::tick() {
    const QDateTime t = now();
    dispatch(rules_->tick(t));
    // With 5 minutes, the ping is due once 300 seconds have passed since the last, so it can go
    // out up to one tick late. lastPing_ is valid whenever alive_ is true, as onLinkChanged sets
    // both.
    if (alive_ && settings_.ping.on && lastPing_.secsTo(t) >= 60LL * settings_.ping.minutes) {
        lastPing_ = t;
        ping(QStringLiteral("telemetry alive: %1").arg(settings_.stationName));
    }
    if (nextReport_.isValid() && t >= nextReport_) {
        sendReportNow();
        // Computed from the current time, so several missed report times give one report, not a
        // series. A valid nextReport_ implies that reportTime is set, since reload assigns them
        // together.
        nextReport_ = nextReportTime(*settings_.reportTime, t.toLocalTime());
    }
}

void AlertService::sendReportNow() {
    if (!settings_.mail.on) {
        emit problem(QStringLiteral("the daily report goes by e-mail, which is off ([Alerts] SmtpUrl)"));
        return;
    }
    const QDateTime t = now();
    enqueueMail(
        settings_.mail.to,
        QStringLiteral("[%1] Daily report %2").arg(settings_.stationName, t.toLocalTime().date().toString(Qt::ISODate)),
        day_.reportText(settings_.stationName, runningSince_.toLocalTime(), t.toLocalTime()), 0);
    // Must follow reportText, which reads these counts. A report sent by hand at 15:00 leaves only
    // three hours for one due at 18:00; with mail off the early return keeps the counts.
    day_.reset(t.toLocalTime());
}

void AlertService::sendTestAlert() { sendTest(settings_, nullptr); }

void AlertService::sendTestAlert(AlertSettings draft, const AlertSecretValues& secrets) {
    if (draft.stationName.isEmpty()) draft.stationName = settings_.stationName;
    const DeliveryConfig config = deliveryConfigOf(draft, secrets);
    sendTest(draft, &config);
}

void AlertService::sendTest(const AlertSettings& settings, const DeliveryConfig* config) {
    // Through the outbox's configuration, or the one given (the dialog's unsaved fields).
    const auto send = [&](const QString& tag, const OutboxItem& item) {
        if (config)
            outbox_->sendOnceWith(tag, item, *config, settings.webhook.on ? settings.webhook.url : QString());
        else
            outbox_->sendOnce(tag, item);
    };
    // Built by hand and never passed to the rules or the day's counts, so severity limits, kind
    // filters and digests do not affect a test.
    JournalEvent e;
    e.time = now();
    e.kind = QStringLiteral("alert.test");
    e.severity = severityName(Severity::Info);
    e.subject = QStringLiteral("test");
    e.text = QStringLiteral("Test alert from the station");
    const Alert a{Channel::Mail, AlertReason::Event, settings.mail.to, {e}};
    const QString title = alertTitle(a, settings.stationName);
    bool any = false;
    if (settings.mail.on) {
        any = true;
        MailEnvelope m{settings.mail.from,
                       settings.mail.to,
                       title,
                       alertText(a, readingsJson(readings_)),
                       newUid() + QStringLiteral("@txwatch"),
                       e.time};
        send(QStringLiteral("test-mail"),
             OutboxItem{newUid(), QStringLiteral("mail"), settings.mail.to, title, mailMessage(m), 0});
    }
    if (settings.webhook.on) {
        any = true;
        const QString uid = newUid();
        send(QStringLiteral("test-webhook"),
             OutboxItem{uid,
                        QStringLiteral("webhook"),
                        {},
                        title,
                        webhookBody(a, settings.stationName, readings_, transmitterId_, uid),
                        0});
    }
    if (settings.ping.on) {
        any = true;
        send(QStringLiteral("test-ping"),
             OutboxItem{newUid(), QStringLiteral("ping"), {settings.ping.url}, title, QByteArray("test"), 0});
    }
    // Gives the caller an answer even when nothing was sent.
    if (!any) emit testResult(QStringLiteral("none"), false, QStringLiteral("no channel is configured"));
}

}  // namespace txw
