/*
 * Generates synthetic history records minute by minute and writes them to a history store in
 * batches. Each record is computed from its timestamp alone, so the same span gives the same rows.
 * Once the store is released, a second connection checkpoints the file, and only then are the time
 * and size taken.
 */
#include "history_year.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <cmath>
#include <vector>

#include "station/history/aggregation.h"
#include "station/history/history_store.h"

namespace txbench {
namespace {

using txw::history::kReadingCount;
using txw::history::Record;

// The readings' whole values at a time: a daily cycle, a drift over the year, a little noise.
void readingsAt(std::int64_t t, std::int32_t out[kReadingCount]) {
    const double day = std::sin(static_cast<double>(t % 86400) / 86400.0 * 2 * M_PI);
    const double year = static_cast<double>(t % (365 * 86400)) / (365.0 * 86400.0);
    // Bits 28 to 30 of the product, so 0 to 7, fixed for a given t.
    const int noise = static_cast<int>((t * 2654435761u) >> 28 & 7);
    out[0] = 9870 + (noise & 1);
    out[1] = 50000 - static_cast<int>(120 * day) + noise;
    out[2] = 30 + static_cast<int>(25 * year) + (noise & 3);
    out[3] = 300 + static_cast<int>(90 * day) + noise;
    out[4] = 480 - static_cast<int>(6 * day);
    out[5] = 120 + (noise & 3);
    out[6] = 75 + noise;
    out[7] = 40 + noise;
    out[8] = 41 + noise;
}

// A minute's record takes the readings at its first second; it is not aggregated from the second
// rows.
Record recordAt(std::int64_t start, int spanSeconds, int framesPerSecond) {
    Record r;
    r.start = start;
    r.seconds = spanSeconds;
    r.frames = spanSeconds * framesPerSecond;
    r.onAirFrames = r.frames;
    r.lockedFrames = r.frames;
    r.sources = txw::history::FromSerial;
    std::int32_t v[kReadingCount];
    readingsAt(start, v);
    // The third value is the reading times the frames: 50000 over 60 s at 80 frames gives
    // 240,000,000.
    for (int i = 0; i < kReadingCount; ++i) r.stats[i] = {v[i] - 3, v[i] + 3, std::int64_t{v[i]} * r.frames};
    return r;
}

}  // namespace

bool generateHistory(const QString& path, std::int64_t endS, int days, int keepSecondsDays, int framesPerSecond,
                     YearReport* report, QString* error) {
    QElapsedTimer timer;
    timer.start();
    txw::history::OpenReport opened;
    txw::history::StoreError e;
    auto store = txw::history::HistoryStore::openForWriting(path, QStringLiteral("bench"), &opened, &e);
    if (!store) {
        *error = e.describe();
        return false;
    }
    // Rounds down to a whole minute, so the span may start up to 59 s early: 913,630 becomes
    // 913,620.
    const std::int64_t begin = (endS - std::int64_t{days} * 86400) / 60 * 60;
    const std::int64_t secondsFrom = endS - std::int64_t{keepSecondsDays} * 86400;
    std::vector<Record> seconds, minutes;
    // The buffers are counted and cleared only after a successful write.
    auto flush = [&]() {
        if (const auto w = store->write(seconds, minutes)) {
            *error = w.describe();
            return false;
        }
        report->seconds += static_cast<std::int64_t>(seconds.size());
        report->minutes += static_cast<std::int64_t>(minutes.size());
        seconds.clear();
        minutes.clear();
        return true;
    };
    for (std::int64_t m = begin; m < endS; m += 60) {
        minutes.push_back(recordAt(m, 60, framesPerSecond));
        // The minute that straddles secondsFrom gets only its later seconds: with secondsFrom at m
        // + 10, 50 rows.
        if (m + 60 > secondsFrom)
            for (std::int64_t s = std::max(m, secondsFrom); s < m + 60 && s < endS; ++s)
                seconds.push_back(recordAt(s, 1, framesPerSecond));
        // Checked once a minute, so a batch exceeds 20000 rows by less than one minute's worth.
        if (minutes.size() + seconds.size() >= 20000 && !flush()) return false;
    }
    // Writes what remains below the batch limit.
    if (!flush()) return false;
    // Must come before the checkpoint, which cannot truncate the WAL while another connection is
    // using it.
    store.reset();
    {
        // Fold the WAL into the file, as the station's last connection does at exit.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-checkpoint"));
        db.setDatabaseName(path);
        if (db.open()) QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        db.close();
    }
    // Qt wants no QSqlDatabase handle alive here, hence the block above.
    QSqlDatabase::removeDatabase(QStringLiteral("bench-checkpoint"));
    report->elapsedS = static_cast<double>(timer.elapsed()) / 1000.0;
    // A missing WAL counts as 0 bytes.
    report->fileBytes = QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
    return true;
}

}  // namespace txbench
