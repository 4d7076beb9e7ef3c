// The real program with a subsystem that cannot start or stops working: the failure is said
// once on the standard error stream with the key and the value at fault, and recorded once in
// the journal as `<subsystem>.error`.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "export_support.h"
#include "station/core/settings_store.h"
#include "station_process.h"

using txwtest::waitFor;

namespace {

// txwatch on a throwaway profile with its standard error stream kept.
class Run {
public:
    Run() : store_(dir_.path() + "/config/Vesk/Vesk.conf") {
        QDir().mkpath(dir_.path() + "/state/Vesk");
        store_.write("Setting", "CommON", "0");
    }
    ~Run() { stop(); }
    txw::SettingsStore& store() { return store_; }
    QString path(const QString& name) const { return dir_.filePath(name); }

    bool start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", dir_.path() + "/config");
        env.insert("XDG_STATE_HOME", dir_.path() + "/state");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process_.setProcessEnvironment(env);
        process_.start(txwtest::programDir() + "/txwatch", {});
        return process_.waitForStarted(60000);
    }
    QString err() {
        err_ += QString::fromLocal8Bit(process_.readAllStandardError());
        return err_;
    }
    // Lines of the standard error stream that contain `text`.
    int linesWith(const QString& text) {
        int n = 0;
        for (const QString& line : err().split('\n'))
            if (line.contains(text)) ++n;
        return n;
    }
    void stop() {
        if (process_.state() != QProcess::Running) return;
        process_.terminate();
        if (!process_.waitForFinished(15000)) process_.kill();
        process_.waitForFinished(10000);
        err();
    }
    // The texts of the journal's events of `kind` (after stop()).
    QStringList events(const QString& kind) {
        QStringList out;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "probe");
            db.setDatabaseName(dir_.path() + "/state/Vesk/journal.db");
            db.setConnectOptions("QSQLITE_OPEN_READONLY");
            if (db.open()) {
                QSqlQuery q(db);
                q.prepare("SELECT severity || ' ' || text FROM events WHERE kind = ? ORDER BY id");
                q.addBindValue(kind);
                q.exec();
                while (q.next()) out << q.value(0).toString();
            }
        }
        QSqlDatabase::removeDatabase("probe");
        return out;
    }

private:
    QTemporaryDir dir_;
    txw::SettingsStore store_;
    QProcess process_;
    QString err_;
};

}  // namespace

class SubsystemFailuresTest : public QObject {
    Q_OBJECT
private slots:
    void badListenIsSaidOnceAndJournaled_data() {
        QTest::addColumn<QString>("listen");  // "busy": a port this test holds
        QTest::addColumn<QString>("said");    // what the line names besides the key
        QTest::newRow("port alone") << "9731"
                                    << "\"9731\"";
        QTest::newRow("host name") << "example.com:9731"
                                   << "example.com";
        QTest::newRow("port out of range") << "127.0.0.1:70000"
                                           << "127.0.0.1:70000";
        QTest::newRow("port in use") << "busy"
                                     << "127.0.0.1:";
    }
    void badListenIsSaidOnceAndJournaled() {
        QFETCH(QString, listen);
        QFETCH(QString, said);
        QTcpServer holder;
        if (listen == "busy") {
            QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
            listen = QStringLiteral("127.0.0.1:%1").arg(holder.serverPort());
            said = listen;
        }
        Run run;
        run.store().write("Export", "Listen", listen);
        QVERIFY(run.start());
        QVERIFY2(waitFor([&] { return run.linesWith("export.error") > 0; }, 30000), qPrintable(run.err()));
        // The line names the key and the value.
        QVERIFY2(run.linesWith("[Export] Listen") == 1 && run.linesWith(said) >= 1, qPrintable(run.err()));
        QTest::qWait(1500);
        QCOMPARE(run.linesWith("export.error"), 1);
        run.stop();
        const QStringList events = run.events("export.error");
        QCOMPARE(events.size(), 1);
        QVERIFY2(events[0].startsWith("warning ") && events[0].contains("[Export] Listen") && events[0].contains(said),
                 qPrintable(events[0]));
    }

    // A serial device that is not there at the start: an event naming the device and why (the
    // settings load's box stays up meanwhile, so the journal is read while the station runs).
    void missingSerialDeviceIsJournaled() {
        Run run;
        const QString device = run.path("no-such-adapter");
        run.store().write("Setting", "CommON", "1");
        run.store().write("Setting", "Comm Port", "1");
        run.store().write("Ports", "1", device);
        QVERIFY(run.start());
        QStringList events;
        QVERIFY2(waitFor(
                     [&] {
                         events = run.events("serial.open_failed");
                         return !events.isEmpty();
                     },
                     30000),
                 qPrintable(run.err()));
        QCOMPARE(events.size(), 1);
        QVERIFY2(events[0].startsWith("warning ") && events[0].contains(device) && events[0].contains("error "),
                 qPrintable(events[0]));
    }

    void refusedMqttLoginIsSaidOnce() {
        if (!QFile::exists("/usr/sbin/mosquitto") || !QFile::exists("/usr/bin/mosquitto_passwd"))
            QSKIP("mosquitto is not installed (scripts/bootstrap installs it)");
        QTemporaryDir dir;
        const QString passwords = txwtest::brokerPasswordFile(dir, "station", "right-pass");
        QVERIFY(!passwords.isEmpty());
        txwtest::Broker broker(0, passwords);
        QVERIFY2(broker.start(), qPrintable(broker.log()));

        Run run;
        QFile secret(run.path("mqtt-password"));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("wrong-pass");
        secret.close();
        secret.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        run.store().write("Export", "MqttUrl", QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port()));
        run.store().write("Export", "MqttUser", "station");
        run.store().write("Export", "MqttPasswordFile", secret.fileName());
        QVERIFY(run.start());
        QVERIFY2(waitFor([&] { return run.linesWith("mqtt.error") > 0; }, 30000), qPrintable(run.err()));
        // The broker is asked again every second or so: still the one line.
        QTest::qWait(3000);
        QCOMPARE(run.linesWith("mqtt.error"), 1);
        QVERIFY2(run.linesWith("[Export] MqttUser=station") == 1 && run.linesWith("refused") == 1,
                 qPrintable(run.err()));
        QVERIFY(!run.err().contains("wrong-pass"));
        run.stop();
        QCOMPARE(run.events("mqtt.error").size(), 1);
    }
};

QTEST_GUILESS_MAIN(SubsystemFailuresTest)
#include "subsystem_failures_test.moc"
