// The replay's command line and its feed.
#include "tools/txsim/replay.h"

#include "station/history/export_format.h"
#include "station/core/time_args.h"
#include "tools/txsim/console.h"

#include <algorithm>
#include <charconv>
#include <QDateTime>
#include <cmath>
#include <cstdio>

namespace txsim {
namespace {

// A slice is the stretch of recording that ReplayFeed::at holds in memory. A range of 8000 seconds
// is read as two slices of 3600 and a last one of 800.
constexpr std::int64_t kSliceSeconds = 3600;  // read an hour of seconds at a time

}  // namespace

std::string replayHelpText() {
    return R"(Replay:
  txsim serial --link PATH --replay SOURCE --from TIME --to TIME [--speed N]
  txsim tcp [--listen [HOST:]PORT] --replay SOURCE --from TIME --to TIME [--speed N]

  --replay SOURCE     plays recorded telemetry instead of the model: SOURCE is the station's
                      history file (history.db) or a CSV written by txwatch-export
  --from, --to TIME   the range [from, to), "2026-12-18T03:00", "2026-12-18 03:00:05" or with
                      Z or an offset; local time otherwise
  --speed N           recorded seconds per wall second, 0.01 to 80 (default 1, as it happened)

One frame (one status reply over tcp) for each recorded second, from that second's mean
readings, on air and locked as most of its frames were (a CSV carries neither: it plays on air
and locked); a second with no record is silence, so a recorded telemetry loss is lost again.
The recorded time is printed once a second ("at 2026-12-18T03:00:05+01:00"). A source that is
neither file, a CSV without the time and mean columns, or a range without a recorded second
ends the run at once with exit status 2.
)";
}

std::string recordedTime(std::int64_t utcSeconds) { return txw::history::isoLocal(utcSeconds); }

// One pass sorts the arguments, and the checks on how they combine come after it, so the options
// may stand in any order. A repeated option keeps its last value. The replay member is filled only
// at the very end, so every return with an error leaves it empty. The views in rest point into the
// caller's text, which has to outlive them.
ReplayArgs takeReplayArgs(const std::vector<std::string_view>& args) {
    ReplayArgs out;
    ReplayOptions o;
    bool replay = false;
    std::optional<std::int64_t> from, to;
    std::string firstStray;
    // Without --replay, --speed is the simulated transmitter's own pace: the options take it.
    const bool replayWanted = std::any_of(args.begin(), args.end(),
                                          [](std::string_view a) { return a.substr(0, a.find('=')) == "--replay"; });
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const auto eq = arg.find('=');
        const std::string_view name = arg.substr(0, eq);
        // The pace's value moves along with its name, whether written "--speed=2" or "--speed 2",
        // so that parseOptions sees the pair unbroken.
        if (!replayWanted && name == "--speed") {
            out.rest.push_back(arg);
            if (eq == std::string_view::npos && i + 1 < args.size()) out.rest.push_back(args[++i]);
            continue;
        }
        if (name != "--replay" && name != "--from" && name != "--to" && name != "--speed") {
            // An option that only makes sense for the model is remembered but still passed on. It
            // becomes an error after the loop, and only the first one is named.
            if (name == "--rate" || name == "--scenario" || name == "--dropout-after" || name == "--dropout-for" ||
                name == "--frames" || name == "--failure-after")
                if (firstStray.empty()) firstStray = std::string(name);
            out.rest.push_back(arg);
            continue;
        }
        std::string_view value;
        // An equals sign settles where the value is, even when nothing follows it: "--from=" has
        // an empty value and does not swallow the next argument.
        if (eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            out.error = std::string(name) + " needs a value";
            return out;
        }
        std::string why;
        if (name == "--replay") {
            if (value.empty()) {
                out.error = "--replay needs a history file or an export CSV";
                return out;
            }
            replay = true;
            o.source = value;
        } else if (name == "--speed") {
            double speed = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), speed);
            // from_chars stops quietly at the first character it cannot use, so "2x" is caught
            // only by comparing the end. It also accepts "inf" and "nan", which the last test
            // turns away.
            if (ec != std::errc() || end != value.data() + value.size() || !std::isfinite(speed)) {
                out.error = "bad number for --speed: '" + std::string(value) + "'";
                return out;
            }
            // At 19200 bit/s and ten bits per byte the line carries 1920 bytes a second, which is
            // 80 frames of 24 bytes.
            if (speed < 0.01 || speed > kLineFramesPerSecond) {
                char limit[16];
                std::snprintf(limit, sizeof limit, "%g", kLineFramesPerSecond);
                out.error = "--speed must be from 0.01 to " + std::string(limit) + " (the most the line carries)";
                return out;
            }
            o.speed = speed;
        } else {
            const auto t = txw::timeargs::parseTimeArgumentSeconds(value, QDateTime::currentMSecsSinceEpoch(), &why);
            if (!t) {
                out.error = txw::timeargs::timeArgumentError(name, value, why);
                return out;
            }
            (name == "--from" ? from : to) = *t;
        }
    }
    if (!replay) {
        if (from || to) out.error = "--from and --to go with --replay";
        return out;
    }
    if (!firstStray.empty()) {
        out.error = firstStray + " does not go with --replay (the recording sets the readings; --speed the pace)";
        return out;
    }
    if (!from) {
        out.error = "--replay needs --from";
        return out;
    }
    if (!to) {
        out.error = "--replay needs --to";
        return out;
    }
    // The end is exclusive, so equal times would make an empty range and are refused too.
    if (*from >= *to) {
        out.error = "--from must lie before --to";
        return out;
    }
    o.from = *from;
    o.to = *to;
    out.replay = o;
    return out;
}

