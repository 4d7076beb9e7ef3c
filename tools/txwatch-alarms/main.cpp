// txwatch-alarms: tries alarm settings on the recorded past. Runs the station's alarm engine
// over the per-second history of a range with the [Alarms] of a settings file (the station's
// own by default) and prints each alarm it would have raised and cleared beside what the
// journal recorded, then a summary per alarm. Reads the history and the journal read-only (the
// station may be running).
#include "station/core/settings_store.h"
#include "station/events/event_kinds.h"
#include "station/history/export_format.h"
#include "station/history/history.h"
#include "station/history/history_store.h"
#include "station/core/time_args.h"
#include "station/core/tool_options.h"
#include "station/history/time_args.h"
#include "station/journal/journal_store.h"
#include "station/alarms/recorder.h"
#include "tools/txwatch-alarms/what_if.h"
#include "tools/txwatch-alarms/what_if_table.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDatabase>

#include <cstdio>
#include <optional>
#include <string>

namespace {

// The exit statuses named at the end must stay in step with the values main hands to fail.
constexpr const char* kUsage =
    "Usage: txwatch-alarms --from TIME --to TIME [--settings FILE] [--history FILE] [--csv]\n"
    "Runs the station's alarm engine over the recorded seconds from TIME to TIME (the end\n"
    "excluded) with the [Alarms] settings of FILE, and prints each alarm it would have raised\n"
    "and cleared beside what the journal recorded, then per alarm how often it was raised and\n"
    "how long it was active, both ways.\n"
    "\n"
    "  --from TIME, --to TIME  ISO 8601: 2026-12-18, 2026-12-18T17:00, 2026-12-18T17:00:00Z,\n"
    "                          2026-12-18T17:00+01:00; local time unless Z or an offset is given\n"
    "  --settings FILE         the settings file whose [Alarms] are tried (default the\n"
    "                          station's own, $XDG_CONFIG_HOME/Vesk/Vesk.conf)\n"
    "  --history FILE          the history file (default the station's own)\n"
    "  --csv                   the two tables as CSV, an empty line between them\n"
    "  --help, --version\n"
    "\n"
    "A high level is judged on each second's maximum, a low one on its minimum, so no spell the\n"
    "frames had is missed; the live engine sees every frame, so a spell shorter than its delay\n"
    "that the live engine let pass between frames can be counted here, and times differ by up\n"
    "to a second. See txwatch-alarms(1). Exit status: 0 done, 1 the history could not be read,\n"
    "2 bad usage, a missing settings file or no recorded second in the range.\n";

// main dereferences from and to without a test, so a missing end has to be refused before
// earlyAnswer is asked. An empty settings or history string stands for the station's own file.
struct Options : txw::tooloptions::Asked {
    std::optional<std::int64_t> from, to;
    QString settings;
    QString history;
    bool csv = false;
};

constexpr txw::tooloptions::Option kOptions[] = {
    {"--help"},          {"-h"},           {"--version"},  {"--csv"}, {"--settings", true},
    {"--history", true}, {"--from", true}, {"--to", true},
};

// Goes through all the arguments even after a refusal and leaves it to main to act on the outcome.
// An option given twice overwrites its earlier value, so the later one counts.
Options parseOptions(int argc, char** argv) {
    using txw::tooloptions::Found;
    Options o;
    for (const auto& a : txw::tooloptions::scanArguments(txw::tooloptions::argumentsOf(argc, argv), kOptions)) {
        const std::string& arg = a.name;
        // --help=x and --version=x are still answered; a format given a value is no option.
        if (a.found == Found::MissingValue) {
            // This case comes before the names are compared, because the branches further down
            // dereference a.value.
            o.refuse(txw::tooloptions::missingValueError(arg));
        } else if (a.found == Found::Unknown || (a.found == Found::UnwantedValue && arg == "--csv")) {
            o.refuse("unknown argument: " + arg);
        } else if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "--csv") {
            o.csv = true;
        } else if (arg == "--settings") {
            o.settings = QString::fromLocal8Bit(a.value->c_str());
        } else if (arg == "--history") {
            o.history = QString::fromLocal8Bit(a.value->c_str());
        } else if (arg == "--from" || arg == "--to") {
            std::string why;
            const auto t = txw::timeargs::parseTimeArgumentSeconds(*a.value, QDateTime::currentMSecsSinceEpoch(), &why);
            if (!t)
                o.refuse(txw::timeargs::timeArgumentError(arg, *a.value, why));
            else
                (arg == "--from" ? o.from : o.to) = *t;
        }
    }
    // Checked after the loop because --from and --to may come in either order, so only here are
    // both known.
    if (const auto refusal = txw::tooloptions::rangeRefusal(o.from, o.to)) o.refuse(*refusal);
    return o;
}

