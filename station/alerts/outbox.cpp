/*
 * Stores alerts in an SQLite table and sends them from a worker thread. A new item first joins a
 * list in memory, is then inserted as a row, and a delivery round picks up the pending rows, sends
 * them by channel and writes the outcome back as delivered, due again later or given up. Rounds
 * are started by a timer, a new alert, a new configuration or an explicit request, and no row is
 * sent before a configuration has been set. OutboxThread posts its calls to the worker's event
 * loop, so the slots run one after another and need no lock; the atomic cancel flag is set
 * directly from outside.
 */
#include "station/alerts/outbox.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <QVariant>

namespace txw {

namespace {

QString stamp(const QDateTime& t) { return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")); }
QDateTime unstamp(const QVariant& v) {
    // A NULL column becomes an invalid QDateTime, which is how a reader of the rows sees "not
    // delivered" or "not given up".
    if (v.isNull()) return QDateTime();
    QDateTime t = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
    // The Z in the format is matched as a plain character, so the digits are parsed as local time.
    // This relabels them as UTC without shifting them.
    t.setTimeSpec(Qt::UTC);
    return t;
}

// An empty QString may be a null one, which binds as SQL NULL.
QString notNull(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

// Qt keeps connections by name for the whole process, so two Outbox objects must not share one.
QString nextConnectionName() {
    static QAtomicInteger<int> n;
    return QStringLiteral("txalerts-outbox-%1").arg(n.fetchAndAddRelaxed(1));
}

// Busy, locked, full, or an I/O error: the same row may go in later.
bool isTransient(const QSqlError& e) {
    // SQLite's extended codes carry the primary code in the low byte: 261 & 0xff is 5, busy.
    const int code = e.nativeErrorCode().toInt() & 0xff;
    return code == 5 || code == 6 || code == 10 || code == 13;
}

// The signals and queued calls carry these types between threads, which Qt can do only for
// registered types.
void registerTypes() {
    qRegisterMetaType<OutboxItem>();
    qRegisterMetaType<DeliveryConfig>();
    qRegisterMetaType<Outcome>();
}

}  // namespace

// Attempt 1 gives 30 s, 2 gives 60 s, 7 gives 1920 s; 8 would give 3840 s and is cut to 3600. The
// check for more than 8 also keeps a large count from overflowing the shift.
qint64 retryDelaySeconds(int attempts) {
    if (attempts < 1) return 0;
    if (attempts > 8) return 3600;
    return std::min<qint64>(30LL << (attempts - 1), 3600);
}

Outbox::Outbox(QString databasePath, Clock clock, int pollMilliseconds)
    : path_(std::move(databasePath)),
      connection_(nextConnectionName()),
      clock_(std::move(clock)),
      pollMs_(pollMilliseconds) {}

// Runs on the worker thread, through deleteLater when the thread finishes, because a connection
// may be used only on the thread that opened it. The handle is a temporary, gone before
// removeDatabase, which expects no copy still in use.
Outbox::~Outbox() {
    if (QSqlDatabase::contains(connection_)) {
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
}

// Runs at each opening, so every statement must bear repeating. The busy timeout comes first so
// that the later statements wait for another connection's lock. The first failure ends the run and
// `error` may be null.
bool Outbox::createTable(QSqlDatabase& db, QString* error) {
    QSqlQuery q(db);
    // The journal owns PRAGMA user_version; this table keeps out of its numbering.
    const char* statements[] = {
        "PRAGMA busy_timeout=5000",
        "PRAGMA journal_mode=WAL",
        "CREATE TABLE IF NOT EXISTS alert_outbox ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " uid TEXT NOT NULL UNIQUE,"
        " created TEXT NOT NULL,"
        " channel TEXT NOT NULL,"
        " recipients TEXT NOT NULL,"
        " title TEXT NOT NULL,"
        " payload BLOB NOT NULL,"
        " event_id INTEGER NOT NULL DEFAULT 0,"
        " attempts INTEGER NOT NULL DEFAULT 0,"
        " next_attempt TEXT NOT NULL,"
        " last_error TEXT,"
        " delivered TEXT,"
        " answer TEXT,"
        " given_up TEXT)",
        "CREATE INDEX IF NOT EXISTS alert_outbox_pending ON alert_outbox (delivered, given_up, id)",
        "CREATE INDEX IF NOT EXISTS alert_outbox_event ON alert_outbox (event_id)",
    };
    for (const char* s : statements) {
        if (!q.exec(QString::fromLatin1(s))) {
            if (error)
                *error = QStringLiteral("SQLite %1: %2").arg(q.lastError().nativeErrorCode(), q.lastError().text());
            return false;
        }
    }
    return true;
}

// A negative eventId sets :all to 1 and returns every row, while 0 selects the rows that belong to
// no event. A failed query gives an empty list, just as an empty table does.
QList<OutboxRow> Outbox::readRows(QSqlDatabase& db, qint64 eventId) {
    QList<OutboxRow> rows;
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("SELECT id, uid, channel, recipients, title, payload, event_id, created, attempts, next_attempt,"
                       " last_error, delivered, answer, given_up FROM alert_outbox"
                       " WHERE (:all OR event_id = :event) ORDER BY id"));
    q.bindValue(QStringLiteral(":all"), eventId < 0 ? 1 : 0);
    q.bindValue(QStringLiteral(":event"), eventId);
    if (!q.exec()) return rows;
    while (q.next()) {
        OutboxRow r;
        r.id = q.value(0).toLongLong();
        r.item.uid = q.value(1).toString();
        r.item.channel = q.value(2).toString();
        // Recipients are stored joined by commas, so none may contain one. Skipping empty parts
        // turns an empty column into an empty list, not a list with one empty address.
        r.item.recipients = q.value(3).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
        r.item.title = q.value(4).toString();
        r.item.payload = q.value(5).toByteArray();
        r.item.eventId = q.value(6).toLongLong();
        r.created = unstamp(q.value(7));
        r.attempts = q.value(8).toInt();
        r.nextAttempt = unstamp(q.value(9));
        r.lastError = q.value(10).toString();
        r.delivered = unstamp(q.value(11));
        r.answer = q.value(12).toString();
        r.givenUp = unstamp(q.value(13));
        rows << r;
    }
    return rows;
}

// The timer is made and started here and not in the constructor, since a QTimer must be started on
// the thread it lives in.
void Outbox::start() {
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &Outbox::deliverDue);
    timer_->start(pollMs_);
    tryOpen();
}

bool Outbox::tryOpen() {
    if (open_) return true;
    // After a failed try the named connection already exists and is used again; adding the name a
    // second time would replace it.
    QSqlDatabase db = QSqlDatabase::contains(connection_)
                          ? QSqlDatabase::database(connection_, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    // SQLite creates a missing file but not a missing folder.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    db.setDatabaseName(path_);
    // The journal's connection opens the same file at the same moment: wait for its locks.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    QString error;
    if (!db.open()) {
        error =
            QStringLiteral("SQLite %1: %2 (%3)").arg(db.lastError().nativeErrorCode(), db.lastError().text(), path_);
    } else if (!createTable(db, &error)) {
        // open_ stays false until the table exists too, so the next try goes through the opening
        // and the table again.
        db.close();
    } else {
        open_ = true;
    }
    // Said once per new reason; the worker tries again at every round.
    if (open_ || error != lastOpenError_) emit opened(open_, open_ ? QString() : error);
    lastOpenError_ = error;
    return open_;
}

void Outbox::stop() {
    if (timer_) timer_->stop();
}

void Outbox::setConfig(const DeliveryConfig& config, const QString& webhookUrl) {
    config_ = config;
    // The caller's cancel pointer is replaced by this object's flag, so that cancel() reaches
    // transfers made with this configuration.
    config_.cancel = &cancelled_;
    webhookUrl_ = webhookUrl;
    configured_ = true;
    // Rows left from an earlier run can go now, without waiting for the timer.
    deliverDue();
}

void Outbox::enqueue(const OutboxItem& item) {
    // At the limit the oldest waiting alert makes room for the new one and is reported as failed
    // with 0 attempts, since it was never sent.
    if (unwritten_.size() >= kMaxUnwritten) {
        const OutboxItem dropped = unwritten_.takeFirst();
        emit failed(dropped.uid, QStringLiteral("dropped: %1 alerts wait for the outbox database").arg(kMaxUnwritten),
                    0);
    }
    unwritten_ << item;
    // If the write fails the item stays in the list, and the timer's next round tries it again.
    if (writeUnwritten()) deliverDue();
}

bool Outbox::writeUnwritten() {
    if (unwritten_.isEmpty()) return true;
    if (!tryOpen()) return false;
    QSqlDatabase db = QSqlDatabase::database(connection_);
    while (!unwritten_.isEmpty()) {
        // A reference into the list: it must not be used after takeFirst.
        const OutboxItem& item = unwritten_.first();
        QSqlQuery q(db);
        // A plain INSERT: "OR IGNORE" would also swallow a NOT NULL violation, and the row would be lost.
        q.prepare(QStringLiteral(
            "INSERT INTO alert_outbox (uid, created, channel, recipients, title, payload, event_id, next_attempt)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        const QString now = stamp(clock_());
        q.addBindValue(item.uid);
        q.addBindValue(now);
        q.addBindValue(item.channel);
        q.addBindValue(notNull(item.recipients.join(QLatin1Char(','))));
        q.addBindValue(notNull(item.title));
        q.addBindValue(item.payload);
        q.addBindValue(item.eventId);
        // next_attempt is the creation time, so a new row is due at once.
        q.addBindValue(now);
        if (!q.exec()) {
            const QString error =
                QStringLiteral("SQLite %1: %2").arg(q.lastError().nativeErrorCode(), q.lastError().text());
            // A locked or full database passes; a row the table refuses never will.
            if (isTransient(q.lastError())) {
                if (error != lastWriteError_) emit failed(item.uid, error, 0);
                lastWriteError_ = error;
                // Stopping at the first item that has to wait keeps the alerts in their order.
                return false;
            }
            // A refused row, such as one with a uid already in the table, is removed so that it
            // cannot block those behind it.
            emit failed(unwritten_.takeFirst().uid, error, 0);
            continue;
        }
        emit queued(unwritten_.takeFirst().uid);
    }
    // Once a round gets through, the same error is reported again if it comes back.
    lastWriteError_.clear();
    return true;
}

Outcome Outbox::sendWith(const OutboxItem& item, const DeliveryConfig& config, const QString& webhookUrl) {
    if (item.channel == QLatin1String("mail")) {
        // A channel that is off counts as a failed attempt. Its rows keep being retried and go out
        // if the channel is set up before the retry period ends.
        if (config.smtpUrl.isEmpty()) return Outcome{false, QString(), QStringLiteral("e-mail is off (SmtpUrl)")};
        return sendMail(config, item.recipients, item.payload);
    }
    if (item.channel == QLatin1String("webhook")) {
        if (webhookUrl.isEmpty()) return Outcome{false, QString(), QStringLiteral("the webhook is off (WebhookUrl)")};
        return postHttp(config, webhookUrl, item.payload, "application/json", true);
    }
    if (item.channel == QLatin1String("ping")) {
        // The ping's URL travels in the item: it is the one thing that is sent there.
        return postHttp(config, item.recipients.value(0), item.payload, "text/plain; charset=utf-8", false);
    }
    return Outcome{false, QString(), QStringLiteral("unknown channel \"%1\"").arg(item.channel)};
}

// The successful try is counted as well, so a row sent at the first go ends with attempts = 1.
bool Outbox::markDelivered(QSqlDatabase& db, qint64 id, const QString& when, const QString& answer) {
    QSqlQuery u(db);
    u.prepare(
        QStringLiteral("UPDATE alert_outbox SET delivered = ?, answer = ?, attempts = attempts + 1 WHERE id = ?"));
    u.addBindValue(when);
    u.addBindValue(answer);
    u.addBindValue(id);
    return u.exec();
}

void Outbox::deliverDue() {
    // A failed write does not end the round while the database is open: rows already in the table
    // can still be sent when new ones cannot be added.
    if (!writeUnwritten() && !open_) return;
    if (!configured_ || cancelled_) return;
    QSqlDatabase db = QSqlDatabase::database(connection_);
    // Marks that failed earlier are written before the query, so those rows no longer show up as
    // pending.
    for (auto it = unmarked_.begin(); it != unmarked_.end();)
        it = markDelivered(db, it.key(), it->when, it->answer) ? unmarked_.erase(it) : std::next(it);
    const QDateTime now = clock_();
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("SELECT id, uid, channel, recipients, title, payload, event_id, created, attempts, next_attempt"
                       " FROM alert_outbox WHERE delivered IS NULL AND given_up IS NULL ORDER BY id"));
    if (!q.exec()) return;
    struct Due {
        qint64 id;
        OutboxItem item;
        QDateTime created;
        int attempts;
        QDateTime next;
    };
    QList<Due> due;
    while (q.next()) {
        Due d{q.value(0).toLongLong(), {}, unstamp(q.value(7)), q.value(8).toInt(), unstamp(q.value(9))};
        d.item.uid = q.value(1).toString();
        d.item.channel = q.value(2).toString();
        d.item.recipients = q.value(3).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
        d.item.title = q.value(4).toString();
        d.item.payload = q.value(5).toByteArray();
        d.item.eventId = q.value(6).toLongLong();
        due << d;
    }
    // All rows are in memory by now. Ending the query keeps no read open on the shared database
    // during transfers that may each take many seconds.
    q.finish();

    // In order per channel: a channel whose oldest row waits holds the rows behind it.
    QStringList held;
    for (const Due& d : due) {
        if (cancelled_) return;
        if (held.contains(d.item.channel) || unmarked_.contains(d.id)) continue;
        // Say row 7 is a mail that waits 30 s, 8 a webhook and 9 a mail: 7 holds the mail channel,
        // 8 is sent, and 9 stays behind 7.
        if (d.next > now) {
            held << d.item.channel;
            continue;
        }
        const Outcome out = send(d.item);
        // The transfer may have taken long, so the delivery time and the next pause count from its
        // end, not from the start of the round.
        const QDateTime after = clock_();
        if (out.ok) {
            // The message is out whether or not the mark could be written. unmarked_ remembers the
            // id, and the check at the top of the loop then skips the row.
            if (!markDelivered(db, d.id, stamp(after), out.answer))
                unmarked_.insert(d.id, Mark{stamp(after), out.answer});
            emit delivered(d.item.uid, out.answer);
            continue;
        }
        QSqlQuery u(db);
        held << d.item.channel;
        const int attempts = d.attempts + 1;
        // Age decides, not the number of attempts, and it is looked at after a try. A row that is
        // three days old when the station starts again still gets one attempt before it is given
        // up.
        const bool giveUp = d.created.secsTo(after) >= kRetrySeconds;
        u.prepare(QStringLiteral(
            "UPDATE alert_outbox SET attempts = ?, next_attempt = ?, last_error = ?, given_up = ? WHERE id = ?"));
        u.addBindValue(attempts);
        // The pause uses the new count: after the third failure it is 30 << 2 = 120 s.
        u.addBindValue(stamp(after.addSecs(retryDelaySeconds(attempts))));
        u.addBindValue(out.error);
        // The typed null QVariant binds as SQL NULL, which keeps the row among the pending ones.
        u.addBindValue(giveUp ? QVariant(stamp(after)) : QVariant(QMetaType(QMetaType::QString)));
        u.addBindValue(d.id);
        u.exec();
        emit failed(d.item.uid, out.error, attempts);
        if (giveUp) held.removeAll(d.item.channel);  // the next one may go now
    }
}

// No row is written and nothing is retried. The tag comes back unchanged in sentOnce, so the
// caller can match the answer to its request.
void Outbox::sendOnce(const QString& tag, const OutboxItem& item) { emit sentOnce(tag, send(item)); }

// `config` is taken by value because its cancel pointer is replaced here; the stored configuration
// stays as it is.
void Outbox::sendOnceWith(const QString& tag, const OutboxItem& item, DeliveryConfig config,
                          const QString& webhookUrl) {
    config.cancel = &cancelled_;
    emit sentOnce(tag, sendWith(item, config, webhookUrl));
}

// The Outbox gets no parent, as Qt refuses to move an object that has one to another thread. start
// is posted before the owner can post anything else, so it runs first.
OutboxThread::OutboxThread(const QString& databasePath, Clock clock, int pollMilliseconds, QObject* parent)
    : QObject(parent), outbox_(new Outbox(databasePath, std::move(clock), pollMilliseconds)) {
    registerTypes();
    thread_.setObjectName(QStringLiteral("txalerts-outbox"));
    outbox_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, outbox_, &QObject::deleteLater);
    thread_.start();
    QMetaObject::invokeMethod(outbox_, &Outbox::start, Qt::QueuedConnection);
}

OutboxThread::~OutboxThread() {
    // A server that hangs must not hold the station's exit: the transfer under way ends now and
    // its row is tried again at the next start.
    outbox_->cancel();
    // Calls queued earlier run before this one returns: their alerts are still written to the
    // table, but with the flag set no row is sent. The blocking call would deadlock if the
    // destructor ran on the worker thread itself.
    QMetaObject::invokeMethod(outbox_, &Outbox::stop, Qt::BlockingQueuedConnection);
    thread_.quit();
    // thread_ is a member and must have finished before it is destroyed.
    thread_.wait();
}

void OutboxThread::setConfig(const DeliveryConfig& config, const QString& webhookUrl) {
    // The lambda holds copies, because the caller's arguments may be gone when the worker gets to
    // it. The other queued calls do the same.
    QMetaObject::invokeMethod(
        outbox_, [o = outbox_, config, webhookUrl] { o->setConfig(config, webhookUrl); }, Qt::QueuedConnection);
}

void OutboxThread::enqueue(const OutboxItem& item) {
    QMetaObject::invokeMethod(
        outbox_, [o = outbox_, item] { o->enqueue(item); }, Qt::QueuedConnection);
}

// This starts a round early but does not shorten a pause: rows whose next attempt lies ahead still
// wait.
void OutboxThread::deliverNow() { QMetaObject::invokeMethod(outbox_, &Outbox::deliverDue, Qt::QueuedConnection); }

void OutboxThread::sendOnce(const QString& tag, const OutboxItem& item) {
    QMetaObject::invokeMethod(
        outbox_, [o = outbox_, tag, item] { o->sendOnce(tag, item); }, Qt::QueuedConnection);
}

void OutboxThread::sendOnceWith(const QString& tag, const OutboxItem& item, const DeliveryConfig& config,
                                const QString& webhookUrl) {
    QMetaObject::invokeMethod(
        outbox_, [o = outbox_, tag, item, config, webhookUrl] { o->sendOnceWith(tag, item, config, webhookUrl); },
        Qt::QueuedConnection);
}

}  // namespace txw
