// The journal's writer thread: batches of queued events in one transaction each, the retention
// steps when idle, the viewer's queries, and the retries while the file cannot be written.
#include "station/journal/journal.h"

#include "station/events/severity.h"

#include "station/core/write_failure.h"

#include "station/core/settings_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>

#include <atomic>
#include <csignal>
#include <chrono>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace txw {
namespace {

// Qt's connection names are shared by the whole process, so each Journal takes its own number
// (txjournal-0, txjournal-1); two objects with one name would replace each other's connection.
std::atomic<int> connectionCounter{0};

// Parsed as 64 bits and then held to int's range: "3000000000" is a valid number but above
// 2147483647, so it gives `def`, as do "0", "-5", "abc" and an empty text.
int positiveOr(const QString& text, int def) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok && v > 0 && v <= std::numeric_limits<int>::max() ? static_cast<int>(v) : def;
}

}  // namespace

Journal::Options Journal::optionsFrom(const SettingsStore& store) {
    Options o;
    o.path = journalPath(store);
    o.keepDays = positiveOr(store.read(QStringLiteral("Journal"), QStringLiteral("KeepDays"), QString()), o.keepDays);
    o.keepRows = positiveOr(store.read(QStringLiteral("Journal"), QStringLiteral("KeepRows"), QString()),
                            static_cast<int>(o.keepRows));
    return o;
}

Journal::Journal(Options options, QObject* parent)
    : EventLog(parent),
      options_(std::move(options)),
      connection_(QStringLiteral("txjournal-%1").arg(connectionCounter.fetch_add(1))) {
    qRegisterMetaType<txw::JournalEvent>("txw::JournalEvent");
}

// Setting `stop_` under the mutex keeps the writer from missing it between testing its condition
// and going to sleep. The lock file is closed after the thread has ended, so that no other station
// can take the journal while the last batch is being written. Signals still queued for this object
// by that last round are discarded with it.
Journal::~Journal() {
    if (thread_) {
        {
            std::lock_guard lk(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_->wait();
        delete thread_;
    }
    if (lockFd_ >= 0) ::close(lockFd_);
}

QDateTime Journal::now() const { return options_.clock ? options_.clock().toUTC() : QDateTime::currentDateTimeUtc(); }

// Does nothing once the journal is running. After a failed lock both `thread_` and `lockFd_` are
// back at their first values, so it may be called again; until then recorded events stay in the
// queue, up to its limit.
void Journal::start() {
    if (thread_ || lockFd_ >= 0) return;
    // A file-size limit reached is a full disk to the journal, not the end of the station.
    std::signal(SIGXFSZ, SIG_IGN);
    QDir().mkpath(QFileInfo(options_.path).absolutePath());
    // One station at a time: the lock goes with the process, a killed one leaves none behind.
    const QByteArray lockPath = QFile::encodeName(options_.path + QStringLiteral(".lock"));
    // The lock belongs to the open file description, which a child process would inherit;
    // O_CLOEXEC keeps a program started by the station from holding the lock after the station has
    // gone.
    lockFd_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0 || ::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        // Read before close(), which may overwrite errno.
        const int err = errno;
        const bool inUse = lockFd_ >= 0;
        if (lockFd_ >= 0) ::close(lockFd_);
        lockFd_ = -1;
        if (inUse)
            notifyFailure(QStringLiteral("journal error %1: %2 is in use by another station (%3)")
                              .arg(err)
                              .arg(options_.path, QString::fromLocal8Bit(strerror(err))));
        else
            notifyFailure(QStringLiteral("journal error %1: %2 cannot be opened: %3")
                              .arg(err)
                              .arg(options_.path, describeWriteFailure(QFile::decodeName(lockPath), err)));
        return;
    }
    // A file this program cannot use goes aside before start() returns, so that whoever opens
    // the file next (the alerts' outbox) finds the fresh journal, not the one moved away.
    if (auto unusable = inspectJournal(options_.path))
        if (auto notice = reset(*unusable)) startNotices_.push_back(std::move(*notice));
    thread_ = QThread::create([this] { run(); });
    thread_->setObjectName(QStringLiteral("journal"));
    thread_->start();
}

// The offset is worked out from the event's own time, so that an event from the summer keeps the
// summer offset when it is recorded in winter; an offset of 0 counts as not given. A full queue
// gives up its oldest event and counts it, so the caller never waits for the disk.
void Journal::record(JournalEvent event) {
    if (!event.time.isValid()) event.time = now();
    event.time = event.time.toUTC();
    if (event.utcOffsetSeconds == 0) event.utcOffsetSeconds = event.time.toLocalTime().offsetFromUtc();
    {
        std::lock_guard lk(mutex_);
        if (static_cast<int>(queue_.size()) >= options_.queueLimit) {
            queue_.pop_front();
            ++dropped_;
        }
        queue_.push_back(std::move(event));
    }
    wake_.notify_one();
}

void Journal::record(const QString& kind, const QString& severity, const QString& subject, const QString& text,
                     const QJsonObject& values) {
    JournalEvent ev;
    ev.kind = kind;
    ev.severity = severity;
    ev.subject = subject;
    ev.text = text;
    ev.values = values;
    record(std::move(ev));
}

void Journal::acknowledge(const QString& alarm, const QString& user) { emit acknowledgeRequested(alarm, user); }

// A Qt database connection may be used only in the thread that made it, so the query is queued for
// the writer instead of running here.
void Journal::query(const JournalQuery& query, QueryDone done) {
    {
        std::lock_guard lk(mutex_);
        queries_.push_back({query, std::move(done)});
    }
    wake_.notify_one();
}

// An empty queue is not enough, because a batch leaves the queue before it is committed;
// `writing_` covers that gap. While writing fails, or without a writer thread, the wait ends at
// once instead of using up the timeout, and the result then tells whether events are still held.
bool Journal::flush(int timeoutMs) {
    std::unique_lock lk(mutex_);
    drained_.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                      [&] { return (queue_.empty() && !writing_) || failing_ || !thread_; });
    return queue_.empty() && !writing_;
}

