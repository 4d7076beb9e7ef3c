// The station's history: every status update that carries readings is folded into the open
// second; every few seconds the closed seconds, and the minutes they add to, go to a writer
// thread that writes them in one transaction and prunes old rows a few at a time. The
// per-frame path only adds to the open second and never waits for the disk.
//
// Time comes from the clock handed in (milliseconds since the epoch, UTC), so that tests can
// run a year in moments.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "station/core/tx_status.h"
#include "station/history/aggregation.h"
#include "station/history/history_store.h"

namespace txw {
class SettingsStore;
}

namespace txw::history {

using Clock = std::function<std::int64_t()>;  // milliseconds since the epoch, UTC
std::int64_t systemClockMs();

struct HistoryConfig {
    QString path;  // [Files] History
    // How long each tier is kept, in seconds: [History] KeepSecondsDays (14) and
    // KeepMinutesDays (1825) in days.
    std::int64_t keepSeconds = 14 * 86400;
    std::int64_t keepMinutes = 1825 * 86400;
    int flushIntervalMs = 5000;  // one transaction this often
    int pruneStep = 2000;        // rows deleted per tier and transaction at most
    // While the disk is full, the newest seconds and minutes kept in memory at most.
    std::size_t maxHeldSeconds = 3600;
    std::size_t maxHeldMinutes = 7 * 1440;
};

// $XDG_STATE_HOME/Vesk/history.db.
QString defaultHistoryPath();
// The path and the retention from the settings; a missing or unusable value takes its default,
// a relative path lies in $XDG_STATE_HOME/Vesk.
HistoryConfig historyConfig(const SettingsStore& store);
// A retention text as days: a whole number from 1 to `max`, else `def`.
int retentionDays(const QString& text, int def, int max);
// "20261218T171403Z": the stamp of a moved-aside file.
QString fileStamp(std::int64_t utcMs);

class HistoryWriter;

class History : public QObject {
    Q_OBJECT
public:
    History(HistoryConfig config, Clock clock, QObject* parent = nullptr);
    ~History() override;

    // Starts the writer thread (which opens the file) and the flush timer.
    void start();
    // Writes what is held and stops the writer; the destructor does it too.
    void stop();

    // The per-frame path: readings from a frame or a reply; a watchdog update or blanked
    // readings add nothing (a gap).
    void onStatusUpdated(const txw::TxStatus& status, txw::UpdateSource source);
    void addReadings(UpdateSource source, const TxStatus& status, std::int64_t utcMs);

    // Hands the closed seconds (and the open one when its second is over) to the writer.
    void flush();
    // Waits until the writer has handled everything handed to it (tests, shutdown).
    void waitIdle();

    // How long the seconds and the minutes (and hours) are kept from now on, in seconds; the file
    // stays the one opened at the start.
    void setRetention(std::int64_t keepSeconds, std::int64_t keepMinutes);

    // Tests: a page limit for the file, as if the disk were that full; 0 lifts it.
    void setPageLimit(std::int64_t pages);

    const HistoryConfig& config() const { return config_; }
    bool paused() const { return paused_; }
    quint64 secondsDropped() const;

signals:
    // kind: "history.store_reset" (a newer or corrupt file was moved aside), "history.paused",
    // "history.resumed", "history.error"; text for a person, with the error number.
    void notice(const QString& kind, const QString& text);
    // A transaction reached the file.
    void written();

private:
    void deliver(const QString& kind, const QString& text);

    HistoryConfig config_;
    Clock clock_;
    SecondAggregator aggregator_;
    QTimer flushTimer_;
    std::unique_ptr<HistoryWriter> writer_;
    bool paused_ = false;
};

}  // namespace txw::history
