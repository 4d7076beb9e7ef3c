// The event viewer and the "Alarms" dialog as real windows on the offscreen platform, over a
// journal in a temporary folder. With TXWATCH_EVENTS_SCREENSHOT set, the viewer's grab is saved
// there (the picture in the README).
#include "tests/station/alarms/healthy_readings.h"
#include "station/core/settings_store.h"
#include "station/journal/event_format.h"
#include "station/alarms/view/alarms_dialog.h"
#include "station/journal/view/events_window.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace txw;

// Runs the windows against a real Journal and Recorder whose clock the test holds. Before a test
// function, init() records a start, a login and a set-point change, so the tests begin from three
// known events, and overheat() adds an active alarm where one is needed. Recorder calls pass
// through the journal, which reports committed events back to the windows. The tests therefore
// flush the journal or wait for a signal before they look at a table or a file.
class ViewTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void newestFirstFilteredAndLive();
    void acknowledgeIsGuardedByTheLogin();
    void exportWritesTheFilteredRows();
    void alarmsDialogWritesOnlyUsableValuesAfterTheLogin();

private:
    void overheat();  // temperature raised and still active
    QStringList column(QTableWidget* t, int c) const;

    QTemporaryDir dir_;
    // The time the journal and the recorder see, in milliseconds. It moves in overheat() alone, so
    // other events of a test share one timestamp and their order can't come from the time.
    qint64 nowMs_ = 0;
    std::unique_ptr<Journal> journal_;
    // Declared after the journal it is built on, so it is also destroyed before it.
    std::unique_ptr<Recorder> recorder_;
};

void ViewTest::init() {
    // The folder is shared by the whole run, so the counter gives each test function its own
    // database: view1.db, view2.db and so on.
    static int n = 0;
    nowMs_ = QDateTime(QDate(2026, 3, 14), QTime(3, 0), Qt::UTC).toMSecsSinceEpoch();
    Journal::Options o(dir_.filePath(QStringLiteral("view%1.db").arg(++n)));
    o.clock = [this] { return QDateTime::fromMSecsSinceEpoch(nowMs_, Qt::UTC); };
    journal_ = std::make_unique<Journal>(o);
    journal_->start();
    recorder_ = std::make_unique<Recorder>(*journal_, defaultAlarmConfigs(), o.clock);
    recorder_->start("2.0.3");
    recorder_->onLogin("anna", true);
    SetOutcome set;
    set.link = "serial";
    set.user = "anna";
    // The two inputs differ in the frequency alone, 98.50 against 98.70, and the export test looks
    // for this change in its row.
    set.before = SetpointInput{0, "98.50", "100", "5.0", "45"};
    set.after = SetpointInput{0, "98.70", "100", "5.0", "45"};
    set.sent = true;
    set.message = "Send Completed";
    recorder_->onSetFinished(set);
    // Waits until the three events are written, so that a window opened next finds them in its
    // first load.
    QVERIFY(journal_->flush(5000));
}

// The recorder goes first because it works on the journal.
void ViewTest::cleanup() {
    recorder_.reset();
    journal_.reset();
}

// The high reading lasts from the first step to the eighth, seven seconds on the test's clock.
// That is longer than the default five-second delay of the temperature alarm, so the alarm is
// raised without any real waiting.
void ViewTest::overheat() {
    for (int s = 1; s <= 8; ++s) {
        nowMs_ += 1000;
        TxStatus st = healthy();
        st.raw.temp = 472;
        recorder_->onStatus(st);
    }
    QVERIFY(journal_->flush(5000));
    // Delivers the queued reports now; otherwise a spy made after this call would count them as
    // new events.
    QCoreApplication::processEvents();  // the reports of what is committed
}

QStringList ViewTest::column(QTableWidget* t, int c) const {
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r) out << t->item(r, c)->text();
    return out;
}

void ViewTest::newestFirstFilteredAndLive() {
    EventsWindow w(*journal_, recorder_.get(), {});
    QSignalSpy loaded(&w, &EventsWindow::loaded);
    w.show();
    QTRY_VERIFY(loaded.count() >= 1);
    QCOMPARE(column(w.eventsTable(), 2), (QStringList{"set.sent", "login.ok", "station.start"}));
    QCOMPARE(w.countText(), QString("3 events"));
    // In words, whatever the number.
    for (const auto& [n, words] : {std::pair{0, "0 events"}, {1, "1 event"}, {2, "2 events"}, {7, "7 events"}})
        QCOMPARE(eventCountText(n), QString(words));

    // Cleared before the filter changes, so that the wait below ends with the new load and not
    // with the first one.
    loaded.clear();
    // Capitals find "anna" in the rows, so the text filter ignores case. The start event doesn't
    // mention her and drops out.
    w.textFilter()->setText("ANNA");
    QTRY_VERIFY(loaded.count() >= 1);
    QTRY_COMPARE(column(w.eventsTable(), 2), (QStringList{"set.sent", "login.ok"}));

    // Live: a matching event appears on top without a reload; another does not.
    recorder_->onLogin("anna", false);
    // This event has no "anna" in it, so the filtered table must leave it out; the severity filter
    // further down brings it to light.
    recorder_->onSerialLost("device unplugged");
    QVERIFY(journal_->flush(5000));
    QTRY_COMPARE(column(w.eventsTable(), 2), (QStringList{"login.failed", "set.sent", "login.ok"}));

    loaded.clear();
    w.textFilter()->clear();
    w.severityFilter()->setCurrentText("warning");
    QTRY_VERIFY(loaded.count() >= 1);
    QTRY_COMPARE(column(w.eventsTable(), 2), (QStringList{"serial.lost", "login.failed"}));

    if (const QString shot = qEnvironmentVariable("TXWATCH_EVENTS_SCREENSHOT"); !shot.isEmpty()) {
        w.severityFilter()->setCurrentIndex(0);
        overheat();
        QTest::qWait(300);
        QVERIFY(w.grab().save(shot));
    }
}

