// txwatch-history-year: fills a throwaway profile with a year of history at 80 frames a second
// (both tiers full under the default retention) and prints the file's size, so that the trend
// window and txwatch-export can be tried on it:
//   txwatch-history-year PROFILE [DAYS]
//   XDG_STATE_HOME=PROFILE/state XDG_CONFIG_HOME=PROFILE/config ./run
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "history_year.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: txwatch-history-year PROFILE [DAYS]\n");
        return 2;
    }
    const int days = argc == 3 ? std::atoi(argv[2]) : 365;
    if (days < 1 || days > 5 * 366) {
        std::fprintf(stderr, "txwatch-history-year: DAYS must lie from 1 to 1830\n");
        return 2;
    }
    const QString path =
        QDir(QString::fromLocal8Bit(argv[1])).absoluteFilePath(QStringLiteral("state/Vesk/history.db"));
    if (QFileInfo::exists(path)) {
        std::fprintf(stderr, "txwatch-history-year: %s exists; give an empty profile\n", qPrintable(path));
        return 1;
    }
    txbench::YearReport report;
    QString error;
    if (!txbench::generateHistory(path, QDateTime::currentSecsSinceEpoch(), days, 14, 80, &report, &error)) {
        std::fprintf(stderr, "txwatch-history-year: %s\n", qPrintable(error));
        return 1;
    }
    std::printf(
        "{\"days\": %d, \"seconds_rows\": %lld, \"minutes_rows\": %lld, \"bytes\": %lld, \"mb\": %.1f, "
        "\"generate_s\": %.1f, \"path\": \"%s\"}\n",
        days, static_cast<long long>(report.seconds), static_cast<long long>(report.minutes),
        static_cast<long long>(report.fileBytes), static_cast<double>(report.fileBytes) / 1e6, report.elapsedS,
        qPrintable(path));
    return 0;
}
