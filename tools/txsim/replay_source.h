// What a replay plays: the recorded seconds of a history file (the station's history.db) or of
// a CSV written by txwatch-export, each second's readings from its means, on air and locked as
// most of its frames were. Seconds without a record are silence.
#pragma once

#include "tools/txsim/protocol.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace txsim {

struct RecordedSecond {
    std::int64_t t = 0;  // UTC seconds since the epoch
    Readings readings;
};

// The rows of [from, to), ordered by time; `error` says why there are none when the source
// cannot be read.
struct RecordedRows {
    std::vector<RecordedSecond> rows;
    std::string error;
};

// A source opened for a replay: its rows in slices, so that a long range never sits in memory.
class RecordingSource {
public:
    virtual ~RecordingSource() = default;
    virtual RecordedRows rows(std::int64_t from, std::int64_t to) = 0;
    // The first recorded second in [from, to), or -1 when there is none (or on an error, said
    // in `error`).
    virtual std::int64_t firstIn(std::int64_t from, std::int64_t to, std::string* error) = 0;
};

// Opens a history file or an export CSV (told apart by their first bytes). Null with `error`
// set when the file is missing, unreadable, neither of the two, or a CSV without the time and
// the nine mean columns (the error names the missing ones).
std::unique_ptr<RecordingSource> openRecording(const std::string& path, std::string* error);

// An export CSV's text: its rows in [from, to). `error` names a missing column or the line
// that cannot be read.
RecordedRows parseExportCsv(std::string_view text, std::int64_t from, std::int64_t to);

// The mean of `sum` over `count` frames rounded to the nearest whole value, a half to even
// (as the export rounds it), kept within a two-byte wire value.
std::uint16_t wireMean(std::int64_t sum, std::int64_t count);

}  // namespace txsim
