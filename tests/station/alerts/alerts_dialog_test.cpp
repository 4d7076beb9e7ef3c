// The "Alerts" dialog on a real (offscreen) window: it writes the very keys the settings file
// takes, keeps a typed secret out of sight, and shows the real outcome of "Send test alert".
#include "station/alerts/alert_service.h"
#include "station/alerts/view/alerts_dialog.h"
#include "station/core/settings_store.h"
#include "tests/station/alerts/loopback_servers.h"

#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>

// Each slot builds its own temporary folder, store, service and dialog, so settings written in one
// slot cannot reach the next. Service and dialog share one store, which lets a check read a saved
// value from the store and its effect from the service.
class AlertsDialogTest : public QObject {
    Q_OBJECT

private slots:
    void writesTheKeysAndShowsTheTestOutcome() {
        QTemporaryDir profile;
        txw::SettingsStore store(profile.filePath("Vesk.conf"));
        store.write("Files", "Journal", profile.filePath("journal.db"));
        store.write("Alerts", "MailTo", "old@localhost");
        txtest::HttpReceiver hook;
        // Port 0 lets the system pick a free port, so parallel runs do not collide; serverPort()
        // tells which one it was.
        QVERIFY(hook.listen(QHostAddress::LocalHost, 0));
        // The receiver gives this status to each complete request, so the test alert has to end in
        // a failure that names 404.
        hook.status = 404;

        txw::AlertService service(store, txw::AlertService::Options{});
        txw::AlertsDialog dialog(store, service);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.field("MailTo")->text(), QString("old@localhost"));