void ViewTest::acknowledgeIsGuardedByTheLogin() {
    overheat();
    bool allow = false;
    // The first callback decides whether an acknowledgement may go ahead; the second gives the
    // name that ends up in the event's text.
    EventsWindow w(*journal_, recorder_.get(), {[&] { return allow; }, [] { return QStringLiteral("anna"); }});
    w.show();
    QCOMPARE(column(w.alarmsTable(), 0), QStringList{"temperature"});
    QVERIFY(w.acknowledgeButton()->isEnabled());
    QSignalSpy recorded(journal_.get(), &Journal::eventRecorded);
    QTest::mouseClick(w.acknowledgeButton(), Qt::LeftButton);
    // That nothing happens can't be waited for as a signal, so the event loop gets 100 ms in which
    // a wrongly recorded event would show up.
    QTest::qWait(100);
    QVERIFY(!recorder_->alarms()[0].acknowledged);
    QCOMPARE(recorded.count(), 0);  // nothing recorded
    allow = true;
    QTest::mouseClick(w.acknowledgeButton(), Qt::LeftButton);
    QVERIFY(recorder_->alarms()[0].acknowledged);
    QTRY_COMPARE(recorded.count(), 1);
    const auto ack = recorded[0][0].value<JournalEvent>();
    QCOMPARE(ack.kind, QStringLiteral("alarm.acknowledged"));
    QCOMPARE(ack.text, QStringLiteral("Alarm temperature acknowledged by anna"));
    QCOMPARE(column(w.alarmsTable(), 3), QStringList{"yes"});
}

void ViewTest::exportWritesTheFilteredRows() {
    EventsWindow w(*journal_, recorder_.get(), {});
    QSignalSpy loaded(&w, &EventsWindow::loaded);
    QTRY_VERIFY(loaded.count() >= 1);
    loaded.clear();
    w.kindFilter()->setCurrentText("set.*");
    QTRY_VERIFY(loaded.count() >= 1);
    QSignalSpy exported(&w, &EventsWindow::exported);
    const QString path = dir_.filePath("export.csv");
    w.exportTo(path);
    QTRY_COMPARE(exported.count(), 1);
    QVERIFY2(exported[0][0].toBool(), qPrintable(exported[0][1].toString()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.startsWith(csvHeader()));
    QCOMPARE(bytes.count("\r\n"), 2);  // the header and the one SET
    // The three escaped bytes are the arrow between the old and the new value, in UTF-8.
    QVERIFY(
        bytes.contains(",set.sent,info,SET,\"SET sent over serial by anna: frequency 98.50 \xe2\x86\x92 98.70 MHz"));

    // The missing folders make the export fail. The failure arrives through the same signal as a
    // success, with false and a message as its arguments.
    w.exportTo(dir_.filePath("no/such/folder/export.csv"));
    QTRY_COMPARE(exported.count(), 2);
    QVERIFY(!exported[1][0].toBool());
    QVERIFY(exported[1][1].toString().startsWith("export error"));
}

void ViewTest::alarmsDialogWritesOnlyUsableValuesAfterTheLogin() {
    SettingsStore store(dir_.filePath("alarms.conf"));
    bool allow = false;
    AlarmsDialog d(*recorder_, store, [&] { return allow; });
    d.show();
    QCOMPARE(column(d.table(), 0).size(), kAlarmCount);
    QVERIFY(!d.save());  // not unlocked
    QVERIFY(!d.unlock());
    allow = true;
    QVERIFY(d.unlock());
    // Two other columns stand before the fields, so a field at index 3 of fieldColumns() would be
    // in table column 5.
    const int delayOn = 2 + static_cast<int>(AlarmsDialog::fieldColumns().indexOf("delay_on"));
    QCOMPARE(d.table()->item(0, delayOn)->text(), QStringLiteral("5"));
    // One unusable value makes save() fail. The message names the field, and the store still has
    // no entry for it.
    d.table()->item(0, delayOn)->setText("soon");
    QVERIFY(!d.save());
    QVERIFY(d.message()->text().contains("temperature/delay_on"));
    QCOMPARE(store.read("Alarms", "temperature/delay_on", "absent"), QStringLiteral("absent"));

    d.table()->item(0, delayOn)->setText("8");
    QVERIFY(d.save());
    QCOMPARE(store.read("Alarms", "temperature/delay_on", "absent"), QStringLiteral("8"));
    QCOMPARE(store.read("Alarms", "temperature/delay_off", "absent"), QStringLiteral("absent"));  // unchanged
    // The saved delay must reach both the running recorder and a fresh load from the store.
    QCOMPARE(recorder_->engine().configs()[0].delayOn, 8.0);
    QCOMPARE(loadAlarmSettings(store).configs[0].delayOn, 8.0);
    QVERIFY(journal_->flush(5000));
    QSignalSpy none(journal_.get(), &Journal::eventRecorded);
    bool answered = false;
    JournalQuery q;
    q.kinds = QStringList{"settings.changed"};
    // The answer comes through the callback while the event loop runs. A failed comparison leaves
    // just the lambda, so answered stays false and the wait below fails too.
    journal_->query(q, [&](const QList<JournalEvent>& rows, const std::optional<JournalError>&) {
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].text, QStringLiteral("Alarms/temperature/delay_on: 5 → 8"));
        answered = true;
    });
    QTRY_VERIFY(answered);
}

QTEST_MAIN(ViewTest)
#include "view_test.moc"
