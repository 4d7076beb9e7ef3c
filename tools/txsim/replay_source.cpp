// Reading a recording for the replay: the history file through the station's own read-only
// store, an export CSV line by line.
#include "tools/txsim/replay_source.h"

#include "station/history/history_store.h"
#include "station/core/time_args.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace txsim {
namespace {

using txw::history::kReadingCount;

// The reading's wire field, in the order of the stored columns.
std::uint16_t& field(Readings& r, int reading) {
    // The position in this list is the reading's index in the store and in the CSV's column names,
    // so reordering it would send values out in the wrong fields. The index is not checked and has
    // to be from 0 to kReadingCount - 1.
    std::array<std::uint16_t*, kReadingCount> fields{&r.freq,    &r.forward, &r.reflect, &r.temp, &r.volt,
                                                     &r.current, &r.mod,     &r.left,    &r.right};
    return *fields[static_cast<std::size_t>(reading)];
}

// Holds a value at the ends of the two-byte range instead of letting the cast wrap: -5 becomes 0
// and 70000 becomes 65535, where a bare cast would give 4464.
std::uint16_t clampWire(std::int64_t value) {
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(value, 0, 65535));
}

class HistorySource : public RecordingSource {
public:
    explicit HistorySource(std::unique_ptr<txw::history::HistoryStore> store) : store_(std::move(store)) {}

    // Turns each stored second into wire readings by dividing its sums by its frame count. A
    // failed query returns its message and no rows.
    RecordedRows rows(std::int64_t from, std::int64_t to) override {
        RecordedRows out;
        txw::history::StoreError error;
        const auto records = store_->rows(txw::history::Tier::Seconds, from, to, &error);
        if (error) {
            out.error = error.describe().toStdString();
            return out;
        }
        out.rows.reserve(records.size());
        for (const txw::history::Record& r : records) {
            RecordedSecond s;
            s.t = r.start;
            // Doubling the count compares with half the frames without a division. A tie counts as
            // on air: 1 of 2 frames is enough, 1 of 3 is not. The lock below follows the same
            // rule.
            s.readings.onAir = 2 * std::int64_t{r.onAirFrames} >= r.frames;
            s.readings.locked = 2 * std::int64_t{r.lockedFrames} >= r.frames;
            for (int i = 0; i < kReadingCount; ++i) field(s.readings, i) = wireMean(r.stats[i].sum, r.frames);
            out.rows.push_back(s);
        }
        return out;
    }

    std::int64_t firstIn(std::int64_t from, std::int64_t to, std::string* error) override {
        // A day at a time: an empty range of the year costs a few hundred indexed look-ups.
        for (std::int64_t a = from; a < to; a += 86400) {
            txw::history::StoreError e;
            // The last window is cut at the end of the range. Windows are half-open, so neighbours
            // neither overlap nor leave a gap, and the search stops at the first one holding a
            // record.
            const auto found = store_->rows(txw::history::Tier::Seconds, a, std::min(to, a + 86400), &e);
            if (e) {
                *error = e.describe().toStdString();
                return -1;
            }
            if (!found.empty()) return found.front().start;
        }
        return -1;
    }

private:
    std::unique_ptr<txw::history::HistoryStore> store_;
};

class CsvSource : public RecordingSource {
public:
    // The seconds must come sorted by time, because rows() finds its start by binary search.
    // parseExportCsv delivers them that way.
    explicit CsvSource(std::vector<RecordedSecond> all) : all_(std::move(all)) {}

    RecordedRows rows(std::int64_t from, std::int64_t to) override {
        RecordedRows out;
        auto it = std::lower_bound(all_.begin(), all_.end(), from,
                                   [](const RecordedSecond& s, std::int64_t t) { return s.t < t; });
        for (; it != all_.end() && it->t < to; ++it) out.rows.push_back(*it);
        return out;
    }

    std::int64_t firstIn(std::int64_t from, std::int64_t to, std::string*) override {
        const RecordedRows found = rows(from, to);
        return found.rows.empty() ? -1 : found.rows.front().t;
    }

private:
    std::vector<RecordedSecond> all_;
};

