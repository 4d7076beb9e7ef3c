// txwatch-journal-fill PATH [EVENTS]: a journal of EVENTS events (1000000) for the benchmarks.
#include "bench/journal_fill.h"

#include <QCoreApplication>

#include <cstdio>

// Exits with 2 for bad arguments, 1 when the journal cannot be filled and 0 on success.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: txwatch-journal-fill PATH [EVENTS]\n");
        return 2;
    }
    bool ok = true;
    // Without EVENTS, ok stays true and the default is positive, so the message below reads
    // args[2] only when it was given.
    const int events = args.size() == 3 ? args[2].toInt(&ok) : 1000000;
    if (!ok || events <= 0) {
        std::fprintf(stderr, "txwatch-journal-fill: not a positive number of events: %s\n", qPrintable(args[2]));
        return 2;
    }
    QString error;
    if (!txbench::fillJournal(args[1], events, &error)) {
        std::fprintf(stderr, "txwatch-journal-fill: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
