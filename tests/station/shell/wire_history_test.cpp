// The history joined to a real station window on a throwaway profile: "&Trends" sits among the
// station's tray items before the separator and opens the trend window on the profile's file;
// the station's updates with readings reach the file.
#include "station/history/history_store.h"
#include "station/shell/wire_history.h"
#include "station_fixture.h"

#include <QtTest>

#include <algorithm>

class WireHistoryTest : public QObject {
    Q_OBJECT

private slots:
    void trendsItemOpensTheWindowAndUpdatesReachTheFile() {
        txwtest::StationFixture f;
        txw::Form1& w = f.window();
        const auto attachment = txw::attachHistory(w.station(), w, f.store());
        QCOMPARE(attachment->history->config().path, f.root() + "/state/Vesk/history.db");

        const QList<QAction*> actions = w.trayMenu().actions();
        const auto item =
            std::find_if(actions.begin(), actions.end(), [](QAction* a) { return a->text() == "&Trends"; });
        QVERIFY(item != actions.end());
        QVERIFY(std::any_of(item + 1, actions.end(), [](QAction* a) { return a->isSeparator(); }));
        QVERIFY(!attachment->window);
        (*item)->trigger();
        QVERIFY(attachment->window);
        QVERIFY(attachment->window->isVisible());
        (*item)->trigger();  // again: the same window comes up
        QVERIFY(attachment->window->isVisible());

        // A status update with readings, as the serial intake gives one.
        txw::TxStatus status;
        status.raw.valid = true;
        status.raw.freq = 9870;
        status.raw.forward = 50000;
        emit w.station().statusUpdated(status, txw::UpdateSource::Serial);
        attachment->history->stop();
        txw::history::StoreError error;
        auto store = txw::history::HistoryStore::openReadOnly(attachment->history->config().path, &error);
        QVERIFY2(store, qPrintable(error.describe()));
        const auto rows = store->rows(txw::history::Tier::Seconds, 0, 1LL << 40, &error);
        QCOMPARE(rows.size(), std::size_t{1});
        QCOMPARE(rows[0].stats[txw::history::Frequency].max, 9870);
    }
};

QTEST_MAIN(WireHistoryTest)
#include "wire_history_test.moc"
