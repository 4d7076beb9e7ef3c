// The real program with the simulator's overheat scenario: the journal's alarm reaches a mail
// server (STARTTLS on the test's own certificate) and a webhook receiver on loopback, once each.
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "station_process.h"
#include "tests/station/alerts/loopback_servers.h"
#include "tests/support/txsim_process.h"

class AlertsStationTest : public QObject {
    Q_OBJECT
private slots:
    void overheatIsMailedAndPostedOnce();
};

// Every setting is written before the station starts; from then on the test only watches what
// reaches the two servers. The certificate step runs openssl, so that program must be installed.
void AlertsStationTest::overheatIsMailedAndPostedOnce() {
    QTemporaryDir dir;
    QTemporaryDir certDir;
    const txtest::TestCertificate cert = txtest::makeCertificate(certDir.path());
    QVERIFY2(cert.error.isEmpty(), qPrintable(cert.error));
    // The server keeps a reference to the certificate, so cert is declared first and outlives it.
    txtest::SmtpServer smtp(cert, txtest::SmtpServer::Tls::StartTls);
    QVERIFY(smtp.listen(QHostAddress::LocalHost));
    txtest::HttpReceiver hook;
    QVERIFY(hook.listen(QHostAddress::LocalHost));

    // The simulator makes its serial link at this path and the station gets the same path as port
    // 1, which is what joins the two programs.
    const QString line = dir.filePath("ttyTX");
    txwtest::TxSimProcess sim({"serial", "--link", line, "--rate", "5", "--seed", "7", "--scenario", "overheat"},
                              "^ready ");
    QVERIFY2(sim.started(), qPrintable(sim.output()));
    txwtest::StationProcess station(dir.path());
    auto& s = station.store();
    s.write("Setting", "CommON", "1");
    s.write("Setting", "Comm Port", "1");
    s.write("Ports", "1", line);
    // The host is given as localhost because that name is in the certificate.
    s.write("Alerts", "SmtpUrl", QStringLiteral("smtp://localhost:%1").arg(smtp.serverPort()));
    s.write("Alerts", "RequireTls", "1");
    // The certificate is self-signed, so the same file serves as the authority that the station
    // checks it against.
    s.write("Alerts", "CaFile", cert.certFile);
    s.write("Alerts", "MailFrom", "tx@localhost");
    s.write("Alerts", "MailTo", "ops@localhost");
    s.write("Alerts", "MailMinSeverity", "critical");
    s.write("Alerts", "WebhookUrl", QStringLiteral("http://127.0.0.1:%1/hook").arg(hook.serverPort()));
    s.write("Alerts", "WebhookMinSeverity", "critical");
    s.write("Alerts", "StationName", "hill");
    QVERIFY(station.start());

    // Counts mails, not occurrences: a mail with the text twice still adds one.
    const auto mailsAbout = [&](const char* text) {
        int n = 0;
        for (const auto& m : smtp.mails) n += m.data.contains(text) ? 1 : 0;
        return n;
    };
    // The long limit leaves time for the simulated temperature to climb before there is an alarm
    // to mail.
    QTRY_VERIFY_WITH_TIMEOUT(mailsAbout("alarm.raised") >= 1, 90000);
    QTRY_VERIFY_WITH_TIMEOUT(!hook.requests.isEmpty(), 30000);
    const txtest::SmtpServer::Mail& mail = smtp.mails.first();
    QVERIFY(mail.encrypted);
    QCOMPARE(mail.to, QStringList{"ops@localhost"});
    QVERIFY2(mail.data.contains("temperature"), mail.data.constData());
    const QJsonObject body = QJsonDocument::fromJson(hook.requests.first().body).object();
    QCOMPARE(body["station"].toString(), QStringLiteral("hill"));
    QCOMPARE(body["severity"].toString(), QStringLiteral("critical"));
    QVERIFY(body["readings"].toObject()["valid"].toBool());
    // The posted value must be above 45, so the body has to carry the overheated reading and not
    // one from before the rise.
    QVERIFY(body["readings"].toObject()["temperature_c"].toDouble() > 45.0);
    // Once: a little later still one mail and one POST for the raise.
    QTest::qWait(3000);
    // Only messages that name the raise are counted, so mail about some other event in these
    // seconds does not upset the check.
    QCOMPARE(mailsAbout("alarm.raised"), 1);
    int posts = 0;
    for (const auto& r : hook.requests) posts += r.body.contains("alarm.raised") ? 1 : 0;
    QCOMPARE(posts, 1);
    ::kill(station.pid(), SIGTERM);
}

QTEST_MAIN(AlertsStationTest)
#include "alerts_station_test.moc"