        const QString url = QStringLiteral("http://127.0.0.1:%1/hook").arg(hook.serverPort());
        const QString token = QStringLiteral("dialog-token-77");
        dialog.field("WebhookUrl")->setText(url);
        dialog.field("PingMinutes")->setText("7");
        dialog.field("MailTo")->setText("a@localhost,b@localhost");
        QTest::keyClicks(dialog.field("token"), token);
        // The spy must exist before save() is called, or a signal sent from inside save() would be
        // missed.
        QSignalSpy saved(&dialog, &txw::AlertsDialog::saved);
        dialog.save();
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, 10000);

        QCOMPARE(store.read("Alerts", "WebhookUrl", ""), url);
        QCOMPARE(store.read("Alerts", "PingMinutes", ""), QString("7"));
        QCOMPARE(store.read("Alerts", "MailTo", ""), QString("a@localhost,b@localhost"));
        // No severity was chosen in this test, yet the key is there: saving also stores the value
        // a field shows when nobody touched it.
        QCOMPARE(store.read("Alerts", "WebhookMinSeverity", ""), QString("warning"));
        QCOMPARE(store.read("Alerts", "WebhookToken", ""), token);  // no keyring in the test
        QVERIFY(dialog.field("token")->text().isEmpty());
        QVERIFY(!dialog.outcome()->text().contains(token));
        // The running service has taken over the saved webhook without being built again.
        QVERIFY(service.settings().webhook.on);

        // The wait is skipped when the service is already ready, because the signal would not come
        // again and the wait would time out.
        if (!service.ready()) QVERIFY(QSignalSpy(&service, &txw::AlertService::readyChanged).wait(10000));
        dialog.sendTest();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.outcome()->text().contains("webhook: failed, HTTP 404"), 10000);
        // One request only: the 404 is reported as it came, not tried again before the outcome is
        // shown.
        QCOMPARE(hook.requests.size(), 1);
        // Saving emptied the token field, so this token came from the stored settings. The
        // receiver keeps header names in lower case, hence the lower-case key.
        QCOMPARE(hook.requests[0].headers.value("authorization"), "Bearer " + token.toUtf8());
    }

    // "Send test alert" takes the fields as they stand: a webhook URL and token typed and not
    // saved reach the receiver, and nothing is written or changed in the running alerts.
    void testAlertUsesTheUnsavedFields() {
        QTemporaryDir profile;
        txw::SettingsStore store(profile.filePath("Vesk.conf"));
        store.write("Files", "Journal", profile.filePath("journal.db"));
        // The name goes into the store, not into a dialog field, so the body check below shows
        // that a test alert mixes stored settings with typed ones.
        store.write("Station", "Name", "Hill");
        txtest::HttpReceiver hook;
        QVERIFY(hook.listen(QHostAddress::LocalHost, 0));

        txw::AlertService service(store, txw::AlertService::Options{});
        if (!service.ready()) QVERIFY(QSignalSpy(&service, &txw::AlertService::readyChanged).wait(10000));
        txw::AlertsDialog dialog(store, service);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Filled in after the service was built and never saved, so the dialog is the only place
        // this address can come from.
        dialog.field("WebhookUrl")->setText(QStringLiteral("http://127.0.0.1:%1/unsaved").arg(hook.serverPort()));
        QTest::keyClicks(dialog.field("token"), "typed-token-5");
        dialog.sendTest();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.outcome()->text().contains("webhook: sent,"), 10000);
        QVERIFY2(!dialog.outcome()->text().contains("no channel"), qPrintable(dialog.outcome()->text()));
        QCOMPARE(hook.requests.size(), 1);
        QCOMPARE(hook.requests[0].headers.value("authorization"), QByteArray("Bearer typed-token-5"));
        QVERIFY2(hook.requests[0].body.contains("\"station\":\"Hill\""), hook.requests[0].body.constData());
        // The fallback text tells a missing key from an empty one; with "" as the fallback, a key
        // written empty would pass as well.
        QCOMPARE(store.read("Alerts", "WebhookUrl", "<absent>"), QString("<absent>"));
        QVERIFY(!service.settings().webhook.on);
    }

    // The minute fields show their defaults; Save writes no empty key and takes out a field
    // that was emptied.
    void minuteFieldsShowTheirDefaultsAndSaveWritesNoEmptyKey() {
        QTemporaryDir profile;
        txw::SettingsStore store(profile.filePath("Vesk.conf"));
        store.write("Files", "Journal", profile.filePath("journal.db"));
        // Without a value here, the later check that CaFile is gone would pass even if Save
        // removed nothing.
        store.write("Alerts", "CaFile", "/etc/ssl/certs/ca.pem");
        txw::AlertService service(store, txw::AlertService::Options{});
        txw::AlertsDialog dialog(store, service);
        // None of the three minute keys is in the store, so these texts can only be defaults.
        QCOMPARE(dialog.field("EscalateMinutes")->text(), QString("15"));
        QCOMPARE(dialog.field("RepeatMinutes")->text(), QString("30"));
        QCOMPARE(dialog.field("PingMinutes")->text(), QString("5"));
        dialog.field("CaFile")->clear();
        QSignalSpy saved(&dialog, &txw::AlertsDialog::saved);
        dialog.save();
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, 10000);
        // A second QSettings reads the file directly, so a key with an empty value is seen as a
        // key. It is opened only after the saved signal, when the write is done.
        QSettings ini(store.path(), QSettings::IniFormat);
        ini.beginGroup("Alerts");
        for (const QString& key : ini.childKeys())
            QVERIFY2(!ini.value(key).toString().isEmpty(), qPrintable("empty key " + key));
        QVERIFY(!ini.contains("CaFile"));
        QVERIFY(!ini.contains("SmtpUrl"));
        // A default that was only displayed is written out by Save, here 30.
        QCOMPARE(ini.value("RepeatMinutes").toString(), QString("30"));
    }
};

int main(int argc, char** argv) {
    // With no session bus to reach, no keyring can answer, and the token check in the first test
    // relies on that. The variable has to be set before the application object exists, which is
    // why main is written out here.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/txwatch-test-bus");
    QApplication app(argc, argv);
    AlertsDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "alerts_dialog_test.moc"
