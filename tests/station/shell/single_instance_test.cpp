// One station per settings profile, with real processes: the first holds the profile, a second
// on the same profile brings the first's window up and exits, a second on another profile runs
// beside it, a first that was killed leaves nothing that stops the next, and a first that does
// not answer is named plainly.
#include "station/shell/single_instance.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

#include <memory>

namespace {

constexpr int kWaitMs = 20000;  // bound for a process start on a loaded machine

// A station stand-in on a profile, started and read line by line.
class Holder {
public:
    explicit Holder(const QString& settingsFile) {
        process_.setProgram(QStringLiteral(TXWATCH_SINGLE_INSTANCE_HOLDER));
        process_.setArguments({settingsFile});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
    }
    ~Holder() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kWaitMs);
        }
    }
    // The next line it says, or "" when it says none in time.
    QString nextLine() {
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(kWaitMs)) return process_.canReadLine() ? nextLine() : QString();
        return QString::fromLocal8Bit(process_.readLine()).trimmed();
    }
    int exitCode() {
        if (!process_.waitForFinished(kWaitMs)) return -1;
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    void killHard() {
        process_.kill();  // SIGKILL: no destructor runs, the lock and the socket stay behind
        process_.waitForFinished(kWaitMs);
    }
    qint64 pid() const { return process_.processId(); }

private:
    QProcess process_;
};

}  // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString profile(const char* name) const { return dir_.filePath(QString(name) + "/Vesk.conf"); }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        qputenv("XDG_RUNTIME_DIR", dir_.filePath("run").toUtf8());
        QVERIFY(QDir().mkpath(dir_.filePath("run")));
        QVERIFY(QFile::setPermissions(dir_.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void secondOnTheSameProfileRaisesTheFirstAndExits() {
        Holder first(profile("a"));
        QCOMPARE(first.nextLine(), QString("first"));
        Holder second(profile("a"));
        const QString said = second.nextLine();
        QVERIFY2(said.startsWith(QString("other %1 A station is already running on the settings ")
                                     .arg(int(txw::SingleInstance::Outcome::RaisedOther))),
                 qPrintable(said));
        QVERIFY2(said.contains("its window was brought up"), qPrintable(said));
        QCOMPARE(second.exitCode(), 3);
        QCOMPARE(first.nextLine(), QString("raised"));
        // Another profile has a station of its own.
        Holder other(profile("b"));
        QCOMPARE(other.nextLine(), QString("first"));
    }

    // A station killed outright leaves its lock file and its socket; neither stops the next
    // station, which then answers the one after it.
    void killedFirstDoesNotBlockTheNext() {
        {
            Holder killed(profile("k"));
            QCOMPARE(killed.nextLine(), QString("first"));
            killed.killHard();
        }
        txw::SingleInstance probe(profile("k"));
        QVERIFY(QFile::exists(probe.lockPath()));
        QVERIFY(QFile::exists(probe.serverName()));
        Holder next(profile("k"));
        QCOMPARE(next.nextLine(), QString("first"));
        Holder after(profile("k"));
        QVERIFY(after.nextLine().startsWith(QString("other %1").arg(int(txw::SingleInstance::Outcome::RaisedOther))));
        QCOMPARE(next.nextLine(), QString("raised"));
    }

    // A first station that is alive but does not answer (here: stopped) is named, with its
    // process, and the second still does not start.
    void silentFirstIsNamedPlainly() {
        Holder first(profile("s"));
        QCOMPARE(first.nextLine(), QString("first"));
        QVERIFY(::kill(static_cast<pid_t>(first.pid()), SIGSTOP) == 0);
        Holder second(profile("s"));
        const QString said = second.nextLine();
        ::kill(static_cast<pid_t>(first.pid()), SIGCONT);
        QVERIFY2(said.startsWith(QString("other %1").arg(int(txw::SingleInstance::Outcome::OtherRunning))),
                 qPrintable(said));
        QVERIFY2(said.contains(QString("(process %1); it did not answer").arg(first.pid())), qPrintable(said));
        QCOMPARE(second.exitCode(), 3);
    }

    // In one process: the station's own object answers a request on its event loop, and
    // gives the profile up when it goes.
    void requestArrivesAsASignalAndTheLockGoesWithTheObject() {
        auto first = std::make_unique<txw::SingleInstance>(profile("p"));
        QVERIFY(first->acquire());
        QCOMPARE(first->outcome(), txw::SingleInstance::Outcome::First);
        QSignalSpy raised(first.get(), &txw::SingleInstance::raiseRequested);
        Holder second(profile("p"));
        // The stand-in waits for the answer while this event loop runs the server.
        QTRY_COMPARE_WITH_TIMEOUT(raised.count(), 1, kWaitMs);
        QVERIFY(second.nextLine().contains("its window was brought up"));
        first.reset();
        Holder next(profile("p"));
        QCOMPARE(next.nextLine(), QString("first"));
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