void Journal::notifyFailure(const QString& message) {
    QMetaObject::invokeMethod(
        this, [this, message] { emit writeFailed(message); }, Qt::QueuedConnection);
}

// One queued call carries the whole batch, so the signals come on this object's thread in the
// order the events were written.
void Journal::deliver(QList<JournalEvent> events) {
    QMetaObject::invokeMethod(
        this,
        [this, events = std::move(events)] {
            for (const JournalEvent& e : events) emit eventRecorded(e);
        },
        Qt::QueuedConnection);
}

// Only damage leads to a reset. Another error, such as a full disk, leaves the file where it is
// and returns false with the text in `error`, for a later try.
bool Journal::openOrReset(std::deque<JournalEvent>& front, QString& error) {
    auto e = openJournalForWriting(options_.path, connection_);
    if (!e) return true;
    if (!e->damaged) {
        error = e->text();
        return false;
    }
    auto notice = reset(*e);
    if (!notice) {
        error = e->text() + QStringLiteral("; it could not be moved aside");
        return false;
    }
    if (auto again = openJournalForWriting(options_.path, connection_)) {
        error = again->text();
        return false;
    }
    front.push_back(std::move(*notice));
    return true;
}

// Runs on the caller's thread in start(), before the writer exists, and on the writer's thread
// afterwards, so two resets never overlap. When the move fails in start(), no notice is made and
// the writer meets the file again in openOrReset().
std::optional<JournalEvent> Journal::reset(const JournalError& why) {
    const QString moved =
        moveAside(options_.path, now(), why.newer ? QStringLiteral("newer") : QStringLiteral("broken"));
    if (moved.isEmpty()) return std::nullopt;
    JournalEvent ev;
    ev.time = now();
    ev.utcOffsetSeconds = ev.time.toLocalTime().offsetFromUtc();
    ev.kind = QStringLiteral("journal.reset");
    ev.severity = severityName(Severity::Warning);
    ev.subject = QFileInfo(moved).fileName();
    ev.text =
        QStringLiteral(
            "The journal file was not a usable database (%1); it was moved aside to %2 and a fresh journal started")
            .arg(why.text(), moved);
    // Said once where an administrator looks first, as the history says its reset.
    qWarning("journal.reset: %s", qPrintable(ev.text));
    ev.values = QJsonObject{{QStringLiteral("moved_to"), moved}, {QStringLiteral("error"), why.number}};
    return ev;
}

