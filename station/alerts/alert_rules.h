// Which journal events become alerts, on which channel and when: routing by severity and kind,
// the repeat of a critical alarm nobody has acknowledged, the escalation to a second list of
// recipients, and the digest that folds a burst of events into one message. Plain state over
// injected time: events and ticks in, alerts out.
#pragma once

#include "station/alerts/alert_settings.h"
#include "station/events/event_kinds.h"
#include "station/events/journal_event.h"

#include <QDateTime>
#include <QHash>
#include <QList>

#include <array>
#include <deque>
#include <vector>

namespace txw {

enum class Channel { Mail = 0, Webhook = 1, Desktop = 2 };
inline constexpr int kChannelCount = 3;
QString channelName(Channel channel);

enum class AlertReason { Event, Repeat, Escalation, Digest };

struct Alert {
    Channel channel = Channel::Mail;
    AlertReason reason = AlertReason::Event;
    QStringList recipients;      // mail: the addresses
    QList<JournalEvent> events;  // one, or the events a digest lists
};

class AlertRules {
public:
    explicit AlertRules(AlertSettings settings);

    std::vector<Alert> onEvent(const JournalEvent& event, const QDateTime& now);
    // Stops the repeat and the escalation of that alarm.
    void onAcknowledged(const QString& alarm);
    // Repeats, escalations and digests that are due.
    std::vector<Alert> tick(const QDateTime& now);

    // The critical alarms still waiting for an acknowledgement.
    QStringList openAlarms() const { return open_.keys(); }

private:
    struct Open {
        JournalEvent event;
        QDateTime raised;
        QDateTime lastSent;
        bool escalated = false;
    };
    struct Gate {
        std::deque<QDateTime> sent;      // the messages of the last digest period
        bool digesting = false;          // over the limit: events wait for the next digest
        QList<JournalEvent> held;        // events waiting for the digest
        QDateTime heldSince;             // start of the current digest period
        bool toldTelemetryDown = false;  // the current dropout has had its alert on this channel
        bool toldTelemetryUp = false;    // the current return has had its alert
    };
    // A dropout is told by two events (telemetry.lost and the telemetry alarm's raise), its
    // end by two more: each channel gets one alert for the loss and one for the return.
    bool firstOfItsTelemetryEdge(Channel channel, const JournalEvent& event);

    bool routes(Channel channel, const JournalEvent& event) const;
    void pass(Channel channel, AlertReason reason, const JournalEvent& event, const QDateTime& now,
              std::vector<Alert>& out);
    QStringList recipients(Channel channel) const;

    AlertSettings settings_;
    QHash<QString, Open> open_;
    std::array<Gate, kChannelCount> gates_;
    bool telemetryDown_ = false;
};

}  // namespace txw
