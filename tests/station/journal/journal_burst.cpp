// A station's journal under a burst of events, for the test that kills it: starts a recorder
// on the journal at argv[1], then records events as fast as the loop turns and prints the id of
// every committed one on its own line.
#include "station/journal/journal.h"
#include "station/alarms/recorder.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    txw::Journal journal{txw::Journal::Options(QString::fromLocal8Bit(argv[1]))};
    QObject::connect(&journal, &txw::Journal::eventRecorded, [](const txw::JournalEvent& e) {
        std::printf("%lld\n", static_cast<long long>(e.id));
        std::fflush(stdout);
    });
    QObject::connect(&journal, &txw::Journal::writeFailed,
                     [](const QString& m) { std::fprintf(stderr, "%s\n", qPrintable(m)); });
    journal.start();
    txw::Recorder recorder(journal, txw::defaultAlarmConfigs());
    recorder.start();
    int n = 0;
    QTimer burst;
    QObject::connect(&burst, &QTimer::timeout, [&] {
        for (int i = 0; i < 20; ++i)
            journal.record(QStringLiteral("test.burst"), QStringLiteral("info"), {}, QString::number(++n));
    });
    burst.start(1);
    return app.exec();
}
