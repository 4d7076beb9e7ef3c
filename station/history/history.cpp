/*
 * Takes status updates on the owning thread and brings them into the store from a second one.
 * Readings go into the aggregator's open second; a timer closes a finished second, derives minute
 * records and pushes both as a Batch to HistoryWriter, whose thread owns the store, writes,
 * prunes, and holds what could not be written for the next batch. The threads share a queue and
 * counters under one mutex, plus a few atomics. Reports come back as queued calls, so signals are
 * emitted on the History object's thread. Shutdown closes the last second, flushes, then joins the
 * writer, in that order.
 */
#include "station/history/history.h"

#include <QDateTime>
#include <QDir>
#include <QMetaObject>
#include <atomic>
#include <chrono>
#include <deque>

#include "station/core/settings_store.h"
#include "station/core/xdg_paths.h"

namespace txw::history {

std::int64_t systemClockMs() { return QDateTime::currentMSecsSinceEpoch(); }

QString defaultHistoryPath() { return stateFolder() + QStringLiteral("/history.db"); }

// Surrounding blanks are ignored. " 30 " gives 30, while "", "0", "-1" and "2.5" give `def`, which
// is itself not checked against `max`.
int retentionDays(const QString& text, int def, int max) {
    bool ok = false;
    const int days = text.trimmed().toInt(&ok);
    return ok && days >= 1 && days <= max ? days : def;
}

HistoryConfig historyConfig(const SettingsStore& store) {
    HistoryConfig config;
    config.path = store.read(QStringLiteral("Files"), QStringLiteral("History"), QString()).trimmed();
    if (config.path.isEmpty()) {
        config.path = defaultHistoryPath();
    } else if (QDir::isRelativePath(config.path)) {
        // A relative name lies in the station's state folder, never in whatever folder the
        // program was started from.
        config.path = QDir::cleanPath(stateFolder() + QStringLiteral("/") + config.path);
    }
    // The LL keeps the product in 64 bits: the largest minute retention, 36500 days, is
    // 3,153,600,000 seconds, more than a 32-bit int holds.
    config.keepSeconds =
        86400LL * retentionDays(store.read(QStringLiteral("History"), QStringLiteral("KeepSecondsDays"), {}), 14, 3650);
    config.keepMinutes =
        86400LL *
        retentionDays(store.read(QStringLiteral("History"), QStringLiteral("KeepMinutesDays"), {}), 1825, 36500);
    return config;
}

QString fileStamp(std::int64_t utcMs) {
    return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

// What the main thread hands over: closed seconds, the minutes they add to, and the time.
struct Batch {
    std::vector<Record> seconds;
    // Usually parts of a minute: a batch carries a few seconds, and the store adds the parts up in
    // the minute's row.
    std::vector<Record> minutes;
    std::int64_t nowMs = 0;
};

// Owns the writer thread and, through it, the store. push() only queues under the mutex; the disk
// work in run() happens with the mutex released, so a slow disk does not hold up the caller. The
// destructor lets the thread finish what is queued before it joins.
class HistoryWriter {
public:
    using Report = std::function<void(const QString& kind, const QString& text)>;

    // `stamp` names a file moved aside at the open.
    HistoryWriter(HistoryConfig config, QString stamp, Report report)
        : config_(std::move(config)),
          stamp_(std::move(stamp)),
          report_(std::move(report)),
          keepSeconds_(config_.keepSeconds),
          keepMinutes_(config_.keepMinutes),
          thread_([this] { run(); }) {}

    // The retention may change while the writer runs (the settings read again): the writer takes
    // the new one at its next prune.
    void setRetention(std::int64_t keepSeconds, std::int64_t keepMinutes) {
        // Atomics rather than the mutex: prune() reads them on the writer thread in the middle of
        // its disk work.
        keepSeconds_ = keepSeconds;
        keepMinutes_ = keepMinutes;
    }

    ~HistoryWriter() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    void push(Batch batch) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(batch));
            ++submitted_;
        }
        wake_.notify_all();
    }

    // Returns once the file has been tried and each pushed batch has been through the loop.
    // Handled does not mean stored: a batch whose write failed counts too, and its records wait in
    // held_.
    void waitIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return handled_ == submitted_ && opened_; });
    }

    // Takes effect when the writer wakes for its next batch, not at once.
    void setPageLimit(std::int64_t pages) { pageLimit_.store(pages); }
    quint64 dropped() const { return dropped_.load(); }

