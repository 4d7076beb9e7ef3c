// The tray menu of the real main window: "&Setup" with the settings dialog, the settings
// load's own use of that dialog, "FM Set" behind the login, "Set &Address" over a pty,
// and the menu itself.
#include <QCheckBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "message_answerer.h"
#include "station/shell/frm_login.h"
#include "station/shell/frm_sel_comm.h"
#include "station/core/login_credentials.h"
#include "station_fixture.h"

using namespace txwtest;

// Drives the window's commands as the tray menu would. A modal dialog holds up the command that
// opened it, so each test sets up the dialog's answer first and runs the command after that.
// Values noted inside such an answer are checked once the command has returned.
class TrayMenuTest : public QObject {
    Q_OBJECT
private slots:
    void menuHasItsItemsWithTheDefaultInBold();
    void setupStopsTheWatchdogWhileOpenAndReloads();
    void setupReportsAFailingLoadInTheDialogsWords();
    void loadShowsTheDialogWhenSerialIsOnWithoutAPort();
    void fmSet_data();
    void fmSet();
    void setAddress_data();
    void setAddress();
};

void TrayMenuTest::menuHasItsItemsWithTheDefaultInBold() {
    StationFixture f;
    auto& w = f.window();
    // The empty caption stands for the separator. Its text alone would not tell it from an
    // untitled item, so it is checked as a separator as well.
    const QStringList captions = {"Show &Parameter", "&Setup", "FM Set", "Set &Address", "", "&Exit"};
    for (int i = 0; i < 6; ++i) QCOMPARE(w.trayItem(i)->text(), captions[i]);
    QVERIFY(w.trayItem(4)->isSeparator());
    QCOMPARE(w.trayMenu().defaultAction(), w.trayItem(0));
    QVERIFY(w.trayItem(0)->font().bold());
    w.startUp();
    QCOMPARE(w.trayIcon().toolTip(), QString("Vesk FM Status"));
    // The window is minimized first, so that triggering the default item has something to undo: it
    // must bring the window back out of the tray.
    w.showMinimized();
    w.trayItem(0)->trigger();
    QVERIFY(!w.isInTray());
}

void TrayMenuTest::setupStopsTheWatchdogWhileOpenAndReloads() {
    StationFixture f;
    auto& w = f.window();
    w.startUp();
    // Starts as true, the failing value, so the test cannot pass if the dialog never comes up.
    bool watchdogRanDuringDialog = true;
    QStringList changed;
    QObject::connect(&w, &txw::Form1::settingChanged,
                     [&](const QString& section, const QString& key, const QString& from, const QString& to) {
                         changed << section + "/" + key + "=" + from + ">" + to;
                     });
    whenModal<txw::FrmSelComm>([&](txw::FrmSelComm* d) {
        watchdogRanDuringDialog = w.timer1().isActive();
        d->widgets().get<QCheckBox>("Check2")->click();
        d->widgets().get<QLineEdit>("Text1")->setText("127.0.0.1");
        d->widgets().get<QLineEdit>("Text2")->setText("5123");
        d->widgets().get<QPushButton>("OKButton")->click();
    });
    w.setupCommand();
    QVERIFY(!watchdogRanDuringDialog);
    QVERIFY(w.timer1().isActive());
    QVERIFY(!w.isInTray());
    // The change is followed through both stages: first the stored text, then the settings the
    // station loaded from it.
    QCOMPARE(f.store().read("Setting", "TCPON", ""), QString("1"));
    QCOMPARE(w.settings().tcpSwitch, std::uint8_t{1});
    QCOMPARE(w.settings().tcpPort, std::string("5123"));
    QVERIFY(w.network().TMgetTCP().isActive());  // the load started the TCP poll
    w.network().TMgetTCP().stop();
    // The journal is told what the dialog changed, and nothing else.
    QVERIFY2(changed.contains("Setting/TCPON=0>1"), qPrintable(changed.join(' ')));
    QVERIFY2(changed.contains("Setting/PORT=0>5123"), qPrintable(changed.join(' ')));
    QVERIFY2(changed.contains("Setting/IP=0.0.0.0>127.0.0.1"), qPrintable(changed.join(' ')));
    // The dialog was accepted with most of its fields untouched. SETFREQ stands for those: a
    // setting that kept its value must not be reported as changed.
    for (const QString& c : changed) QVERIFY2(!c.contains("SETFREQ"), qPrintable(c));
}

void TrayMenuTest::setupReportsAFailingLoadInTheDialogsWords() {
    StationFixture f;
    // Serial is on and port 1 is mapped to a device that does not exist, so every load that tries
    // to open the port fails.
    f.setting("CommON", "1");
    f.setting("Comm Port", "1");
    f.setting("1", "/nonexistent/ttyTX", "Ports");
    auto& w = f.window();
    w.startUp();
    // Made after the start, so the boxes it collects are those of the setup command and not of the
    // first load.
    MessageAnswerer answers;
    // Cancelling does not skip the load that follows the dialog: the error is still expected, with
    // nothing changed.
    whenModal<txw::FrmSelComm>([](txw::FrmSelComm* d) { d->widgets().get<QPushButton>("CancelButton")->click(); });
    w.setupCommand();
    QVERIFY(!answers.boxes().isEmpty());
    // The last box is taken, so the check does not depend on how many came before it.
    const AnsweredBox& last = answers.boxes().last();
    QCOMPARE(last.title, QString("Error !!!"));
    QVERIFY2(last.text.startsWith("Error : ") && last.text.contains("/nonexistent/ttyTX"), qPrintable(last.text));
    QVERIFY(last.text.endsWith("\r\nPlease select another port."));
    QVERIFY(w.timer1().isActive());  // the station goes on
}

