// The rules over simulated time: routing, the repeat of an unacknowledged critical alarm, the
// escalation, the digest of a burst, and what an acknowledgement stops.
#include "station/alerts/alert_rules.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using txw::Alert;
using txw::AlertReason;
using txw::AlertSettings;
using txw::Channel;
using txw::JournalEvent;

const QDateTime kT0(QDate(2026, 12, 18), QTime(3, 12), Qt::UTC);

JournalEvent event(const QString& kind, const QString& severity, const QString& subject = "temperature") {
    JournalEvent e;
    e.kind = kind;
    e.severity = severity;
    e.subject = subject;
    e.time = kT0;
    return e;
}

AlertSettings mailAndHook() {
    AlertSettings s;
    s.mail.on = true;
    s.mail.to = {"ops@localhost"};
    s.mail.escalateTo = {"chief@localhost"};
    s.mail.minSeverity = txw::Severity::Warning;
    s.webhook.on = true;
    s.webhook.minSeverity = txw::Severity::Critical;
    s.desktop.on = false;
    s.repeatMinutes = 30;
    s.escalateMinutes = 15;
    return s;
}

int count(const std::vector<Alert>& alerts, Channel channel, AlertReason reason) {
    return static_cast<int>(std::count_if(alerts.begin(), alerts.end(),
                                          [&](const Alert& a) { return a.channel == channel && a.reason == reason; }));
}

TEST(AlertRules, RoutesBySeverityAndKind) {
    AlertSettings s = mailAndHook();
    s.mail.kinds = {"alarm", "telemetry"};
    s.desktop.on = true;
    s.desktop.minSeverity = txw::Severity::Info;
    const struct {
        const char* kind;
        const char* severity;
        int mail, hook, desktop;
    } cases[] = {
        {"alarm.raised", "critical", 1, 1, 1},
        {"alarm.raised", "warning", 1, 0, 1},
        {"alarm.cleared", "info", 0, 0, 1},
        {"set.sent", "warning", 0, 0, 1},  // a kind mail does not take
        {"telemetry.lost", "critical", 1, 1, 1},
        {"station.start", "nonsense", 0, 0, 1},  // an unknown severity counts as info
    };
    for (const auto& c : cases) {
        txw::AlertRules rules(s);
        const auto out = rules.onEvent(event(c.kind, c.severity, "x"), kT0);
        EXPECT_EQ(count(out, Channel::Mail, AlertReason::Event), c.mail) << c.kind << " " << c.severity;
        EXPECT_EQ(count(out, Channel::Webhook, AlertReason::Event), c.hook) << c.kind << " " << c.severity;
        EXPECT_EQ(count(out, Channel::Desktop, AlertReason::Event), c.desktop) << c.kind << " " << c.severity;
    }
}

// A forecast is a kind of its own: the desktop and the webhook take it by default, mail only
// where MailKinds names it.
TEST(AlertRules, ForecastsGoToMailOnlyWhenNamed) {
    const struct {
        QStringList mailKinds;
        const char* kind;
        int mail;
    } cases[] = {
        {{}, "forecast.raised", 0},
        {{}, "forecast.cleared", 0},
        {{}, "alarm.raised", 1},
        {{"alarm"}, "forecast.raised", 0},
        {{"alarm", "forecast"}, "forecast.raised", 1},
        {{"forecast.raised"}, "forecast.raised", 1},
        {{"forecast.raised"}, "forecast.cleared", 0},
    };
    for (const auto& c : cases) {
        AlertSettings s = mailAndHook();
        s.mail.kinds = c.mailKinds;
        s.mail.minSeverity = txw::Severity::Info;
        s.webhook.minSeverity = txw::Severity::Warning;
        s.desktop.on = true;
        txw::AlertRules rules(s);
        const auto out = rules.onEvent(event(c.kind, "warning"), kT0);
        const QString what = c.mailKinds.join(',') + " " + c.kind;
        EXPECT_EQ(count(out, Channel::Mail, AlertReason::Event), c.mail) << qPrintable(what);
        EXPECT_EQ(count(out, Channel::Webhook, AlertReason::Event), 1) << qPrintable(what);
        EXPECT_EQ(count(out, Channel::Desktop, AlertReason::Event), 1) << qPrintable(what);
    }
}

