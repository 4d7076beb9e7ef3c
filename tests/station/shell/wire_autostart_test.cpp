// The "Start with the desktop" item on a real action, with the entry in a temporary config home.
#include "station/core/station_error.h"
#include "station/shell/wire_autostart.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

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
        QVERIFY(!QFile::exists(autostart.entryPath()));
        QVERIFY(reports.empty());
        QCOMPARE(item.text(), QString("Start with the desktop"));
    }

    void itemStartsCheckedWhenTheEntryIsOn() {
        const QTemporaryDir home;
        const txw::Autostart autostart(home.path(), "/usr/bin/txwatch");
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
        QSignalSpy toggles(&item, &QAction::toggled);
        item.trigger();
        QVERIFY(!item.isChecked());
        QCOMPARE(reports.size(), std::size_t(1));
        QCOMPARE(reports.front().number, txw::kErrFileAccess);
        QCOMPARE(toggles.size(), 1);  // the user's toggle only, not the correction
    }
};

QTEST_MAIN(WireAutostartTest)
#include "wire_autostart_test.moc"