void put(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Hands the status back so that main can print and leave in one return. Called with 0 and the
// result dropped, it is a plain warning: the run goes on, and stdout keeps only the tables.
int fail(int status, const std::string& text) {
    std::fprintf(stderr, "txwatch-alarms: %s\n", text.c_str());
    return status;
}

// The journal's alarm events of the range, oldest first; nullopt (said on stderr) when there
// is no journal to read.
std::optional<QList<txw::JournalEvent>> journalAlarms(const txw::SettingsStore& station, std::int64_t from,
                                                      std::int64_t to) {
    // The path comes from the station's own settings even when --settings names another file,
    // since the comparison is with what the station itself recorded.
    const QString path = txw::journalPath(station);
    const QString connection = QStringLiteral("journal");
    if (auto e = txw::openJournalReadOnly(path, connection)) {
        fail(0, "the journal cannot be read, its column stays empty: " + e->text().toStdString());
        return std::nullopt;
    }
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    txw::JournalQuery query;
    query.from = QDateTime::fromSecsSinceEpoch(from, Qt::UTC);
    query.until = QDateTime::fromSecsSinceEpoch(to, Qt::UTC);
    // Acknowledgements are not asked for, just as WhatIfRun::take drops them on the other side.
    query.kinds = {txw::eventkind::kAlarmRaised, txw::eventkind::kAlarmCleared};
    query.limit = 0;
    query.oldestFirst = true;
    QList<txw::JournalEvent> rows;
    // A failed query gives nullopt even if some rows had come in, so a partial journal is not
    // shown as a full one.
    if (auto e = txw::queryEvents(db, query, rows)) {
        fail(0, "the journal cannot be read, its column stays empty: " + e->text().toStdString());
        return std::nullopt;
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Options options = parseOptions(argc, argv);
    if (const auto answer = txw::tooloptions::earlyAnswer(options, "txwatch-alarms", kUsage, TXWATCH_VERSION))
        return txw::tooloptions::give(*answer);
    // A path that is missing or names a directory ends here with status 2, before a store is built
    // on it.
    if (!options.settings.isEmpty() && !QFileInfo(options.settings).isFile())
        return fail(2, "no settings file " + options.settings.toStdString());

    // Gives the history and journal paths whatever --settings says; the tried file supplies only
    // the alarm settings.
    const txw::SettingsStore station;
    // std::in_place builds the store inside the optional, so that it need not be copied or moved.
    const std::optional<txw::SettingsStore> tried =
        options.settings.isEmpty() ? std::nullopt : std::optional<txw::SettingsStore>(std::in_place, options.settings);
    const txw::AlarmSettingsLoad alarms = txw::loadAlarmSettings(tried ? *tried : station);
    for (const QString& warning : alarms.warnings) fail(0, warning.toStdString());

    txw::history::StoreError error;
    const QString historyPath = options.history.isEmpty() ? txw::history::historyConfig(station).path : options.history;
    auto store = txw::history::HistoryStore::openReadOnly(historyPath, &error);
    if (!store) return fail(1, error.describe().toStdString());

    const std::int64_t from = *options.from, to = *options.to;
    // One run spans the whole range: its engines carry their state from one slice to the next, so
    // it must not be made anew inside the loop.
    txw::whatif::WhatIfRun run(alarms.configs, from);
    // Without this flag a range with no records would still print its tables, which could be read
    // as a quiet past.
    bool any = false;
    // An hour of seconds at a time, so that a long range never sits in memory at once.
    for (std::int64_t a = from; a < to; a += 3600) {
        // From 0 to 9000 the slices begin at 0, 3600 and 7200, the last one cut at 9000. A second
        // handed out by two slices would count once, because feed passes over a start it has
        // already taken.
        const auto seconds = store->rows(txw::history::Tier::Seconds, a, std::min(to, a + 3600), &error);
        // Nothing has been printed yet, so an error in a late slice leaves no half table on
        // stdout.
        if (error) return fail(1, error.describe().toStdString());
        any = any || !seconds.empty();
        run.feed(seconds);
    }
    if (!any)
        return fail(2, "no recorded second from " + txw::history::isoLocal(from) + " to " + txw::history::isoLocal(to) +
                           " (the seconds are kept for [History] KeepSecondsDays)");
    // Called once, after the last slice: it runs the clock through an unrecorded tail, where
    // delays can still expire and telemetry can be lost.
    const std::vector<txw::AlarmTransition> whatIf = run.finish(to);
    // A journal that cannot be read does not end the run: an empty list takes its place and the
    // status stays 0.
    const auto journal = journalAlarms(station, from, to);
    const txw::whatif::SideBySide table =
        txw::whatif::sideBySide(whatIf, journal.value_or(QList<txw::JournalEvent>{}), from * 1000, to * 1000);
    put(options.csv ? txw::whatif::csvText(table) : txw::whatif::plainText(table));
    return 0;
}
