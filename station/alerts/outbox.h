// The outbox: every alert is a row of `alert_outbox` in the journal's database before anything
// tries to send it; a worker thread sends the due rows in order, one channel at a time, retries
// a failure with a growing pause for two days (across restarts, since the rows stay), and marks
// a sent row with the time and the server's answer so that it never goes out again.
#pragma once

#include "station/alerts/curl_delivery.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>

namespace txw {

struct OutboxItem {
    QString uid;      // unique: the mail's Message-ID, the webhook body's "id"
    QString channel;  // "mail" or "webhook"
    QStringList recipients;
    QString title;
    QByteArray payload;  // the whole mail, or the JSON body
    qint64 eventId = 0;  // the journal row it is about (the first, for a digest); 0 for none
};

// How a row of the outbox stands.
struct OutboxRow {
    qint64 id = 0;
    OutboxItem item;
    QDateTime created;
    int attempts = 0;
    QDateTime nextAttempt;
    QString lastError;
    QDateTime delivered;  // invalid while not delivered
    QString answer;
    QDateTime givenUp;  // invalid unless it was dropped after the retry period
};

// The pause after the n-th failed attempt (n >= 1): 30 s, doubling, at most one hour.
qint64 retryDelaySeconds(int attempts);
// How long an alert is retried before it is given up.
inline constexpr qint64 kRetrySeconds = 48 * 3600;

using Clock = std::function<QDateTime()>;

// Lives on the worker thread; every slot runs there.
class Outbox : public QObject {
    Q_OBJECT
public:
    Outbox(QString databasePath, Clock clock, int pollMilliseconds);
    ~Outbox() override;

    // Thread-safe: ends a transfer under way and sends nothing more (the owner is stopping).
    void cancel() { cancelled_ = true; }

    // The rows, oldest first (for the tests and the event viewer's delivery state).
    static QList<OutboxRow> readRows(QSqlDatabase& db, qint64 eventId = -1);
    static bool createTable(QSqlDatabase& db, QString* error);

public slots:
    void start();
    void setConfig(const txw::DeliveryConfig& config, const QString& webhookUrl);
    void enqueue(const txw::OutboxItem& item);
    void deliverDue();
    // Sent once, not kept: the ping and the dialog's test alert.
    void sendOnce(const QString& tag, const txw::OutboxItem& item);
    // The same through a configuration of its own (the Alerts dialog's fields as they stand).
    void sendOnceWith(const QString& tag, const txw::OutboxItem& item, txw::DeliveryConfig config,
                      const QString& webhookUrl);
    void stop();

signals:
    void opened(bool ok, const QString& error);
    void queued(const QString& uid);
    void delivered(const QString& uid, const QString& answer);
    void failed(const QString& uid, const QString& error, int attempts);
    void sentOnce(const QString& tag, const txw::Outcome& outcome);

private:
    Outcome send(const OutboxItem& item) { return sendWith(item, config_, webhookUrl_); }
    Outcome sendWith(const OutboxItem& item, const DeliveryConfig& config, const QString& webhookUrl);
    // Opens the database if it is not open yet (it may be locked for a while at the start).
    bool tryOpen();
    // Writes the alerts that wait in memory; false while some still wait.
    bool writeUnwritten();
    bool markDelivered(QSqlDatabase& db, qint64 id, const QString& when, const QString& answer);

    struct Mark {
        QString when;
        QString answer;
    };

    QString path_;
    QString connection_;
    Clock clock_;
    int pollMs_;
    QTimer* timer_ = nullptr;
    DeliveryConfig config_;
    QString webhookUrl_;
    bool configured_ = false;
    bool open_ = false;
    QString lastOpenError_;
    QString lastWriteError_;
    // Alerts not yet in the table (the database was locked or full): written at the next round.
    static constexpr int kMaxUnwritten = 10000;
    QList<OutboxItem> unwritten_;
    std::atomic<bool> cancelled_{false};
    // Rows that went out but whose mark could not be written (a full disk): never sent again,
    // and marked at each round until the mark holds.
    QHash<qint64, Mark> unmarked_;
};

// The owner on the main thread: starts the worker thread and hands it work by queued calls.
class OutboxThread : public QObject {
    Q_OBJECT
public:
    OutboxThread(const QString& databasePath, Clock clock, int pollMilliseconds = 5000, QObject* parent = nullptr);
    ~OutboxThread() override;

    Outbox* outbox() { return outbox_; }
    void setConfig(const DeliveryConfig& config, const QString& webhookUrl);
    void enqueue(const OutboxItem& item);
    void deliverNow();
    void sendOnce(const QString& tag, const OutboxItem& item);
    void sendOnceWith(const QString& tag, const OutboxItem& item, const DeliveryConfig& config,
                      const QString& webhookUrl);

private:
    QThread thread_;
    Outbox* outbox_;
};

}  // namespace txw

Q_DECLARE_METATYPE(txw::OutboxItem)
Q_DECLARE_METATYPE(txw::DeliveryConfig)
Q_DECLARE_METATYPE(txw::Outcome)
