// The alerts against real servers on loopback: an SMTP server with STARTTLS on a certificate
// made for the test, an HTTP receiver for the webhook and the ping, the outbox in a temporary
// profile's database, and a child process killed with an alert still queued.
#include "station/alerts/alert_service.h"
#include "station/alerts/outbox.h"
#include "station/core/settings_store.h"
#include "station/core/status_log.h"
#include "tests/station/alerts/loopback_servers.h"

#include <QtTest>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <cstdio>

using txtest::HttpReceiver;
using txtest::SmtpServer;
using txw::AlertService;
using txw::JournalEvent;

namespace {

// Sends alerts through an AlertService, or through its outbox alone, to SMTP and HTTP servers on
// loopback, then checks both what the servers received and what the outbox rows say. Each test
// starts with a new profile, database and pair of servers, writes its settings, and then builds
// the service. Events enter through onEvent(), a worker thread delivers the queued rows, and the
// tests poll the database or a signal for the outcome. Time is the real clock plus an offset, so
// retry pauses, digests and reports are reached by moving the offset.
const QString kPassword = QStringLiteral("s3cr3t-Smtp-Pa55");
const QString kToken = QStringLiteral("tok-9f8e7d6c5b4a");

// Atomic because the outbox worker reads the clock on its own thread while the test moves the
// offset.
std::atomic<qint64> gOffsetMs{0};
// Real time goes on underneath the offset, so two calls without an advance in between still differ
// by the time that passed.
QDateTime testClock() { return QDateTime::currentDateTimeUtc().addMSecs(gOffsetMs.load()); }
void advanceMinutes(int minutes) { gOffsetMs += 60000LL * minutes; }

// Every message of the run, to look for the secrets in.
QStringList& logged() {
    // Built on first use and not emptied between tests, so the check for secrets covers the tests
    // that ran before it as well.
    static QStringList lines;
    return lines;
}
QtMessageHandler gPrevious = nullptr;
void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    logged() << text;
    // Passes the message on to the handler installed before, so the run still prints as usual.
    if (gPrevious) gPrevious(type, context, text);
}

// Builds an event as the journal would hand it over. The id is the one the outbox rows later carry
// as eventId. The time is taken at the call, so an advance has to come before it to count.
JournalEvent ev(qint64 id, const QString& kind, const QString& severity, const QString& subject, const QString& text) {
    JournalEvent e;
    e.id = id;
    e.time = testClock();
    e.kind = kind;
    e.severity = severity;
    e.subject = subject;
    e.text = text;
    return e;
}

// Raw readings in the transmitter's units: 472 is 47.2 C and 9870 is 98.70 MHz, the values that
// the mail and the webhook must show.
txw::TxStatus hotStatus() {
    txw::TxStatus s;
    s.onAir = true;
    s.raw.valid = true;
    s.raw.id = 4711;
    s.raw.freq = 9870;
    s.raw.forward = 1000;
    s.raw.reflect = 20;
    s.raw.temp = 472;
    s.raw.volt = 480;
    s.raw.current = 52;
    s.raw.mod = 80;
    return s;
}

// Asks the system for an unused port and closes it again on return. A connection to it is then
// refused, until a test makes its own server listen there.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Reads the rows over a connection of its own, beside the one the worker uses. A database that
// cannot be opened gives an empty list, so callers can poll before the outbox has created
// anything.
QList<txw::OutboxRow> outboxRows(const QString& path) {
    QList<txw::OutboxRow> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "test-reader");
        db.setDatabaseName(path);
        if (db.open()) rows = txw::Outbox::readRows(db);
        db.close();
    }
    // Has to follow the block above, where the last use of the connection ends; the next call adds
    // the same name again.
    QSqlDatabase::removeDatabase("test-reader");
    return rows;
}

// The child of the kill-and-restart case: queues one webhook alert towards a dead port, says
// so once the row is written and tried, then waits to be killed.
int childEnqueue(const QString& db, const QString& url) {
    txw::OutboxThread outbox(db, testClock, 60000);
    // The failed signal comes after the row was written and a delivery was tried, so the parent
    // that reads this line knows the alert is on disk with one attempt behind it.
    QObject::connect(outbox.outbox(), &txw::Outbox::failed, [](const QString&, const QString&, int) {
        std::fputs("queued\n", stdout);
        // Standard output is a pipe here and therefore buffered in blocks; without the flush the
        // parent would wait for a line that stays in the child.
        std::fflush(stdout);
    });
    outbox.setConfig(txw::DeliveryConfig{}, url);
    outbox.enqueue(
        txw::OutboxItem{"kill-restart-1", "webhook", {}, "queued before the kill", R"({"id":"kill-restart-1"})", 7});
    return QCoreApplication::exec();
}

}  // namespace

class AlertDeliveryTest : public QObject {
    Q_OBJECT

    QTemporaryDir certDir_;
    // Made once in initTestCase() and used by the SMTP servers of all tests.
    txtest::TestCertificate cert_;
    std::unique_ptr<QTemporaryDir> profile_;
    std::unique_ptr<txw::SettingsStore> store_;
    std::unique_ptr<SmtpServer> smtp_;
    std::unique_ptr<HttpReceiver> http_;

    // init() writes this path as the journal's file, and the outbox keeps its table in the same
    // database.
    QString dbPath() const { return profile_->filePath("state/journal.db"); }

    void set(const QString& key, const QString& value) { store_->write("Alerts", key, value); }

    // Takes the port from the SMTP server that exists at the call, so a test that replaces the
    // server must do so first. Without the CA file the test certificate is not trusted, which one
    // of the TLS cases relies on.
    void configureMail(bool withCa = true) {
        set("SmtpUrl", QStringLiteral("smtp://localhost:%1").arg(smtp_->serverPort()));
        set("RequireTls", "1");
        set("SmtpUser", "station");
        set("SmtpPassword", kPassword);  // the fallback place: the tests run without a keyring
        set("MailFrom", "tx@localhost");
        set("MailTo", "ops@localhost, night@localhost");
        if (withCa) set("CaFile", cert_.certFile);
    }
    void configureWebhook() {
        set("WebhookUrl", QStringLiteral("http://127.0.0.1:%1/hook").arg(http_->serverPort()));
        set("WebhookToken", kToken);
    }

