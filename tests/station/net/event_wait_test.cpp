// The station's "let pending messages run once": it runs what is pending and, with nothing to
// do, sleeps instead of spinning.
#include "station/net/event_wait.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <sys/resource.h>

namespace {

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

class EventWaitTest : public QObject {
    Q_OBJECT

private slots:
    void runsEverythingAlreadyPending() {
        int ran = 0;
        for (int i = 0; i < 3; ++i) {
            QMetaObject::invokeMethod(
                this, [&ran] { ++ran; }, Qt::QueuedConnection);
        }
        txw::letPendingMessagesRun();
        QCOMPARE(ran, 3);
    }

    void runsAnEventThatArrivesWhileItWaits() {
        bool fired = false;
        QTimer::singleShot(1, this, [&fired] { fired = true; });
        // Each call either runs the timer or sleeps at most its bound; the timer comes in time.
        for (int i = 0; i < 400 && !fired; ++i) {
            txw::letPendingMessagesRun();
        }
        QVERIFY(fired);
    }

    void sleepsWhenNothingIsPending() {
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        int calls = 0;
        while (wall.elapsed() < 1000) {
            txw::letPendingMessagesRun();
            ++calls;
        }
        const double cpuUsed = processCpuSeconds() - cpuBefore;
        QVERIFY2(cpuUsed < 0.3, qPrintable(QStringLiteral("%1 s of CPU in %2 calls").arg(cpuUsed).arg(calls)));
    }
};

QTEST_GUILESS_MAIN(EventWaitTest)
#include "event_wait_test.moc"
