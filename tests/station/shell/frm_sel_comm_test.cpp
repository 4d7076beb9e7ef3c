// The connection settings dialog on the offscreen platform: real check boxes, list and text
// boxes, the settings file of a throwaway profile, and ptys behind [Ports] as serial devices.
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <functional>
#include <memory>

#include "message_answerer.h"
#include "station/core/serial_port.h"
#include "station/core/station_error.h"
#include "station/core/station_settings.h"
#include "station/shell/frm_sel_comm.h"
#include "station/shell/serial_bind_dialog.h"
#include "station_fixture.h"

using txw::FrmSelComm;
using txwtest::MessageAnswerer;
using txwtest::PtyPair;
using txwtest::whenModal;

namespace {

const QStringList kDialogKeys = {"Comm Port", "IP", "PORT", "CommON", "TCPON", "DDNSON", "DDNS_URL", "DDNS_PORT"};
// Follows the serial port's own error description in the message box, after a leading "Error : ".
const QString kPortFailureTail = QStringLiteral("\r\nPlease select another port.");

txw::StationSettings settingsWith(const std::string& commport, std::uint8_t commOn = 0, std::uint8_t tcpOn = 0,
                                  std::uint8_t ddnsOn = 0) {
    txw::StationSettings s;
    s.tcpHost = "10.1.2.3";
    s.tcpPort = "5001";
    s.serialPortText = commport;
    s.serialSwitch = commOn;
    s.tcpSwitch = tcpOn;
    s.ddnsSwitch = ddnsOn;
    s.ddnsHost = "localhost";
    s.ddnsPort = "5002";
    return s;
}

// A throwaway profile, the station's serial port over it, and two ptys for ports 1 and 3.
struct Rig {
    txwtest::StationFixture fx;
    // The device path is looked up in the settings whenever the port asks for it, so a mapping
    // that a test makes after the port is built still counts.
    txw::MSComm port{[this](int n) { return txw::devicePathFromSettings(fx.store(), n); }};
    PtyPair line1, line3;
    QTemporaryDir scratch;
    // The dialog gets a function that reads this list at call time, not a copy made when the
    // dialog is built.
    QList<txw::SerialDevice> devices;  // the machine's serial devices, as the test makes them
    // Declared last, so it is destroyed first, while the port, the settings and the device list it
    // works with still exist.
    std::unique_ptr<FrmSelComm> dialog;

