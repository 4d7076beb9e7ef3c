// A year (or any number of days) of history at 80 frames a second, written straight into a
// history file: minutes for the whole span and seconds for the days the seconds are kept, as
// the station's retention leaves them. The readings follow a daily cycle with a slow drift.
#pragma once

#include <QString>
#include <cstdint>

namespace txbench {

struct YearReport {
    std::int64_t seconds = 0;  // rows written
    std::int64_t minutes = 0;
    double elapsedS = 0;
    qint64 fileBytes = 0;  // the file and its WAL after a checkpoint
};

// Writes [endS - days, endS) into `path` (created when missing); false with a message in
// `error` when the file cannot be written.
bool generateHistory(const QString& path, std::int64_t endS, int days, int keepSecondsDays, int framesPerSecond,
                     YearReport* report, QString* error);

}  // namespace txbench
