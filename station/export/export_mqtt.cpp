/*
 * Publishes the station's status and events to an MQTT broker through libmosquitto. A starter
 * thread makes the first connection attempts, after which the library's own thread runs the
 * connect and disconnect callbacks. Status snapshots are spaced by a timer and only the newest
 * waits; events wait in a bounded queue until the broker is connected. The connection flag, latest
 * snapshot, event queue, drop count and last reported state are shared between these threads under
 * one mutex.
 */
#include "station/export/export_mqtt.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include "station/export/mqtt_library.h"
#include <sodium.h>
#include <unistd.h>

namespace txw {
namespace {

enum State { Connected = 0, Unreachable = 1, Refused = 2, Lost = 3 };

// libmosquitto's functions; every call but start()'s first comes after a successful start.
const MosquittoFunctions* mq() { return mosquittoFunctions(nullptr); }

QByteArray eventPayload(const JournalEvent& ev, const QString& station) {
    QJsonObject o;
    o.insert("station", station);
    o.insert("id", ev.id);
    o.insert("time", isoUtc(ev.time));
    o.insert("kind", ev.kind);
    o.insert("severity", ev.severity);
    o.insert("subject", ev.subject);
    o.insert("text", ev.text);
    o.insert("values", ev.values);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

}  // namespace

// base_ is built from options_, not from the moved-from parameter, so options_ has to be declared
// before it.
MqttPublisher::MqttPublisher(MqttOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), base_("txwatch/" + topicLevel(options_.station) + '/') {
    gate_.setSingleShot(true);
    gate_.setInterval(options_.publishSeconds * 1000);
    connect(&gate_, &QTimer::timeout, this, [this] {
        // Sends the newest snapshot held back while the gate was closed and closes it again, so
        // the spacing holds. With an interval of 5 s, snapshots at 0, 1 and 3 s give a message at
        // 0 s and one at 5 s, the latter with the snapshot of 3 s. When nothing waits the gate
        // stays open and the next snapshot goes out at once.
        if (pending_) {
            SnapshotPtr s = std::move(pending_);
            pending_.reset();
            publishStatus(s);
            gate_.start();
        }
    });
    reachWatch_.setSingleShot(true);
    reachWatch_.setInterval(options_.reachWarningMs);
    connect(&reachWatch_, &QTimer::timeout, this, [this] {
        bool silent = false;
        {
            std::lock_guard lock(mutex_);
            // -1 is none of the State values, so once a connection or a refusal has been reported
            // this warning stays silent.
            silent = !connected_ && reported_ == -1;
        }
        if (silent) report(Unreachable, QStringLiteral("MQTT: cannot reach the broker at %1; retrying").arg(where()));
    });
}

MqttPublisher::~MqttPublisher() {
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopWake_.notify_all();
    // The starter uses mosq_ and sets loopRunning_, so it must have ended before either is used
    // below. The wake-up cuts its wait between two attempts short.
    if (starter_.joinable()) starter_.join();
    if (!mosq_) return;
    if (connected()) {
        // After a clean disconnect the broker discards the will, so the offline text has to be
        // published here.
        static const char offline[] = "offline";
        mq()->publish_(mosq_, nullptr, topic("online").toUtf8().constData(), sizeof offline - 1, offline, 1, true);
    }
    mq()->disconnect_(mosq_);
    // Without force this waits for the library's thread to end, which needs the disconnect above.
    // Only then may the client be destroyed, as that thread works on it.
    if (loopRunning_) mq()->loop_stop_(mosq_, false);
    mq()->destroy_(mosq_);
}

QString MqttPublisher::topic(const char* leaf) const { return base_ + QLatin1String(leaf); }

QString MqttPublisher::where() const { return displayAddress(options_.address.host, options_.address.port); }

bool MqttPublisher::connected() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

std::size_t MqttPublisher::queuedEvents() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

std::uint64_t MqttPublisher::droppedEvents() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

bool MqttPublisher::start(QString* error) {
    QString loadError;
    if (!mosquittoFunctions(&loadError)) {
        *error = QStringLiteral("MQTT: %1").arg(loadError);
        return false;
    }
    const QByteArray id = ("txwatch-" + topicLevel(options_.station) + '-' + QString::number(::getpid())).toUtf8();
    mosq_ = mq()->new_(id.left(64).constData(), true, this);
    if (!mosq_) {
        *error = QStringLiteral("MQTT: the client could not be created (error %1)").arg(errno);
        return false;
    }
    mq()->int_option_(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mq()->connect_callback_set_(mosq_, &MqttPublisher::onConnectCb);
    mq()->disconnect_callback_set_(mosq_, &MqttPublisher::onDisconnectCb);
    mq()->reconnect_delay_set_(mosq_, static_cast<unsigned>(options_.reconnectMinSeconds),
                                  static_cast<unsigned>(options_.reconnectMaxSeconds), true);
    static const char offline[] = "offline";
    // The will must be set before connecting. The broker publishes it, retained, when the
    // connection breaks without a disconnect, so subscribers also learn of a crash.
    int rc = mq()->will_set_(mosq_, topic("online").toUtf8().constData(), sizeof offline - 1, offline, 1, true);
    if (rc == MOSQ_ERR_SUCCESS && !options_.user.isEmpty()) {
        QByteArray password = options_.password;
        // A null password logs in with the user name alone.
        rc = mq()->username_pw_set_(mosq_, options_.user.toUtf8().constData(),
                                       password.isEmpty() ? nullptr : password.constData());
        sodium_memzero(password.data(), static_cast<size_t>(password.size()));
    }
    sodium_memzero(options_.password.data(), static_cast<size_t>(options_.password.size()));
    options_.password.clear();
    if (rc == MOSQ_ERR_SUCCESS && options_.address.tls) {
        // Without a CA file of its own, the broker's certificate is checked against the system's
        // certificate folder.
        const QByteArray ca = options_.caFile.toUtf8();
        rc = mq()->tls_set_(mosq_, ca.isEmpty() ? nullptr : ca.constData(),
                               ca.isEmpty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr, nullptr);
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        *error = QStringLiteral("MQTT: the client could not be set up (MQTT error %1: %2)")
                     .arg(rc)
                     .arg(QString::fromUtf8(mq()->strerror_(rc)));
        mq()->destroy_(mosq_);
        // A null mosq_ makes publishStatus, pumpEvents and the destructor leave the library alone
        // after a failed start.
        mosq_ = nullptr;
        return false;
    }
    // The first connection looks the host up, which may take a while: not on this thread. The
    // library's thread reconnects once a first connection was under way; until then the
    // starter retries with the same backoff.
    const QByteArray host = options_.address.host.toUtf8();
    const int port = options_.address.port;
    const int keepAlive = options_.keepAliveSeconds;
    const int minDelay = options_.reconnectMinSeconds, maxDelay = options_.reconnectMaxSeconds;
    starter_ = std::thread([this, host, port, keepAlive, minDelay, maxDelay] {
        int delay = minDelay;
        // The wait doubles up to the maximum: with 1 and 60 s it runs 1, 2, 4, 8, 16, 32, 60, 60.
        // The wait returns true only when the destructor has set stopping_, and the thread then
        // ends without starting the library's loop.
        while (mq()->connect_async_(mosq_, host.constData(), port, keepAlive) != MOSQ_ERR_SUCCESS) {
            std::unique_lock lock(stopMutex_);
            if (stopWake_.wait_for(lock, std::chrono::seconds(delay), [this] { return stopping_; })) return;
            delay = std::min(delay * 2, maxDelay);
        }
        if (mq()->loop_start_(mosq_) == MOSQ_ERR_SUCCESS) loopRunning_ = true;
    });
    reachWatch_.start();
    return true;
}

void MqttPublisher::onSnapshot(const SnapshotPtr& snapshot) {
    if (gate_.isActive()) {
        pending_ = snapshot;
        return;
    }
    publishStatus(snapshot);
    gate_.start();
}

void MqttPublisher::publishStatus(const SnapshotPtr& snapshot) {
    bool send = false;
    {
        std::lock_guard lock(mutex_);
        // Stored even while disconnected, so that onConnectCb can send it as soon as the broker
        // accepts.
        latest_ = snapshot;
        send = connected_;
    }
    if (!send || !mosq_) return;
    const QByteArray payload = statusJson(*snapshot);
    mq()->publish_(mosq_, nullptr, topic("status").toUtf8().constData(), static_cast<int>(payload.size()),
                      payload.constData(), 0, true);
}

void MqttPublisher::onEvent(const JournalEvent& event) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(eventPayload(event, options_.station));
        // The oldest events give way: with a limit of 3, a fourth event pushes out the first and
        // adds one to dropped_.
        while (queue_.size() > options_.maxQueuedEvents) {
            queue_.pop_front();
            ++dropped_;
        }
    }
    pumpEvents();
}

// Hands the queued events to the library while connected; it keeps what it was given and
// sends it again after a reconnection. The library is never called with the lock held: its
// thread calls back into this object.
void MqttPublisher::pumpEvents() {
    if (!mosq_) return;
    std::deque<QByteArray> batch;
    {
        std::lock_guard lock(mutex_);
        if (!connected_) return;
        // Takes the whole queue in one step, so events that arrive during the sending collect in
        // an empty one.
        batch.swap(queue_);
    }
    const QByteArray eventsTopic = topic("events").toUtf8();
    while (!batch.empty()) {
        const QByteArray& payload = batch.front();
        if (mq()->publish_(mosq_, nullptr, eventsTopic.constData(), static_cast<int>(payload.size()),
                              payload.constData(), 1, false) != MOSQ_ERR_SUCCESS)
            break;
        batch.pop_front();
    }
    if (batch.empty()) return;
    std::lock_guard lock(mutex_);
    // Unsent events go back in front of those queued meanwhile, which keeps their order. If b and
    // c are left and d has arrived, the queue becomes b, c, d; a limit of 2 then drops b.
    queue_.insert(queue_.begin(), batch.begin(), batch.end());
    while (queue_.size() > options_.maxQueuedEvents) {
        queue_.pop_front();
        ++dropped_;
    }
}

void MqttPublisher::report(int state, const QString& message) {
    {
        std::lock_guard lock(mutex_);
        // A state that repeats is reported once, so a broker refusing every retry gives a single
        // message until the state changes.
        if (reported_ == state) return;
        reported_ = state;
    }
    // Emitted after the lock is released, so a slot may call connected() or queuedEvents(). It can
    // come from the library's thread.
    emit connectionChanged(state == Connected, message);
}

void MqttPublisher::onConnectCb(mosquitto* m, void* self, int rc) {
    auto* p = static_cast<MqttPublisher*>(self);
    if (rc != 0) {
        const QString why = QString::fromUtf8(mq()->connack_string_(rc));
        p->report(Refused, QStringLiteral("MQTT: the broker at %1 refused the connection (connack %2: %3); retrying")
                               .arg(p->where(), QString::number(rc), why));
        return;
    }
    static const char online[] = "online";
    // Retained like the will, so it replaces an offline text left on the topic.
    mq()->publish_(m, nullptr, p->topic("online").toUtf8().constData(), sizeof online - 1, online, 1, true);
    SnapshotPtr latest;
    {
        std::lock_guard lock(p->mutex_);
        // Setting the flag and reading latest_ under one lock leaves no gap: a snapshot stored
        // earlier is sent below, a later one finds connected_ true in publishStatus.
        p->connected_ = true;
        latest = p->latest_;
    }
    if (latest) {
        const QByteArray payload = statusJson(*latest);
        mq()->publish_(m, nullptr, p->topic("status").toUtf8().constData(), static_cast<int>(payload.size()),
                          payload.constData(), 0, true);
    }
    p->report(Connected, QStringLiteral("MQTT: publishing to the broker at %1").arg(p->where()));
    // Sends what was queued while the broker was away; connected_ must be set by now, or
    // pumpEvents would return at once.
    p->pumpEvents();
}

void MqttPublisher::onDisconnectCb(mosquitto*, void* self, int rc) {
    auto* p = static_cast<MqttPublisher*>(self);
    bool was = false;
    {
        std::lock_guard lock(p->mutex_);
        // Tells a lost connection from an attempt that never succeeded; rc is 0 when this side
        // asked for the disconnection.
        was = p->connected_;
        p->connected_ = false;
    }
    // A refused login also ends in a disconnection: that was said already.
    if (rc != 0 && was)
        p->report(Lost, QStringLiteral("MQTT: lost the broker at %1 (MQTT error %2: %3); retrying")
                            .arg(p->where(), QString::number(rc), QString::fromUtf8(mq()->strerror_(rc))));
}

}  // namespace txw
