// The alerts joined to a real station and window on a throwaway profile: the tray item, the
// readings and link state of the serial line reaching the webhook and the ping.
#include "station/alerts/alert_service.h"
#include "station/shell/wire_alerts.h"
#include "station_fixture.h"
#include "tests/station/alerts/loopback_servers.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <algorithm>

// Takes one station from a live serial line through an alarm to a silent line, and follows it by
// the HTTP requests that reach one local receiver. A frame written to the pseudo-terminal enters
// through the window's port and sets off the ping, and the alarm event goes out to the webhook.
// The steps depend on their order: requests are looked up by arrival index, so an extra one early
// on would shift all those after it.
class WireAlertsTest : public QObject {
    Q_OBJECT

private slots:
    void serialReadingsAndLinkStateReachTheAlerts() {
        // Points D-Bus at a socket that does not exist, so the alerts cannot reach the desktop
        // session of whoever runs the test.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/txwatch-test-bus");
        txtest::HttpReceiver receiver;
        // Port 0 lets the system pick a free port, so the base address can only be built after
        // this call.
        QVERIFY(receiver.listen(QHostAddress::LocalHost, 0));
        txwtest::PtyPair pty;
        txwtest::StationFixture f;
        f.serialLine(pty);
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(receiver.serverPort());
        f.setting("WebhookUrl", base + "/hook", "Alerts");
        f.setting("PingUrl", base + "/ping", "Alerts");
        f.setting("StationName", "Hill", "Alerts");

        txw::Form1& w = f.window();
        const auto alerts = txw::attachAlerts(w.station(), w, f.store());
        const QList<QAction*> actions = w.trayMenu().actions();
        const auto item =
            std::find_if(actions.begin(), actions.end(), [](QAction* a) { return a->text() == "A&lerts"; });
        QVERIFY(item != actions.end());
        QVERIFY(std::any_of(item + 1, actions.end(), [](QAction* a) { return a->isSeparator(); }));
        // The wait is skipped when the service is ready already, because a spy made after the
        // signal would run into its timeout.
        if (!alerts->ready()) QVERIFY(QSignalSpy(alerts.get(), &txw::AlertService::readyChanged).wait(10000));

        w.startUp();
        QVERIFY(w.comm().PortOpen());
        pty.write(txwtest::workedFrame());
        QTRY_COMPARE_WITH_TIMEOUT(receiver.requests.size(), 1, 10000);
        QCOMPARE(receiver.requests[0].path, QByteArray("/ping"));
        QVERIFY(receiver.requests[0].body.startsWith("telemetry alive"));

        txw::JournalEvent e;
        e.id = 5;
        e.time = QDateTime::currentDateTimeUtc();
        e.kind = "alarm.raised";
        e.severity = "critical";
        e.subject = "reflected";
        e.text = "Reflected power high";
        alerts->onEvent(e);
        QTRY_COMPARE_WITH_TIMEOUT(receiver.requests.size(), 2, 10000);
        const QJsonObject body = QJsonDocument::fromJson(receiver.requests[1].body).object();
        // The event above carries no readings, so these values can only come from the frame
        // received earlier.
        QCOMPARE(body["transmitter_id"].toInt(), 8001);
        QCOMPARE(body["readings"].toObject()["frequency_mhz"].toDouble(), 87.5);
        QCOMPARE(body["readings"].toObject()["reflected_w"].toDouble(), 875.0);
        QVERIFY(QFile::exists(f.root() + "/state/Vesk/journal.db"));

        w.onTimer1();
        w.onTimer1();  // silent: the watchdog blanks the readings
        QTRY_COMPARE_WITH_TIMEOUT(receiver.requests.size(), 3, 10000);
        QVERIFY(receiver.requests[2].body.startsWith("telemetry lost: Hill: "));
    }
};

QTEST_MAIN(WireAlertsTest)
#include "wire_alerts_test.moc"