// One dropout is told by telemetry.lost and the telemetry alarm, its end by telemetry.restored
// and the alarm's clear, in the order the station records them: each channel gets one alert for
// the loss and, where the return is routed, one for the return; every dropout again.
TEST(AlertRules, OneDropoutGivesOneAlertForTheLossAndOneForTheReturn) {
    const struct {
        const char* name;
        QStringList mailKinds;
        const char* lostSeverity;
        int mailLoss, mailBack, hookLoss, desktopLoss, desktopBack;
    } cases[] = {
        {"every kind", {}, "warning", 1, 0, 1, 1, 1},
        {"alarms only by mail", {"alarm"}, "warning", 1, 0, 1, 1, 1},
        {"the loss kinds only by mail", {"telemetry"}, "warning", 1, 0, 1, 1, 1},
        {"a critical loss", {}, "critical", 1, 0, 1, 1, 1},
    };
    for (const auto& c : cases) {
        AlertSettings s = mailAndHook();
        s.mail.kinds = c.mailKinds;
        s.desktop.on = true;
        s.desktop.minSeverity = txw::Severity::Info;
        s.digestLimit = 100;
        txw::AlertRules rules(s);
        QDateTime now = kT0;
        for (int dropout = 0; dropout < 2; ++dropout) {
            std::vector<Alert> loss, back;
            for (const JournalEvent& e :
                 {event("alarm.raised", "critical", "telemetry"), event("telemetry.lost", c.lostSeverity, "")}) {
                const auto out = rules.onEvent(e, now);
                loss.insert(loss.end(), out.begin(), out.end());
            }
            now = now.addSecs(13);
            for (const JournalEvent& e :
                 {event("telemetry.restored", "info", ""), event("alarm.cleared", "info", "telemetry")}) {
                const auto out = rules.onEvent(e, now);
                back.insert(back.end(), out.begin(), out.end());
            }
            now = now.addSecs(600);
            EXPECT_EQ(count(loss, Channel::Mail, AlertReason::Event), c.mailLoss) << c.name << " #" << dropout;
            EXPECT_EQ(count(back, Channel::Mail, AlertReason::Event), c.mailBack) << c.name << " #" << dropout;
            EXPECT_EQ(count(loss, Channel::Webhook, AlertReason::Event), c.hookLoss) << c.name << " #" << dropout;
            EXPECT_EQ(count(back, Channel::Webhook, AlertReason::Event), 0) << c.name << " #" << dropout;
            EXPECT_EQ(count(loss, Channel::Desktop, AlertReason::Event), c.desktopLoss) << c.name << " #" << dropout;
            EXPECT_EQ(count(back, Channel::Desktop, AlertReason::Event), c.desktopBack) << c.name << " #" << dropout;
        }
    }
    // The other alarms are not touched by it.
    txw::AlertRules rules(mailAndHook());
    EXPECT_EQ(count(rules.onEvent(event("alarm.raised", "critical"), kT0), Channel::Mail, AlertReason::Event), 1);
    EXPECT_EQ(
        count(rules.onEvent(event("alarm.raised", "critical", "reflected"), kT0), Channel::Mail, AlertReason::Event),
        1);
}