    Rig() {
        mapPort(1, line1.slavePath());
        mapPort(3, line3.slavePath());
    }
    void mapPort(int n, const QString& path) { fx.setting(QString::number(n), path, "Ports"); }
    // The directory is new and nothing creates this file in it, so opening it as a device fails on
    // any machine.
    QString missingDevice() const { return scratch.path() + "/no-such-tty"; }
    // The number goes in before the port is opened, since it decides which device the open uses.
    void openPort(int n) {
        port.setCommPort(static_cast<std::int16_t>(n));
        port.setPortOpen(true);
    }
    // Load only, as the settings load shows it; or load and fill, as "&Setup" does.
    FrmSelComm& make(const txw::StationSettings& current, bool filled = true) {
        // The dialog has no parent, so the unique_ptr alone owns it. Tests that need an owner
        // window or must not show the dialog beforehand build it themselves instead of calling
        // this.
        dialog = std::make_unique<FrmSelComm>(port, fx.store(), current, nullptr, [this] { return devices; });
        if (filled) dialog->fill(current);
        dialog->show();
        return *dialog;
    }
    template <class T>
    T* w(const char* name) const {
        // Needs a dialog already in place, because the pointer is used without a check.
        return dialog->widgets().get<T>(name);
    }
    // Sends a mouse press and release to the button, so the test takes the operator's path through
    // the click signal and does not call the dialog's handlers directly.
    void click(const char* button) const { QTest::mouseClick(w<QPushButton>(button), Qt::LeftButton); }
    // One character for each box in the order serial, TCP, DDNS: "010" means that only the TCP box
    // is checked.
    QString checks() const {
        QString s;
        for (const char* name : {"Check1", "Check2", "Check3"}) s += w<QCheckBox>(name)->isChecked() ? '1' : '0';
        return s;
    }
    // The default marks a key that was never written. It must differ from an empty string, because
    // an empty DDNS_URL is a value that "OK" does store.
    QString stored(const QString& key) { return fx.store().read("Setting", key, "<absent>"); }
    QStringList storedDialogKeys() {
        QStringList present;
        for (const QString& key : kDialogKeys)
            if (stored(key) != "<absent>") present << key;
        return present;
    }
    // Sets the boxes from code, without clicks, to prepare a starting state. The pattern needs
    // three characters in the same order as checks() returns them.
    void setChecks(const QString& pattern) const {
        for (int i = 0; i < 3; ++i)
            w<QCheckBox>(QStringLiteral("Check%1").arg(i + 1).toLatin1())->setChecked(pattern[i] == '1');
    }
    // Clears the box first, so the typed text replaces what was there. An empty text sends no keys
    // and leaves the box empty.
    void type(const char* box, const QString& text) const {
        auto* e = w<QLineEdit>(box);
        e->clear();
        QTest::keyClicks(e, text);
    }
};

// True when bytes written to the station's port come out of the pty's other end.
bool lineReaches(txw::MSComm& port, const PtyPair& pty) {
    // The read loop below stops at five bytes, the length of this word. Changing the word means
    // changing that count as well.
    port.Output("probe");
    std::string got;
    // Bytes may arrive in several pieces, so they are gathered until enough are there. The
    // deadline turns a silent line into a failed check after ten seconds, not an endless loop.
    QDeadlineTimer deadline(10000);
    while (got.size() < 5 && !deadline.hasExpired()) got += pty.readAvailable(100);
    // The comparison is exact, so bytes left on the line from an earlier write make the result
    // false too.
    return got == "probe";
}

// The description the serial port gives for a device that cannot be opened.
QString openFailureOf(const QString& path) {
    // A separate port whose lookup ignores the number and gives the one path. The expected text
    // thus comes from the same code that fails inside the dialog, and the test need not spell out
    // the system's wording.
    txw::MSComm probe([path](int) { return path; });
    try {
        probe.setPortOpen(true);
    } catch (const txw::StationError& e) {
        return QString::fromStdString(e.description());
    }
    // Reached when the open succeeds. The empty text then matches no real failure message.
    return {};
}

// Translates the focused widget to the named control it belongs to. Focus may sit on a child
// inside a control, so ancestors count as well as the control itself. The first match in the order
// of names wins; with no match the focused widget itself is returned, which is null when nothing
// has focus.
QWidget* namedFocus(FrmSelComm& d, const QStringList& names) {
    QWidget* focus = QApplication::focusWidget();
    for (const QString& name : names) {
        QWidget* w = d.widgets().widget(name);
        if (focus && (focus == w || w->isAncestorOf(focus))) return w;
    }
    return focus;
}

}  // namespace

