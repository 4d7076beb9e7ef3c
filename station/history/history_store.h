// The history file: an SQLite database in WAL mode with three tables of the same shape,
// `seconds`, `minutes` and `hours`, one row per interval with frames, keyed by the interval's start in
// whole seconds since the epoch (UTC). The schema version is the file's user_version.
//
// One HistoryStore is one connection and belongs to the thread that opened it. The station's
// writer thread keeps one open for writing; the trend window's queries and txwatch-export open
// their own, read-only.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "station/history/aggregation.h"

namespace txw::history {

inline constexpr int kSchemaVersion = 1;

// Error numbers of the history.
inline constexpr int kErrHistoryOpen = 9101;     // the file cannot be opened or created
inline constexpr int kErrHistoryWrite = 9102;    // a write or its commit failed
inline constexpr int kErrHistoryFull = 9103;     // the disk (or the file's page limit) is full
inline constexpr int kErrHistoryRead = 9104;     // a query failed
inline constexpr int kErrHistoryMissing = 9105;  // there is no history file to read

struct StoreError {
    int number = 0;
    QString text;
    explicit operator bool() const { return number != 0; }
    QString describe() const { return QStringLiteral("history error %1: %2").arg(number).arg(text); }
};

// The hours are kept as long as the minutes; they spare a long range's query the minutes.
enum class Tier { Seconds, Minutes, Hours };

// What the open for writing found: a file of a newer version or one that is no database was
// moved aside (to `movedTo`) and a fresh one started.
struct OpenReport {
    QString movedTo;
    QString reason;  // "newer" or "corrupt", empty when nothing was moved
};

class HistoryStore {
public:
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Opens (creating the file and its folder when missing) and migrates to kSchemaVersion.
    // `stamp` names a moved-aside file ("20261218T171403Z"); it comes from the caller's clock.
    static std::unique_ptr<HistoryStore> openForWriting(const QString& path, const QString& stamp, OpenReport* report,
                                                        StoreError* error);
    // Opens an existing file read-only (kErrHistoryMissing when there is none).
    static std::unique_ptr<HistoryStore> openReadOnly(const QString& path, StoreError* error);

    // One transaction: every record is merged into the row of its start (minima, maxima, sums
    // and counts), so a second met again after the clock went back adds to its row and never
    // replaces it. The records are additions: the hours get the sum of the minutes given. A
    // full disk gives kErrHistoryFull and leaves the file as it was.
    StoreError write(const std::vector<Record>& seconds, const std::vector<Record>& minutes);

    // Deletes at most `limit` rows of the tier that start before `cutoff`, oldest first; the
    // number deleted, or -1 on an error.
    int prune(Tier tier, std::int64_t cutoff, int limit);

    // The rows of a tier with start in [from, to), ordered by start.
    std::vector<Record> rows(Tier tier, std::int64_t from, std::int64_t to, StoreError* error);
    // The rows grouped into steps of `width` seconds aligned to multiples of the width since
    // the epoch: from the seconds when the width is under a minute, from the hours when it is
    // a whole number of hours, else from the minutes.
    std::vector<Record> steps(std::int64_t from, std::int64_t to, std::int64_t width, StoreError* error);
    // The start of the oldest row of a tier, if any.
    std::optional<std::int64_t> oldest(Tier tier, StoreError* error);

    // A page limit for the file (tests: a disk that fills); 0 lifts it.
    void limitPages(std::int64_t pages);
    QString path() const { return path_; }

private:
    HistoryStore(QString path, QString connection);
    StoreError exec(const QString& sql);

    QString path_;
    QString connection_;
};

// The chart query: at most `maxBuckets` buckets for [from, to), each the merge of the rows it
// covers. The width is the smallest of 1, 2, 5, 10, 15, 30 s, 1, 2, 5, 10, 15, 30 min, 1, 2, 3,
// 6, 12 h, 1 d, ... that keeps the count within `maxBuckets`; widths under a minute read the
// seconds, and where the seconds were already pruned the minutes fill in at a minute's width.
// Buckets without rows are left out: the caller draws a gap there.
struct BucketQuery {
    std::int64_t width = 0;
    std::int64_t minutesUntil = 0;  // buckets starting before this are a minute wide
    std::int64_t widthAt(std::int64_t start) const { return start < minutesUntil ? 60 : width; }
    std::vector<Record> buckets;
    StoreError error;
};
std::int64_t bucketWidth(std::int64_t from, std::int64_t to, int maxBuckets);
BucketQuery queryBuckets(HistoryStore& store, std::int64_t from, std::int64_t to, int maxBuckets);

}  // namespace txw::history