private:
    // The store is opened, used and destroyed inside this function because a Qt SQL connection may
    // be used only from the thread that created it. With no store the loop goes on, so pushes are
    // still counted and waitIdle() still returns.
    void run() {
        std::unique_ptr<HistoryStore> store = open();
        {
            std::lock_guard lock(mutex_);
            // Set after open() has made its reports, so a caller back from waitIdle() has them
            // already queued.
            opened_ = true;
        }
        idle_.notify_all();
        std::int64_t appliedLimit = 0;
        for (;;) {
            std::deque<Batch> work;
            bool stopping = false;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                // Takes the whole queue at once: batches that piled up during a slow write go into
                // one transaction.
                work.swap(queue_);
                stopping = stopping_;
            }
            // Stays 0 when the thread woke only to stop; writeHeld() then skips the prune, having
            // no time to reckon from.
            std::int64_t nowMs = 0;
            for (Batch& b : work) {
                held_.seconds.insert(held_.seconds.end(), b.seconds.begin(), b.seconds.end());
                held_.minutes.insert(held_.minutes.end(), b.minutes.begin(), b.minutes.end());
                nowMs = std::max(nowMs, b.nowMs);
            }
            if (store) {
                const std::int64_t limit = pageLimit_.load();
                if (limit != appliedLimit) {
                    store->limitPages(limit);
                    appliedLimit = limit;
                }
                // Called for a batch without records too, so after a failed write the next flush
                // is also the next attempt.
                writeHeld(*store, nowMs, static_cast<int>(work.size()));
            } else {
                bound();
            }
            {
                std::lock_guard lock(mutex_);
                // Counted after the write, not at the swap, otherwise waitIdle() could return
                // while the transaction is still running.
                handled_ += work.size();
            }
            idle_.notify_all();
            if (stopping) {
                // `stopping` was read before the write, so the queue is looked at again under the
                // lock: a batch pushed meanwhile gets another round before the thread ends.
                std::lock_guard lock(mutex_);
                if (queue_.empty()) break;
            }
        }
    }

    std::unique_ptr<HistoryStore> open() {
        OpenReport opened;
        StoreError error;
        auto store = HistoryStore::openForWriting(config_.path, stamp_, &opened, &error);
        if (!opened.movedTo.isEmpty()) {
            report_(QStringLiteral("history.store_reset"),
                    QStringLiteral("The history file %1 was %2; it was moved to %3 and a new one started.")
                        .arg(config_.path,
                             opened.reason == QLatin1String("newer") ? QStringLiteral("written by a newer version")
                                                                     : QStringLiteral("damaged"),
                             opened.movedTo));
        }
        if (!store) report_(QStringLiteral("history.error"), error.describe());
        return store;
    }

    // `batches` handed over at once earn as many prune steps.
    void writeHeld(HistoryStore& store, std::int64_t nowMs, int batches) {
        if (held_.seconds.empty() && held_.minutes.empty()) return;
        // The store adds to existing rows, so a record must be committed once and no more. A
        // failed write rolls back as a whole, which is why held_ can be offered again unchanged,
        // and it is emptied only after success.
        const StoreError error = store.write(held_.seconds, held_.minutes);
        if (!error) {
            held_ = Batch{};
            if (failing_) {
                failing_ = false;
                report_(QStringLiteral("history.resumed"), QStringLiteral("The history is written again."));
            }
            report_(QStringLiteral("history.written"), QString());
            // One batch earns two steps per tier, up to 4000 rows with the default pruneStep, far
            // more than the few rows a flush adds, so a backlog of old rows shrinks.
            if (nowMs > 0) prune(store, nowMs / 1000, 2 * std::max(batches, 1));
            return;
        }
        // One report for a run of failures, not one every flush; the next success clears the flag
        // and reports the resumption.
        if (!failing_) {
            failing_ = true;
            report_(
                error.number == kErrHistoryFull ? QStringLiteral("history.paused") : QStringLiteral("history.error"),
                error.number == kErrHistoryFull
                    ? QStringLiteral("The history is paused: the disk is full (%1). It resumes when there is space.")
                          .arg(error.describe())
                    : QStringLiteral("The history is paused: %1").arg(error.describe()));
        }
        bound();
    }

    // Held records in memory stay within bounds: the newest are kept.
    void bound() {
        // Grouping comes before the trim for two reasons: the parts of one minute from several
        // batches become one record, so the limit counts distinct minutes, and the result is
        // ordered by start, so erasing from the front drops the oldest.
        held_.minutes = groupRecords(held_.minutes, 60);
        held_.seconds = groupRecords(held_.seconds, 1);
        auto trim = [this](std::vector<Record>& records, std::size_t max) {
            if (records.size() <= max) return;
            dropped_ += records.size() - max;
            records.erase(records.begin(), records.end() - static_cast<std::ptrdiff_t>(max));
        };
        // With the default limits and telemetry in every second, two hours of failed writes hold
        // 7200 seconds and 120 minutes: the older 3600 seconds go, yet the minutes all stay and
        // the coarser tiers lose nothing.
        trim(held_.seconds, config_.maxHeldSeconds);
        trim(held_.minutes, config_.maxHeldMinutes);
    }

    // Old rows go in steps of pruneStep rows, each its own statement, so that a reader never
    // waits long; at most `steps` per tier, fewer when nothing more is old.
    void prune(HistoryStore& store, std::int64_t nowS, int steps) {
        for (Tier tier : {Tier::Seconds, Tier::Minutes, Tier::Hours}) {
            // The hours share the minutes' retention. A row starting exactly at the cutoff is
            // kept.
            const std::int64_t cutoff = nowS - (tier == Tier::Seconds ? keepSeconds_.load() : keepMinutes_.load());
            // A short count means nothing older is left. A failed delete returns -1, which is
            // below pruneStep as well and ends the tier's loop.
            for (int i = 0; i < steps; ++i)
                if (store.prune(tier, cutoff, config_.pruneStep) < config_.pruneStep) break;
        }
    }

    HistoryConfig config_;
    QString stamp_;
    Report report_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Batch> queue_;
    std::size_t submitted_ = 0;
    std::size_t handled_ = 0;
    bool stopping_ = false;
    bool opened_ = false;
    // Everything not yet committed: the batches just taken plus what earlier failed writes left.
    Batch held_;  // writer thread only
    bool failing_ = false;
    std::atomic<std::int64_t> pageLimit_{0};
    std::atomic<quint64> dropped_{0};
    std::atomic<std::int64_t> keepSeconds_;
    std::atomic<std::int64_t> keepMinutes_;
    std::thread thread_;  // last: starts after everything it uses
};