// Carries the time of the notice, not of the losses, which are known only as a count.
JournalEvent Journal::lostNotice(quint64 count) const {
    JournalEvent ev;
    ev.time = now();
    ev.utcOffsetSeconds = ev.time.toLocalTime().offsetFromUtc();
    ev.kind = QStringLiteral("journal.dropped");
    ev.severity = severityName(Severity::Warning);
    ev.text = QStringLiteral("%1 events were lost while the journal could not be written").arg(count);
    ev.values = QJsonObject{{QStringLiteral("count"), static_cast<qint64>(count)}};
    return ev;
}

// The writer's state from one round to the next.
struct Journal::WriterState {
    std::deque<JournalEvent> front;  // the writer's own notices, written before the queue
    // Kept because writeBatch() reports it as the reason for each batch it cannot write while the
    // file is closed.
    QString openError;
    bool open = false;
    // One writeFailed per outage: set with the first failure, cleared by the next successful
    // write, which then emits writeResumed.
    bool failedNotified = false;
    quint64 lostCount = 0;
    WriterClock::time_point retryAt;
    WriterClock::time_point pruneAt;
};

// What one round takes off the shared queues.
struct Journal::Round {
    QList<JournalEvent> batch;
    std::deque<QueryJob> jobs;
    quint64 dropped = 0;
    // A copy of `stop_` taken under the lock, so that the whole round acts on one answer.
    bool stopping = false;
};

// Events are written before queries are answered, so a query sees the events taken in its own
// round. The stop is tested at the end, which gives what is queued its one last try, and after
// endRound(), so that a waiting flush() is released.
void Journal::run() {
    WriterState w = startWriter();
    for (;;) {
        Round round = waitForWork(w);
        prepareBatch(w, round);
        if (!round.batch.isEmpty()) writeBatch(w, round.batch);
        answerQueries(w, round.jobs);
        if (!round.stopping) pruneIfDue(w);
        endRound();
        if (round.stopping) break;
    }
    closeWriter();
}

// Runs on the writer's thread because the connection must be opened where it is used. A failed
// open is reported here and marked as notified, so that the first failed batch does not report it
// again.
Journal::WriterState Journal::startWriter() {
    WriterState w;
    {
        std::lock_guard lk(mutex_);
        w.front.swap(startNotices_);
    }
    w.open = openOrReset(w.front, w.openError);
    if (!w.open) notifyFailure(w.openError);
    w.retryAt = WriterClock::now();
    w.pruneAt = WriterClock::now() + std::chrono::milliseconds(200);
    w.failedNotified = !w.open;
    if (!w.open) w.retryAt = WriterClock::now() + std::chrono::milliseconds(options_.retryMs);
    return w;
}

// Queries are taken in every round, events only when the retry wait is over or the journal stops.
// With a retry of 1000 ms and a failure at 0, an event recorded at 300 ms stays queued until 1000
// ms, while a query at 300 ms is answered at once.
Journal::Round Journal::waitForWork(const WriterState& w) {
    Round round;
    std::unique_lock lk(mutex_);
    const bool waiting = !queue_.empty() || !w.front.empty();
    const auto due = [&] {
        return stop_ || !queries_.empty() ||
               ((!queue_.empty() || !w.front.empty()) && WriterClock::now() >= w.retryAt);
    };
    auto until = w.pruneAt;
    if (waiting && w.retryAt < until) until = w.retryAt;
    wake_.wait_until(lk, std::max(until, WriterClock::now() + std::chrono::milliseconds(1)), due);
    round.stopping = stop_;
    round.jobs.swap(queries_);
    if (WriterClock::now() >= w.retryAt || round.stopping) {
        for (auto& ev : queue_) round.batch.push_back(std::move(ev));
        queue_.clear();
        round.dropped = dropped_;
        dropped_ = 0;
        // Set under the same lock that empties the queue; otherwise flush() could find the queue
        // empty and report events as committed that are still being written.
        writing_ = !round.batch.isEmpty();
    }
    return round;
}

void Journal::prepareBatch(WriterState& w, Round& round) {
    // A file that could not be opened is tried again once there is something to do and the wait
    // after the last try is over.
    if (!w.open && (!round.batch.isEmpty() || !w.front.empty() || !round.jobs.empty()) &&
        WriterClock::now() >= w.retryAt)
        w.open = openOrReset(w.front, w.openError);
    w.lostCount += round.dropped;
    if (!w.front.empty() && (!round.batch.isEmpty() || WriterClock::now() >= w.retryAt)) {
        // Walked backwards because each one goes to the front: notices A, B before a batch X give
        // A, B, X.
        for (auto it = w.front.rbegin(); it != w.front.rend(); ++it) round.batch.push_front(std::move(*it));
        w.front.clear();
    }
}

