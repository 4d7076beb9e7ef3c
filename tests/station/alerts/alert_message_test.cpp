// What the alerts say: the mail's headers and text, the webhook's JSON, the daily report, the
// report's next time and the retry pauses.
#include "station/alerts/alert_message.h"
#include "station/alerts/day_report.h"
#include "station/alerts/outbox.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

namespace {

using txw::Alert;
using txw::AlertReason;
using txw::Channel;
using txw::JournalEvent;

// Pinned to UTC because tests compare it as literal text: "Fri, 18 Dec 2026 03:12:05 +0000" in the
// mail and "2026-12-18T03:12:05.000Z" in the webhook. Changing it means changing those strings
// too.
const QDateTime kT0(QDate(2026, 12, 18), QTime(3, 12, 5), Qt::UTC);

// Shared sample event. Its severity, kind and text reappear word for word in the expected titles,
// and id 42 in the webhook check.
JournalEvent overheat() {
    JournalEvent e;
    e.id = 42;
    e.time = kT0;
    e.kind = "alarm.raised";
    e.severity = "critical";
    e.subject = "temperature";
    e.text = "Temperature above 45.0 C";
    return e;
}

// Readings are raw scaled integers, as the expected output shows: temp 472 reads as 47.2 C, freq
// 9870 as 98.70 MHz and forward 1002 as 100.2 W.
txw::TxReadings hot() {
    txw::TxReadings r;
    r.valid = true;
    r.id = 12345;
    r.freq = 9870;
    r.forward = 1002;
    r.reflect = 31;
    r.temp = 472;
    r.volt = 480;
    r.current = 55;
    r.mod = 75;
    r.audioLeft = 20;
    r.audioRight = 21;
    return r;
}

TEST(MailMessage, HeadersAndTextCannotBeBrokenByTheirValues) {
    txw::MailEnvelope m;
    m.from = "tx@localhost";
    m.to = {"a@localhost", "b@localhost"};
    // The CR and LF would end the Subject header and start a Bcc header if they were copied
    // through as they stand.
    m.subject = "[Hill] CRITICAL\r\nBcc: evil@localhost";
    m.text = "line one\n.\nline three";
    m.messageId = "abc@txwatch";
    m.date = kT0;
    const QByteArray msg = txw::mailMessage(m);
    const QList<QByteArray> parts = msg.split('\n');
    EXPECT_TRUE(msg.startsWith("Date: Fri, 18 Dec 2026 03:12:05 +0000\r\n")) << msg.constData();
    EXPECT_TRUE(msg.contains("\r\nTo: a@localhost, b@localhost\r\n"));
    // CR and LF each become one space, hence the two spaces before "Bcc:", which stays as plain
    // text inside the subject.
    EXPECT_TRUE(msg.contains("\r\nSubject: [Hill] CRITICAL  Bcc: evil@localhost\r\n"));
    EXPECT_FALSE(msg.contains("\nBcc:"));
    EXPECT_TRUE(msg.contains("\r\nMessage-ID: <abc@txwatch>\r\n"));
    // The blank line ends the headers. Bare LFs in the text become CRLF, and the lone dot is
    // passed on undoubled at this stage.
    EXPECT_TRUE(msg.contains("\r\n\r\nline one\r\n.\r\nline three\r\n"));
    // Splitting at LF leaves the CR at the end of each piece, so a bare LF after text would show
    // up here. The piece after the final newline is empty.
    for (const QByteArray& line : parts) EXPECT_TRUE(line.isEmpty() || line.endsWith('\r')) << line.constData();
}

TEST(MailMessage, SubjectOutsideAsciiIsEncoded) {
    txw::MailEnvelope m{"tx@localhost", {"a@localhost"}, "Über 45 °C", "x", "id@txwatch", kT0};
    const QByteArray msg = txw::mailMessage(m);
    // The whole subject becomes a single base64 encoded word over its UTF-8 bytes, since raw
    // header text is limited to ASCII.
    EXPECT_TRUE(msg.contains("Subject: =?UTF-8?B?" + QString("Über 45 °C").toUtf8().toBase64() + "?=\r\n"));
}

TEST(AlertText, TitlesByReason) {
    const struct {
        AlertReason reason;
        const char* title;
    } cases[] = {
        {AlertReason::Event, "[Hill] CRITICAL alarm.raised: Temperature above 45.0 C"},
        {AlertReason::Repeat, "[Hill] Still unacknowledged: CRITICAL alarm.raised: Temperature above 45.0 C"},
        {AlertReason::Escalation, "[Hill] Escalated, unacknowledged: CRITICAL alarm.raised: Temperature above 45.0 C"},
    };
    for (const auto& c : cases) {
        const Alert a{Channel::Mail, c.reason, {}, {overheat()}};
        EXPECT_EQ(txw::alertTitle(a, "Hill").toStdString(), c.title);
    }
    // A digest title gives the number of events and a kind instead of the severity and text used
    // for the other reasons.
    Alert digest{Channel::Mail, AlertReason::Digest, {}, {overheat(), overheat(), overheat()}};
    EXPECT_EQ(txw::alertTitle(digest, "Hill").toStdString(), "[Hill] 3 events, the latest alarm.raised");
    const QString text = txw::alertText(digest, txw::readingsJson(hot()));
    // The three events share id 42 and are still listed three times, so the text does not merge
    // equal events.
    EXPECT_EQ(text.count("Temperature above 45.0 C"), 3);
    EXPECT_TRUE(text.contains("Temperature  47.2 C"));
    EXPECT_TRUE(text.contains("Frequency    98.70 MHz"));
}

TEST(WebhookBody, CarriesTheDocumentedFields) {
    const Alert a{Channel::Webhook, AlertReason::Event, {}, {overheat()}};
    const QJsonObject o = QJsonDocument::fromJson(txw::webhookBody(a, "Hill", hot(), 12345, "u-1")).object();
    EXPECT_EQ(o["id"].toString(), "u-1");
    EXPECT_EQ(o["reason"].toString(), "event");
    EXPECT_EQ(o["station"].toString(), "Hill");
    EXPECT_EQ(o["transmitter_id"].toInt(), 12345);
    EXPECT_EQ(o["severity"].toString(), "critical");
    EXPECT_EQ(o["time"].toString(), "2026-12-18T03:12:05.000Z");
    EXPECT_EQ(o["text"].toString(), o["title"].toString());
    const QJsonObject e = o["events"].toArray().at(0).toObject();
    // toInt() gives 0 for a JSON string, so this also requires the id to be sent as a number.
    EXPECT_EQ(e["id"].toInt(), 42);
    EXPECT_EQ(e["kind"].toString(), "alarm.raised");
    EXPECT_EQ(e["subject"].toString(), "temperature");
    const QJsonObject r = o["readings"].toObject();
    EXPECT_TRUE(r["valid"].toBool());
    EXPECT_DOUBLE_EQ(r["temperature_c"].toDouble(), 47.2);
    EXPECT_DOUBLE_EQ(r["frequency_mhz"].toDouble(), 98.7);
    EXPECT_DOUBLE_EQ(r["forward_w"].toDouble(), 100.2);

    const QJsonObject blank =
        QJsonDocument::fromJson(txw::webhookBody(a, "Hill", txw::TxReadings{}, -1, "u-2")).object();
    // A transmitter id of -1 is sent as an explicit null. A missing key would read as undefined,
    // for which isNull() is false.
    EXPECT_TRUE(blank["transmitter_id"].isNull());
    EXPECT_FALSE(blank["readings"].toObject()["valid"].toBool());
    // Only "valid" remains when the readings are invalid, so a receiver cannot mistake default
    // zeros for measurements.
    EXPECT_EQ(blank["readings"].toObject().size(), 1);
}

TEST(DayStats, MinMeanMaxOnAirAndAlarms) {
    txw::DayStats d;
    const QDateTime start = kT0;
    d.reset(start);
    txw::TxStatus s;
    s.onAir = true;
    s.raw = hot();
    const int temps[] = {400, 472, 430};
    for (int i = 0; i < 3; ++i) {
        // The last value, 430, stays in s and is used again by the two later readings at 40 s and
        // 400 s.
        s.raw.temp = temps[i];
        d.addReadings(s, start.addSecs(i));
    }
    // Blanked readings count for neither the ranges nor the time on air.
    txw::TxStatus blank;
    // This blank reading still closes the interval begun at 2 s, because time is credited to the
    // state at the interval's start. The 27 s that follow start blank and add nothing.
    d.addReadings(blank, start.addSecs(3));
    d.addReadings(blank, start.addSecs(30));
    // A long gap in the telemetry is not time on air.
    d.addReadings(s, start.addSecs(40));
    // 360 s after the previous reading, so the interval is dropped whole, though the reading
    // itself still enters the ranges.
    d.addReadings(s, start.addSecs(400));
    d.addEvent(overheat());
    JournalEvent cleared = overheat();
    cleared.kind = "alarm.cleared";
    d.addEvent(cleared);

    // Index 2 is the temperature range, so the order of ranges() matters here.
    const auto& temp = d.ranges()[2];
    EXPECT_EQ(temp.count, 5);
    EXPECT_DOUBLE_EQ(temp.min, 40.0);
    EXPECT_DOUBLE_EQ(temp.max, 47.2);
    // The result is in whole seconds, and the report then rounds these 3 s down to "0 h 00 min".
    EXPECT_EQ(d.onAirSeconds(), 3);  // 0->1, 1->2, 2->3
    // The cleared event is not counted as a second alarm.
    ASSERT_EQ(d.alarms().size(), 1);

    const QString text = d.reportText("Hill", start.addDays(-2), start.addSecs(400));
    EXPECT_TRUE(text.contains("Station running since: 2026-12-16T03:12:05"));
    EXPECT_TRUE(text.contains("On air: 0 h 00 min"));
    // The mean covers five samples: (40.0 + 47.2 + 43.0 + 43.0 + 43.0) / 5 = 43.24.
    EXPECT_TRUE(text.contains("Temperature (C)     40.0     43.24      47.2")) << text.toStdString();
    EXPECT_TRUE(text.contains("Alarms of the day: 1"));
}

// The result must lie strictly after now: at exactly 07:00 a 07:00 report moves to the next day.
// In the summer time case the wait is 22.5 hours, so adding a fixed 24 hours to the previous
// report time would give 08:30.
TEST(NextReportTime, Table) {
    const QTimeZone zone("Europe/Berlin");
    const struct {
        QDateTime now;
        QTime at;
        QDateTime expected;
    } cases[] = {
        {QDateTime(QDate(2026, 12, 18), QTime(6, 0), zone), QTime(7, 0),
         QDateTime(QDate(2026, 12, 18), QTime(7, 0), zone)},
        {QDateTime(QDate(2026, 12, 18), QTime(7, 0), zone), QTime(7, 0),
         QDateTime(QDate(2026, 12, 19), QTime(7, 0), zone)},
        {QDateTime(QDate(2026, 12, 31), QTime(23, 59), zone), QTime(0, 0),
         QDateTime(QDate(2027, 1, 1), QTime(0, 0), zone)},
        // Over the change to summer time the report stays at its local hour.
        {QDateTime(QDate(2027, 3, 27), QTime(8, 0), zone), QTime(7, 30),
         QDateTime(QDate(2027, 3, 28), QTime(7, 30), zone)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(txw::nextReportTime(c.at, c.now), c.expected) << c.now.toString().toStdString();
}

// The pause doubles from 30 s and is capped at an hour: attempt 7 gives 30 * 64 = 1920, attempt 8
// would give 3840 and is cut to 3600. Attempt 1000 checks that the doubling does not overflow.
TEST(RetryDelay, GrowsToAnHourAndTwoDaysOfRetriesFitMany) {
    const struct {
        int attempts;
        qint64 seconds;
    } cases[] = {{1, 30}, {2, 60}, {3, 120}, {7, 1920}, {8, 3600}, {9, 3600}, {1000, 3600}};
    for (const auto& c : cases) EXPECT_EQ(txw::retryDelaySeconds(c.attempts), c.seconds) << c.attempts;
    qint64 total = 0;
    int attempts = 0;
    while (total < 24 * 3600) total += txw::retryDelaySeconds(++attempts);
    // The first seven pauses add up to 3810 s, and 23 more of 3600 s bring the total to 86610 s,
    // just past a day, after 30 attempts.
    EXPECT_LT(total, txw::kRetrySeconds);  // still retrying after a whole day
}

}  // namespace