    // Builds the service from the settings as they stand, so a test writes them first. Two failed
    // tries already count as a lasting failure, the outbox looks for work every 50 ms, and the
    // hourly tick stays out of the way of the ticks the tests make themselves.
    std::unique_ptr<AlertService> service(txw::SubsystemHealth* health = nullptr) {
        AlertService::Options o;
        o.health = health;
        o.failingAttempts = 2;
        o.clock = testClock;
        o.outboxPollMs = 50;
        o.tickMs = 3600 * 1000;  // ticks are driven by the tests
        auto s = std::make_unique<AlertService>(*store_, o);
        // Checked before waiting: if the service is ready by now, the signal is over and the wait
        // would run into its timeout.
        if (!s->ready()) {
            QSignalSpy ready(s.get(), &AlertService::readyChanged);
            // A test macro cannot leave a function that returns a value, so the whole run is ended
            // instead.
            if (!ready.wait(10000)) qFatal("alert service never became ready");
        }
        return s;
    }

    // Waits until the outbox has no row left to send, and returns its rows.
    QList<txw::OutboxRow> settle(int rowsExpected) {
        QList<txw::OutboxRow> rows;
        // After 15 s the rows seen last are returned as they are, and the caller's own comparisons
        // report what is missing.
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired()) {
            rows = outboxRows(dbPath());
            // The count is needed as well, since all_of is true for an empty list. It includes
            // rows delivered earlier in the test, so callers pass the total so far and not the
            // number of new ones.
            if (rows.size() >= rowsExpected &&
                std::all_of(rows.begin(), rows.end(), [](const txw::OutboxRow& r) { return r.delivered.isValid(); }))
                break;
            QTest::qWait(20);
        }
        return rows;
    }

