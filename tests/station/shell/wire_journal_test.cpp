// The journal joined to a real main window: its tray items placed after "Set &Address" with
// every other item as it was, the start and the clean stop recorded, the viewer opened from
// the tray, and a journal that cannot be written said in the print area.
#include "station/alerts/alert_rules.h"
#include "station/core/desktop_user.h"
#include "station/journal/journal.h"
#include "station/journal/view/events_window.h"
#include "station/export/export_feed.h"
#include "station/shell/wire_journal.h"
#include "station_fixture.h"

#include <QApplication>
#include <QPushButton>
#include <QDir>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

using namespace txwtest;

class WireJournalTest : public QObject {
    Q_OBJECT
private slots:
    void trayItemsStartStopAndTheViewer();
    void anUnwritableJournalIsSaidInThePrintArea();
    void theTrendMarksAreTheAlarmsAndSetsOfTheRange();
    void theExportersGetTheEventsAndTheAlarmStates();
    void anAddressWriteRecordsTheAddressItReplaces();
    void anAddressTypingErrorIsInfoAndAPortFailureAWarning();
    void anAcknowledgementWithoutALoginNamesTheDesktopUser();
};

void WireJournalTest::trayItemsStartStopAndTheViewer() {
    StationFixture f;
    auto& w = f.window();
    const QString journalPath = f.root() + "/state/Vesk/journal.db";
    {
        auto attached = txw::attachJournal(w.station(), w, f.store());
        attached->addAlarmsItem();
        QStringList captions;
        for (QAction* a : w.trayMenu().actions()) captions << a->text();
        QCOMPARE(captions, (QStringList{"Show &Parameter", "&Setup", "FM Set", "Set &Address", "&Events", "A&larms", "",
                                        "&Exit"}));
        QCOMPARE(w.trayMenu().defaultAction(), w.trayItem(0));
        QVERIFY(w.trayItem(0)->font().bold());
        QVERIFY(QFile::exists(journalPath + ".run"));

        w.trayMenu().actions()[4]->trigger();
        txw::EventsWindow* viewer = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<txw::EventsWindow*>(top); v && v->isVisible()) viewer = v;
        QVERIFY(viewer);
        QTRY_VERIFY(viewer->eventsTable()->rowCount() >= 1);
        QCOMPARE(viewer->eventsTable()->item(viewer->eventsTable()->rowCount() - 1, 2)->text(),
                 QStringLiteral("station.start"));
    }
    // Gone: the clean stop is recorded and the run marker removed.
    QVERIFY(!QFile::exists(journalPath + ".run"));
    txw::Journal reader{txw::Journal::Options(journalPath)};
    reader.start();
    bool answered = false;
    txw::JournalQuery q;
    q.oldestFirst = true;
    reader.query(q, [&](const QList<txw::JournalEvent>& rows, const std::optional<txw::JournalError>&) {
        QStringList kinds;
        for (const auto& r : rows) kinds << r.kind;
        QCOMPARE(kinds, (QStringList{"station.start", "station.stop"}));
        answered = true;
    });
    QTRY_VERIFY(answered);
}

void WireJournalTest::anUnwritableJournalIsSaidInThePrintArea() {
    StationFixture f;
    // A folder where the journal's file should be.
    QVERIFY(QDir().mkpath(f.root() + "/state/Vesk/journal.db"));
    auto& w = f.window();
    auto attached = txw::attachJournal(w.station(), w, f.store());
    QTRY_VERIFY(w.printedLines().join('\n').contains("journal error"));
    QTest::qWait(1500);  // a retry later
    QCOMPARE(w.printedLines().join('\n').count("journal error"), 1);
}

void WireJournalTest::theTrendMarksAreTheAlarmsAndSetsOfTheRange() {
    StationFixture f;
    auto& w = f.window();
    auto attached = txw::attachJournal(w.station(), w, f.store());
    const QDateTime t0 = QDateTime::currentDateTimeUtc().addSecs(-60);
    int recorded = 0;
    QObject::connect(&attached->journal(), &txw::Journal::eventRecorded, [&] { ++recorded; });
    const auto event = [&](const char* kind, int secs) {
        txw::JournalEvent e;
        e.time = t0.addSecs(secs);
        e.kind = QString::fromLatin1(kind);
        e.severity = QStringLiteral("critical");
        e.subject = QStringLiteral("temperature");
        e.text = QStringLiteral("mark ") + e.kind;
        attached->journal().record(e);
    };
    event("alarm.raised", 10);
    event("telemetry.lost", 20);  // not a mark
    event("set.sent", 30);
    event("alarm.cleared", 100);  // after the range
    QTRY_VERIFY(recorded >= 4);
    const QList<txw::JournalEvent> marks = attached->marks(t0, t0.addSecs(60));
    QStringList kinds;
    for (const auto& m : marks) kinds << m.kind;
    QCOMPARE(kinds, (QStringList{"alarm.raised", "set.sent"}));
}

void WireJournalTest::theExportersGetTheEventsAndTheAlarmStates() {
    StationFixture f;
    auto& w = f.window();
    auto attached = txw::attachJournal(w.station(), w, f.store());
    txw::ExportFeed feed(QStringLiteral("hill"));
    QStringList kinds;
    feed.addEventSink([&](const txw::JournalEvent& e) { kinds << e.kind; });
    txw::connectJournalToExport(*attached, feed);
    // The alarm states are there at once, before any event.
    QVERIFY(feed.current());
    QVERIFY(!feed.current()->alarms.empty());
    txw::JournalEvent e;
    e.time = QDateTime::currentDateTimeUtc();
    e.kind = QStringLiteral("set.sent");
    e.severity = QStringLiteral("info");
    attached->journal().record(e);
    QTRY_VERIFY(kinds.contains(QStringLiteral("set.sent")));
}

