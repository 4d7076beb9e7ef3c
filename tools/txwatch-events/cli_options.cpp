// The command line of txwatch-events.
#include "tools/txwatch-events/cli_options.h"

#include "station/core/time_args.h"
#include "station/events/severity.h"

#include <QRegularExpression>
#include <string>

namespace txw {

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

EventsOptions parseEventsOptions(const QStringList& arguments, const QDateTime& nowUtc) {
    EventsOptions o;
    o.query.limit = 0;
    // The journal's kinds are words of letters, digits, '_' and '-' joined by dots.
    static const QRegularExpression kindPattern(QStringLiteral("^[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)*(\\.\\*)?$"));
    // The severities' names exactly as the journal writes them.
    static const QStringList severities{severityName(Severity::Info), severityName(Severity::Warning),
                                        severityName(Severity::Critical)};
    for (int i = 1; i < arguments.size(); ++i) {
        QString arg = arguments[i];
        QString value;
        bool inlineValue = false;
        if (arg.startsWith(QStringLiteral("--")) && arg.contains(QLatin1Char('='))) {
            value = arg.mid(arg.indexOf(QLatin1Char('=')) + 1);
            arg = arg.left(arg.indexOf(QLatin1Char('=')));
            inlineValue = true;
        }
        const auto takeValue = [&]() -> bool {
            if (inlineValue) return true;
            if (i + 1 >= arguments.size()) {
                o.error = arg + QStringLiteral(" needs a value");
                return false;
            }
            value = arguments[++i];
            return true;
        };
        const auto noValue = [&]() -> bool {
            if (inlineValue) o.error = arg + QStringLiteral(" takes no value");
            return !inlineValue;
        };
        if (arg == u"--help" || arg == u"-h") {
            if (!noValue()) return o;
            o.help = true;
        } else if (arg == u"--version") {
            if (!noValue()) return o;
            o.version = true;
        } else if (arg == u"--csv" || arg == u"--json") {
            if (!noValue()) return o;
            const EventsFormat f = arg == u"--csv" ? EventsFormat::Csv : EventsFormat::Json;
            if (o.format != EventsFormat::Plain && o.format != f) {
                o.error = QStringLiteral("--csv and --json exclude each other");
                return o;
            }
            o.format = f;
        } else if (arg == u"--follow" || arg == u"-f") {
            if (!noValue()) return o;
            o.follow = true;
        } else if (arg == u"--since" || arg == u"--until") {
            if (!takeValue()) return o;
            const std::string text = value.toStdString();
            std::string why;
            const auto ms = timeargs::parseTimeArgument(text, nowUtc.toMSecsSinceEpoch(), &why);
            if (!ms) {
                o.error = QString::fromStdString(timeargs::timeArgumentError(arg.toStdString(), text, why));
                return o;
            }
            (arg == u"--since" ? o.query.from : o.query.until) = QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
        } else if (arg == u"--kind") {
            if (!takeValue()) return o;
            for (const QString& part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const QString k = part.trimmed();
                if (k.isEmpty()) continue;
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
            if (!takeValue()) return o;
            for (const QString& s : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                if (!severities.contains(s.trimmed())) {
                    o.error = QStringLiteral("--severity: not a severity: %1 (info, warning or critical)").arg(s);
                    return o;
                }
                o.query.severities << s.trimmed();
            }
        } else if (arg == u"--text") {
            if (!takeValue()) return o;
            o.query.text = value;
        } else if (arg == u"--limit") {
            if (!takeValue()) return o;
            bool ok = false;
            const int n = value.toInt(&ok);
            if (!ok || n <= 0) {
                o.error = QStringLiteral("--limit: not a positive whole number: %1").arg(value);
                return o;
            }
            o.query.limit = n;
        } else if (arg == u"--file") {
            if (!takeValue()) return o;
            o.file = value;
        } else {
            o.error = QStringLiteral("unknown option: %1").arg(arguments[i]);
            return o;
        }
    }
    if (o.query.from.isValid() && o.query.until.isValid() && o.query.until <= o.query.from)
        o.error = QStringLiteral("--until must be later than --since");
    return o;
}

}  // namespace txw
