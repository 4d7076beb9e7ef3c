// txwatch-export: the station's history for scripts and spreadsheets. Reads the history file
// of the current user's profile read-only (the station may be running) and prints one line per
// step that has telemetry, as CSV (the default) or JSON.
#include "station/core/settings_store.h"
#include "station/core/time_args.h"
#include "station/core/tool_options.h"
#include "station/history/export_format.h"
#include "station/history/history.h"
#include "station/history/history_store.h"
#include "station/history/time_args.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <optional>
#include <string>

namespace {

constexpr const char* kUsage =
    "Usage: txwatch-export --from TIME --to TIME [--step 1s|1m|1h] [--csv|--json]\n"
    "Prints the transmitter's recorded readings from TIME to TIME (the end excluded), one line\n"
    "per step that has telemetry: the step's start, then minimum, mean and maximum of each\n"
    "reading, then the number of frames. Steps without telemetry have no line.\n"
    "\n"
    "  --from TIME, --to TIME  ISO 8601: 2026-12-18, 2026-12-18T17:00, 2026-12-18T17:00:00.250Z,\n"
    "                          2026-12-18T17:00+01:00; local time unless Z or an offset from\n"
    "                          -12:00 to +14:00 is given; or a span back from now: 90s, 30m,\n"
    "                          24h, 7d\n"
    "  --step 1s|1m|1h         the step (default 1m); 1s covers the seconds still kept\n"
    "                          ([History] KeepSecondsDays), 1m and 1h the minutes\n"
    "  --csv, --json           the output format (default CSV with a header line); one of them\n"
    "  --help, --version\n"
    "\n"
    "The history file is [Files] History in $XDG_CONFIG_HOME/Vesk/Vesk.conf, by default\n"
    "$XDG_STATE_HOME/Vesk/history.db. Exit status: 0 done, 1 the history could not be read,\n"
    "2 bad usage.\n";

// help, version and refuse() come from the base. The bounds are optional so that a missing one
// differs from time 0, which is a valid moment.
struct Options : txw::tooloptions::Asked {
    std::optional<std::int64_t> from, to;
    // In seconds. The default of one minute is also stated in kUsage, so the two have to change
    // together.
    std::int64_t step = 60;
    bool json = false;
    // Needed only to notice --csv together with --json. main looks at json alone, and CSV is what
    // remains.
    bool csv = false;
};

constexpr txw::tooloptions::Option kOptions[] = {
    {"--help"}, {"-h"}, {"--version"}, {"--csv"}, {"--json"}, {"--from", true}, {"--to", true}, {"--step", true},
};

Options parseOptions(int argc, char** argv) {
    using txw::tooloptions::Found;
    Options o;
    // Read once, so both bounds count back from the same moment: --from 2h --to 1h spans exactly
    // 3600 seconds however long parsing takes.
    const std::int64_t nowMs = QDateTime::currentMSecsSinceEpoch();
    // A refusal does not end the loop, so a --help or --version that follows a bad argument is
    // still recorded.
    for (const auto& a : txw::tooloptions::scanArguments(txw::tooloptions::argumentsOf(argc, argv), kOptions)) {
        const std::string& arg = a.name;
        // --help=x and --version=x are still answered; a format given a value is no option.
        if (a.found == Found::MissingValue) {
            o.refuse(txw::tooloptions::missingValueError(arg));
        } else if (a.found == Found::Unknown ||
                   (a.found == Found::UnwantedValue && (arg == "--csv" || arg == "--json"))) {
            o.refuse("unknown argument: " + arg);
        } else if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "--csv" || arg == "--json") {
            (arg == "--csv" ? o.csv : o.json) = true;
            if (o.csv && o.json) o.refuse("--csv and --json exclude each other");
        } else if (arg == "--from" || arg == "--to") {
            std::string why;
            // The history's steps are whole seconds: a fraction rounds down.
            const auto t = txw::timeargs::parseTimeArgumentSeconds(*a.value, nowMs, &why);
            if (!t)
                o.refuse(txw::timeargs::timeArgumentError(arg, *a.value, why));
            else
                (arg == "--from" ? o.from : o.to) = *t;
        } else if (arg == "--step") {
            const auto step = txw::history::parseStep(*a.value);
            if (!step)
                o.refuse("--step '" + *a.value + "': expected 1s, 1m or 1h");
            else
                o.step = *step;
        }
    }
    // Runs after the loop, when both bounds are known in whichever order they came. main
    // dereferences them without a test, so a missing bound has to be refused before it gets there.
    if (const auto refusal = txw::tooloptions::rangeRefusal(o.from, o.to)) o.refuse(*refusal);
    return o;
}

void put(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Options options = parseOptions(argc, argv);
    // Help, version and refused arguments end here, before the settings or the history file are
    // opened.
    if (const auto answer = txw::tooloptions::earlyAnswer(options, "txwatch-export", kUsage, TXWATCH_VERSION))
        return txw::tooloptions::give(*answer);

    const txw::SettingsStore settings;
    const QString path = txw::history::historyConfig(settings).path;
    txw::history::StoreError error;
    auto store = txw::history::HistoryStore::openReadOnly(path, &error);
    if (!store) {
        std::fprintf(stderr, "txwatch-export: %s\n", error.describe().toLocal8Bit().constData());
        return 1;
    }

    // Written before the first read, so a range without telemetry still yields the CSV header or
    // an empty JSON array.
    put(options.json ? "[" : txw::history::csvHeader() + "\n");
    // Lives outside the slice loop because the JSON comma depends on whether any earlier slice
    // printed a row.
    bool first = true;
    // In slices of at most 10000 steps, so that a long range never sits in memory at once;
    // slices end on step boundaries, so no step is split between two.
    const std::int64_t slice = options.step * 10000;
    for (std::int64_t begin = *options.from; begin < *options.to;) {
        // Rounds begin down to its step before adding the slice. With a step of 60 and begin at
        // 90, the slice ends at 60 + 600,000 = 600,060, a multiple of 60, and later slices start
        // on such a boundary. end is always past begin, so the loop finishes.
        const std::int64_t end = std::min(*options.to, begin / options.step * options.step + slice);
        const auto rows = store->steps(begin, end, options.step, &error);
        begin = end;
        // Rows of earlier slices may already be on standard output. A script has to check the exit
        // status, because JSON cut off here lacks its closing bracket.
        if (error) {
            std::fprintf(stderr, "txwatch-export: %s\n", error.describe().toLocal8Bit().constData());
            return 1;
        }
        for (const auto& row : rows) {
            if (options.json) {
                // The separator goes before each object, so no comma is left after the last one,
                // wherever the rows end.
                put(first ? "\n" : ",\n");
                put(txw::history::jsonObject(row));
            } else {
                put(txw::history::csvRow(row) + "\n");
            }
            first = false;
        }
    }
    if (options.json) put(first ? "]\n" : "\n]\n");
    // Output is buffered, so a full disk may show up only at this flush; status 1 then reports it.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
