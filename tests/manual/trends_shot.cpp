// A picture of the trend window for the docs: trends-shot HISTORY.db OUT.png [hours]
// draws the last `hours` (default 24) of the file's history ending at its newest row, with two
// example marks, and saves the window. Works on the offscreen platform.
#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>

#include "station/history/history_store.h"
#include "station/history/view/trend_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: trends-shot HISTORY.db OUT.png [hours]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int hours = argc > 3 ? std::atoi(argv[3]) : 24;
    txw::history::StoreError error;
    auto store = txw::history::HistoryStore::openReadOnly(path, &error);
    if (!store) {
        std::fprintf(stderr, "trends-shot: %s\n", qPrintable(error.describe()));
        return 1;
    }
    // The upper bound, 2^40 seconds, lies far beyond any real date, so the whole minute tier is
    // asked for. Taking back() as the newest row relies on ascending order.
    const auto newest = store->rows(txw::history::Tier::Minutes, 0, 1LL << 40, &error);
    // A row is stamped with the start of its minute, so 60 seconds are added to include that
    // minute whole. An empty history ends at the present time instead.
    const std::int64_t end = newest.empty() ? QDateTime::currentSecsSinceEpoch() : newest.back().start + 60;
    store.reset();

    // The clock handed over stands still at the end of the data, converted from seconds to
    // milliseconds.
    txw::history::TrendWindow window(path, [end] { return end * 1000; });
    // The requested range is ignored: the marks sit 5 and 14 hours before the end, so a picture of
    // fewer hours leaves out one or both.
    window.setEventSource([end](QDateTime, QDateTime) {
        txw::JournalEvent alarm;
        alarm.time = QDateTime::fromSecsSinceEpoch(end - 5 * 3600, Qt::UTC);
        alarm.kind = QStringLiteral("alarm.raised");
        alarm.text = QStringLiteral("Temperature high");
        txw::JournalEvent set;
        set.time = QDateTime::fromSecsSinceEpoch(end - 14 * 3600, Qt::UTC);
        set.kind = QStringLiteral("set.sent");
        set.text = QStringLiteral("SET 98.70 MHz");
        return QList<txw::JournalEvent>{alarm, set};
    });
    window.resize(1100, 1000);
    window.show();
    QEventLoop loop;
    QObject::connect(&window, &txw::history::TrendWindow::redrawn, &loop, &QEventLoop::quit);
    // Bounds the wait at 20 seconds; a time-out is not treated as an error, and the window is
    // saved as it then looks.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    window.showCustom(end - std::int64_t{hours} * 3600, end);
    loop.exec();
    app.processEvents();
    if (!window.grab().save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "trends-shot: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