History::History(HistoryConfig config, Clock clock, QObject* parent)
    : QObject(parent), config_(std::move(config)), clock_(std::move(clock)) {
    flushTimer_.setInterval(config_.flushIntervalMs);
    connect(&flushTimer_, &QTimer::timeout, this, &History::flush);
}

History::~History() { stop(); }

void History::start() {
    if (writer_) return;
    writer_ =
        std::make_unique<HistoryWriter>(config_, fileStamp(clock_()), [this](const QString& kind, const QString& text) {
            // The callback runs on the writer thread. The queued call moves it to this object's
            // thread, so paused_ needs no lock and slots may touch their own objects. The
            // destructor joins the writer first, so `this` outlives the callback.
            QMetaObject::invokeMethod(
                this, [this, kind, text] { deliver(kind, text); }, Qt::QueuedConnection);
        });
    flushTimer_.start();
}

void History::setRetention(std::int64_t keepSeconds, std::int64_t keepMinutes) {
    config_.keepSeconds = keepSeconds;
    config_.keepMinutes = keepMinutes;
    if (writer_) writer_->setRetention(keepSeconds, keepMinutes);
}

void History::stop() {
    if (!writer_) return;
    flushTimer_.stop();
    // Closing first puts the unfinished second into the batch that flush() pushes; resetting the
    // writer then waits until that batch has been handled.
    aggregator_.closeAll();
    flush();
    writer_.reset();
}

void History::deliver(const QString& kind, const QString& text) {
    // A commit is announced by its own signal and is not a notice, so the regular flushes do not
    // reach whoever shows notices.
    if (kind == QLatin1String("history.written")) {
        emit written();
        return;
    }
    if (kind == QLatin1String("history.paused")) paused_ = true;
    if (kind == QLatin1String("history.resumed")) paused_ = false;
    emit notice(kind, text);
}

void History::onStatusUpdated(const TxStatus& status, UpdateSource source) { addReadings(source, status, clock_()); }

void History::addReadings(UpdateSource source, const TxStatus& status, std::int64_t utcMs) {
    // Returning before addFrame() leaves the second without a frame, and a second without frames
    // yields no record.
    if (source == UpdateSource::Watchdog || !status.raw.valid) return;
    aggregator_.addFrame(utcMs, status.raw, status.onAir, status.frequencyLocked,
                         source == UpdateSource::Serial ? FromSerial : FromTcp);
}

void History::flush() {
    const std::int64_t now = clock_();
    // Must come before takePending(), or a second that has just ended waits for the next flush. A
    // second still running stays open: with a frame at 4.2 s, a flush at 4.9 s leaves it and one
    // at 5.0 s takes it.
    aggregator_.closeBefore(now);
    Batch batch;
    batch.seconds = aggregator_.takePending();
    batch.minutes = groupRecords(batch.seconds, 60);
    batch.nowMs = now;
    if (writer_) writer_->push(std::move(batch));
}

void History::waitIdle() {
    if (writer_) writer_->waitIdle();
}

void History::setPageLimit(std::int64_t pages) {
    if (writer_) writer_->setPageLimit(pages);
}

quint64 History::secondsDropped() const { return writer_ ? writer_->dropped() : 0; }

}  // namespace txw::history
