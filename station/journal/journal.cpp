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

std::atomic<int> connectionCounter{0};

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

void Journal::start() {
    if (thread_ || lockFd_ >= 0) return;
    // A file-size limit reached is a full disk to the journal, not the end of the station.
    std::signal(SIGXFSZ, SIG_IGN);
    QDir().mkpath(QFileInfo(options_.path).absolutePath());
    // One station at a time: the lock goes with the process, a killed one leaves none behind.
    const QByteArray lockPath = QFile::encodeName(options_.path + QStringLiteral(".lock"));
    lockFd_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0 || ::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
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

void Journal::query(const JournalQuery& query, QueryDone done) {
    {
        std::lock_guard lk(mutex_);
        queries_.push_back({query, std::move(done)});
    }
    wake_.notify_one();
}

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

void Journal::deliver(QList<JournalEvent> events) {
    QMetaObject::invokeMethod(
        this,
        [this, events = std::move(events)] {
            for (const JournalEvent& e : events) emit eventRecorded(e);
        },
        Qt::QueuedConnection);
}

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

void Journal::run() {
    using Clock = std::chrono::steady_clock;
    std::deque<JournalEvent> front;  // the writer's own notices, written before the queue
    {
        std::lock_guard lk(mutex_);
        front.swap(startNotices_);
    }
    QString openError;
    bool open = openOrReset(front, openError);
    if (!open) notifyFailure(openError);
    auto retryAt = Clock::now();
    auto pruneAt = Clock::now() + std::chrono::milliseconds(200);
    bool failedNotified = !open;
    quint64 lostCount = 0;
    if (!open) retryAt = Clock::now() + std::chrono::milliseconds(options_.retryMs);

    for (;;) {
        QList<JournalEvent> batch;
        std::deque<QueryJob> jobs;
        quint64 dropped = 0;
        bool stopping = false;
        {
            std::unique_lock lk(mutex_);
            const auto due = [&] {
                return stop_ || !queries_.empty() || ((!queue_.empty() || !front.empty()) && Clock::now() >= retryAt);
            };
            auto until = pruneAt;
            if ((!queue_.empty() || !front.empty()) && retryAt < until) until = retryAt;
            wake_.wait_until(lk, std::max(until, Clock::now() + std::chrono::milliseconds(1)), due);
            stopping = stop_;
            jobs.swap(queries_);
            if (Clock::now() >= retryAt || stopping) {
                for (auto& ev : queue_) batch.push_back(std::move(ev));
                queue_.clear();
                dropped = dropped_;
                dropped_ = 0;
                writing_ = !batch.isEmpty();
            }
        }
        if (!open && (!batch.isEmpty() || !front.empty() || !jobs.empty()) && Clock::now() >= retryAt) {
            open = openOrReset(front, openError);
        }
        lostCount += dropped;
        if (!front.empty() && (!batch.isEmpty() || Clock::now() >= retryAt)) {
            for (auto it = front.rbegin(); it != front.rend(); ++it) batch.push_front(std::move(*it));
            front.clear();
        }
        if (!batch.isEmpty()) {
            std::optional<JournalError> e;
            if (open) {
                QSqlDatabase db = QSqlDatabase::database(connection_, false);
                e = insertEvents(db, batch);
                if (e && e->damaged) {
                    db.close();
                    open = false;
                }
            } else {
                e = JournalError{-1, openError};
            }
            if (!e) {
                deliver(batch);
                // What did not fit in the queue meanwhile, counted once writing works again.
                if (lostCount > 0) {
                    QList<JournalEvent> notice{lostNotice(lostCount)};
                    QSqlDatabase db = QSqlDatabase::database(connection_, false);
                    if (!insertEvents(db, notice)) {
                        deliver(notice);
                        lostCount = 0;
                    }
                }
                if (failedNotified) {
                    failedNotified = false;
                    QMetaObject::invokeMethod(
                        this, [this] { emit writeResumed(); }, Qt::QueuedConnection);
                }
                std::lock_guard lk(mutex_);
                failing_ = false;
            } else {
                if (!failedNotified) {
                    failedNotified = true;
                    notifyFailure(e->text());
                }
                retryAt = Clock::now() + std::chrono::milliseconds(options_.retryMs);
                std::lock_guard lk(mutex_);
                failing_ = true;
                // Back to the front of the queue, the oldest dropped beyond the bound.
                for (auto it = batch.rbegin(); it != batch.rend(); ++it) queue_.push_front(std::move(*it));
                while (static_cast<int>(queue_.size()) > options_.queueLimit) {
                    queue_.pop_front();
                    ++dropped_;
                }
            }
        }
        for (QueryJob& job : jobs) {
            QList<JournalEvent> rows;
            std::optional<JournalError> e;
            if (open) {
                QSqlDatabase db = QSqlDatabase::database(connection_, false);
                e = queryEvents(db, job.query, rows);
            } else {
                e = JournalError{-1, QStringLiteral("the journal is not open")};
            }
            QMetaObject::invokeMethod(
                this, [done = std::move(job.done), rows = std::move(rows), e] { done(rows, e); }, Qt::QueuedConnection);
        }
        if (open && !stopping && Clock::now() >= pruneAt) {
            QSqlDatabase db = QSqlDatabase::database(connection_, false);
            const int n = pruneStep(db, now(), options_.keepDays, options_.keepRows, options_.pruneBatch);
            // Small steps with room for events between them, until nothing is due.
            pruneAt =
                Clock::now() + std::chrono::milliseconds(n >= options_.pruneBatch ? 20 : options_.pruneIntervalMs);
        }
        {
            std::lock_guard lk(mutex_);
            writing_ = false;
        }
        drained_.notify_all();
        if (stopping) break;
    }
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

}  // namespace txw