// Each test builds its own Rig, so no settings, ports or dialogs carry over from one test or data
// row to the next. A function ending in _data supplies rows, and the test of the same name runs
// once for each. Most tests set up ports, make the dialog, change its controls and press a button,
// then check three results: the dialog's state, the stored keys, and the port, often by sending
// bytes through the pty. Where a message box could appear, the MessageAnswerer is created before
// the click, because a modal box would otherwise hold the test up.
class FrmSelCommTest : public QObject {
    Q_OBJECT

private slots:
    void windowSetUp() {
        QWidget owner;  // outlives the dialog it owns
        Rig rig;
        owner.setGeometry(300, 200, 640, 480);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        rig.dialog = std::make_unique<FrmSelComm>(rig.port, rig.fx.store(), settingsWith("0"), &owner);
        FrmSelComm& d = *rig.dialog;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.windowTitle(), QString("Select Comport"));
        QCOMPARE(d.size(), QSize(201, 368));
        // Equal minimum and maximum sizes mean that the operator cannot resize the window.
        QCOMPARE(d.minimumSize(), d.maximumSize());
        const Qt::WindowFlags f = d.windowFlags();
        QVERIFY(f.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!f.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!f.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!d.windowIcon().isNull());
        // The centres are whole pixels worked out from odd and even sizes, so a difference of up
        // to two pixels still counts as centred.
        QVERIFY(qAbs(d.frameGeometry().center().x() - owner.frameGeometry().center().x()) <= 2);
        QVERIFY(qAbs(d.frameGeometry().center().y() - owner.frameGeometry().center().y()) <= 2);
        for (const char* name : {"OKButton", "CancelButton"}) {
            // In a QDialog, Enter presses a default or autoDefault button even while a text box
            // has the focus. Both properties must be off for enterAndEscDoNothing to hold.
            QVERIFY(!rig.w<QPushButton>(name)->isDefault());
            QVERIFY(!rig.w<QPushButton>(name)->autoDefault());
        }
        QCOMPARE(rig.w<QCheckBox>("Check1")->parentWidget(), d.widgets().widget("Frame1"));
        QCOMPARE(rig.w<QLineEdit>("Text4")->parentWidget(), d.widgets().widget("Frame3"));
    }

    void tabOrder() {
        Rig rig;
        FrmSelComm& d = rig.make(settingsWith("2"));
        d.activateWindow();
        // Key events and focus changes depend on the window being active, so the test waits for
        // that before it moves the focus.
        QVERIFY(QTest::qWaitForWindowActive(&d));
        const QStringList order = {"Combo1", "Text1",  "Text2",  "CancelButton", "OKButton",
                                   "Check1", "Check2", "Check3", "Text3",        "Text4"};
        rig.w<QComboBox>("Combo1")->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(namedFocus(d, order), d.widgets().widget("Combo1"));
        // Runs one step past the last name: with ten names, i = 10 gives index 0, so the final Tab
        // must return to Combo1 and close the circle.
        for (int i = 1; i <= order.size(); ++i) {
            // The target is fetched anew on each round, because the previous Tab moved the focus.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(namedFocus(d, order)->objectName(), order[i % order.size()]);
        }
    }

    // Each entry says which device its number opens and what is there; binding a port stores
    // the device's stable by-id name, and the entry then names that device.
    void entriesNameTheirDevicesAndABindingStoresTheById() {
        Rig rig;
        const QString byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0";
        // The texts expected below show the order of the fields: path, by-id name, product, maker,
        // serial number. The three rows cover a device with everything, one with only a path, and
        // one with a product name alone.
        rig.devices = {{"/dev/ttyUSB0", byId, "FT232R USB UART", "FTDI", "A1B2C3"},
                       {"/dev/ttyS0", {}, {}, {}, {}},
                       {"/dev/ttyACM0", {}, "Pico", {}, {}}};
        // Ports 2 and 4 name the same adapter, once by its path and once by its by-id name. Both
        // must find its description, and each keeps the name it was given.
        rig.mapPort(2, "/dev/ttyUSB0");
        rig.mapPort(4, byId);
        FrmSelComm& d = rig.make(settingsWith("0"), false);
        auto* combo = rig.w<QComboBox>("Combo1");
        // Entries count from 0 and ports from 1, so port 4 is read from entry 3.
        const auto line = [combo](int n) { return combo->itemData(n - 1, txw::kPortDeviceRole).toString(); };
        QCOMPARE(line(1), rig.line1.slavePath() + ": missing");  // a pty, not in the table
        QCOMPARE(line(2), QString("/dev/ttyUSB0: FT232R USB UART, FTDI, serial A1B2C3"));
        QCOMPARE(line(4), byId + ": FT232R USB UART, FTDI, serial A1B2C3");
        // Port 5 has no mapping, so it falls back to /dev/ttyS4, which is not among the three
        // devices.
        QCOMPARE(line(5), QString("/dev/ttyS4: missing"));
        // No [Ports] entry: port n is /dev/ttyS<n-1>; a device that tells nothing of itself.
        rig.fx.store().remove("Ports", "1");
        // The mapping was removed directly in the settings, behind the dialog's back, so the
        // descriptions must be worked out again before they are checked.
        d.describeEntries();
        QCOMPARE(line(1), QString("/dev/ttyS0: serial device"));
        // The entries' own texts stay.
        for (int i = 0; i < 15; ++i) QCOMPARE(combo->itemText(i), QString("Communication Port %1").arg(i + 1));
        // The open list is wide enough for the entries with their devices.
        combo->showPopup();
        // The popup may take some turns of the event loop to appear, and its width means nothing
        // until then.
        QTRY_VERIFY(combo->view()->isVisible());
        QVERIFY(combo->view()->width() >= combo->view()->sizeHintForColumn(0));
        // Guards the check before it: the column hint must cover the device text too, or a list
        // wide enough for the plain entry names alone would pass.
        QVERIFY(combo->view()->sizeHintForColumn(0) >
                combo->fontMetrics().horizontalAdvance("Communication Port 2  -  /dev/ttyUSB0: FT232R USB UART"));
        // Takes part only when the environment variable is set, and then writes a picture of the
        // open list to the path it holds. Ordinary runs skip it.
        if (const QString shot = qEnvironmentVariable("TXWATCH_SETUP_SCREENSHOT"); !shot.isEmpty())
            QVERIFY(combo->view()->window()->grab().save(shot));
        combo->hidePopup();

        // Port 6 bound to the adapter: its by-id name is stored; a device without one, its path.
        const auto bindTo = [&](int entry, int row) {
            // The answer is arranged before bindEntry is called, because that call shows a modal
            // dialog and does not return until the dialog is closed.
            whenModal<txw::SerialBindDialog>([row](txw::SerialBindDialog* b) {
                b->list()->setCurrentRow(row);
                b->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            });
            d.bindEntry(entry);
        };
        // Entry 5 is port 6, and row 0 of the binding list is the adapter, the first device in the
        // table.
        bindTo(5, 0);
        QCOMPARE(rig.fx.store().read("Ports", "6", {}), byId);
        QCOMPARE(line(6), byId + ": FT232R USB UART, FTDI, serial A1B2C3");
        // Entry 6 is port 7, and row 2 is the Pico, which has no by-id name.
        bindTo(6, 2);
        QCOMPARE(rig.fx.store().read("Ports", "7", {}), QString("/dev/ttyACM0"));
        QCOMPARE(line(7), QString("/dev/ttyACM0: Pico"));
        // Cancel stores nothing.
        whenModal<txw::SerialBindDialog>([](txw::SerialBindDialog* b) { b->reject(); });
        d.bindEntry(7);
        QCOMPARE(rig.fx.store().read("Ports", "8", "<absent>"), QString("<absent>"));
    }

    // Shown by the settings load: the initial contents, and "OK" stores them as they stand.
    void loadShowsInitialContents() {
        Rig rig;
        rig.mapPort(2, "/dev/ttyUSB0");
        // Differs from port 1, which the list shows at first, so the stored number reveals whether
        // it came from the port or from the list.
        rig.port.setCommPort(7);
        FrmSelComm& d = rig.make(settingsWith("0"), false);
        auto* combo = rig.w<QComboBox>("Combo1");
        QCOMPARE(combo->count(), 15);
        for (int i = 0; i < 15; ++i) QCOMPARE(combo->itemText(i), QString("Communication Port %1").arg(i + 1));
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(combo->currentText(), QString("Communication Port 1"));
        QCOMPARE(combo->itemData(1, txw::kPortDeviceRole).toString(), QString("/dev/ttyUSB0: missing"));
        QCOMPARE(combo->itemData(14, txw::kPortDeviceRole).toString(), QString("/dev/ttyS14: missing"));
        QVERIFY(combo->toolTip().startsWith(rig.line1.slavePath() + ": "));
        QCOMPARE(rig.w<QLineEdit>("Text1")->text(), QString("0.0.0.0"));
        QCOMPARE(rig.w<QLineEdit>("Text2")->text(), QString("0"));
        QCOMPARE(rig.w<QLineEdit>("Text3")->text(), QString(""));
        QCOMPARE(rig.w<QLineEdit>("Text4")->text(), QString("0"));
        QCOMPARE(rig.checks(), QString("000"));
        QCOMPARE(d.vSavedPort(), std::int16_t(7));

        // The serial box is unchecked, so "OK" stores the port's number, 7, and not the selected
        // entry. The settings name port "0", so the port also stays closed.
        rig.click("OKButton");
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        const QStringList expected = {"7", "0.0.0.0", "0", "0", "0", "0", "", "0"};
        for (int i = 0; i < kDialogKeys.size(); ++i) QCOMPARE(rig.stored(kDialogKeys[i]), expected[i]);
        QVERIFY(!rig.port.PortOpen());
        QCOMPARE(rig.port.CommPort(), std::int16_t(7));
    }

    // The value is rounded to a whole number, ties going to the even one, and 1 is taken off to
    // get the entry: "2.5" becomes 2 and entry 1, "3.5" becomes 4 and entry 3. A result outside 1
    // to 15 selects nothing, which is -1.
    void fillSelectsPortEntry_data() {
        QTest::addColumn<QString>("commport");
        QTest::addColumn<int>("entry");
        QTest::newRow("port 1 is the first entry") << "1" << 0;
        QTest::newRow("port 3") << "3" << 2;
        QTest::newRow("port 15 is the last entry") << "15" << 14;
        QTest::newRow("no port") << "0" << -1;
        QTest::newRow("above the list") << "16" << -1;
        QTest::newRow("far above the list") << "32767" << -1;
        QTest::newRow("negative") << "-2" << -1;
        QTest::newRow("tie rounds to even, down") << "2.5" << 1;
        QTest::newRow("tie rounds to even, up") << "3.5" << 3;
        QTest::newRow("rounds to nearest") << "4.6" << 4;
        QTest::newRow("just below one") << "0.5" << -1;
    }
    void fillSelectsPortEntry() {
        QFETCH(QString, commport);
        QFETCH(int, entry);
        Rig rig;
        FrmSelComm& d = rig.make(settingsWith(commport.toStdString()));
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        auto* combo = rig.w<QComboBox>("Combo1");
        QCOMPARE(combo->currentIndex(), entry);
        // With no entry selected the edit field is empty as well, so no earlier choice stays in
        // view.
        QCOMPARE(combo->currentText(), entry < 0 ? QString() : QString("Communication Port %1").arg(entry + 1));
        if (entry < 0)
            QCOMPARE(combo->toolTip(), QString());
        else
            QVERIFY(combo->toolTip().startsWith(txw::devicePathFromSettings(rig.fx.store(), entry + 1) + ": "));
        QCOMPARE(combo->count(), 15);
    }

    // The switches as filled, and as "OK" then stores them.
    void fillSwitches_data() {
        QTest::addColumn<int>("commOn");
        QTest::addColumn<int>("tcpOn");
        QTest::addColumn<int>("ddnsOn");
        QTest::addColumn<QString>("checked");
        QTest::newRow("all three on: the last wins") << 1 << 1 << 1 << "001";
        QTest::newRow("serial and TCP") << 1 << 1 << 0 << "010";
        QTest::newRow("serial and DDNS") << 1 << 0 << 1 << "001";
        QTest::newRow("serial only") << 1 << 0 << 0 << "100";
        QTest::newRow("TCP only") << 0 << 1 << 0 << "010";
        QTest::newRow("none") << 0 << 0 << 0 << "000";
        // A switch counts as on only when it is exactly 1; other nonzero values leave the box
        // clear.
        QTest::newRow("2 is not on") << 2 << 0 << 255 << "000";
    }
    void fillSwitches() {
        QFETCH(int, commOn);
        QFETCH(int, tcpOn);
        QFETCH(int, ddnsOn);
        QFETCH(QString, checked);
        Rig rig;
        const auto current = settingsWith("3", static_cast<std::uint8_t>(commOn), static_cast<std::uint8_t>(tcpOn),
                                          static_cast<std::uint8_t>(ddnsOn));
        FrmSelComm& d = rig.make(current);
        QCOMPARE(rig.checks(), checked);
        QCOMPARE(rig.w<QLineEdit>("Text1")->text(), QString("10.1.2.3"));
        QCOMPARE(rig.w<QLineEdit>("Text2")->text(), QString("5001"));
        QCOMPARE(rig.w<QLineEdit>("Text3")->text(), QString("localhost"));
        QCOMPARE(rig.w<QLineEdit>("Text4")->text(), QString("5002"));

        MessageAnswerer answerer;
        rig.click("OKButton");
        QCOMPARE(answerer.boxes().size(), 0);
        QVERIFY(!d.isVisible());
        // The stored switches follow the boxes as shown, not the values passed in: 1, 1, 1 is
        // filled as "001" and stored as 0, 0, 1.
        QCOMPARE(rig.stored("CommON"), QString(checked[0]));
        QCOMPARE(rig.stored("TCPON"), QString(checked[1]));
        QCOMPARE(rig.stored("DDNSON"), QString(checked[2]));
        // With the serial box checked "OK" opens port 3; otherwise the Cancel steps reopen the
        // port that was in force at load, port 1.
        QVERIFY(rig.port.PortOpen());
        QVERIFY(lineReaches(rig.port, checked[0] == '1' ? rig.line3 : rig.line1));
    }

    void exclusionOnClick_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("after");
        QTest::newRow("TCP clears the serial box") << "100"
                                                   << "Check2"
                                                   << "010";
        QTest::newRow("DDNS clears TCP") << "010"
                                         << "Check3"
                                         << "001";
        QTest::newRow("serial clears DDNS") << "001"
                                            << "Check1"
                                            << "100";
        QTest::newRow("from none") << "000"
                                   << "Check3"
                                   << "001";
        // Clicking a checked box only unchecks it, and no other box takes its place.
        QTest::newRow("clearing changes nothing else") << "010"
                                                       << "Check2"
                                                       << "000";
        QTest::newRow("clearing the serial box") << "100"
                                                 << "Check1"
                                                 << "000";
    }
    void exclusionOnClick() {
        QFETCH(QString, before);
        QFETCH(QString, box);
        QFETCH(QString, after);
        Rig rig;
        FrmSelComm& d = rig.make(settingsWith("1"));
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // The starting state is confirmed before the click, so a failure afterwards can be put
        // down to the click itself.
        rig.setChecks(before);
        QCOMPARE(rig.checks(), before);
        QTest::mouseClick(rig.w<QCheckBox>(box.toLatin1()), Qt::LeftButton);
        QCOMPARE(rig.checks(), after);
    }

    // The serial box checked: the port open on another number is closed, the chosen one opened.
    void okOpensChosenPort_data() {
        QTest::addColumn<bool>("typed");
        QTest::newRow("picked from the list") << false;
        QTest::newRow("typed into the edit field") << true;
    }
    void okOpensChosenPort() {
        QFETCH(bool, typed);
        Rig rig;
        // Port 1 is open before "OK", so the dialog has to close it before it can move to port 3.
        rig.openPort(1);
        FrmSelComm& d = rig.make(settingsWith("1", 1));
        auto* combo = rig.w<QComboBox>("Combo1");
        if (typed) {
            // Typing the full text of an entry must count the same as picking that entry.
            combo->clearEditText();
            QTest::keyClicks(combo, "Communication Port 3");
        } else {
            combo->setCurrentIndex(2);
        }
        // The four texts include a trailing space, a word where a number belongs, nothing at all,
        // and 65536, one above the highest TCP port. They are stored letter for letter, so the
        // dialog neither trims nor checks them.
        rig.type("Text1", "192.168.7.9 ");
        rig.type("Text2", "not a port");
        rig.type("Text3", "");
        rig.type("Text4", "65536");

        MessageAnswerer answerer;
        rig.click("OKButton");
        QCOMPARE(answerer.boxes().size(), 0);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(rig.port.PortOpen());
        QCOMPARE(rig.port.CommPort(), std::int16_t(3));
        QVERIFY(lineReaches(rig.port, rig.line3));
        QCOMPARE(rig.line1.readAvailable(), std::string());
        const QStringList expected = {"3", "192.168.7.9 ", "not a port", "1", "0", "0", "", "65536"};
        for (int i = 0; i < kDialogKeys.size(); ++i) QCOMPARE(rig.stored(kDialogKeys[i]), expected[i]);
    }

    // A port that cannot be opened: reported, nothing stored, the dialog stays. The operator
    // then picks another entry and presses "OK" again, or leaves with "Cancel", which puts the
    // remembered port back.
    void okWithUnopenablePort_data() {
        QTest::addColumn<QString>("then");
        QTest::addColumn<int>("entryThen");
        QTest::addColumn<int>("portAfter");
        // Entry 2 is port 3, which has a pty, so the second "OK" succeeds.
        QTest::newRow("another entry, OK again") << "OKButton" << 2 << 3;
        // Entry 3, the failing port 4, stays selected, so Cancel must take port 1 from what the
        // dialog remembered and not from the list.
        QTest::newRow("Cancel reopens the remembered port") << "CancelButton" << 3 << 1;
    }
    void okWithUnopenablePort() {
        QFETCH(QString, then);
        QFETCH(int, entryThen);
        QFETCH(int, portAfter);
        Rig rig;
        rig.mapPort(4, rig.missingDevice());
        rig.openPort(1);
        FrmSelComm& d = rig.make(settingsWith("1", 1));
        rig.w<QComboBox>("Combo1")->setCurrentIndex(3);

        MessageAnswerer answerer;
        rig.click("OKButton");
        QCOMPARE(answerer.boxes().size(), 1);
        const txwtest::AnsweredBox box = answerer.boxes().first();
        QCOMPARE(box.title, QString("Error !!!"));
        QCOMPARE(box.text, "Error : " + openFailureOf(rig.missingDevice()) + kPortFailureTail);
        QVERIFY(box.text.contains(rig.missingDevice()));
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(d.isVisible());
        QCOMPARE(rig.storedDialogKeys(), QStringList());
        // The failed attempt has already closed port 1 and left the number at 4. That is why
        // Cancel must restore the number as well as reopen the port.
        QVERIFY(!rig.port.PortOpen());
        QCOMPARE(rig.port.CommPort(), std::int16_t(4));

        rig.w<QComboBox>("Combo1")->setCurrentIndex(entryThen);
        rig.click(then.toLatin1());
        // The count is still the one from the first attempt, so the second button brought up no
        // further message.
        QCOMPARE(answerer.boxes().size(), 1);
        QVERIFY(!d.isVisible());
        QCOMPARE(rig.port.CommPort(), std::int16_t(portAfter));
        QVERIFY(lineReaches(rig.port, portAfter == 3 ? rig.line3 : rig.line1));
        QCOMPARE(rig.stored("Comm Port"), then == "OKButton" ? QString("3") : QString("<absent>"));
    }

    void noEntrySelected_data() {
        QTest::addColumn<QString>("commport");
        QTest::addColumn<QString>("edited");
        QTest::newRow("no stored port") << "0"
                                        << "";
        QTest::newRow("stored port above the list") << "16"
                                                    << "";
        QTest::newRow("edit field changed") << "3"
                                            << "Communication Port 99";
        // The typed text must match an entry exactly, including upper and lower case.
        QTest::newRow("edit field differs in case") << "3"
                                                    << "communication port 3";
    }
    void noEntrySelected() {
        QFETCH(QString, commport);
        QFETCH(QString, edited);
        Rig rig;
        rig.openPort(1);
        // The serial switch is on because "OK" looks for a selected entry only when that box is
        // checked. With it clear, the same click would store the settings and close the dialog.
        FrmSelComm& d = rig.make(settingsWith(commport.toStdString(), 1));
        if (!edited.isEmpty()) {
            rig.w<QComboBox>("Combo1")->clearEditText();
            QTest::keyClicks(rig.w<QComboBox>("Combo1"), edited);
        }
        MessageAnswerer answerer;
        rig.click("OKButton");
        QCOMPARE(answerer.boxes().size(), 1);
        QCOMPARE(answerer.boxes().first().title, QString("Error !!!"));
        QCOMPARE(answerer.boxes().first().text, QString("Please select a communication port from the list."));
        QVERIFY(d.isVisible());
        QCOMPARE(rig.storedDialogKeys(), QStringList());
        // The port in force is left as it was.
        QVERIFY(rig.port.PortOpen());
        QCOMPARE(rig.port.CommPort(), std::int16_t(1));
        QVERIFY(lineReaches(rig.port, rig.line1));
    }

    void enterAndEscDoNothing_data() {
        QTest::addColumn<QString>("focus");
        for (const char* name : {"Combo1", "Text1", "Text3", "Check1", "OKButton", "CancelButton"})
            QTest::newRow(name) << name;
    }
    void enterAndEscDoNothing() {
        QFETCH(QString, focus);
        Rig rig;
        FrmSelComm& d = rig.make(settingsWith("1"));
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QWidget* target = d.widgets().widget(focus);
        target->setFocus(Qt::TabFocusReason);
        // Focus may land on a child of the control, so either case is accepted.
        QTRY_VERIFY(target->hasFocus() || target->isAncestorOf(QApplication::focusWidget()));

        MessageAnswerer answerer;
        // Keys go to the widget that holds the focus, and the same one gets all three, so each key
        // is tried in the same place.
        QWidget* typedInto = QApplication::focusWidget();
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(typedInto, key);
        QVERIFY(d.isVisible());
        QCOMPARE(answerer.boxes().size(), 0);
        QCOMPARE(rig.storedDialogKeys(), QStringList());
        // Either button would have reopened the remembered port.
        QVERIFY(!rig.port.PortOpen());
        QCOMPARE(rig.checks(), QString("000"));
    }

    // Both ways out end with the Cancel steps: a closed port is reopened on the remembered
    // number when the settings name a port.
    void leavingReopensRememberedPort_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("commport");
        QTest::addColumn<bool>("deviceThere");
        QTest::addColumn<bool>("openBefore");
        QTest::addColumn<bool>("openAfter");
        for (const char* button : {"CancelButton", "OKButton"}) {
            const QString b = button;
            // The three flags say whether port 1 has a device, whether it is open before the
            // click, and whether it must be open afterwards.
            QTest::addRow("%s: closed port reopened", button) << b << "1" << true << false << true;
            QTest::addRow("%s: no stored port, left closed", button) << b << "0" << true << false << false;
            QTest::addRow("%s: open port left open", button) << b << "1" << true << true << true;
            // The failed reopen shows no message, since the test expects no boxes, and the number
            // stays at 1.
            QTest::addRow("%s: reopen fails, dialog still closes", button) << b << "1" << false << false << false;
        }
    }
    void leavingReopensRememberedPort() {
        QFETCH(QString, button);
        QFETCH(QString, commport);
        QFETCH(bool, deviceThere);
        QFETCH(bool, openBefore);
        QFETCH(bool, openAfter);
        Rig rig;
        // The pty mapping that the Rig made for port 1 is replaced before anything opens it.
        if (!deviceThere) rig.mapPort(1, rig.missingDevice());
        if (openBefore) rig.openPort(1);
        FrmSelComm& d = rig.make(settingsWith(commport.toStdString()));

        MessageAnswerer answerer;
        rig.click(button.toLatin1());
        QCOMPARE(answerer.boxes().size(), 0);
        QVERIFY(!d.isVisible());
        QCOMPARE(rig.port.PortOpen(), openAfter);
        QCOMPARE(rig.port.CommPort(), std::int16_t(1));
        if (openAfter) QVERIFY(lineReaches(rig.port, rig.line1));
        // Only "OK" writes keys; Cancel restores the port and stores nothing.
        QCOMPARE(rig.storedDialogKeys().isEmpty(), button == "CancelButton");
        // Holds for the row whose settings name port "0" as well, because the stored number comes
        // from the port.
        if (button == "OKButton") QCOMPARE(rig.stored("Comm Port"), QString("1"));
    }

    void closeBoxSkipsCancelSteps() {
        Rig rig;
        // The settings name port 1 and its device is there, so either button would have opened the
        // port. Finding it closed afterwards shows that closing the window takes neither path.
        FrmSelComm& d = rig.make(settingsWith("1", 1));
        rig.setChecks("010");
        d.close();
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QVERIFY(!rig.port.PortOpen());
        QCOMPARE(rig.storedDialogKeys(), QStringList());
    }

    // Modal, as "&Setup" shows it: exec returns once "OK" has stored the choices.
    void execReturnsAfterOk() {
        Rig rig;
        // Built without being shown, because exec shows the dialog itself.
        rig.dialog = std::make_unique<FrmSelComm>(rig.port, rig.fx.store(), settingsWith("0"), nullptr);
        FrmSelComm& d = *rig.dialog;
        d.fill(settingsWith("3", 1));
        // The timer fires once exec runs its event loop, which is the only way to click while exec
        // holds the call.
        QTimer::singleShot(0, &d, [&rig] { rig.click("OKButton"); });
        // Ends exec with -1, which the comparison with Accepted then rejects. The dialog is the
        // timer's context, so the callback is dropped if the dialog is destroyed first.
        QTimer::singleShot(60000, &d, [&d] { d.done(-1); });  // a stuck dialog fails, not hangs
        QCOMPARE(d.exec(), int(QDialog::Accepted));
        QCOMPARE(rig.stored("Comm Port"), QString("3"));
        QVERIFY(lineReaches(rig.port, rig.line3));
    }
};

// Supplies main with a QApplication and runs the private slots as tests. The class is declared in
// this source file, so the generated moc code has to be included after it.
QTEST_MAIN(FrmSelCommTest)
#include "frm_sel_comm_test.moc"
