// The trend window on a 1280 x 720 screen (the offscreen platform told that size, with window
// frames): every chart's plot area is on the screen, a size kept from a larger screen is brought
// within this one, and the size the user gave it is kept for the next opening.
#include "station/history/history_store.h"
#include "station/history/view/trend_chart.h"
#include "station/history/view/trend_window.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace txw::history;

namespace {

// In seconds; open() multiplies by 1000 because the window's clock is read in milliseconds.
constexpr std::int64_t kNow = 1'797'613'200;

}  // namespace

// Both tests share one temporary folder, and with it trend-window.ini, where the window keeps its
// size. Each test deletes that file first, so neither depends on what ran before.
class TrendFitTest : public QObject {
    Q_OBJECT
private slots:
    void everyPlotOnTheScreen_data();
    void everyPlotOnTheScreen();
    void theSizeIsKeptForTheNextOpening();

private:
    // Returns null when the window is not exposed in time, so callers check before use. It sets no
    // size, leaving that to the window.
    std::unique_ptr<TrendWindow> open() {
        auto w = std::make_unique<TrendWindow>(dir_.filePath(QStringLiteral("history.db")), [] { return kNow * 1000; });
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
        return w;
    }
    QTemporaryDir dir_;
};

void TrendFitTest::everyPlotOnTheScreen_data() {
    QTest::addColumn<QSize>("kept");  // the size kept from an earlier run, or none
    // A default QSize is invalid, so isValid() is false in the test and no settings file is
    // written.
    QTest::newRow("first opening") << QSize();
    QTest::newRow("kept from a tall screen") << QSize(1100, 960);
    QTest::newRow("kept wider than this screen") << QSize(1900, 700);
}

void TrendFitTest::everyPlotOnTheScreen() {
    QFETCH(QSize, kept);
    QFile::remove(dir_.filePath(QStringLiteral("trend-window.ini")));
    if (kept.isValid()) {
        // QSettings writes its file at the latest when destroyed, so this block must close before
        // open() reads the size back.
        QSettings stored(dir_.filePath(QStringLiteral("trend-window.ini")), QSettings::IniFormat);
        stored.setValue(QStringLiteral("Window/Size"), kept);
    }
    auto w = open();
    QVERIFY(w);
    const QRect screen = w->screen()->geometry();
    // Shows that the screen set up in main() is in force; on a larger one the checks below would
    // prove little.
    QCOMPARE(screen.size(), QSize(1280, 720));
    // Retried, because the frame's place and size may settle only after the window is exposed.
    QTRY_VERIFY2(w->screen()->availableGeometry().contains(w->frameGeometry()),
                 qPrintable(QStringLiteral("window %1x%2 at %3,%4")
                                .arg(w->frameGeometry().width())
                                .arg(w->frameGeometry().height())
                                .arg(w->frameGeometry().x())
                                .arg(w->frameGeometry().y())));
    for (TrendChart* chart : w->charts()) {
        const QRectF area = chart->chart()->plotArea();
        QVERIFY2(area.height() >= 30, qPrintable(QStringLiteral("%1: %2 high in a chart of %3, window %4")
                                                     .arg(chart->title())
                                                     .arg(area.height())
                                                     .arg(chart->height())
                                                     .arg(w->height())));
        // The plot area is in the chart's own coordinates, so its corner is mapped to the screen's
        // first.
        const QRect onScreen(chart->mapToGlobal(area.topLeft().toPoint()), area.size().toSize());
        QVERIFY2(screen.contains(onScreen), qPrintable(QStringLiteral("%1: plot at %2,%3 %4x%5")
                                                           .arg(chart->title())
                                                           .arg(onScreen.x())
                                                           .arg(onScreen.y())
                                                           .arg(onScreen.width())
                                                           .arg(onScreen.height())));
        // The visible region leaves out what a parent clips, which the screen check above cannot
        // see. One pixel off each side allows for rounding.
        QVERIFY2(chart->viewport()->visibleRegion().boundingRect().contains(area.toRect().adjusted(1, 1, -1, -1)),
                 qPrintable(chart->title()));
    }
}

void TrendFitTest::theSizeIsKeptForTheNextOpening() {
    QFile::remove(dir_.filePath(QStringLiteral("trend-window.ini")));
    {
        // The first window is destroyed with this block, so the second can learn 1150 x 580 only
        // from the file. That size fits the screen and must come back unreduced.
        auto w = open();
        QVERIFY(w);
        w->resize(1150, 580);
        QTRY_COMPARE(w->size(), QSize(1150, 580));
        w->hide();
    }
    auto again = open();
    QVERIFY(again);
    QCOMPARE(again->size(), QSize(1150, 580));
}

// The platform is chosen when QApplication is constructed, so the screen file must be closed and
// the variable set before that.
int main(int argc, char** argv) {
    // A screen of 1280 x 720 with window frames, whatever the machine's.
    QTemporaryDir config;
    const QString file = config.filePath(QStringLiteral("screen.json"));
    QFile json(file);
    if (!json.open(QIODevice::WriteOnly)) return 1;
    json.write(R"({"windowFrameMargins": true, "screens": [{"name": "laptop", "x": 0, "y": 0,
               "width": 1280, "height": 720, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    json.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(file));
    QApplication app(argc, argv);
    TrendFitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "trend_fit_test.moc"