// Empty cells are kept: "a,,b" gives three cells, "a," gives two and an empty line gives one. The
// cells are views into the line, so its text must outlive them.
std::vector<std::string_view> splitCells(std::string_view line) {
    std::vector<std::string_view> cells;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        cells.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return cells;
        start = comma + 1;
    }
}

// "98.70" with 2 decimals is 9870; a leading ' (the export's guard for spreadsheets) is passed
// over. Fewer decimals are padded, more are refused.
std::optional<std::int64_t> scaled(std::string_view text, int decimals) {
    // The guard goes before the sign is looked at, so "'-1.5" with 2 decimals is read as -150.
    if (!text.empty() && text.front() == '\'') text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    std::int64_t whole = 0;
    // Counts the digits after the point; -1 means that no point has been seen yet.
    int after = -1;
    bool any = false;
    for (const char c : text) {
        if (c == '.' && after < 0) {
            after = 0;
            continue;
        }
        // A second point ends up here and is refused like any other stray character. The size test
        // comes before the multiplication, so the number stays far below what 64 bits hold.
        if (c < '0' || c > '9' || whole > 1'000'000'000) return std::nullopt;
        whole = whole * 10 + (c - '0');
        any = true;
        if (after >= 0 && ++after > decimals) return std::nullopt;
    }
    // Text without a single digit, such as "", "-" or ".", is no number, while "5." and ".5" both
    // are.
    if (!any) return std::nullopt;
    // Pads the missing decimals: "98.7" with 2 decimals has reached 987 with one digit after the
    // point and becomes 9870. A whole "98" is padded twice.
    for (int i = std::max(after, 0); i < decimals; ++i) whole *= 10;
    return negative ? -whole : whole;
}

}  // namespace

// Rounds the mean to the nearest whole number, a tie going to the even neighbour, in integers
// throughout. 5 over 2 gives 2 and 7 over 2 gives 4. A count of zero or less gives 0, which also
// avoids a division by zero.
std::uint16_t wireMean(std::int64_t sum, std::int64_t count) {
    if (count <= 0) return 0;
    std::int64_t q = sum / count;
    std::int64_t r = sum % count;
    // C++ division cuts towards zero and leaves a negative remainder for a negative sum. This
    // moves to the floor, so that the tie test below always sees a remainder from 0 to count - 1:
    // -7 over 2 goes from -3 remainder -1 to -4 remainder 1.
    if (r < 0) {
        --q;
        r += count;
    }
    if (2 * r > count || (2 * r == count && q % 2 != 0)) ++q;
    return clampWire(q);
}

