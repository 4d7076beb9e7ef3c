/*
 * Runs the simulator as a child process and turns its output into lines a test can wait for or
 * count. Output gathers in a buffer, and finished lines move to a list that only grows.
 */
#include "tests/support/txsim_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcessEnvironment>

namespace txwtest {

QString binDir() {
    const QString fromEnv = qEnvironmentVariable("TXWATCH_BIN_DIR");
    return fromEnv.isEmpty() ? QCoreApplication::applicationDirPath() + "/../bin" : fromEnv;
}

TxSimProcess::TxSimProcess(const QStringList& args, const QString& ready) {
    // Error output is merged in, so patterns can match it too.
    proc_.setProcessChannelMode(QProcess::MergedChannels);
    proc_.start(binDir() + "/txsim", args);
    if (!proc_.waitForStarted(10000)) return;
    firstLine_ = waitForLine(QRegularExpression(ready), 15000);
    started_ = !firstLine_.isEmpty();
}

TxSimProcess::~TxSimProcess() {
    if (proc_.state() != QProcess::NotRunning) {
        proc_.terminate();
        if (!proc_.waitForFinished(5000)) proc_.kill();
        proc_.waitForFinished(2000);
    }
}

void TxSimProcess::collect() {
    partial_ += QString::fromUtf8(proc_.readAll());
    qsizetype nl;
    // A read may end inside a line: "ab\ncd" yields the line "ab" and keeps "cd" for the next
    // read.
    while ((nl = partial_.indexOf('\n')) >= 0) {
        lines_ << partial_.left(nl);
        partial_.remove(0, nl + 1);
    }
}

QString TxSimProcess::waitForLine(const QRegularExpression& re, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // Starts at the first line ever printed, so an earlier match returns at once; within a call no
    // line is tested twice.
    qsizetype seen = 0;
    while (true) {
        collect();
        for (; seen < lines_.size(); ++seen)
            if (re.match(lines_[seen]).hasMatch()) return lines_[seen];
        // Checked after the scan, so even a zero time-out looks at the output once.
        if (deadline.hasExpired()) return {};
        // Events of the station under test keep running while we wait for the simulator.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        proc_.waitForReadyRead(50);
    }
}

int TxSimProcess::countLines(const QRegularExpression& re) {
    collect();
    int n = 0;
    for (const QString& l : lines_)
        if (re.match(l).hasMatch()) ++n;
    return n;
}

QString TxSimProcess::output() {
    collect();
    return lines_.join('\n') + partial_;
}

}  // namespace txwtest
