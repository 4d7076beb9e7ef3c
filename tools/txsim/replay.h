// txsim --replay: the options that pick a recording and a range, and the feed that plays its
// seconds on the transmitter's ticks, one recorded second a tick.
#pragma once

#include "tools/txsim/options.h"
#include "tools/txsim/replay_source.h"
#include "tools/txsim/transmitter.h"

#include <QElapsedTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace txsim {

struct ReplayOptions {
    std::string source;
    std::int64_t from = 0, to = 0;  // UTC seconds, [from, to)
    double speed = 1.0;             // recorded seconds per wall second
};

// Takes --replay, --from, --to and --speed out of the arguments; the rest (the link) is for
// parseOptions. `replay` is empty when there is no --replay; `error` says what is wrong.
struct ReplayArgs {
    std::optional<ReplayOptions> replay;
    std::vector<std::string_view> rest;
    std::string error;
};
ReplayArgs takeReplayArgs(const std::vector<std::string_view>& args);

// Plays a recording: the readings of tick n are the second from + n (with the given
// identifier), silence where nothing was recorded; over once from + n reaches to. It prints the
// recorded time it is at once a wall second.
class ReplayFeed : public TickFeed {
public:
    ReplayFeed(std::unique_ptr<RecordingSource> source, const ReplayOptions& options, std::uint16_t identifier);
    std::optional<Readings> at(std::uint64_t tick) override;
    bool over(std::uint64_t tick) const override;
    std::string error() const { return error_; }

private:
    std::unique_ptr<RecordingSource> source_;
    ReplayOptions options_;
    std::uint16_t identifier_;
    std::vector<RecordedSecond> slice_;
    std::size_t next_ = 0;
    std::int64_t sliceEnd_ = 0;
    QElapsedTimer printed_;
    std::string error_;
};

// The feed of a replay, or null with `error` saying why: a source that cannot be read or has
// no recorded second in the range.
std::unique_ptr<ReplayFeed> openReplay(const ReplayOptions& replay, const Options& options, std::string* error);

// The replay's part of --help.
std::string replayHelpText();

// "2026-12-18T17:14:03+01:00", in local time.
std::string recordedTime(std::int64_t utcSeconds);

}  // namespace txsim