// Columns are found by name, so their order does not matter and further ones are ignored. One bad
// line fails the whole text, even when its time lies outside the range, because the range is
// applied only after a line has been read in full.
RecordedRows parseExportCsv(std::string_view text, std::int64_t from, std::int64_t to) {
    RecordedRows out;
    std::size_t pos = 0;
    // Takes LF and CR LF endings and a last line without either. A final line end does not produce
    // an extra empty line.
    auto nextLine = [&](std::string_view& line) {
        if (pos >= text.size()) return false;
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = end + 1;
        return true;
    };
    std::string_view header;
    if (!nextLine(header)) {
        out.error = "the CSV is empty (no header line)";
        return out;
    }
    const std::vector<std::string_view> names = splitCells(header);
    auto column = [&](const std::string& name) -> int {
        const auto it = std::find(names.begin(), names.end(), name);
        return it == names.end() ? -1 : static_cast<int>(it - names.begin());
    };
    const int timeColumn = column("time");
    std::array<int, kReadingCount> meanColumn{};
    std::string missing;
    if (timeColumn < 0) missing = "time";
    // Missing columns are gathered rather than reported one at a time, so the message names them
    // all.
    for (int i = 0; i < kReadingCount; ++i) {
        const std::string name = std::string(txw::history::readingName(i)) + "_mean";
        meanColumn[static_cast<std::size_t>(i)] = column(name);
        if (meanColumn[static_cast<std::size_t>(i)] < 0) missing += (missing.empty() ? "" : ", ") + name;
    }
    if (!missing.empty()) {
        out.error = "the CSV has no column " + missing + " (a CSV written by txwatch-export has them)";
        return out;
    }
    std::string_view line;
    for (int number = 2; nextLine(line); ++number) {
        if (line.empty()) continue;
        const std::vector<std::string_view> cells = splitCells(line);
        // Rows read so far are dropped, so a result with an error never carries half a recording.
        const auto bad = [&](const std::string& why) {
            out.rows.clear();
            out.error = "line " + std::to_string(number) + ": " + why;
            return out;
        };
        if (cells.size() != names.size())
            return bad(std::to_string(cells.size()) + " cells where the header has " + std::to_string(names.size()));
        std::string why;
        const auto typed = txw::timeargs::parseTypedTime(cells[static_cast<std::size_t>(timeColumn)], &why);
        if (!typed) return bad("time '" + std::string(cells[static_cast<std::size_t>(timeColumn)]) + "': " + why);
        RecordedSecond s;
        s.t = txw::timeargs::toUtcSeconds(*typed);
        // The export carries no on-air or lock columns: a CSV plays on air and locked.
        s.readings.onAir = true;
        s.readings.locked = true;
        for (int i = 0; i < kReadingCount; ++i) {
            const std::string_view cell = cells[static_cast<std::size_t>(meanColumn[static_cast<std::size_t>(i)])];
            const auto value = scaled(cell, txw::history::readingDecimals(i));
            if (!value)
                return bad(std::string(txw::history::readingName(i)) + "_mean '" + std::string(cell) +
                           "' is not a number");
            // The scaled number is already in wire units: a "98.70" with two decimals is 9870, the
            // 10 kHz steps of the frequency field.
            field(s.readings, i) = clampWire(*value);
        }
        if (s.t >= from && s.t < to) out.rows.push_back(s);
    }
    // Lookups and playback need ascending times. Being stable, the sort keeps lines with the same
    // second in file order, and the feed plays the first of them.
    std::stable_sort(out.rows.begin(), out.rows.end(),
                     [](const RecordedSecond& a, const RecordedSecond& b) { return a.t < b.t; });
    return out;
}

// The kind of recording is told from the first bytes, not from the file's name.
std::unique_ptr<RecordingSource> openRecording(const std::string& path, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    char head[16] = {};
    file.read(head, sizeof head);
    // A file shorter than 16 bytes fills only part of the buffer, so the view covers just what was
    // read.
    const std::string_view start(head, static_cast<std::size_t>(file.gcount()));
    // The length is given because the SQLite signature ends in a zero byte that belongs to it; a
    // view made from the bare literal would stop at 15 characters.
    if (start == std::string_view("SQLite format 3\0", 16)) {
        // On POSIX systems, closing any descriptor of a file drops the locks the process holds on
        // it, so this one is closed before the store opens its own.
        file.close();
        txw::history::StoreError e;
        auto store = txw::history::HistoryStore::openReadOnly(QString::fromStdString(path), &e);
        if (!store) {
            *error = path + " is not a history file (" + e.describe().toStdString() + ")";
            return nullptr;
        }
        // The trial read below needs no record to be found; only an error counts against the file.
        auto source = std::make_unique<HistorySource>(std::move(store));
        // A database of another kind has no seconds to read.
        if (source->rows(0, 1).error.size() > 0) {
            *error = path + " is not a history file (an SQLite database without the history's tables)";
            return nullptr;
        }
        return source;
    }
    // The time column has to come first for the file to be recognised, although the parser would
    // find it anywhere.
    if (start.starts_with("time,")) {
        file.seekg(0);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The bounds take in the whole file, so later slices come from memory and the file is
        // parsed once.
        RecordedRows all = parseExportCsv(text, INT64_MIN, INT64_MAX);
        if (!all.error.empty()) {
            *error = path + ": " + all.error;
            return nullptr;
        }
        return std::make_unique<CsvSource>(std::move(all.rows));
    }
    *error = path + " is not a history file or a CSV written by txwatch-export";
    return nullptr;
}

}  // namespace txsim
