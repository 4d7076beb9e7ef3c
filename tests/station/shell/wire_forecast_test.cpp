// The early warning joined to a real station window on a throwaway profile: a temperature that
// climbs fast enough for the scaled-down [Forecast] settings is announced in the journal, and
// the trend window opened from the tray draws its dashed line on the temperature chart only.
#include "station/journal/journal.h"
#include "station/live/station.h"
#include "station/shell/wire_forecast.h"
#include "station/shell/wire_history.h"
#include "station/shell/wire_journal.h"
#include "station_fixture.h"

#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

using namespace txwtest;

namespace {

// Pixels of the projection's colour in a chart's picture.
int projectionPixels(QChartView* chart) {
    const QImage image = chart->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 60 && c.blue() > 100 && c.blue() < 180) ++n;
        }
    return n;
}

}  // namespace

class WireForecastTest : public QObject {
    Q_OBJECT
private slots:
    void aRiseIsAnnouncedAndDrawnInTheTrendWindow();
};

void WireForecastTest::aRiseIsAnnouncedAndDrawnInTheTrendWindow() {
    StationFixture f;
    // A 12-second window and a 30-second horizon, for a rise of 30 C a minute.
    f.setting("temperature/window_min", "0.2", "Forecast");
    f.setting("temperature/horizon_min", "0.5", "Forecast");
    f.setting("temperature/min_rate", "5", "Forecast");
    auto& w = f.window();
    auto journal = txw::attachJournal(w.station(), w, f.store());
    auto history = txw::attachHistory(w.station(), w, f.store());
    auto forecast = txw::attachForecast(w.station(), *journal, f.store());
    txw::connectForecastToTrends(*forecast, *history);

    const QList<QAction*> actions = w.trayMenu().actions();
    const auto trends = std::find_if(actions.begin(), actions.end(), [](QAction* a) { return a->text() == "&Trends"; });
    QVERIFY(trends != actions.end());
    (*trends)->trigger();
    QVERIFY(history->window);
    history->window->resize(1000, 900);
    QList<QChartView*> charts = history->window->findChildren<QChartView*>();
    QVERIFY(!charts.isEmpty());
    QChartView* temperature = nullptr;
    // A chart's name is drawn beside its legend, as a text of its scene.
    for (QChartView* c : charts)
        for (QGraphicsItem* item : c->scene()->items())
            if (auto* text = qgraphicsitem_cast<QGraphicsSimpleTextItem*>(item);
                text && text->text() == QStringLiteral("Temperature"))
                temperature = c;
    QVERIFY(temperature);
    QCOMPARE(projectionPixels(temperature), 0);

    // Readings ten times a second, the temperature climbing half a degree a second from 33 C.
    QSignalSpy recorded(&journal->journal(), &txw::Journal::eventRecorded);
    const auto raisedSeen = [&] {
        return std::any_of(recorded.begin(), recorded.end(), [](const QList<QVariant>& args) {
            return args.at(0).value<txw::JournalEvent>().kind == QStringLiteral("forecast.raised");
        });
    };
    QElapsedTimer clock;
    clock.start();
    while (!raisedSeen() && clock.elapsed() < 40000) {
        txw::TxStatus status;
        status.raw.valid = true;
        status.raw.freq = 9870;
        status.raw.forward = 5000;
        status.raw.reflect = 100;
        status.raw.volt = 475;
        status.raw.current = 151;
        status.raw.temp = 330 + static_cast<int>(clock.elapsed() / 200);
        status.onAir = status.frequencyLocked = true;
        emit w.station().statusUpdated(status, txw::UpdateSource::Serial);
        QTest::qWait(100);
    }
    QVERIFY2(raisedSeen(), "no forecast.raised within 40 s");
    QVERIFY(!forecast->engine().activeForecasts().empty());
    // The window gets the line with the next second's evaluation at the latest.
    QTRY_VERIFY_WITH_TIMEOUT(projectionPixels(temperature) > 20, 5000);
    for (QChartView* c : charts)
        if (c != temperature) QCOMPARE(projectionPixels(c), 0);
}

QTEST_MAIN(WireForecastTest)
#include "wire_forecast_test.moc"
