// The subsystem health reporter: a failure said once until it ends, its end said once.
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

#include "station/core/subsystem_health.h"

using txw::HealthNotice;
using txw::SubsystemHealth;

// Makes the type known to Qt's meta-type system, so that a QVariant can hold it. The macro
// specialises a Qt template, so it stands outside the namespaces and names the type in full.
Q_DECLARE_METATYPE(txw::HealthNotice)

class SubsystemHealthTest : public QObject {
    Q_OBJECT
private slots:
    // The state is kept per subsystem name. The checks follow the calls directly with no event
    // loop in between, so a notice raised on the reporter's own thread has to arrive before the
    // call returns.
    void failureIsSaidOnceAndItsEndOnce() {
        SubsystemHealth health;
        health.setPrinting(false);
        QList<HealthNotice> said;
        connect(&health, &SubsystemHealth::notice, this, [&said](const HealthNotice& n) { said << n; });

        health.resumed("export");  // never failed: nothing to say
        health.failed("export", "cannot listen on 127.0.0.1:9731", "[Export] Listen=127.0.0.1:9731");
        health.failed("export", "cannot listen on 127.0.0.1:9731", "[Export] Listen=127.0.0.1:9731");
        health.failed("export", "another reason");  // still the same failure
        health.failed("mqtt", "the broker refused the login", "[Export] MqttUser=station");
        // Five calls, two notices: the first export failure and the mqtt one. Neither a repeated
        // reason nor a changed one is announced while export is still failing.
        QCOMPARE(said.size(), 2);
        QCOMPARE(said[0].kind, QString("export.error"));
        QVERIFY(said[0].trouble);
        // The setting goes in front of the reason, joined by a colon and a blank.
        QCOMPARE(said[0].text, QString("[Export] Listen=127.0.0.1:9731: cannot listen on 127.0.0.1:9731"));
        QCOMPARE(said[1].kind, QString("mqtt.error"));
        QVERIFY(health.failing("export"));

        health.resumed("export", "listening on 127.0.0.1:9731");
        health.resumed("export", "listening on 127.0.0.1:9731");
        // The second resumed call finds no failure left and adds nothing.
        QCOMPARE(said.size(), 3);
        QCOMPARE(said[2].kind, QString("export.resumed"));
        QVERIFY(!said[2].trouble);
        QVERIFY(!health.failing("export"));
        // The end of the export failure must not clear that of another subsystem.
        QVERIFY(health.failing("mqtt"));

        // A failure after the recovery is said again; a kind of the subsystem's own is kept.
        health.failed("export", "again", {}, "export.paused");
        QCOMPARE(said.size(), 4);
        // The fourth argument replaces the kind otherwise formed from the name, "export.error".
        QCOMPARE(said[3].kind, QString("export.paused"));
        health.resumed("export");
        // Without a text of its own, a recovery gets one made from the subsystem's name.
        QCOMPARE(said.last().text, QString("export works again"));
    }

    // A subsystem with a thread of its own reports from there; the notice comes on the
    // reporter's thread, once.
    void reportsFromAnotherThreadArriveOnItsOwn() {
        SubsystemHealth health;
        health.setPrinting(false);
        QList<QThread*> on;
        // With `this` as the context object the lambda runs on the test's thread, so the list
        // needs no lock.
        connect(&health, &SubsystemHealth::notice, this,
                [&on](const HealthNotice&) { on << QThread::currentThread(); });
        // Declared after the reporter and the list, so the thread object is destroyed before both
        // of them. Its four calls should give two notices, one for the failure and one for the
        // end.
        std::unique_ptr<QThread> worker(QThread::create([&health] {
            for (int i = 0; i < 3; ++i) health.failed("snmp", "the master agent is away");
            health.resumed("snmp");
        }));
        worker->start();
        QVERIFY(worker->wait(10000));
        // The wait above blocks this thread without running its event loop, so notices queued from
        // the worker are still pending. QTRY_COMPARE processes events until both have arrived or
        // its time is up.
        QTRY_COMPARE(on.size(), 2);
        QCOMPARE(on[0], QThread::currentThread());
        QVERIFY(!health.failing("snmp"));
    }

    void failureTextNamesTheSettingOnce_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("text");
        QTest::newRow("no setting") << QString() << "disk full"
                                    << "disk full";
        QTest::newRow("setting added") << "[Export] Listen=127.0.0.1:80"
                                       << "in use"
                                       << "[Export] Listen=127.0.0.1:80: in use";
        // A reason that already starts with a key in brackets is left alone, even when that key is
        // not the one passed as the setting.
        QTest::newRow("reason names its key") << "[Export] Listen=127.0.0.1:80"
                                              << "[Export] TlsKey: cannot read /x"
                                              << "[Export] TlsKey: cannot read /x";
        // With no reason the setting stands alone, without a trailing colon.
        QTest::newRow("no reason") << "[Export] Listen=1" << QString() << "[Export] Listen=1";
    }
    void failureTextNamesTheSettingOnce() {
        QFETCH(QString, setting);
        QFETCH(QString, reason);
        QFETCH(QString, text);
        QCOMPARE(txw::healthFailureText(setting, reason), text);
    }
};

// Creates a QCoreApplication, which provides the event handling that queued notices need without
// requiring a display.
QTEST_GUILESS_MAIN(SubsystemHealthTest)
#include "subsystem_health_test.moc"