// With the slice's end set to the start of the range, the first tick finds its second outside the
// empty slice and loads one.
ReplayFeed::ReplayFeed(std::unique_ptr<RecordingSource> source, const ReplayOptions& options, std::uint16_t identifier)
    : source_(std::move(source)), options_(options), identifier_(identifier), sliceEnd_(options.from) {}

std::unique_ptr<ReplayFeed> openReplay(const ReplayOptions& replay, const Options& options, std::string* error) {
    std::unique_ptr<RecordingSource> source = openRecording(replay.source, error);
    if (!source) return nullptr;
    std::string why;
    // A negative answer has two meanings: with a reason filled in the reading failed, without one
    // the range is simply empty. Checking here ends a fruitless replay before its first tick.
    if (source->firstIn(replay.from, replay.to, &why) < 0) {
        *error = why.empty() ? replay.source + " has no recorded second from " + recordedTime(replay.from) + " to " +
                                   recordedTime(replay.to)
                             : why;
        return nullptr;
    }
    return std::make_unique<ReplayFeed>(std::move(source), replay, options.address);
}

// Either a failed read or the end of the range finishes the replay. From 100 to 103, ticks 0, 1
// and 2 play and tick 3 is over.
bool ReplayFeed::over(std::uint64_t tick) const {
    return !error_.empty() || options_.from + static_cast<std::int64_t>(tick) >= options_.to;
}

// Ticks must not go backwards: the position in the slice only moves forward, so an earlier second
// would come back as silence. Ticks may be skipped, since the search passes over the seconds in
// between.
std::optional<Readings> ReplayFeed::at(std::uint64_t tick) {
    const std::int64_t t = options_.from + static_cast<std::int64_t>(tick);
    if (!printed_.isValid() || printed_.elapsed() >= 1000) {
        printLine("at " + recordedTime(t));
        // A QElapsedTimer that was never started may not be restarted, hence the two branches. At
        // speed 80 about eighty ticks pass between two printed times.
        if (printed_.isValid())
            printed_.restart();
        else
            printed_.start();
    }
    if (t >= sliceEnd_) {
        // The new slice starts at the second being asked for, not at the old end, so skipped ticks
        // cost no reading.
        const std::int64_t end = std::min(options_.to, t + kSliceSeconds);
        RecordedRows rows = source_->rows(t, end);
        if (!rows.error.empty()) {
            // Keeping the error makes over() true from now on. Without it the empty result would
            // look like a recorded silence and the replay would run on.
            error_ = rows.error;
            printProblem(error_);
            return std::nullopt;
        }
        slice_ = std::move(rows.rows);
        next_ = 0;
        sliceEnd_ = end;
    }
    while (next_ < slice_.size() && slice_[next_].t < t) ++next_;
    // No record for this second means silence. If two records share a second the first is played,
    // and the next tick steps past the other.
    if (next_ >= slice_.size() || slice_[next_].t != t) return std::nullopt;
    Readings r = slice_[next_].readings;
    // The sources leave the identifier at zero, so the frames get the one given at construction.
    r.id = identifier_;
    return r;
}

}  // namespace txsim
