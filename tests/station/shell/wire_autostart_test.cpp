// The "Start with the desktop" item on a real action, with the entry in a temporary config home.
#include "station/core/station_error.h"
#include "station/shell/wire_autostart.h"
#include "station_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <vector>

// Checks that the menu item and the autostart entry on disk stay in step. Three tests attach a
// bare action to an entry below a temporary folder and look at both sides after each trigger; the
// last goes through the subsystem and the real tray menu, where the folder comes from the
// environment.
class WireAutostartTest : public QObject {
    Q_OBJECT

private slots:
    void itemFollowsAndDrivesTheEntry() {
        const QTemporaryDir home;
        const txw::Autostart autostart(home.path(), "/usr/bin/txwatch");
        QAction item("Start with the desktop");
        std::vector<txw::AutostartError> reports;
        txw::attachAutostart(item, autostart, [&](const txw::AutostartError& e) { reports.push_back(e); });
        QVERIFY(item.isCheckable());
        QVERIFY(!item.isChecked());

        item.trigger();
        QVERIFY(item.isChecked());
        QVERIFY(autostart.isEnabled());
        item.trigger();
        QVERIFY(!item.isChecked());
        // Switching off removes the entry file; it is not left behind in a disabled form.
        QVERIFY(!QFile::exists(autostart.entryPath()));
        QVERIFY(reports.empty());
        QCOMPARE(item.text(), QString("Start with the desktop"));
    }

    void itemStartsCheckedWhenTheEntryIsOn() {
        const QTemporaryDir home;
        const txw::Autostart autostart(home.path(), "/usr/bin/txwatch");
        // What comes back is an error, if there was one, so the negation reads as "it worked".
        QVERIFY(!autostart.setEnabled(true));
        QAction item;
        txw::attachAutostart(item, autostart, [](const txw::AutostartError&) {});
        QVERIFY(item.isChecked());
    }

    void failureLeavesTheItemAsTheEntryIs() {
        const QTemporaryDir home;
        QFile blocker(home.path() + "/autostart");  // a file where the folder should be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const txw::Autostart autostart(home.path(), "/usr/bin/txwatch");
        QAction item;
        std::vector<txw::AutostartError> reports;
        txw::attachAutostart(item, autostart, [&](const txw::AutostartError& e) { reports.push_back(e); });
        // Watches from after the attachment, so only what the trigger causes is counted.
        QSignalSpy toggles(&item, &QAction::toggled);
        // The trigger checks the item first and the write fails after that, so the item has to be
        // set back to unchecked. Had that correction sent toggled as well, the spy would count 2,
        // and the handler would take it for another wish of the user.
        item.trigger();
        QVERIFY(!item.isChecked());
        QCOMPARE(reports.size(), std::size_t(1));
        QCOMPARE(reports.front().number, txw::kErrFileAccess);
        QCOMPARE(toggles.size(), 1);  // the user's toggle only, not the correction
    }

    void trayMenuCarriesTheItem() {
        txwtest::StationFixture f;
        const QTemporaryDir home;
        // Set before the subsystem is made, so that the entry lands in this folder and
        // forCurrentUser() below looks in the same place.
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        txw::Form1& w = f.window();
        txw::AutostartSubsystem autostart({w.station(), w, f.store()});
        autostart.start();
        const QList<QAction*> actions = w.trayMenu().actions();
        QAction* item = nullptr;
        qsizetype at = -1;
        // Keeps the position along with the action, because the check on the separator needs to
        // know what comes after it.
        for (qsizetype i = 0; i < actions.size(); ++i)
            if (actions[i]->text() == "Start with the desktop") item = actions[at = i];
        QVERIFY(item);
        // Among the station's items, before the separator and what follows it.
        QVERIFY(at + 1 < actions.size());
        QVERIFY(std::any_of(actions.begin() + at + 1, actions.end(), [](QAction* a) { return a->isSeparator(); }));
        QVERIFY(item->isCheckable() && !item->isChecked());
        item->trigger();
        QVERIFY(txw::Autostart::forCurrentUser().isEnabled());
        QVERIFY(QFile::exists(home.path() + "/autostart/io.github.txwatch.Station.desktop"));
        // The folder is deleted when the test ends, so the variable must not go on pointing at it.
        qunsetenv("XDG_CONFIG_HOME");
    }
};

QTEST_MAIN(WireAutostartTest)
#include "wire_autostart_test.moc"
