/*
 * Decides which journal events become alerts, on which channel and when. onEvent() updates the
 * telemetry state and the open critical alarms, then sends the event through each channel's filter
 * and its gate, which lets single alerts out or holds events for a digest. tick() works on the
 * same open alarms and gates to add escalations, repeats and due digests, so it has to be called
 * regularly. Nothing is sent here: both return the alerts, and the caller supplies the time.
 */
#include "station/alerts/alert_rules.h"

#include <optional>

namespace txw {

QString channelName(Channel channel) {
    switch (channel) {
    case Channel::Mail:
        return QStringLiteral("mail");
    case Channel::Webhook:
        return QStringLiteral("webhook");
    case Channel::Desktop:
        return QStringLiteral("desktop");
    }
    return QString();
}

namespace {

// Mail without a list of kinds carries every kind but the forecasts: an early warning goes to
// the desktop and the webhook unless MailKinds names it.
bool mailTakes(const QStringList& kinds, const QString& kind) {
    if (kinds.isEmpty()) return !kindMatches(QStringLiteral("forecast"), kind);
    return kindMatches(kinds, kind);
}

}  // namespace

AlertRules::AlertRules(AlertSettings settings) : settings_(std::move(settings)) {}

// Severities compare by enum order, so the minimum itself passes. The desktop has no filter by
// kind.
bool AlertRules::routes(Channel channel, const JournalEvent& event) const {
    const Severity s = eventSeverity(event);
    switch (channel) {
    case Channel::Mail:
        return settings_.mail.on && s >= settings_.mail.minSeverity && mailTakes(settings_.mail.kinds, event.kind);
    case Channel::Webhook:
        return settings_.webhook.on && s >= settings_.webhook.minSeverity &&
               kindMatches(settings_.webhook.kinds, event.kind);
    case Channel::Desktop:
        return settings_.desktop.on && s >= settings_.desktop.minSeverity;
    }
    return false;
}

QStringList AlertRules::recipients(Channel channel) const {
    return channel == Channel::Mail ? settings_.mail.to : QStringList();
}

void AlertRules::pass(Channel channel, AlertReason reason, const JournalEvent& event, const QDateTime& now,
                      std::vector<Alert>& out) {
    Gate& g = gates_[static_cast<int>(channel)];
    // Sliding window: with 5 minutes and a limit of 3, three alerts go out singly and a fourth
    // within 5 minutes of the first starts a digest. One sent exactly 5 minutes ago no longer
    // counts.
    const QDateTime windowStart = now.addSecs(-60LL * settings_.digestMinutes);
    while (!g.sent.empty() && g.sent.front() <= windowStart) g.sent.pop_front();
    if (!g.digesting && static_cast<int>(g.sent.size()) < settings_.digestLimit) {
        g.sent.push_back(now);
        out.push_back(Alert{channel, reason, recipients(channel), {event}});
        return;
    }
    if (!g.digesting) {
        g.digesting = true;
        g.heldSince = now;
    }
    // Once digesting, the gate holds everything, even when the window has emptied; only tick()
    // ends that.
    g.held << event;
}

namespace {

// Whether the event tells that the telemetry went (true) or came back (false).
std::optional<bool> telemetryEdge(const JournalEvent& event) {
    if (event.kind == eventkind::kTelemetryLost) return true;
    if (event.kind == eventkind::kTelemetryRestored) return false;
    // A dropout can show up twice, as a telemetry event and as the alarm on the subject
    // "telemetry". Both map to the same edge, so a channel tells it once.
    if (event.subject == QLatin1String("telemetry")) {
        if (event.kind == eventkind::kAlarmRaised) return true;
        if (event.kind == eventkind::kAlarmCleared) return false;
    }
    return std::nullopt;
}

}  // namespace

// Marks the edge as told when it returns true, so ask only for an event that is really going out.
bool AlertRules::firstOfItsTelemetryEdge(Channel channel, const JournalEvent& event) {
    const auto down = telemetryEdge(event);
    if (!down) return true;
    Gate& g = gates_[static_cast<int>(channel)];
    bool& told = *down ? g.toldTelemetryDown : g.toldTelemetryUp;
    if (told) return false;
    told = true;
    return true;
}

std::vector<Alert> AlertRules::onEvent(const JournalEvent& event, const QDateTime& now) {
    std::vector<Alert> out;
    // A new dropout (or a new return) starts a new pair of alerts on every channel.
    if (const auto down = telemetryEdge(event); down && *down != telemetryDown_) {
        // Only a change of direction gets here; the second report of the same dropout leaves the
        // told flags standing.
        telemetryDown_ = *down;
        for (Gate& g : gates_) (*down ? g.toldTelemetryDown : g.toldTelemetryUp) = false;
    }
    if (event.kind == eventkind::kAlarmAcknowledged) {
        onAcknowledged(event.subject);
    } else if (event.kind == eventkind::kAlarmCleared) {
        open_.remove(event.subject);
    } else if (event.kind == eventkind::kAlarmRaised && eventSeverity(event) == Severity::Critical) {
        // Only critical alarms are tracked for escalation and repeats. A new raise replaces the
        // entry and restarts both clocks; acknowledging or clearing removes it.
        open_.insert(event.subject, Open{event, now, now, false});
    }
    for (int c = 0; c < kChannelCount; ++c) {
        const auto channel = static_cast<Channel>(c);
        // routes() must come first: an event the channel filters out must not use up the edge, or
        // the other report of the same dropout would be dropped too.
        if (routes(channel, event) && firstOfItsTelemetryEdge(channel, event))
            pass(channel, AlertReason::Event, event, now, out);
    }
    return out;
}

void AlertRules::onAcknowledged(const QString& alarm) { open_.remove(alarm); }

std::vector<Alert> AlertRules::tick(const QDateTime& now) {
    std::vector<Alert> out;
    for (auto it = open_.begin(); it != open_.end(); ++it) {
        Open& o = it.value();
        // Once per raise, and past the mail's severity and kind filters as well as its gate.
        if (!o.escalated && settings_.mail.on && !settings_.mail.escalateTo.isEmpty() &&
            o.raised.secsTo(now) >= 60LL * settings_.escalateMinutes) {
            o.escalated = true;
            // An escalation is rare and the one message that must get through: no digest.
            out.push_back(Alert{Channel::Mail, AlertReason::Escalation, settings_.mail.escalateTo, {o.event}});
        }
        if (settings_.repeatMinutes > 0 && o.lastSent.secsTo(now) >= 60LL * settings_.repeatMinutes) {
            // Restarted even if no channel takes the repeat. Repeats do pass the gate, so during a
            // burst they join the digest.
            o.lastSent = now;
            for (const Channel channel : {Channel::Mail, Channel::Webhook})
                if (routes(channel, o.event)) pass(channel, AlertReason::Repeat, o.event, now, out);
        }
    }
    for (int c = 0; c < kChannelCount; ++c) {
        Gate& g = gates_[c];
        // heldSince marks the start of the current period, not the last event.
        if (!g.digesting || g.heldSince.secsTo(now) < 60LL * settings_.digestMinutes) continue;
        if (g.held.isEmpty()) {
            // A whole period without an event: back to single messages.
            g.digesting = false;
            // Forgets the earlier sends, so the channel starts again with its full allowance.
            g.sent.clear();
            continue;
        }
        // While the burst goes on, one digest per period.
        const auto channel = static_cast<Channel>(c);
        out.push_back(Alert{channel, AlertReason::Digest, recipients(channel), g.held});
        g.held.clear();
        g.heldSince = now;
    }
    return out;
}

}  // namespace txw
