// The exporters attached to a real station and window: a bad [Export] value or a taken port is
// said through the station's subsystem health (never in the print area) and the station runs on; a working endpoint
// adds its tray item and shows the readings the station shows.
#include <QFile>
#include <QTcpServer>
#include <QTest>

#include "station/shell/wire_export.h"
#include "station_fixture.h"
#include "tests/station/export/export_support.h"

using namespace txwtest;

namespace {

// The failure the subsystem health says of the exporters (`subsystem` "export" or "mqtt").
bool said(txw::Form1& w, const QString& part, const QString& subsystem = QStringLiteral("export")) {
    // All three must hold: the named subsystem is failing, its reason contains the text, and the
    // print area is still empty. A failure that was also printed therefore does not count as said.
    return w.station().health().failing(subsystem) && w.station().health().reason(subsystem).contains(part) &&
           w.printedLines().isEmpty();
}

// The caption is compared as written, mnemonic sign included: "Status Page" would not find "Status
// Pa&ge".
bool hasTrayItem(txw::Form1& w, const QString& caption) {
    for (const QAction* a : w.trayMenu().actions())
        if (a->text() == caption) return true;
    return false;
}

}  // namespace

// Each test writes its [Export] settings before it first asks for the window, then attaches the
// exporters by hand. The result is null both when the group is absent and when a value is refused;
// where exporters do come up, the test keeps the link for as long as it looks at them.
class WireExportTest : public QObject {
    Q_OBJECT
private slots:
    void nothingWithoutTheGroup();
    void badValuesAreSaidNamingTheKey();
    void takenPortIsSaidAndTheStationRunsOn();
    void endpointShowsTheStationsReadings();
};

void WireExportTest::nothingWithoutTheGroup() {
    StationFixture f;
    txw::Form1& w = f.window();
    // Counted before attaching, so the comparison does not depend on how many items the menu has
    // on its own.
    const int items = static_cast<int>(w.trayMenu().actions().size());
    QVERIFY(txw::attachExport(w.station(), w, f.store()) == nullptr);
    QCOMPARE(static_cast<int>(w.trayMenu().actions().size()), items);
    QVERIFY(w.printedLines().isEmpty());
}

void WireExportTest::badValuesAreSaidNamingTheKey() {
    // Each value is set alone in a new station, so the message can only come from the key it
    // names. The last row shows that PublishSeconds is checked even when neither Listen nor
    // MqttUrl is set.
    const struct {
        const char* key;
        QString value;
        const char* message;
    } cases[] = {
        {"Listen", "9731", "Export off: error 9700: [Export] Listen:"},
        {"MqttUrl", "tcp://broker", "Export off: error 9700: [Export] MqttUrl:"},
        {"PublishSeconds", "0", "Export off: error 9700: [Export] PublishSeconds:"},
    };
    for (const auto& c : cases) {
        StationFixture f;
        f.setting(c.key, c.value, "Export");
        txw::Form1& w = f.window();
        QVERIFY(txw::attachExport(w.station(), w, f.store()) == nullptr);
        w.station().health().setPrinting(false);
        QVERIFY2(said(w, c.message), qPrintable(w.station().health().reason("export")));
    }

    // A password file that others may read is refused, and its content never printed.
    StationFixture f;
    const QString secret = f.root() + "/mqtt-password";
    QFile file(secret);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("hunter2\n");
    file.close();
    // The read right for others is what gets the file refused; the owner's rights alone would be
    // the normal case.
    QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    f.setting("MqttUrl", "mqtt://127.0.0.1:1", "Export");
    f.setting("MqttUser", "station", "Export");
    f.setting("MqttPasswordFile", secret, "Export");
    txw::Form1& w = f.window();
    const auto link = txw::attachExport(w.station(), w, f.store());
    // This failure is filed under "mqtt", not under "export" like the bad values above. The reason
    // names the key and the file's path, which is as much as it may tell.
    QVERIFY2(said(w, "[Export] MqttPasswordFile: " + secret, "mqtt"), qPrintable(w.station().health().reason("mqtt")));
    QVERIFY(!w.station().health().reason("mqtt").contains("hunter2"));
}

void WireExportTest::takenPortIsSaidAndTheStationRunsOn() {
    QTcpServer holder;
    // Port 0 lets the system choose a free port. The server keeps it until the test ends, so the
    // station's attempt to listen there is sure to fail.
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    StationFixture f;
    f.setting("Listen", QStringLiteral("127.0.0.1:%1").arg(holder.serverPort()), "Export");
    txw::Form1& w = f.window();
    const auto link = txw::attachExport(w.station(), w, f.store());
    // The message gives the setting as it was written, then the reason, so both parts carry the
    // same address.
    QVERIFY2(said(w, QStringLiteral("[Export] Listen=127.0.0.1:%1: ").arg(holder.serverPort()) +
                         QStringLiteral("The export endpoint cannot listen on 127.0.0.1:%1").arg(holder.serverPort())),
             qPrintable(w.station().health().reason("export")));
    QVERIFY(!hasTrayItem(w, "Status Pa&ge"));
    // Changing the readings does not show them. The call after it does, and the text in the panel
    // proves that the station still works without its endpoint.
    changeReadings(w, [](txw::TxStatus& s) { s.forwardText = "123.4"; });
    w.subShowStatus();
    QCOMPARE(panelText(w, 4).trimmed(), QString("123.4"));
}

void WireExportTest::endpointShowsTheStationsReadings() {
    const quint16 port = freeLoopbackPort();
    StationFixture f;
    f.setting("Listen", QStringLiteral("127.0.0.1:%1").arg(port), "Export");
    // The one station name: [Station] Name before the older keys of the alerts and the exporters.
    f.setting("StationName", "older", "Export");
    // Both older names contain "older", so the single check at the end rules out either of them.
    f.setting("StationName", "older-still", "Alerts");
    f.setting("Name", "wired", "Station");
    txw::Form1& w = f.window();
    const auto link = txw::attachExport(w.station(), w, f.store());
    QVERIFY(link != nullptr);
    QVERIFY(hasTrayItem(w, "Status Pa&ge"));
    changeReadings(w, [](txw::TxStatus& s) {
        // The raw numbers are scaled on their way out: transmitter 77 becomes the five-digit label
        // 00077, a forward power of 4321 becomes 432.1 watts, and 9910 becomes 99.1 MHz.
        s.raw = {true, 77, 9910, 4321, 12, 300, 480, 100, 80, 300, 300};
        s.onAir = true;
    });
    w.subShowStatus();
    // Asked for only after the readings have been shown, since the endpoint is expected to give
    // what the station shows.
    const QByteArray metrics = httpGet(port, "/metrics").body;
    QVERIFY2(metrics.contains("txwatch_forward_power_watts{station=\"wired\",transmitter=\"00077\"} 432.1\n"),
             metrics.constData());
    QVERIFY(metrics.contains("txwatch_on_air{station=\"wired\",transmitter=\"00077\"} 1\n"));
    const QByteArray status = httpGet(port, "/status.json").body;
    QVERIFY(status.contains("\"frequency_mhz\":99.1"));
    QVERIFY2(status.contains("\"wired\"") && !status.contains("older"), status.constData());
}

QTEST_MAIN(WireExportTest)
#include "wire_export_test.moc"
