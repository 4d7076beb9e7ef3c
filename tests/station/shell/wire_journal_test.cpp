// The journal joined to a real main window: its tray items placed after "Set &Address" with
// every other item as it was, the start and the clean stop recorded, the viewer opened from
// the tray, and a journal that cannot be written said in the print area.
#include "station/alarms/recorder.h"
#include "station/alerts/alert_rules.h"
#include "station/core/desktop_user.h"
#include "station/journal/journal.h"
#include "station/journal/view/events_window.h"
#include "station/export/export_feed.h"
#include "station/alerts/alert_service.h"
#include "station/shell/wire_alerts.h"
#include "station/shell/wire_export.h"
#include "station/shell/wire_history.h"
#include "station/shell/wire_journal.h"
#include "tests/station/export/export_support.h"
#include "station_fixture.h"

#include <QApplication>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

using namespace txwtest;

class WireJournalTest : public QObject {
    Q_OBJECT
private slots:
    void trayItemsStartStopAndTheViewer();
    void anUnwritableJournalIsSaidOnce();
    void theTrendMarksAreTheAlarmsAndSetsOfTheRange();
    void theExportersGetTheEventsAndTheAlarmStates();
    void anAddressWriteRecordsTheAddressItReplaces();
    void everyTrayItemHasItsOwnAltKey();
    void aJournalWhoseFolderCannotBeMadeSaysWhy();
    void anAddressTypingErrorIsInfoAndAPortFailureAWarning();
    void anAcknowledgementWithoutALoginNamesTheDesktopUser();
};

// A journal whose folder cannot be made says why, naming the folder in the way, and does not
// claim another station holds it.
void WireJournalTest::aJournalWhoseFolderCannotBeMadeSaysWhy() {
    StationFixture f;
    QFile plain(f.root() + "/plain");
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    f.setting("Journal", f.root() + "/plain/Vesk/journal.db", "Files");
    auto& w = f.window();
    auto attached = txw::attachJournal(w.station(), w, f.store());
    QTRY_VERIFY(w.station().health().failing("journal"));
    const QString reason = w.station().health().reason("journal");
    QVERIFY2(reason.contains("cannot be opened") &&
                 reason.contains(f.root() + "/plain/Vesk cannot be created: " + f.root() + "/plain is not a folder") &&
                 !reason.contains("in use by another station"),
             qPrintable(reason));
}

// With every subsystem attached, as the program does it, each tray item has an Alt key of its
// own (two items on one key only cycle between them).
void WireJournalTest::everyTrayItemHasItsOwnAltKey() {
    StationFixture f;
    f.setting("Listen", QStringLiteral("127.0.0.1:%1").arg(txwtest::freeLoopbackPort()), "Export");
    f.setting("Journal", f.root() + "/state/Vesk/journal.db", "Files");
    auto& w = f.window();
    auto journal = txw::attachJournal(w.station(), w, f.store());
    auto history = txw::attachHistory(w.station(), w, f.store());
    auto alerts = txw::attachAlerts(w.station(), w, f.store());
    auto exporters = txw::attachExport(w.station(), w, f.store());
    journal->addAlarmsItem();
    QHash<QChar, QString> keys;
    int keyed = 0;
    for (QAction* a : w.trayMenu().actions()) {
        const QString text = a->text();
        const qsizetype amp = text.indexOf('&');
        if (amp < 0 || amp + 1 >= text.size()) continue;
        ++keyed;
        const QChar key = text[amp + 1].toLower();
        QVERIFY2(!keys.contains(key), qPrintable(text + " and " + keys.value(key) + " share Alt+" + key));
        keys.insert(key, text);
    }
    QVERIFY(keys.contains('r') && keys.contains('l') && keys.contains('v') && keys.contains('g'));
    QCOMPARE(keys.size(), keyed);
}

void WireJournalTest::trayItemsStartStopAndTheViewer() {
    StationFixture f;
    auto& w = f.window();
    const QString journalPath = f.root() + "/state/Vesk/journal.db";
    {
        auto attached = txw::attachJournal(w.station(), w, f.store());
        attached->addAlarmsItem();
        QStringList captions;
        for (QAction* a : w.trayMenu().actions()) captions << a->text();
        QCOMPARE(captions, (QStringList{"Show &Parameter", "&Setup", "FM Set", "Set &Address", "E&vents", "Ala&rms", "",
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
    // Its items and the operator's signals reach nothing any more (they stay in the menu).
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<txw::EventsWindow*>(top)) QVERIFY(!v->isVisible());
    w.trayMenu().actions()[4]->trigger();
    w.trayMenu().actions()[5]->trigger();
    emit w.loginAttempted("op", true);
    emit w.settingChanged("Setting", "IP", "192.0.2.1", "192.0.2.2");
    for (QWidget* top : QApplication::topLevelWidgets()) QVERIFY(!qobject_cast<txw::EventsWindow*>(top));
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

void WireJournalTest::anUnwritableJournalIsSaidOnce() {
    StationFixture f;
    // A folder where the journal's file should be.
    QVERIFY(QDir().mkpath(f.root() + "/state/Vesk/journal.db"));
    auto& w = f.window();
    int notices = 0;
    QObject::connect(&w.station().health(), &txw::SubsystemHealth::notice, [&](const txw::HealthNotice& n) {
        if (n.kind == "journal.error") ++notices;
    });
    auto attached = txw::attachJournal(w.station(), w, f.store());
    QTRY_VERIFY(w.station().health().reason("journal").contains("journal error"));
    QTest::qWait(1500);  // a retry later
    QCOMPARE(notices, 1);
    QVERIFY(w.printedLines().isEmpty());  // the print area is the TCP link's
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
    QCOMPARE(kinds, (QStringList{"set.sent", "alarm.raised"}));  // newest first: a cap keeps the newest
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