void TrayMenuTest::loadShowsTheDialogWhenSerialIsOnWithoutAPort() {
    StationFixture f;
    f.setting("CommON", "1");
    f.setting("IP", "10.1.1.1");
    auto& w = f.window();
    bool watchdogRunning = true;
    QString shownIp;
    whenModal<txw::FrmSelComm>([&](txw::FrmSelComm* d) {
        watchdogRunning = w.timer1().isActive();
        shownIp = d->widgets().get<QLineEdit>("Text1")->text();  // initial contents, not filled
        d->widgets().get<QPushButton>("CancelButton")->click();
    });
    w.startUp();
    QVERIFY(!watchdogRunning);
    QCOMPARE(shownIp, QString("0.0.0.0"));
    QVERIFY(w.timer1().isActive());
    QVERIFY(w.windowTitle().endsWith(" [ Version 2.0.3 ]"));
}

// The wrong password differs from the right one in the case of its first letter only, so a
// comparison that ignores case would fail this row. An empty attempts column means that no check
// was reported at all.
void TrayMenuTest::fmSet_data() {
    QTest::addColumn<bool>("configured");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("widened");
    QTest::addColumn<QString>("attempts");  // what the journal is told, one "user:ok" per check
    QTest::newRow("right password") << true << "s3cret" << true << "operator:1";
    QTest::newRow("wrong password, then cancel") << true << "S3cret" << false << "operator:0";
    QTest::newRow("no login configured") << false << "s3cret" << false << "";
}

void TrayMenuTest::fmSet() {
    QFETCH(bool, configured);
    QFETCH(QString, password);
    QFETCH(bool, widened);
    QFETCH(QString, attempts);
    StationFixture f;
    if (configured) txw::setLogin(f.store(), "operator", "s3cret");
    auto& w = f.window();
    w.startUp();
    // The rows that must not widen the window compare against this width.
    const int before = w.width();
    QStringList told;
    QObject::connect(&w, &txw::Form1::loginAttempted,
                     [&](const QString& user, bool ok) { told << user + (ok ? ":1" : ":0"); });
    MessageAnswerer answers;
    // Without a login the station says so at once: no login dialog comes to be answered.
    if (configured)
        whenModal<txw::frmLogin>([&](txw::frmLogin* d) {
            d->widgets().get<QLineEdit>("txtPassword")->setText(password);
            d->widgets().get<QPushButton>("cmdOK")->click();
            // A right password closes the dialog. After a wrong one it is still open and has to be
            // cancelled, or the command would never return.
            if (d->isVisible()) d->widgets().get<QPushButton>("cmdCancel")->click();
        });
    w.fmSetCommand();
    // 7095 twips outer width, also while the window is hidden in the tray.
    const int border = w.frameGeometry().width() - w.geometry().width();
    QCOMPARE(w.width(), widened ? 473 - border : before);
    QVERIFY(w.isInTray());
    // A message box is expected exactly when the window was not widened, for the wrong password as
    // well as for the missing login.
    QCOMPARE(answers.boxes().isEmpty(), widened);
    QCOMPARE(told.join(','), attempts);
}

// The address goes out as two bytes, high byte first: 258 is 0x0102 and is sent as 01 02. The byte
// arrays are given their length because the one for 2 begins with a zero byte, at which a plain C
// string would end. Rows with no bytes expect that nothing is written.
void TrayMenuTest::setAddress_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("message");
    QTest::newRow("258") << "258" << true << QByteArray("\x01\x02", 2) << "Write Address ... Completed";
    QTest::newRow("1.5 rounds to 2") << "1.5" << true << QByteArray("\x00\x02", 2) << "Write Address ... Completed";
    QTest::newRow("1 is refused") << "1" << true << QByteArray() << "Input Error";
    QTest::newRow("empty") << "" << true << QByteArray() << "No Data for INPUT";
    QTest::newRow("port not open") << "258" << false << QByteArray() << "Address not written: The device is not open";
}

void TrayMenuTest::setAddress() {
    QFETCH(QString, input);
    QFETCH(bool, portOpen);
    QFETCH(QByteArray, sent);
    QFETCH(QString, message);
    // Declared before the fixture, so the line outlives the station that has it open.
    PtyPair pty;
    StationFixture f;
    // Without this the serial link stays off and the port closed, which is the case the last row
    // needs. The pty is still read at the end, to show that nothing reached it.
    if (portOpen) {
        f.serialLine(pty);
    }
    auto& w = f.window();
    w.startUp();
    QCOMPARE(w.comm().PortOpen(), portOpen);
    MessageAnswerer answers;
    whenModal<QInputDialog>([&](QInputDialog* d) {
        d->setTextValue(input);
        d->accept();
    });
    w.setAddressCommand();
    // Success and refusal alike are told in exactly one box.
    QCOMPARE(answers.boxes().size(), 1);
    QCOMPARE(answers.boxes().first().text, message);
    // When nothing is expected the read can only end by running out of time, so it gets the
    // shorter limit.
    QCOMPARE(QByteArray::fromStdString(pty.readAvailable(sent.isEmpty() ? 200 : 2000)), sent);
}

QTEST_MAIN(TrayMenuTest)
#include "tray_menu_test.moc"