void Journal::writeBatch(WriterState& w, QList<JournalEvent>& batch) {
    std::optional<JournalError> e;
    if (w.open) {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        e = insertEvents(db, batch);
        // Closing the connection lets a later round go through openOrReset(), which moves the file
        // aside. The batch is requeued meanwhile and lands in the fresh journal, after the reset
        // notice.
        if (e && e->damaged) {
            db.close();
            w.open = false;
        }
    } else {
        e = JournalError{-1, w.openError};
    }
    if (e)
        requeue(w, batch, *e);
    else
        written(w, batch);
}

// Reached only after the batch is committed. When the notice of lost events cannot be inserted,
// `lostCount` stays and the next successful batch tries again.
void Journal::written(WriterState& w, const QList<JournalEvent>& batch) {
    deliver(batch);
    // What did not fit in the queue meanwhile, counted once writing works again.
    if (w.lostCount > 0) {
        QList<JournalEvent> notice{lostNotice(w.lostCount)};
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (!insertEvents(db, notice)) {
            deliver(notice);
            w.lostCount = 0;
        }
    }
    if (w.failedNotified) {
        w.failedNotified = false;
        QMetaObject::invokeMethod(
            this, [this] { emit writeResumed(); }, Qt::QueuedConnection);
    }
    std::lock_guard lk(mutex_);
    failing_ = false;
}

// Returned events are older than those recorded meanwhile, so they go in front, last one first, to
// keep the order. With a limit of 10000, a batch of 9990 and 30 new events make 10020, and the 20
// oldest are dropped. They reach `lostCount` when the queue is next taken.
void Journal::requeue(WriterState& w, QList<JournalEvent>& batch, const JournalError& e) {
    if (!w.failedNotified) {
        w.failedNotified = true;
        notifyFailure(e.text());
    }
    w.retryAt = WriterClock::now() + std::chrono::milliseconds(options_.retryMs);
    std::lock_guard lk(mutex_);
    failing_ = true;
    // Back to the front of the queue, the oldest dropped beyond the bound.
    for (auto it = batch.rbegin(); it != batch.rend(); ++it) queue_.push_front(std::move(*it));
    while (static_cast<int>(queue_.size()) > options_.queueLimit) {
        queue_.pop_front();
        ++dropped_;
    }
}

// Each job gets an answer, an error with no rows when the file is closed, so a viewer is not left
// waiting for its callback.
void Journal::answerQueries(const WriterState& w, std::deque<QueryJob>& jobs) {
    for (QueryJob& job : jobs) {
        QList<JournalEvent> rows;
        std::optional<JournalError> e;
        if (w.open) {
            QSqlDatabase db = QSqlDatabase::database(connection_, false);
            e = queryEvents(db, job.query, rows);
        } else {
            e = JournalError{-1, QStringLiteral("the journal is not open")};
        }
        QMetaObject::invokeMethod(
            this, [done = std::move(job.done), rows = std::move(rows), e] { done(rows, e); }, Qt::QueuedConnection);
    }
}

// A full step suggests that more is due. With the default options and 1200 rows due, steps of 500
// and 500 are each followed by 20 ms, and the step of 200 by ten minutes.
void Journal::pruneIfDue(WriterState& w) {
    if (!w.open || WriterClock::now() < w.pruneAt) return;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    const int n = pruneStep(db, now(), options_.keepDays, options_.keepRows, options_.pruneBatch);
    // Small steps with room for events between them, until nothing is due.
    w.pruneAt = WriterClock::now() + std::chrono::milliseconds(n >= options_.pruneBatch ? 20 : options_.pruneIntervalMs);
}

// Notifies after failed rounds too, since flush() must wake to see `failing_`.
void Journal::endRound() {
    {
        std::lock_guard lk(mutex_);
        writing_ = false;
    }
    drained_.notify_all();
}

// The inner block destroys the handle before removeDatabase(), which requires that no QSqlDatabase
// object still uses the connection.
void Journal::closeWriter() {
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

}  // namespace txw
