// Publishing to an MQTT broker through libmosquitto, whose own thread does the network work:
// a retained status document (at most once per interval, the latest one wins), the journal's
// events (QoS 1, not retained, a bounded queue while the broker is away) and a retained
// online/offline flag with the last will "offline". It subscribes to nothing.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "station/export/export_feed.h"
#include "station/export/export_settings.h"

struct mosquitto;

namespace txw {

struct MqttOptions {
    MqttAddress address;
    QString user;
    QByteArray password;  // handed over by the caller (keyring); never logged
    QString caFile;       // mqtts://: the authority to trust; empty: the system's
    QString station;      // sanitised into one topic level
    int publishSeconds = 1;
    std::size_t maxQueuedEvents = 1000;  // the oldest are dropped beyond this
    int keepAliveSeconds = 30;
    int reconnectMinSeconds = 1;  // backoff doubles up to the maximum
    int reconnectMaxSeconds = 60;
    int reachWarningMs = 5000;  // no connection this long after start: say so
};

class MqttPublisher : public QObject {
    Q_OBJECT
public:
    explicit MqttPublisher(MqttOptions options, QObject* parent = nullptr);
    // Publishes "offline" when connected, disconnects and stops the network thread.
    ~MqttPublisher() override;

    // Starts connecting in the background; false only when the client cannot be set up.
    bool start(QString* error);

    // Main thread. The latest snapshot goes out as the retained status, rate limited.
    void onSnapshot(const SnapshotPtr& snapshot);
    // Main thread. Queued, and published with QoS 1 while the broker is there.
    void onEvent(const JournalEvent& event);

    QString topic(const char* leaf) const;
    bool connected() const;
    std::size_t queuedEvents() const;
    std::uint64_t droppedEvents() const;

signals:
    // Once per change of the connection's state, for the print area or the tray.
    void connectionChanged(bool connected, const QString& message);

private:
    static void onConnectCb(mosquitto*, void* self, int rc);
    static void onDisconnectCb(mosquitto*, void* self, int rc);

    void publishStatus(const SnapshotPtr& snapshot);
    void pumpEvents();
    void report(int state, const QString& message);
    QString where() const;

    MqttOptions options_;
    QString base_;
    mosquitto* mosq_ = nullptr;
    std::thread starter_;
    std::atomic<bool> loopRunning_{false};
    std::mutex stopMutex_;
    std::condition_variable stopWake_;
    bool stopping_ = false;

    QTimer gate_;          // closed while it runs
    SnapshotPtr pending_;  // arrived while the gate was closed

    mutable std::mutex mutex_;
    bool connected_ = false;
    SnapshotPtr latest_;            // sent again on each connection
    std::deque<QByteArray> queue_;  // events not yet handed to the library
    std::uint64_t dropped_ = 0;
    int reported_ = -1;  // the state last reported
    QTimer reachWatch_;
};

}  // namespace txw
