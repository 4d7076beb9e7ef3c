// The journal's costs: the qualified alarms on every status update, the viewer's queries on a
// journal of a million events, and the time from an event to its commit.
#include "bench/journal_fill.h"
#include "station/alarms/alarm_rules.h"
#include "station/journal/journal.h"
#include "station/journal/journal_store.h"
#include "station/journal/view/events_window.h"

#include <QLineEdit>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

txw::TxStatus healthyStatus() {
    txw::TxStatus s;
    s.onAir = true;
    s.frequencyLocked = true;
    s.raw = txw::TxReadings{true, 1, 9870, 1000, 10, 300, 480, 100, 60, 50, 50};
    return s;
}

// Every alarm enabled, so each is evaluated per frame.
void BM_AlarmEvaluationPerFrame(benchmark::State& state) {
    txw::AlarmConfigs c = txw::defaultAlarmConfigs();
    for (auto& a : c) a.enabled = true;
    txw::AlarmEngine engine(c);
    txw::TxStatus s = healthyStatus();
    qint64 t = 0;
    for (auto _ : state) {
        t += 50;
        s.raw.temp = 300 + static_cast<int>(t / 50 % 200);  // wanders up to 49.9 degrees
        auto tr = engine.update(s, t);
        benchmark::DoNotOptimize(tr);
    }
}
BENCHMARK(BM_AlarmEvaluationPerFrame);

// A journal of a million events over two years, made once per run.
const QString& millionRowJournal() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("million.db"));
        (void)txbench::fillJournal(p, 1000000, nullptr);
        return p;
    }();
    return path;
}

void runQuery(benchmark::State& state, const txw::JournalQuery& q) {
    const QString path = millionRowJournal();
    (void)txw::openJournalReadOnly(path, QStringLiteral("bench-read"));
    {
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("bench-read"), false);
        for (auto _ : state) {
            QList<txw::JournalEvent> rows;
            (void)txw::queryEvents(db, q, rows);
            benchmark::DoNotOptimize(rows);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-read"));
}

// The viewer opening: the newest thousand events.
void BM_JournalOpenNewest1000Of1M(benchmark::State& state) { runQuery(state, txw::JournalQuery{}); }
BENCHMARK(BM_JournalOpenNewest1000Of1M)->Unit(benchmark::kMillisecond);

// A filter: one kind and a severity over the last month.
void BM_JournalFilterKindSeverityMonth(benchmark::State& state) {
    txw::JournalQuery q;
    q.kinds = QStringList{QStringLiteral("alarm.*")};
    q.severities = QStringList{QStringLiteral("critical")};
    q.from = QDateTime::currentDateTimeUtc().addDays(-30);
    runQuery(state, q);
}
BENCHMARK(BM_JournalFilterKindSeverityMonth)->Unit(benchmark::kMillisecond);

// A text filter that few rows match: the whole table is read.
void BM_JournalFilterRareText(benchmark::State& state) {
    txw::JournalQuery q;
    q.text = QStringLiteral("59.9");
    runQuery(state, q);
}
BENCHMARK(BM_JournalFilterRareText)->Unit(benchmark::kMillisecond);

// The event viewer on the million events: from its creation to the newest thousand in its
// table, then a text typed into its filter to the filtered rows shown.
void BM_ViewerOpenOn1M(benchmark::State& state) {
    txw::Journal journal{txw::Journal::Options(millionRowJournal())};
    journal.start();
    for (auto _ : state) {
        txw::EventsWindow window(journal, nullptr, {});
        bool loaded = false;
        QObject::connect(&window, &txw::EventsWindow::loaded, [&] { loaded = true; });
        while (!loaded) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}
BENCHMARK(BM_ViewerOpenOn1M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ViewerTextFilterOn1M(benchmark::State& state) {
    txw::Journal journal{txw::Journal::Options(millionRowJournal())};
    journal.start();
    txw::EventsWindow window(journal, nullptr, {});
    bool loaded = false;
    QObject::connect(&window, &txw::EventsWindow::loaded, [&] { loaded = true; });
    while (!loaded) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    int n = 0;
    for (auto _ : state) {
        loaded = false;
        window.textFilter()->setText(QStringLiteral("%1.9 °C").arg(n++ % 60));
        while (!loaded) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}
BENCHMARK(BM_ViewerTextFilterOn1M)->Unit(benchmark::kMillisecond)->UseRealTime();

// From record() to eventRecorded on the main thread, the row committed.
void BM_JournalEventToCommit(benchmark::State& state) {
    QTemporaryDir dir;
    txw::Journal journal{txw::Journal::Options(dir.filePath(QStringLiteral("commit.db")))};
    bool seen = false;
    QObject::connect(&journal, &txw::Journal::eventRecorded, [&](const txw::JournalEvent&) { seen = true; });
    journal.start();
    for (auto _ : state) {
        seen = false;
        journal.record(QStringLiteral("bench.event"), QStringLiteral("info"), {}, QStringLiteral("x"));
        while (!seen) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}
BENCHMARK(BM_JournalEventToCommit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