private slots:
    void initTestCase() {
        // Installed before the first service exists, so no message of the services is missed.
        gPrevious = qInstallMessageHandler(recordMessage);
        QVERIFY(certDir_.isValid());
        cert_ = txtest::makeCertificate(certDir_.path());
        QVERIFY2(cert_.error.isEmpty(), qPrintable(cert_.error));
    }

    void init() {
        // Back to real time, as the test before may have moved the clock by days.
        gOffsetMs = 0;
        profile_ = std::make_unique<QTemporaryDir>();
        store_ = std::make_unique<txw::SettingsStore>(profile_->filePath("config/Vesk/Vesk.conf"));
        store_->write("Files", "Journal", dbPath());
        set("StationName", "Hill");
        set("Notify", "0");
        smtp_ = std::make_unique<SmtpServer>(cert_, SmtpServer::Tls::StartTls);
        // Port 0 lets the system choose; the settings are built from serverPort() afterwards.
        QVERIFY(smtp_->listen(QHostAddress::LocalHost, 0));
        http_ = std::make_unique<HttpReceiver>();
        QVERIFY(http_->listen(QHostAddress::LocalHost, 0));
    }

    void cleanup() {
        smtp_.reset();
        http_.reset();
        store_.reset();
        // Last, because it deletes the directory that holds the settings file and the database.
        profile_.reset();
    }

    void overheatGivesOneMailAndOnePostWithTheReadings() {
        configureMail();
        configureWebhook();
        auto s = service();
        QVERIFY2(s->problems().isEmpty(), qPrintable(s->problems().join('\n')));
        // The readings go in before the event, since the alert carries the latest ones known when
        // it is made.
        s->onStatus(hotStatus());
        s->onEvent(ev(11, "alarm.raised", "critical", "temperature", "Temperature above 45.0 C"));
        s->onEvent(ev(12, "station.start", "info", "", "started"));  // below both minimums

        // One event that passes the minimum severity times two channels makes two rows.
        const auto rows = settle(2);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(smtp_->mails.size(), 1);
        QCOMPARE(http_->requests.size(), 1);

        const SmtpServer::Mail& m = smtp_->mails.first();
        QVERIFY(m.encrypted);
        QCOMPARE(m.user, QString("station"));
        QCOMPARE(m.password, kPassword);
        QCOMPARE(m.from, QString("tx@localhost"));
        QCOMPARE(m.to, (QStringList{"ops@localhost", "night@localhost"}));
        QVERIFY(m.data.contains("Subject: [Hill] CRITICAL alarm.raised: Temperature above 45.0 C\r\n"));
        QVERIFY(m.data.contains("Temperature  47.2 C"));
        QVERIFY(m.data.contains("Frequency    98.70 MHz"));

        const HttpReceiver::Request& r = http_->requests.first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QByteArray("/hook"));
        QCOMPARE(r.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(r.headers.value("authorization"), "Bearer " + kToken.toUtf8());
        const QJsonObject o = QJsonDocument::fromJson(r.body).object();
        QCOMPARE(o["station"].toString(), QString("Hill"));
        QCOMPARE(o["transmitter_id"].toInt(), 4711);
        QCOMPARE(o["severity"].toString(), QString("critical"));
        QCOMPARE(o["events"].toArray().at(0).toObject()["id"].toInt(), 11);
        QCOMPARE(o["readings"].toObject()["temperature_c"].toDouble(), 47.2);

        // The event viewer's question: how did the alerts of this event fare?
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "viewer");
            db.setDatabaseName(dbPath());
            QVERIFY(db.open());
            // The filter takes the journal's event id: event 11 has a row for the mail and one for
            // the webhook, event 12 was not queued at all.
            QCOMPARE(txw::Outbox::readRows(db, 11).size(), 2);
            QCOMPARE(txw::Outbox::readRows(db, 12).size(), 0);
            db.close();
        }
        QSqlDatabase::removeDatabase("viewer");
        // Each row: delivered, the server's answer, and the uid the receiver can drop duplicates by.
        for (const txw::OutboxRow& row : rows) {
            QCOMPARE(row.item.eventId, qint64(11));
            QCOMPARE(row.attempts, 1);
            if (row.item.channel == "mail") {
                QVERIFY2(row.answer.startsWith("250"), qPrintable(row.answer));
                QVERIFY(m.data.contains(("Message-ID: <" + row.item.uid + "@txwatch>").toUtf8()));
            } else {
                QCOMPARE(row.answer, QString("HTTP 200 accepted"));
                QCOMPARE(o["id"].toString(), row.item.uid);
            }
        }
    }

    // "[Files] Journal=" with no value is the default file, for the outbox as for the journal:
    // a queued alert lands in the journal's file, not in a private temporary database.
    void anEmptyJournalKeyQueuesIntoTheDefaultJournal() {
        // Null when the variable was not set, which is kept apart from an empty value for the
        // restoring at the end.
        const QByteArray previous = qgetenv("XDG_STATE_HOME");
        // Points the default state directory into the test's profile, so the default journal file
        // is not looked for in the user's home.
        qputenv("XDG_STATE_HOME", profile_->filePath("xdg-state").toUtf8());
        const QString journal = profile_->filePath("xdg-state") + "/Vesk/journal.db";
        store_->write("Files", "Journal", "");
        QCOMPARE(txw::journalPath(*store_), journal);
        QCOMPARE(txw::journalDatabasePath(*store_), journal);
        configureMail();
        {
            // The inner block ends the service before the environment is put back.
            auto s = service();
            s->onStatus(hotStatus());
            s->onEvent(ev(11, "alarm.raised", "critical", "temperature", "Temperature above 45.0 C"));
            // The row in the default journal file is the point here; whether the mail was
            // delivered is left to the other tests.
            QTRY_COMPARE_WITH_TIMEOUT(outboxRows(journal).size(), 1, 15000);
        }
        // A variable that was not set is removed again, since setting it to an empty value would
        // be a different state.
        if (previous.isNull())
            qunsetenv("XDG_STATE_HOME");
        else
            qputenv("XDG_STATE_HOME", previous);
    }

    void serverDownQueuesAndDeliversOnceInOrder() {
        const quint16 port = freePort();  // nothing listens here yet
        set("WebhookUrl", QStringLiteral("http://127.0.0.1:%1/hook").arg(port));
        // A server that stays away is a lasting failure of the alerts, said once; its end once.
        txw::SubsystemHealth health;
        // The notices are collected from the signal below instead.
        health.setPrinting(false);
        QStringList said;
        connect(&health, &txw::SubsystemHealth::notice, this,
                [&said](const txw::HealthNotice& n) { said << n.kind + ": " + n.text; });
        auto s = service(&health);
        QSignalSpy failed(s->outbox().outbox(), &txw::Outbox::failed);
        for (int i = 1; i <= 3; ++i)
            s->onEvent(ev(i, "alarm.raised", "warning", "supply", QString("flicker %1").arg(i)));
        QVERIFY(failed.wait(10000));
        // Argument 1 of the signal is the reason. Code 7 is curl's failure to connect, as expected
        // from a port on which nothing listens.
        QVERIFY2(failed.first().at(1).toString().startsWith("curl 7:"), qPrintable(failed.first().at(1).toString()));
        // Gives a notice that is still waiting in the event queue the chance to arrive; without it
        // the check for silence would prove little.
        QCoreApplication::processEvents();
        QVERIFY2(said.isEmpty(), qPrintable(said.join('\n')));  // one failed try is no lasting failure

        // An hour down: the clock moves, the retries fail, nothing is lost or reordered.
        for (int i = 0; i < 3; ++i) {
            // The spy records on the worker thread: count, since the timer may have retried already.
            const qsizetype before = failed.size();
            advanceMinutes(20);
            // Asks for a pass now that the clock has moved past the retry pause.
            s->outbox().deliverNow();
            QTRY_VERIFY_WITH_TIMEOUT(failed.size() > before, 10000);
        }
        auto rows = outboxRows(dbPath());
        QCOMPARE(rows.size(), 3);
        for (const auto& r : rows) QVERIFY(!r.delivered.isValid());
        // Not an exact number: the poll timer may have made a try of its own between the forced
        // ones.
        QVERIFY(rows[0].attempts >= 2);
        QCOMPARE(rows[1].attempts, 0);  // held behind the first: order is kept
        QVERIFY(rows[0].lastError.contains("127.0.0.1") || rows[0].lastError.contains("onnect"));
        QTRY_COMPARE(said.size(), 1);
        QVERIFY2(said[0].startsWith("alerts.error: an alert could not be sent after 2 tries: curl 7:"),
                 qPrintable(said[0]));

        // The receiver moves from the port that init() gave it to the one the settings have named
        // from the start, so the server comes back without any change on the sending side.
        http_->close();
        QVERIFY(http_->listen(QHostAddress::LocalHost, port));
        advanceMinutes(60);
        rows = settle(3);
        QCOMPARE(http_->requests.size(), 3);
        QTRY_COMPARE(said.size(), 2);
        QCOMPARE(said[1], QString("alerts.resumed: Alerts are sent again."));
        // Requests arrive in the order of the events: ids 1, 2, 3.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(QJsonDocument::fromJson(http_->requests[i].body)
                         .object()["events"]
                         .toArray()[0]
                         .toObject()["id"]
                         .toInt(),
                     i + 1);
        // Later passes send nothing again.
        advanceMinutes(120);
        s->outbox().deliverNow();
        // A new alert marks the end of the line: once it has arrived as request 4, the passes
        // before it have sent no repeat of the first three. The short wait after it catches late
        // ones.
        s->onEvent(ev(4, "alarm.raised", "warning", "supply", "sentinel"));
        QTRY_COMPARE_WITH_TIMEOUT(http_->requests.size(), 4, 10000);
        QTest::qWait(200);
        QCOMPARE(http_->requests.size(), 4);
    }

    void anAlertUndeliveredForTwoDaysIsGivenUpAndFreesItsChannel() {
        const quint16 port = freePort();
        set("WebhookUrl", QStringLiteral("http://127.0.0.1:%1/hook").arg(port));
        auto s = service();
        QSignalSpy failed(s->outbox().outbox(), &txw::Outbox::failed);
        s->onEvent(ev(1, "alarm.raised", "critical", "unlock", "old"));
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
        // 47 hours after the first try, an hour short of the two days, so the row must still be
        // tried.
        advanceMinutes(47 * 60);
        s->outbox().deliverNow();
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 2, 10000);
        QVERIFY(!outboxRows(dbPath())[0].givenUp.isValid());  // still retried after a whole day
        s->onEvent(ev(2, "alarm.raised", "critical", "unlock", "new"));
        http_->close();
        QVERIFY(http_->listen(QHostAddress::LocalHost, port));
        // The server can be reached again but refuses, so the last error changes from a failed
        // connection to the HTTP answer checked at the end.
        http_->status = 503;  // still refusing when the retry period ends
        // 47 + 2 = 49 hours puts the first alert past its two days, while the second, queued at 47
        // hours, is two hours old and stays in the queue.
        advanceMinutes(2 * 60);
        s->outbox().deliverNow();
        QTRY_VERIFY_WITH_TIMEOUT(outboxRows(dbPath())[0].givenUp.isValid(), 10000);
        http_->status = 200;
        advanceMinutes(60);
        s->outbox().deliverNow();
        // The second alert was held behind the first; it can go out now that the first is given up
        // and the server accepts again.
        QTRY_VERIFY_WITH_TIMEOUT(outboxRows(dbPath())[1].delivered.isValid(), 10000);
        const auto rows = outboxRows(dbPath());
        QVERIFY(!rows[0].delivered.isValid());
        QCOMPARE(rows[0].lastError, QString("HTTP 503 temporarily unavailable"));
    }

    void desktopNoticesFollowTheirSeverityAndTheDigest() {
        set("Notify", "1");
        set("NotifyMinSeverity", "critical");
        set("DigestLimit", "3");
        auto s = service();
        QList<QPair<QString, txw::Severity>> shown;
        // Collects what the desktop would show. The checks follow the events directly, so the
        // notifier has to be called within onEvent() and tick().
        s->setNotifier([&](const QString& title, const QString&, txw::Severity severity) {
            shown.append({title, severity});
        });
        // A warning is below the minimum set above, so it is neither shown nor counted towards the
        // digest.
        s->onEvent(ev(1, "alarm.raised", "warning", "supply", "Supply low"));
        // Five notices against a limit of three: the first three appear one by one, the other two
        // are held back for the digest.
        for (int i = 0; i < 5; ++i)
            s->onEvent(ev(2 + i, "alarm.raised", "critical", "temperature", "Temperature above 45.0 C"));
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown[0].first, QString("[Hill] CRITICAL alarm.raised: Temperature above 45.0 C"));
        QCOMPARE(shown[0].second, txw::Severity::Critical);
        // Six minutes and a tick later the digest comes as one notice for the 5 - 3 = 2 events
        // held back.
        advanceMinutes(6);
        s->tick();
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown[3].first, QString("[Hill] 2 events, the latest alarm.raised"));
        QVERIFY(outboxRows(dbPath()).isEmpty());  // desktop notices do not go through the outbox
    }

    // "Telemetry lost" on the desktop is followed by its return, although the return's own
    // severity (info) is below what the desktop shows; a return after no shown loss says nothing.
    void aShownTelemetryLossIsFollowedByItsReturn() {
        set("Notify", "1");
        set("NotifyMinSeverity", "warning");
        auto s = service();
        QList<QPair<QString, txw::Severity>> shown;
        s->setNotifier([&](const QString& title, const QString&, txw::Severity severity) {
            shown.append({title, severity});
        });
        // No loss has been shown yet, so this return stays silent.
        s->onEvent(ev(1, "telemetry.restored", "info", "", "Telemetry restored after 3 s"));
        QVERIFY(shown.isEmpty());
        s->onEvent(ev(2, "telemetry.lost", "warning", "", "Telemetry lost"));
        QCOMPARE(shown.size(), 1);
        s->onEvent(ev(3, "telemetry.restored", "info", "", "Telemetry restored after 13 s"));
        QCOMPARE(shown.size(), 2);
        QVERIFY2(shown[1].first.contains("Telemetry restored after 13 s"), qPrintable(shown[1].first));
        QCOMPARE(shown[1].second, txw::Severity::Info);
        // The loss was answered by the return before, so a second one has nothing left to follow.
        s->onEvent(ev(4, "telemetry.restored", "info", "", "Telemetry restored after 1 s"));
        QCOMPARE(shown.size(), 2);
    }

    void aServerThatHangsDoesNotHoldTheStop() {
        QTcpServer silent;  // takes the connection and never says a word
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        set("SmtpUrl", QStringLiteral("smtp://localhost:%1").arg(silent.serverPort()));
        set("MailFrom", "tx@localhost");
        set("MailTo", "ops@localhost");
        auto s = service();
        s->onEvent(ev(1, "alarm.raised", "critical", "temperature", "Temperature above 45.0 C"));
        // Waits until the mail transfer has really connected; stopping earlier would not show that
        // a transfer under way is broken off.
        QVERIFY(silent.waitForNewConnection(10000));
        QElapsedTimer stopping;
        stopping.start();
        // Destroying the service stops the outbox worker, and this is the time being measured.
        s.reset();
        // Well inside the transfer's own limits (10 s for the greeting, 30 s in all): the stop ended it.
        QVERIFY2(stopping.elapsed() < 5000, qPrintable(QString::number(stopping.elapsed())));
        const auto rows = outboxRows(dbPath());
        QCOMPARE(rows.size(), 1);
        QVERIFY(!rows[0].delivered.isValid());  // still there for the next start
    }

    void killedWithAQueuedAlertSendsItOnceAfterRestart() {
        const quint16 port = freePort();
        const QString url = QStringLiteral("http://127.0.0.1:%1/hook").arg(port);
        QProcess child;
        // Starts this same test program again; main() sees the flag and runs childEnqueue() in
        // place of the tests. The port is closed, so the child's own try fails.
        child.start(QCoreApplication::applicationFilePath(), {"--child-enqueue", dbPath(), url});
        QVERIFY(child.waitForStarted());
        // The line may already be in the buffer, and then waitForReadyRead() would wait for data
        // that does not come; hence canReadLine() first, and again after each wait.
        QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine() || (child.waitForReadyRead(100) && child.canReadLine()), 15000);
        QCOMPARE(child.readLine(), QByteArray("queued\n"));
        child.kill();  // SIGKILL: no clean stop
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // The row has outlived the kill, so the enqueue had been committed to the file by then.
        QCOMPARE(outboxRows(dbPath()).size(), 1);

        http_->close();
        QVERIFY(http_->listen(QHostAddress::LocalHost, port));
        advanceMinutes(5);  // past the first retry pause
        for (int run = 0; run < 2; ++run) {
            // Two restarts: the first delivers, the second finds it delivered.
            txw::OutboxThread outbox(dbPath(), testClock, 50);
            // Same address as in the child, where the server is now listening.
            outbox.setConfig(txw::DeliveryConfig{}, url);
            // Only the second restart adds an alert. If it sent the first one again, request 1
            // would carry the old body and not this one.
            if (run == 1)
                outbox.enqueue(
                    txw::OutboxItem{"after-restart", "webhook", {}, "sentinel", R"({"id":"after-restart"})", 8});
            QTRY_COMPARE_WITH_TIMEOUT(http_->requests.size(), run + 1, 10000);
        }
        QCOMPARE(http_->requests[0].body, QByteArray(R"({"id":"kill-restart-1"})"));
        QCOMPARE(http_->requests[1].body, QByteArray(R"({"id":"after-restart"})"));
        const auto rows = outboxRows(dbPath());
        QVERIFY(rows[0].delivered.isValid());
        // One failed try in the killed child and one successful try after the first restart; the
        // count is kept in the database across processes.
        QCOMPARE(rows[0].attempts, 2);
    }

    // A full disk refuses the "delivered" mark after the server took the alert: it must not
    // go out again at the next rounds, and the mark lands once the disk takes writes again.
    void anAlertSentWhileItsMarkCannotBeWrittenIsNotSentAgain() {
        const QString url = QStringLiteral("http://127.0.0.1:%1/hook").arg(http_->serverPort());
        // Runs one statement on the database over a connection that is opened and removed again
        // each time, so nothing of the test's stays open beside the worker.
        const auto onTheDatabase = [&](const QString& sql) {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "disk");
                db.setDatabaseName(dbPath());
                QVERIFY(db.open());
                QString error;
                // The trigger needs its table, and at the first call no outbox has run yet to
                // create it.
                QVERIFY2(txw::Outbox::createTable(db, &error), qPrintable(error));
                QSqlQuery q(db);
                QVERIFY2(q.exec(sql), qPrintable(sql));
                db.close();
            }
            QSqlDatabase::removeDatabase("disk");
        };
        // SQLite creates a missing file but not a missing directory.
        QDir().mkpath(QFileInfo(dbPath()).absolutePath());
        // Stands in for the full disk: it refuses just the update that sets the delivered time.
        // Queuing a row is an insert and still works, so the alert gets as far as the server.
        onTheDatabase(
            "CREATE TRIGGER disk_full BEFORE UPDATE OF delivered ON alert_outbox"
            " WHEN NEW.delivered IS NOT NULL BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
        txw::OutboxThread outbox(dbPath(), testClock, 50);
        outbox.setConfig(txw::DeliveryConfig{}, url);
        outbox.enqueue(txw::OutboxItem{"full-1", "webhook", {}, "sent on a full disk", R"({"id":"full-1"})", 9});
        QTRY_COMPARE_WITH_TIMEOUT(http_->requests.size(), 1, 10000);
        // Many rounds of the worker (every 50 ms), the mark still refused.
        QTest::qWait(600);
        // 600 ms at 50 ms a round leaves time for about twelve rounds, and each could have sent
        // the alert again.
        QCOMPARE(http_->requests.size(), 1);
        QVERIFY(!outboxRows(dbPath()).first().delivered.isValid());

        onTheDatabase("DROP TRIGGER disk_full");
        // The mark is written without a new request: the count below reaches 2 only through the
        // next alert.
        QTRY_VERIFY_WITH_TIMEOUT(outboxRows(dbPath()).first().delivered.isValid(), 10000);
        // The next alert goes out as usual.
        outbox.enqueue(txw::OutboxItem{"full-2", "webhook", {}, "after the disk", R"({"id":"full-2"})", 10});
        QTRY_COMPARE_WITH_TIMEOUT(http_->requests.size(), 2, 10000);
        QCOMPARE(http_->requests[1].body, QByteArray(R"({"id":"full-2"})"));
        QTest::qWait(200);
        QCOMPARE(http_->requests.size(), 2);
        // The server's answer to the one real delivery was kept while the mark could not be
        // written, and is stored with it.
        QCOMPARE(outboxRows(dbPath()).first().answer, QString("HTTP 200 accepted"));
    }

    // The journal's own connection may hold the database while the outbox opens it (both start
    // together): the outbox waits, tries again, and the alert queued meanwhile is not lost.
    void aDatabaseLockedAtTheStartDelaysButLosesNothing() {
        const QString url = QStringLiteral("http://127.0.0.1:%1/hook").arg(http_->serverPort());
        QDir().mkpath(QFileInfo(dbPath()).absolutePath());
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "locker");
            db.setDatabaseName(dbPath());
            QVERIFY(db.open());
            QSqlQuery q(db);
            // Locks out other connections until the commit, so the outbox created below cannot set
            // up its table.
            QVERIFY(q.exec("BEGIN EXCLUSIVE"));
            QVERIFY(q.exec("CREATE TABLE held (x)"));
            // Declared inside the block, so the outbox is destroyed before the locking connection
            // is removed.
            txw::OutboxThread outbox(dbPath(), testClock, 50);
            outbox.setConfig(txw::DeliveryConfig{}, url);
            outbox.enqueue(
                txw::OutboxItem{"locked-1", "webhook", {}, "queued while locked", R"({"id":"locked-1"})", 11});
            // Longer than SQLite's own wait for a lock.
            QTest::qWait(7000);
            // Nothing may go out yet, since an alert is first written to the database and then
            // sent.
            QVERIFY(http_->requests.isEmpty());
            QVERIFY(q.exec("COMMIT"));
            db.close();
            // The outbox has to find the lock gone by itself; nothing here tells it to try again.
            QTRY_COMPARE_WITH_TIMEOUT(http_->requests.size(), 1, 15000);
            QCOMPARE(http_->requests[0].body, QByteArray(R"({"id":"locked-1"})"));
        }
        QSqlDatabase::removeDatabase("locker");
        const auto rows = outboxRows(dbPath());
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows[0].delivered.isValid());
    }

    void fiveHundredFlapsInAMinuteGiveAHandfulOfMessages() {
        configureMail();
        configureWebhook();
        set("WebhookMinSeverity", "warning");
        auto s = service();
        for (int i = 0; i < 500; ++i) {
            s->onEvent(ev(2 * i + 1, "alarm.raised", "warning", "reflected", "Reflected power high"));
            s->onEvent(ev(2 * i + 2, "alarm.cleared", "info", "reflected", "Reflected power normal"));
            // 500 pairs at 120 ms make 60 s, the minute of the test's name.
            gOffsetMs += 120;
        }
        advanceMinutes(6);
        s->tick();
        advanceMinutes(6);
        s->tick();
        // Both channels together: 2 * (10 single alerts + 1 digest) = 22. The digest lists 500 -
        // 10 = 490 raised events; the cleared ones are info and do not count.
        const auto rows = settle(22);
        QCOMPARE(rows.size(), 22);  // per channel: ten alone, then one digest listing the rest
        QCOMPARE(smtp_->mails.size(), 11);
        QCOMPARE(http_->requests.size(), 11);
        QVERIFY(smtp_->mails.last().data.contains("Subject: [Hill] 490 events, the latest alarm.raised"));
        QCOMPARE(QJsonDocument::fromJson(http_->requests.last().body).object()["events"].toArray().size(), 490);
    }

    void acknowledgeStopsRepeatsAndEscalation() {
        configureMail();
        set("EscalateTo", "chief@localhost");
        set("EscalateMinutes", "45");
        set("RepeatMinutes", "30");
        auto s = service();
        s->onEvent(ev(1, "alarm.raised", "critical", "off_air", "Transmitter off air"));
        // One minute past the repeat interval of 30 and still short of the 45 for the escalation,
        // so exactly one repeat is due.
        advanceMinutes(31);
        s->tick();  // one repeat
        settle(2);
        s->onAcknowledged("off_air");
        // Three hours of ticks after the acknowledgement, enough for six repeats and the
        // escalation if either were still running.
        for (int i = 0; i < 6; ++i) {
            advanceMinutes(30);
            s->tick();
        }
        // A later alert shows that nothing else was queued ahead of it: it must be the third mail,
        // right after the first alert and its one repeat.
        s->onEvent(ev(2, "alarm.raised", "warning", "supply", "sentinel"));
        settle(3);
        QCOMPARE(smtp_->mails.size(), 3);
        QVERIFY(smtp_->mails[1].data.contains("Subject: [Hill] Still unacknowledged: CRITICAL"));
        QVERIFY(smtp_->mails[2].data.contains("sentinel"));
        for (const auto& m : smtp_->mails) QVERIFY(!m.to.contains("chief@localhost"));
    }

    void tlsThatDoesNotHoldIsNotSentAndSaysWhy_data() {
        QTest::addColumn<int>("tls");
        QTest::addColumn<bool>("trustCertificate");
        QTest::addColumn<QString>("reason");
        // The server offers TLS, but its certificate cannot be checked without the CA file. In the
        // second row the certificate would be trusted, but the server has no TLS to offer; 64 is
        // curl's code for a required TLS level that was not reached.
        QTest::newRow("certificate not trusted") << int(SmtpServer::Tls::StartTls) << false << "certificate";
        QTest::newRow("server offers no STARTTLS") << int(SmtpServer::Tls::None) << true << "curl 64";
    }
    void tlsThatDoesNotHoldIsNotSentAndSaysWhy() {
        QFETCH(int, tls);
        QFETCH(bool, trustCertificate);
        QFETCH(QString, reason);
        // Replaced before configureMail(), which reads the port of the current server.
        smtp_ = std::make_unique<SmtpServer>(cert_, static_cast<SmtpServer::Tls>(tls));
        QVERIFY(smtp_->listen(QHostAddress::LocalHost, 0));
        configureMail(trustCertificate);
        auto s = service();
        QSignalSpy failed(s->outbox().outbox(), &txw::Outbox::failed);
        s->onEvent(ev(1, "alarm.raised", "critical", "temperature", "Temperature above 45.0 C"));
        QVERIFY(failed.wait(10000));
        const QString error = failed.first().at(1).toString();
        QVERIFY2(error.contains(reason, Qt::CaseInsensitive), qPrintable(error));
        QVERIFY(smtp_->mails.isEmpty());
        QVERIFY(!smtp_->commands.contains("AUTH"));
        // Not even the sender's address went over the connection that could not be secured.
        QVERIFY(std::none_of(smtp_->commands.begin(), smtp_->commands.end(),
                             [](const QString& c) { return c.startsWith("MAIL"); }));
        // The alert stays queued with its reason, so it can still go out once the settings or the
        // server are put right.
        const auto rows = outboxRows(dbPath());
        QCOMPARE(rows.size(), 1);
        QVERIFY(!rows[0].delivered.isValid());
        QCOMPARE(rows[0].lastError, error);
    }

    void implicitTlsDelivers() {
        smtp_ = std::make_unique<SmtpServer>(cert_, SmtpServer::Tls::Implicit);
        QVERIFY(smtp_->listen(QHostAddress::LocalHost, 0));
        // Writes an smtp address first; the next line replaces it with smtps, where TLS starts
        // before the first SMTP command.
        configureMail();
        set("SmtpUrl", QStringLiteral("smtps://localhost:%1").arg(smtp_->serverPort()));
        auto s = service();
        s->onEvent(ev(1, "telemetry.lost", "critical", "telemetry", "Telemetry lost"));
        settle(1);
        QCOMPARE(smtp_->mails.size(), 1);
        QVERIFY(smtp_->mails[0].encrypted);
    }

    void badRepliesAreBoundedAndNothingCrashes_data() {
        QTest::addColumn<int>("reply");
        QTest::addColumn<bool>("delivered");
        // The status line alone decides: 200 counts as delivered although the body never ends. An
        // answer that is not HTTP counts as a failure.
        QTest::newRow("endless body after 200") << int(HttpReceiver::Reply::Endless) << true;
        QTest::newRow("garbage instead of HTTP") << int(HttpReceiver::Reply::Garbage) << false;
    }
    void badRepliesAreBoundedAndNothingCrashes() {
        QFETCH(int, reply);
        QFETCH(bool, delivered);
        http_->reply = static_cast<HttpReceiver::Reply>(reply);
        configureWebhook();
        auto s = service();
        QSignalSpy ok(s->outbox().outbox(), &txw::Outbox::delivered);
        QSignalSpy failed(s->outbox().outbox(), &txw::Outbox::failed);
        s->onEvent(ev(1, "alarm.raised", "critical", "unlock", "Frequency unlocked"));
        // One outcome, of whichever kind; the comparison after it checks that it is the expected
        // one.
        QTRY_VERIFY_WITH_TIMEOUT(ok.size() + failed.size() == 1, 15000);
        QCOMPARE(ok.size() == 1, delivered);
        const QString text = delivered ? ok.first().at(1).toString() : failed.first().at(1).toString();
        // What the server sends ends up in signals and rows, so its length has to stay limited
        // even when the body is endless.
        QVERIFY(text.size() < 600);
    }

    void testAlertShowsEachChannelsRealOutcomeAndKeepsNothing() {
        configureMail();
        configureWebhook();
        http_->status = 503;
        set("PingUrl", QStringLiteral("http://127.0.0.1:%1/ping").arg(http_->serverPort()));
        auto s = service();
        QSignalSpy results(s.get(), &AlertService::testResult);
        s->sendTestAlert();
        // One result for each configured channel: mail, webhook and ping.
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 3, 15000);
        QMap<QString, QPair<bool, QString>> byChannel;
        for (const auto& r : results) byChannel.insert(r.at(0).toString(), {r.at(1).toBool(), r.at(2).toString()});
        QVERIFY(byChannel["mail"].first);
        QVERIFY2(byChannel["mail"].second.startsWith("250"), qPrintable(byChannel["mail"].second));
        QVERIFY(!byChannel["webhook"].first);
        QCOMPARE(byChannel["webhook"].second, QString("HTTP 503 temporarily unavailable"));
        QCOMPARE(smtp_->mails.size(), 1);
        // The refused webhook test leaves no row either, so a test alert is not retried later.
        QVERIFY(outboxRows(dbPath()).isEmpty());
    }

    void dailyReportOnDemandAndAtItsTime() {
        configureMail();
        set("ReportTime", testClock().toLocalTime().addSecs(3600).toString("HH:mm"));
        auto s = service();
        txw::TxStatus st = hotStatus();
        // Lowest 44.0, highest 47.2 and the mean (44.0 + 47.2 + 45.5) / 3 = 45.57, the three
        // figures that the report has to show.
        for (int t : {440, 472, 455}) {
            st.raw.temp = t;
            s->onStatus(st);
            gOffsetMs += 1000;
        }
        s->onEvent(ev(1, "alarm.raised", "warning", "temperature", "Temperature above 45.0 C"));
        s->sendReportNow();
        // The alert for the alarm and the report asked for, in this order; the report is therefore
        // the second mail.
        settle(2);
        QCOMPARE(smtp_->mails.size(), 2);
        const QByteArray report = smtp_->mails[1].data;
        QVERIFY(report.contains("Subject: [Hill] Daily report "));
        QVERIFY(report.contains("Temperature (C)     44.0     45.57      47.2"));
        QVERIFY(report.contains("Alarms of the day: 1"));
        QVERIFY(report.contains("Station running since: "));

        s->tick();  // not yet its time
        // The report time was set an hour ahead and cut to the minute, so 61 minutes are past it.
        advanceMinutes(61);
        s->tick();
        s->tick();  // once a day, not once a tick
        settle(3);
        QCOMPARE(smtp_->mails.size(), 3);
        // The alarm was counted in the report sent on demand and does not appear again in the next
        // one.
        QVERIFY2(smtp_->mails[2].data.contains("Alarms of the day: 0"), smtp_->mails[2].data.constData());
    }

    void pingWhileAliveAndTheReasonWhenLost() {
        set("PingUrl", QStringLiteral("http://127.0.0.1:%1/ping/abc").arg(http_->serverPort()));
        set("PingMinutes", "5");
        auto s = service();
        s->tick();
        QTest::qWait(100);
        QCOMPARE(http_->requests.size(), 0);  // no telemetry yet: no ping
        // The first sign of telemetry pings at once, without waiting for a tick.
        s->onLinkChanged(true);
        QTRY_COMPARE_WITH_TIMEOUT(http_->requests.size(), 1, 10000);
        // Three minutes after the ping is short of the interval of five, six minutes is past it,
        // so the two ticks together give one more ping.
        advanceMinutes(3);
        s->tick();
        advanceMinutes(3);
        s->tick();
        QTRY_COMPARE_WITH_TIMEOUT(http_->requests.size(), 2, 10000);
        // The cause has to be known before the link is reported down, because the message that
        // goes out then names it.
        s->onSerialLost("device removed");
        s->onLinkChanged(false);
        QTRY_COMPARE_WITH_TIMEOUT(http_->requests.size(), 3, 10000);
        // Six intervals with the link down: the loss is told once and no ping follows until
        // telemetry returns.
        advanceMinutes(30);
        s->tick();
        QTest::qWait(200);
        QCOMPARE(http_->requests.size(), 3);
        QCOMPARE(http_->requests[0].path, QByteArray("/ping/abc"));
        QVERIFY(http_->requests[1].body.startsWith("telemetry alive"));
        QCOMPARE(http_->requests[2].body, QByteArray("telemetry lost: Hill: serial port lost: device removed"));
        QVERIFY(!http_->requests[2].headers.contains("authorization"));
    }

    void badSettingsTurnOffOnlyTheirChannel() {
        configureMail();
        set("MailTo", "ops@localhost, not an address");
        configureWebhook();
        auto s = service();
        QCOMPARE(s->problems().size(), 1);
        // One bad address in the list turns off the whole mail channel; the good address beside it
        // gets no mail either.
        QVERIFY(s->problems().first().contains("MailTo"));
        s->onEvent(ev(1, "alarm.raised", "critical", "temperature", "Temperature above 45.0 C"));
        // The webhook's row is the only one, since nothing is queued for a channel that is off.
        settle(1);
        QCOMPARE(http_->requests.size(), 1);
        QVERIFY(smtp_->mails.isEmpty());
    }

    void secretsNeverAppearInAnyOutput() {
        configureMail();
        configureWebhook();
        // Both servers refuse the credentials, since error texts are where a secret would most
        // easily be repeated.
        smtp_->rejectLogin = true;
        http_->status = 401;
        auto s = service();
        QSignalSpy failed(s->outbox().outbox(), &txw::Outbox::failed);
        QSignalSpy tests(s.get(), &AlertService::testResult);
        s->onEvent(ev(1, "alarm.raised", "critical", "temperature", "Temperature above 45.0 C"));
        // At least one failure from each of the two channels.
        QTRY_VERIFY_WITH_TIMEOUT(failed.size() >= 2, 15000);
        s->sendTestAlert();
        QTRY_COMPARE_WITH_TIMEOUT(tests.size(), 2, 15000);
        QStringList seen = logged();
        for (const auto& f : failed) seen << f.at(1).toString();
        for (const auto& t : tests) seen << t.at(2).toString();
        seen << s->problems();
        for (const auto& r : outboxRows(dbPath()))
            seen << QString::fromUtf8(r.item.payload) << r.lastError << r.answer << r.item.title;
        // 535 is the SMTP reply to a refused login. Finding it proves that the collected output
        // really holds the errors, without which the search for secrets could pass on nothing.
        QVERIFY(seen.join('\n').contains("535"));  // the refusal is reported...
        for (const QString& secret :
             {kPassword, kToken, QString::fromLatin1(QByteArray("\0station\0" + kPassword.toUtf8()).toBase64())})
            QVERIFY2(!seen.join('\n').contains(secret), "a secret reached an output");  // ...the secrets are not
        // Kept in the settings file, which stays owner-only.
        QCOMPARE(QFile::permissions(store_->path()) & 0x0077, QFileDevice::Permissions());
    }

    void secretsFallBackToTheOwnerOnlyFileWithoutAKeyring() {
        txw::AlertSecrets secrets(*store_);
        QString where;
        secrets.save({kPassword, kToken}, [&](const QString& w) { where = w; });
        // Saving answers through the callback, which names the place that was used; with no
        // keyring on the bus this has to be the settings file.
        QTRY_VERIFY_WITH_TIMEOUT(!where.isEmpty(), 10000);
        QCOMPARE(where, QString("settings file"));
        QCOMPARE(store_->read("Alerts", "SmtpPassword", ""), kPassword);
        const auto mode = QFile::permissions(store_->path());
        QCOMPARE(mode & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                         QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        txw::AlertSecretValues loaded;
        bool done = false;
        secrets.load([&](const txw::AlertSecretValues& v) {
            loaded = v;
            done = true;
        });
        // Loading is answered later too, so the values are compared once the callback has run.
        // They must come back from the same fallback place.
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(loaded.smtpPassword, kPassword);
        QCOMPARE(loaded.webhookToken, kToken);
    }
};

int main(int argc, char** argv) {
    // The tests run without a keyring: the session bus points nowhere.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/txwatch-test-bus");
    QCoreApplication app(argc, argv);
    // The child needs the application object for its event loop, so the check comes after it. Four
    // arguments are the program, the flag, the database path and the address; any other command
    // line goes to the test runner.
    if (argc == 4 && QByteArray(argv[1]) == "--child-enqueue") return childEnqueue(argv[2], argv[3]);
    AlertDeliveryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "alert_delivery_test.moc"
