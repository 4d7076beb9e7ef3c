#include "station/alerts/alert_service.h"

#include "station/alerts/alert_message.h"
#include "station/core/settings_store.h"
#include "station/core/status_log.h"

#include <QSysInfo>
#include <QUuid>

namespace txw {

QString journalDatabasePath(const SettingsStore& store) { return journalPath(store); }

namespace {
QString newUid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
}  // namespace

AlertService::AlertService(SettingsStore& store, Options options, QObject* parent)
    : QObject(parent), store_(store), options_(std::move(options)), secrets_(store) {
    if (!options_.clock) options_.clock = [] { return QDateTime::currentDateTimeUtc(); };
    outbox_ = std::make_unique<OutboxThread>(journalDatabasePath(store_), options_.clock, options_.outboxPollMs);
    connect(outbox_->outbox(), &Outbox::opened, this, [this](bool ok, const QString& error) {
        if (!ok) emit problem(QStringLiteral("alerts outbox: %1").arg(error));
    });
    connect(outbox_->outbox(), &Outbox::sentOnce, this, [this](const QString& tag, const Outcome& out) {
        if (tag.startsWith(QLatin1String("test-")))
            emit testResult(tag.mid(5), out.ok, out.ok ? out.answer : out.error);
    });
    runningSince_ = now();
    day_.reset(runningSince_);
    connect(&timer_, &QTimer::timeout, this, &AlertService::tick);
    timer_.start(options_.tickMs);
    reload();
}

AlertService::~AlertService() = default;

QDateTime AlertService::now() const { return options_.clock(); }

void AlertService::reload() {
    settings_ =
        parseAlertSettings([this](const QString& key) { return store_.read(alertkey::kGroup, key, QString()); });
    if (settings_.stationName.isEmpty()) settings_.stationName = QSysInfo::machineHostName();
    rules_ = std::make_unique<AlertRules>(settings_);
    nextReport_ = settings_.reportTime ? nextReportTime(*settings_.reportTime, now().toLocalTime()) : QDateTime();
    for (const QString& p : settings_.problems) emit problem(p);
    ready_ = false;
    const int generation = ++reloadGeneration_;
    secrets_.load([this, generation](const AlertSecretValues& secrets) {
        if (generation != reloadGeneration_) return;
        DeliveryConfig c;
        if (settings_.mail.on) {
            c.smtpUrl = settings_.mail.url;
            c.requireTls = settings_.mail.requireTls;
            c.smtpUser = settings_.mail.user;
            c.mailFrom = settings_.mail.from;
            c.smtpPassword = secrets.smtpPassword;
        }
        c.caFile = settings_.caFile;
        c.webhookToken = secrets.webhookToken;
        outbox_->setConfig(c, settings_.webhook.on ? settings_.webhook.url : QString());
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
    const QString uid = newUid();
    m.messageId = uid + QStringLiteral("@txwatch");
    m.date = now();
    outbox_->enqueue(OutboxItem{uid, QStringLiteral("mail"), to, subject, mailMessage(m), eventId});
}

void AlertService::dispatch(const std::vector<Alert>& alerts) {
    const QJsonObject readings = readingsJson(readings_);
    for (const Alert& a : alerts) {
        const QString title = alertTitle(a, settings_.stationName);
        const qint64 eventId = a.events.isEmpty() ? 0 : a.events.first().id;
        switch (a.channel) {
        case Channel::Desktop:
            if (notifier_) {
                Severity s = Severity::Info;
                for (const JournalEvent& e : a.events) s = std::max(s, eventSeverity(e));
                notifier_(title, alertText(a, readings), s);
            }
            break;
        case Channel::Mail:
            enqueueMail(a.recipients, title, alertText(a, readings), eventId);
            break;
        case Channel::Webhook: {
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
    day_.addEvent(event);
    dispatch(rules_->onEvent(event, now()));
}

void AlertService::onAcknowledged(const QString& alarm) { rules_->onAcknowledged(alarm); }

void AlertService::onStatus(const StatusView&, const TxStatus& status) {
    readings_ = status.raw;
    if (status.raw.valid) transmitterId_ = status.raw.id;
    day_.addReadings(status, now());
}

void AlertService::ping(const QString& body) {
    if (!settings_.ping.on) return;
    outbox_->sendOnce(QStringLiteral("ping"),
                      OutboxItem{newUid(), QStringLiteral("ping"), {settings_.ping.url}, QString(), body.toUtf8(), 0});
}

void AlertService::onLinkChanged(bool alive) {
    if (alive == alive_) return;
    alive_ = alive;
    if (alive) {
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
    if (alive_ && settings_.ping.on && lastPing_.secsTo(t) >= 60LL * settings_.ping.minutes) {
        lastPing_ = t;
        ping(QStringLiteral("telemetry alive: %1").arg(settings_.stationName));
    }
    if (nextReport_.isValid() && t >= nextReport_) {
        sendReportNow();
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
    day_.reset(t.toLocalTime());
}

void AlertService::sendTestAlert() {
    JournalEvent e;
    e.time = now();
    e.kind = QStringLiteral("alert.test");
    e.severity = QStringLiteral("info");
    e.subject = QStringLiteral("test");
    e.text = QStringLiteral("Test alert from the station");
    const Alert a{Channel::Mail, AlertReason::Event, settings_.mail.to, {e}};
    const QString title = alertTitle(a, settings_.stationName);
    bool any = false;
    if (settings_.mail.on) {
        any = true;
        MailEnvelope m{settings_.mail.from,
                       settings_.mail.to,
                       title,
                       alertText(a, readingsJson(readings_)),
                       newUid() + QStringLiteral("@txwatch"),
                       e.time};
        outbox_->sendOnce(QStringLiteral("test-mail"),
                          OutboxItem{newUid(), QStringLiteral("mail"), settings_.mail.to, title, mailMessage(m), 0});
    }
    if (settings_.webhook.on) {
        any = true;
        const QString uid = newUid();
        outbox_->sendOnce(QStringLiteral("test-webhook"),
                          OutboxItem{uid,
                                     QStringLiteral("webhook"),
                                     {},
                                     title,
                                     webhookBody(a, settings_.stationName, readings_, transmitterId_, uid),
                                     0});
    }
    if (settings_.ping.on) {
        any = true;
        outbox_->sendOnce(
            QStringLiteral("test-ping"),
            OutboxItem{newUid(), QStringLiteral("ping"), {settings_.ping.url}, title, QByteArray("test"), 0});
    }
    if (!any) emit testResult(QStringLiteral("none"), false, QStringLiteral("no channel is configured"));
}

}  // namespace txw