// Minutes after the raise at which repeats and the escalation come, for each way it may end.
TEST(AlertRules, RepeatAndEscalationUntilAcknowledgedOrCleared) {
    const struct {
        const char* name;
        int endAtMinute;      // -1: never ends within the two hours
        const char* endKind;  // "ack", "alarm.acknowledged" or "alarm.cleared"
        int repeats;          // mail repeats within 120 minutes
        int escalations;
        int repeatMinutes = 30;
        int escalateMinutes = 15;
    } cases[] = {
        {"unattended", -1, "", 4, 1},  // 30, 60, 90, 120
        {"acknowledged early", 10, "ack", 0, 0},
        {"acknowledged after escalation", 20, "ack", 0, 1},
        {"acknowledged through the journal", 45, "alarm.acknowledged", 1, 1},
        {"cleared", 31, "alarm.cleared", 1, 1},
        // The escalation counts from the raise, not from the last repeat.
        {"escalation later than the repeats", -1, "", 12, 1, 10, 25},
    };
    for (const auto& c : cases) {
        AlertSettings settings = mailAndHook();
        settings.repeatMinutes = c.repeatMinutes;
        settings.escalateMinutes = c.escalateMinutes;
        txw::AlertRules rules(settings);
        rules.onEvent(event("alarm.raised", "critical"), kT0);
        int repeats = 0, escalations = 0, hookRepeats = 0;
        for (int minute = 1; minute <= 120; ++minute) {
            const QDateTime now = kT0.addSecs(60LL * minute);
            if (minute == c.endAtMinute) {
                if (QLatin1String(c.endKind) == QLatin1String("ack"))
                    rules.onAcknowledged("temperature");
                else
                    rules.onEvent(event(c.endKind, "info"), now);
            }
            const auto out = rules.tick(now);
            repeats += count(out, Channel::Mail, AlertReason::Repeat);
            hookRepeats += count(out, Channel::Webhook, AlertReason::Repeat);
            for (const Alert& a : out)
                if (a.reason == AlertReason::Escalation) {
                    ++escalations;
                    EXPECT_EQ(a.recipients, QStringList{"chief@localhost"});
                    EXPECT_EQ(minute, c.escalateMinutes) << c.name;
                }
        }
        EXPECT_EQ(repeats, c.repeats) << c.name;
        EXPECT_EQ(hookRepeats, c.repeats) << c.name;
        EXPECT_EQ(escalations, c.escalations) << c.name;
    }
}

TEST(AlertRules, WarningAlarmIsNeitherRepeatedNorEscalated) {
    txw::AlertRules rules(mailAndHook());
    rules.onEvent(event("alarm.raised", "warning"), kT0);
    for (int minute = 1; minute <= 90; ++minute) EXPECT_TRUE(rules.tick(kT0.addSecs(60LL * minute)).empty());
}

TEST(AlertRules, BurstBecomesDigestsAndCalmReturnsToSingleMessages) {
    AlertSettings s = mailAndHook();
    s.webhook.minSeverity = txw::Severity::Warning;
    txw::AlertRules rules(s);
    int singles = 0, digests = 0, listed = 0;
    auto take = [&](const std::vector<Alert>& out) {
        for (const Alert& a : out) {
            if (a.channel != Channel::Mail) continue;
            if (a.reason == AlertReason::Digest) {
                ++digests;
                listed += a.events.size();
            } else if (a.reason == AlertReason::Event) {
                ++singles;
            }
        }
    };
    // 500 flaps in one minute: a raise and a clear every 120 ms, ticked every 10 s, then calm.
    for (int i = 0; i < 500; ++i) {
        const QDateTime t = kT0.addMSecs(120LL * i);
        take(rules.onEvent(event("alarm.raised", "warning"), t));
        take(rules.onEvent(event("alarm.cleared", "info"), t.addMSecs(60)));
        if (i % 80 == 0) take(rules.tick(t));
    }
    for (int s10 = 7; s10 <= 6 * 20; ++s10) take(rules.tick(kT0.addSecs(10LL * s10)));
    EXPECT_EQ(singles, 10);
    EXPECT_EQ(digests, 1);
    EXPECT_EQ(listed, 490);  // nothing is lost: every raise is either sent alone or listed

    // After a calm period, the next event goes out alone at once.
    const auto later = rules.onEvent(event("alarm.raised", "warning"), kT0.addSecs(60 * 30));
    EXPECT_EQ(count(later, Channel::Mail, AlertReason::Event), 1);
}

TEST(AlertRules, SustainedBurstGivesOneDigestPerPeriod) {
    txw::AlertRules rules(mailAndHook());
    int messages = 0;
    // One warning every 5 s for an hour.
    for (int s = 0; s < 3600; s += 5) {
        const QDateTime t = kT0.addSecs(s);
        for (const Alert& a : rules.onEvent(event("alarm.raised", "warning", "supply"), t))
            messages += a.channel == Channel::Mail;
        for (const Alert& a : rules.tick(t)) messages += a.channel == Channel::Mail;
    }
    // 10 alone, then one digest per 5 minutes.
    EXPECT_LE(messages, 10 + 12);
    EXPECT_GE(messages, 10 + 11);
}

}  // namespace
