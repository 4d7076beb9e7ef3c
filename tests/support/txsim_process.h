// The simulated transmitter as a child process, with its printed lines collected.
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

namespace txwtest {

class TxSimProcess {
public:
    // Starts build/bin/txsim with `args` and waits for its first line matching `ready`.
    TxSimProcess(const QStringList& args, const QString& ready);
    ~TxSimProcess();
    TxSimProcess(const TxSimProcess&) = delete;
    TxSimProcess& operator=(const TxSimProcess&) = delete;

    bool started() const { return started_; }
    QString firstLine() const { return firstLine_; }
    // Waits, running events, until a printed line matches; returns it (empty on time-out).
    QString waitForLine(const QRegularExpression& re, int timeoutMs);
    int countLines(const QRegularExpression& re);
    QString output();

private:
    void collect();
    QProcess proc_;
    QStringList lines_;
    QString partial_;
    QString firstLine_;
    bool started_ = false;
};

QString binDir();

}  // namespace txwtest
