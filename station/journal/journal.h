// The station's journal: events are handed over on the main thread and written by a thread of
// its own, so that nothing on the per-frame path waits for the disk. An event is reported
// (eventRecorded, with its row id) only after its row is committed.
#pragma once

#include "station/events/event_log.h"
#include "station/events/journal_event.h"
#include "station/journal/journal_store.h"

#include <QObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace txw {

class Journal : public EventLog {
    Q_OBJECT
public:
    struct Options {
        Options() = default;
        Options(QString journalPath) : path(std::move(journalPath)) {}
        QString path;
        int keepDays = 730;         // [Journal] KeepDays
        qint64 keepRows = 1000000;  // [Journal] KeepRows
        int queueLimit = 10000;     // events held in memory while the file cannot be written
        int retryMs = 1000;         // the next try after a failed write
        int pruneBatch = 500;       // rows deleted in one retention step
        int pruneIntervalMs = 600000;
        std::function<QDateTime()> clock;  // UTC now; the system clock when empty
    };

    // The options of the settings profile: [Files] Journal, [Journal] KeepDays and KeepRows
    // (a value that is not a positive whole number keeps its default).
    static Options optionsFrom(const SettingsStore& store);

    explicit Journal(Options options, QObject* parent = nullptr);
    // Writes what is queued (one try), then stops the writer.
    ~Journal() override;

    // Opens the file on the writer thread; a file that is not a usable database is moved aside
    // and a fresh one started, with an event that says so.
    void start();

    // Queues an event; a missing time is now. Returns at once.
    void record(JournalEvent event) override;
    // Convenience: an event of `kind` now.
    void record(const QString& kind, const QString& severity, const QString& subject, const QString& text,
                const QJsonObject& values = {});

    // Asks the alarm engine (whoever follows acknowledgeRequested) to acknowledge `alarm` on
    // behalf of `user`; the engine records alarm.acknowledged when the alarm was active.
    void acknowledge(const QString& alarm, const QString& user);

    // Runs the query on the writer's connection; `done` is called on this object's thread.
    using QueryDone = std::function<void(const QList<JournalEvent>&, const std::optional<JournalError>&)>;
    void query(const JournalQuery& query, QueryDone done);

    // Waits until everything queued so far is committed (or writing failed); for the stop and
    // for tests. Returns true when the queue is empty.
    bool flush(int timeoutMs) override;

    QString path() const override { return options_.path; }
    QDateTime now() const;

signals:
    void eventRecorded(const txw::JournalEvent& event);
    // The journal cannot be written (once, until writing works again).
    void writeFailed(const QString& message);
    void writeResumed();

private:
    struct QueryJob {
        JournalQuery query;
        QueryDone done;
    };
    // The writer thread: rounds of waiting for work, writing the queued events (and the writer's
    // own notices before them), answering the queries and pruning, until the stop.
    using WriterClock = std::chrono::steady_clock;
    struct WriterState;
    struct Round;
    void run();
    WriterState startWriter();
    Round waitForWork(const WriterState& w);
    void prepareBatch(WriterState& w, Round& round);
    void writeBatch(WriterState& w, QList<JournalEvent>& batch);
    void written(WriterState& w, const QList<JournalEvent>& batch);
    void requeue(WriterState& w, QList<JournalEvent>& batch, const JournalError& e);
    void answerQueries(const WriterState& w, std::deque<QueryJob>& jobs);
    void pruneIfDue(WriterState& w);
    void endRound();
    void closeWriter();
    bool openOrReset(std::deque<JournalEvent>& front, QString& error);
    // Moves the unusable file aside and returns its journal.reset event (none when it cannot).
    std::optional<JournalEvent> reset(const JournalError& why);
    void deliver(QList<JournalEvent> events);
    void notifyFailure(const QString& message);
    JournalEvent lostNotice(quint64 count) const;

    Options options_;
    QThread* thread_ = nullptr;
    int lockFd_ = -1;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable drained_;
    std::deque<JournalEvent> queue_;
    std::deque<JournalEvent> startNotices_;  // a reset done by start(), written first
    std::deque<QueryJob> queries_;
    quint64 dropped_ = 0;
    bool writing_ = false;  // a batch is taken off the queue and being written
    bool stop_ = false;
    bool failing_ = false;
    QString connection_;
};

}  // namespace txw
