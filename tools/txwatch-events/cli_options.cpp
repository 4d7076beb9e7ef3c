// The command line of txwatch-events.
#include "tools/txwatch-events/cli_options.h"

#include "station/core/time_args.h"
#include "station/core/tool_options.h"
#include "station/events/severity.h"

#include <QRegularExpression>
#include <string>
#include <vector>

namespace txw {
namespace {

// The options marked true take a value. A new option needs an entry here and a branch in
// parseEventsOptions: without the entry it is refused as unknown, without the branch it is
// accepted and does nothing.
constexpr tooloptions::Option kOptions[] = {
    {"--help"},           {"-h"},           {"--version"},     {"--csv"},         {"--json"},
    {"--follow"},         {"-f"},           {"--since", true}, {"--until", true}, {"--kind", true},
    {"--severity", true}, {"--text", true}, {"--limit", true}, {"--file", true},
};

}  // namespace

QString eventsUsage() {
    return QStringLiteral(
        "Usage: txwatch-events [options]\n"
        "Prints the station's event journal, oldest first, read-only (the station may run).\n"
        "\n"
        "  --since TIME       events at or after TIME\n"
        "  --until TIME       events before TIME\n"
        "                     TIME: 2026-03-14, 2026-03-14T03:12, 2026-03-14T03:12:05.250+01:00\n"
        "                     (local time without Z or an offset from -12:00 to +14:00) or a\n"
        "                     span back from now: 90s, 30m, 24h, 7d\n"
        "  --kind KIND        only this kind (alarm.raised) or family (alarm.*); repeat or\n"
        "                     separate with commas for more\n"
        "  --severity LEVEL   info, warning or critical; repeat or separate with commas\n"
        "  --text TEXT        the subject or the text contains TEXT\n"
        "  --limit N          only the newest N events\n"
        "  --csv              CSV (RFC 4180, UTF-8): time,kind,severity,subject,text,id,values\n"
        "  --json             one JSON object per line\n"
        "  --follow           keep printing new events as the station records them\n"
        "  --file PATH        this journal instead of the profile's ([Files] Journal)\n"
        "  --help, --version\n");
}

// Stops at the first error and returns what was read so far, so a caller has to look at error
// before using the query. --help does not end the scan, and a bad option after it still sets
// error. The current time comes in as an argument, so spans given to --since and --until count
// back from the same instant.
EventsOptions parseEventsOptions(const QStringList& arguments, const QDateTime& nowUtc) {
    EventsOptions o;
    // Zero stands for no --limit. A typed 0 is refused further down, so the two cannot be
    // confused.
    o.query.limit = 0;
    // The journal's kinds are words of letters, digits, '_' and '-' joined by dots.
    static const QRegularExpression kindPattern(QStringLiteral("^[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)*(\\.\\*)?$"));
    // The severities' names exactly as the journal writes them.
    static const QStringList severities{severityName(Severity::Info), severityName(Severity::Warning),
                                        severityName(Severity::Critical)};
    std::vector<std::string> given;
    for (qsizetype i = 1; i < arguments.size(); ++i) given.push_back(arguments[i].toStdString());
    for (const tooloptions::Argument& a : tooloptions::scanArguments(given, kOptions)) {
        const QString arg = QString::fromStdString(a.name);
        const QString value = a.value ? QString::fromStdString(*a.value) : QString();
        // The three refusals return at once. Past this switch an option is known and has a value
        // exactly when the table asks for one, which is why *a.value is read below without a test.
        switch (a.found) {
        case tooloptions::Found::MissingValue:
            o.error = QString::fromStdString(tooloptions::missingValueError(a.name));
            return o;
        case tooloptions::Found::UnwantedValue:
            o.error = arg + QStringLiteral(" takes no value");
            return o;
        case tooloptions::Found::Unknown:
            o.error = QStringLiteral("unknown option: %1").arg(QString::fromStdString(a.text));
            return o;
        case tooloptions::Found::Option:
            break;
        }
        if (arg == u"--help" || arg == u"-h") {
            o.help = true;
        } else if (arg == u"--version") {
            o.version = true;
        } else if (arg == u"--csv" || arg == u"--json") {
            const EventsFormat f = arg == u"--csv" ? EventsFormat::Csv : EventsFormat::Json;
            // Only a change of format is refused: --csv twice is accepted, --csv followed by
            // --json is not.
            if (o.format != EventsFormat::Plain && o.format != f) {
                o.error = QStringLiteral("--csv and --json exclude each other");
                return o;
            }
            o.format = f;
        } else if (arg == u"--follow" || arg == u"-f") {
            o.follow = true;
        } else if (arg == u"--since" || arg == u"--until") {
            const std::string& text = *a.value;
            std::string why;
            const auto ms = timeargs::parseTimeArgument(text, nowUtc.toMSecsSinceEpoch(), &why);
            if (!ms) {
                o.error = QString::fromStdString(timeargs::timeArgumentError(arg.toStdString(), text, why));
                return o;
            }
            (arg == u"--since" ? o.query.from : o.query.until) = QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
        } else if (arg == u"--kind") {
            // Repeated options and comma lists add to the same list. "alarm.raised, alarm.*,"
            // gives two kinds: the blank is trimmed and the empty part after the last comma is
            // skipped.
            for (const QString& part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const QString k = part.trimmed();
                if (k.isEmpty()) continue;
                // Only the form is checked, so a well-formed kind that no event has is accepted.
                // "alarm" and "alarm.*" pass; "*", "al*" and "alarm." do not.
                if (!kindPattern.match(k).hasMatch()) {
                    o.error = QStringLiteral(
                                  "--kind: not a kind: %1 (a kind such as alarm.raised, or a family such "
                                  "as alarm.*)")
                                  .arg(k);
                    return o;
                }
                o.query.kinds << k;
            }
        } else if (arg == u"--severity") {
            for (const QString& s : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                // The match is exact, case included. A part of blanks only is an error here,
                // whereas --kind skips it: "info," is accepted, "info, " is refused.
                if (!severities.contains(s.trimmed())) {
                    o.error = QStringLiteral("--severity: not a severity: %1 (info, warning or critical)").arg(s);
                    return o;
                }
                o.query.severities << s.trimmed();
            }
        } else if (arg == u"--text") {
            // Taken as typed, blanks included, since they may belong to the text searched for. If
            // the option is repeated, the last one counts.
            o.query.text = value;
        } else if (arg == u"--limit") {
            bool ok = false;
            const int n = value.toInt(&ok);
            // toInt also fails on numbers too large for an int, so 3000000000 gets the same
            // message as "ten", 0 or -5.
            if (!ok || n <= 0) {
                o.error = QStringLiteral("--limit: not a positive whole number: %1").arg(value);
                return o;
            }
            o.query.limit = n;
        } else if (arg == u"--file") {
            o.file = value;
        }
    }
    // Checked after the loop because the two options may come in either order. Equal times are
    // refused as well, since --until is exclusive and nothing could lie between them. A bound that
    // was not given is an invalid QDateTime and skips the check.
    if (o.query.from.isValid() && o.query.until.isValid() && o.query.until <= o.query.from)
        o.error = QStringLiteral("--until must be later than --since");
    return o;
}

}  // namespace txw
