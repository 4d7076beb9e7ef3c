// What an alert says: the mail (headers and text) and the webhook's JSON body. Plain functions:
// the alert, the station's name, the readings at the time and the alert's unique id in, bytes out.
#pragma once

#include "station/alerts/alert_rules.h"
#include "station/core/tx_status.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace txw {

// The readings in plain units (MHz, W, degrees C, V, A), {"valid": false} while blanked.
QJsonObject readingsJson(const TxReadings& readings);

// One line for a person: "CRITICAL temperature: Temperature above 45.0 C", "12 events in 5 minutes".
QString alertTitle(const Alert& alert, const QString& stationName);
QString alertText(const Alert& alert, const QJsonObject& readings);

struct MailEnvelope {
    QString from;
    QStringList to;
    QString subject;
    QString text;       // plain text, lines separated by \n
    QString messageId;  // without the brackets
    QDateTime date;
};
// An RFC 5322 message with CRLF line ends; a subject outside ASCII is RFC 2047-encoded.
QByteArray mailMessage(const MailEnvelope& mail);

// The webhook's body (documented in the README): id, reason, station, transmitter_id,
// severity, title, text/message/content, time, events, readings.
// `transmitterId` is the last one the telemetry carried, negative while none was seen.
QByteArray webhookBody(const Alert& alert, const QString& stationName, const TxReadings& readings, qint64 transmitterId,
                       const QString& uid);

}  // namespace txw
