// The [Alerts] settings group: which channels carry the station's alerts (e-mail, webhook,
// desktop), the dead-man's ping, the daily report and the rules that keep a flickering alarm
// from flooding anyone. The parse is a plain function over a key lookup; a bad value turns its
// channel off and leaves one message naming the key, the other channels go on.
#pragma once

#include "station/events/severity.h"

#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>
#include <optional>

namespace txw {

struct MailChannel {
    bool on = false;
    QString url;              // smtp://host[:port] or smtps://host[:port]
    bool requireTls = false;  // smtp:// only: refuse to send without STARTTLS
    QString user;
    QString from;
    QStringList to;
    QStringList escalateTo;  // empty: no escalation
    Severity minSeverity = Severity::Warning;
    QStringList kinds;  // empty: every kind but the forecasts
};

struct WebhookChannel {
    bool on = false;
    QString url;
    Severity minSeverity = Severity::Warning;
    QStringList kinds;
};

struct DesktopChannel {
    bool on = true;
    Severity minSeverity = Severity::Warning;
};

struct PingChannel {
    bool on = false;
    QString url;
    int minutes = 5;
};

struct AlertSettings {
    MailChannel mail;
    WebhookChannel webhook;
    DesktopChannel desktop;
    PingChannel ping;
    std::optional<QTime> reportTime;  // local time of the daily report; none when empty
    QString caFile;                   // a certificate to trust besides the system's
    QString stationName;
    int repeatMinutes = 30;  // 0: no repeat
    int escalateMinutes = 15;
    int digestLimit = 10;
    int digestMinutes = 5;
    QStringList problems;  // one line per bad key, naming it
};

// The keys of the group, exactly as stored.
namespace alertkey {
inline const QString kGroup = QStringLiteral("Alerts");
inline const QString kSmtpUrl = QStringLiteral("SmtpUrl");
inline const QString kRequireTls = QStringLiteral("RequireTls");
inline const QString kSmtpUser = QStringLiteral("SmtpUser");
inline const QString kMailFrom = QStringLiteral("MailFrom");
inline const QString kMailTo = QStringLiteral("MailTo");
inline const QString kMailMinSeverity = QStringLiteral("MailMinSeverity");
inline const QString kMailKinds = QStringLiteral("MailKinds");
inline const QString kEscalateTo = QStringLiteral("EscalateTo");
inline const QString kEscalateMinutes = QStringLiteral("EscalateMinutes");
inline const QString kRepeatMinutes = QStringLiteral("RepeatMinutes");
inline const QString kWebhookUrl = QStringLiteral("WebhookUrl");
inline const QString kWebhookMinSeverity = QStringLiteral("WebhookMinSeverity");
inline const QString kWebhookKinds = QStringLiteral("WebhookKinds");
inline const QString kNotify = QStringLiteral("Notify");
inline const QString kNotifyMinSeverity = QStringLiteral("NotifyMinSeverity");
inline const QString kPingUrl = QStringLiteral("PingUrl");
inline const QString kPingMinutes = QStringLiteral("PingMinutes");
inline const QString kReportTime = QStringLiteral("ReportTime");
inline const QString kCaFile = QStringLiteral("CaFile");
inline const QString kStationName = QStringLiteral("StationName");
inline const QString kDigestLimit = QStringLiteral("DigestLimit");
inline const QString kDigestMinutes = QStringLiteral("DigestMinutes");
// The fallback places of the secrets when no keyring service runs.
inline const QString kSmtpPassword = QStringLiteral("SmtpPassword");
inline const QString kWebhookToken = QStringLiteral("WebhookToken");
}  // namespace alertkey

// `read(key)` gives the stored text of a key of the group, empty when it is missing.
AlertSettings parseAlertSettings(const std::function<QString(const QString& key)>& read);

// A bare mail address (local@domain), the form the envelope and the headers take.
bool isMailAddress(const QString& text);

}  // namespace txw
