// The real program with the simulator's fan failure, sped up: the station announces one
// forecast for the temperature before the alarm raises, shows it on /metrics and in
// /status.json while it stands, and lets the alarm take over without a second warning.
#include "station_process.h"
#include "tests/station/export/export_support.h"
#include "tests/support/journal_rows.h"
#include "tests/support/txsim_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace txw;

namespace {

constexpr int kLong = 90000;

QList<JournalEvent> eventsOf(const QString& path, const QString& subject) {
    QList<JournalEvent> out;
    const QList<JournalEvent> rows = txwtest::readJournal(path);
    for (const JournalEvent& e : rows)
        if (e.subject == subject && (e.kind.startsWith("forecast.") || e.kind.startsWith("alarm."))) out << e;
    return out;
}

QStringList kinds(const QList<JournalEvent>& rows) {
    QStringList k;
    for (const JournalEvent& e : rows) k << e.kind;
    return k;
}

}  // namespace

class ForecastStationTest : public QObject {
    Q_OBJECT
private slots:
    void fanFailureIsForecastBeforeTheAlarm();
};

void ForecastStationTest::fanFailureIsForecastBeforeTheAlarm() {
    QTemporaryDir dir;
    const QString line = dir.filePath("ttyTX");
    // A minute of the transmitter's time per second: healthy for five seconds of the clock (the
    // station starts meanwhile), then 0.5 C per transmitter minute, from 33 C to the 45 C alarm
    // in about 24 seconds. A station slow to start still sees the rise long enough.
    txwtest::TxSimProcess sim({"serial", "--link", line, "--rate", "5", "--seed", "3", "--scenario", "fan-failure",
                               "--failure-after", "300", "--speed", "60"},
                              "^ready ");
    QVERIFY2(sim.started(), qPrintable(sim.output()));

    const quint16 port = txwtest::freeLoopbackPort();
    txwtest::StationProcess station(dir.path());
    station.store().write("Setting", "CommON", "1");
    station.store().write("Setting", "Comm Port", "1");
    station.store().write("Ports", "1", line);
    station.store().write("Export", "Listen", QStringLiteral("127.0.0.1:%1").arg(port));
    // The window and horizon scaled down with the transmitter's time: 12 s and 30 s.
    station.store().write("Forecast", "temperature/window_min", "0.2");
    station.store().write("Forecast", "temperature/horizon_min", "0.5");
    station.store().write("Forecast", "temperature/min_rate", "5");
    // A value that is not usable: said once in the journal, naming its key.
    station.store().write("Forecast", "current/window_min", "ten");
    QVERIFY(station.start());
    const QString journal = dir.path() + "/state/Vesk/journal.db";

    // While the forecast stands: the seconds to the crossing on /metrics, the forecast in
    // /status.json.
    txwtest::HttpReply metrics;
    QVERIFY2(txwtest::waitFor(
                 [&] {
                     metrics = txwtest::httpGet(port, "/metrics");
                     return metrics.body.contains("txwatch_forecast_seconds{");
                 },
                 kLong),
             metrics.body.constData());
    QVERIFY(metrics.body.contains("alarm=\"temperature\"}"));
    const txwtest::HttpReply status = txwtest::httpGet(port, "/status.json");
    const QJsonArray forecasts = QJsonDocument::fromJson(status.body).object()["forecasts"].toArray();
    if (!forecasts.isEmpty()) {  // it may have ended between the two requests
        QCOMPARE(forecasts[0].toObject()["alarm"].toString(), QStringLiteral("temperature"));
        QVERIFY(forecasts[0].toObject()["rate_per_min"].toDouble() > 5);
    }

    QTRY_VERIFY_WITH_TIMEOUT(kinds(eventsOf(journal, "temperature")).contains("alarm.raised"), kLong);
    // A few seconds more: nothing is announced again while the alarm stands.
    QTest::qWait(3000);
    const QList<JournalEvent> rows = eventsOf(journal, "temperature");
    // The alarm raises, and the forecast steps aside for it.
    QCOMPARE(kinds(rows), (QStringList{"forecast.raised", "alarm.raised", "forecast.cleared"}));
    const JournalEvent& raised = rows[0];
    QCOMPARE(raised.severity, QStringLiteral("warning"));
    QVERIFY2(
        raised.text.contains(QStringLiteral("rising")) && raised.text.contains(QStringLiteral("alarm level 45 °C")),
        qPrintable(raised.text));
    QVERIFY(raised.values["eta"].toDouble() > 0);
    QVERIFY(raised.time < rows[1].time);
    QCOMPARE(rows[2].values["reason"].toString(), QStringLiteral("the alarm has raised"));
    int warnings = 0;
    for (const JournalEvent& e : txwtest::readJournal(journal))
        if (e.kind == QStringLiteral("settings.invalid") && e.text.startsWith("[Forecast] current/window_min:"))
            ++warnings;
    QCOMPARE(warnings, 1);
    // The forecast's metric is gone with it.
    QVERIFY(txwtest::waitFor(
        [&] { return !txwtest::httpGet(port, "/metrics").body.contains("txwatch_forecast_seconds{"); }, 10000));
}

QTEST_GUILESS_MAIN(ForecastStationTest)
#include "forecast_station_test.moc"