QTEST_MAIN(WireJournalTest)
// The address the telemetry showed is the one a write replaces; before any frame there is none.
void WireJournalTest::anAddressWriteRecordsTheAddressItReplaces() {
    txwtest::PtyPair line;
    StationFixture f;
    f.serialLine(line);
    auto& w = f.window();
    auto attached = txw::attachJournal(w.station(), w, f.store());
    w.station().startUp();
    QList<txw::JournalEvent> written;
    QObject::connect(&attached->journal(), &txw::Journal::eventRecorded, [&](const txw::JournalEvent& e) {
        if (e.kind.startsWith("address.")) written << e;
    });
    w.station().writeAddress("3");
    line.write(txwtest::workedFrame());
    QTRY_COMPARE(w.station().framesDecoded(), quint64{1});
    w.station().writeAddress("2");
    QTRY_COMPARE(written.size(), 2);
    QCOMPARE(written[0].kind, QStringLiteral("address.written"));
    QCOMPARE(written[0].values["old"].toString(), QString());
    QCOMPARE(written[0].text, QStringLiteral("Address written: 3"));
    QCOMPARE(written[1].values["old"].toString(), QStringLiteral("08001"));
    QCOMPARE(written[1].values["new"].toString(), QStringLiteral("2"));
    QCOMPARE(written[1].text, QStringLiteral("Address written: 08001 → 2"));
    // Both frames went out on the line: 0x00 0x03, then 0x00 0x02.
    std::string sent;
    QTRY_VERIFY((sent += line.readAvailable()).size() >= 4);
    QCOMPARE(sent, std::string("\x00\x03\x00\x02", 4));
}

// "abc" in "Set &Address" is the operator's typing error: recorded at info, which the default
// routing mails and posts to nobody; a write that the port does not take stays a warning.
void WireJournalTest::anAddressTypingErrorIsInfoAndAPortFailureAWarning() {
    StationFixture f;  // no serial line: the port is not open
    auto& w = f.window();
    auto attached = txw::attachJournal(w.station(), w, f.store());
    QList<txw::JournalEvent> notWritten;
    QObject::connect(&attached->journal(), &txw::Journal::eventRecorded, [&](const txw::JournalEvent& e) {
        if (e.kind == QLatin1String("address.not_written")) notWritten << e;
    });
    QVERIFY(w.station().writeAddress("abc").refusal);
    const auto failed = w.station().writeAddress("3");
    QVERIFY(!failed.written && !failed.refusal);
    QTRY_COMPARE(notWritten.size(), 2);

    txw::AlertSettings routing;  // the channels on, with their default severities
    routing.mail.on = true;
    routing.mail.to = {QStringLiteral("ops@localhost")};
    routing.webhook.on = true;
    routing.desktop.on = false;
    const struct {
        const char* severity;
        int alerts;
    } expected[] = {{"info", 0}, {"warning", 2}};
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(notWritten[i].severity, QLatin1String(expected[i].severity));
        txw::AlertRules rules(routing);
        QCOMPARE(static_cast<int>(rules.onEvent(notWritten[i], QDateTime::currentDateTimeUtc()).size()),
                 expected[i].alerts);
    }
}

// No login is configured: "Acknowledge" in the viewer records the desktop's user, not "".
void WireJournalTest::anAcknowledgementWithoutALoginNamesTheDesktopUser() {
    StationFixture f;
    auto& w = f.window();
    auto attached = txw::attachJournal(w.station(), w, f.store());
    QList<txw::JournalEvent> acks;
    QObject::connect(&attached->journal(), &txw::Journal::eventRecorded, [&](const txw::JournalEvent& e) {
        if (e.kind == QLatin1String("alarm.acknowledged")) acks << e;
    });
    // The telemetry alarm (no delay) raised by readings and then a link that goes.
    txw::TxStatus readings;
    readings.raw.valid = true;
    attached->recorder().onLinkChanged(true);
    attached->recorder().onStatus(readings);
    attached->recorder().onLinkChanged(false);
    w.trayMenu().actions()[4]->trigger();  // "&Events"
    txw::EventsWindow* viewer = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<txw::EventsWindow*>(top); v && v->isVisible()) viewer = v;
    QVERIFY(viewer);
    QTRY_VERIFY(viewer->alarmsTable()->rowCount() >= 1);
    QPushButton* acknowledge = nullptr;
    for (QPushButton* b : viewer->findChildren<QPushButton*>())
        if (b->text() == QLatin1String("&Acknowledge")) acknowledge = b;
    QVERIFY(acknowledge && acknowledge->isEnabled());
    acknowledge->click();
    QTRY_COMPARE(acks.size(), 1);
    const QString user = txw::desktopUserName();
    QVERIFY(!user.isEmpty());
    QCOMPARE(acks[0].values.value("user").toString(), user);
    QVERIFY2(acks[0].text.endsWith(QStringLiteral(" by ") + user), qPrintable(acks[0].text));
    viewer->close();
}

#include "wire_journal_test.moc"
