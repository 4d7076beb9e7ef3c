// What the exporters' tests share: a free loopback port, a plain HTTP exchange over a socket,
// a Mosquitto broker of their own and an MQTT subscriber that records what it receives.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QProcess>
#include <QString>
#include <QObject>
#include <QTemporaryDir>
#include <functional>
#include <mutex>
#include <vector>

struct mosquitto;
class QTcpServer;
class QTcpSocket;
struct mosquitto_message;

namespace txwtest {

quint16 freeLoopbackPort();

struct HttpReply {
    int status = 0;                         // 0: no answer
    QHash<QByteArray, QByteArray> headers;  // lower-case names
    QByteArray body;
};

// One request on a new connection to 127.0.0.1:port (from the loopback address `from` when
// given); waits at most `ms` for the whole answer.
HttpReply httpExchange(quint16 port, const QByteArray& request, int ms = 5000, const QString& from = {});
HttpReply httpGet(quint16 port, const QByteArray& path, const QByteArray& extraHeaders = {}, const QString& from = {});

// Runs `until` with events flowing until it holds or `ms` pass.
bool waitFor(const std::function<bool()>& until, int ms);

// A self-signed certificate for 127.0.0.1 and its key (PEM), readable by everyone, so that a
// broker started as root that drops to its own user can read them too.
bool makeCertificate(const QString& certPath, const QString& keyPath);

// The resident set of this process in KiB.
long residentKiB();

// A mosquitto_passwd file in `dir` that knows one user, readable by a broker started as root
// that drops to its own user; empty when it cannot be made.
QString brokerPasswordFile(const QTemporaryDir& dir, const QString& user, const QString& password);

// A broker on 127.0.0.1, stopped when the object goes. `passwordFile` (a mosquitto_passwd file)
// makes it refuse everyone else.
class Broker {
public:
    explicit Broker(quint16 port = 0, const QString& passwordFile = {});
    ~Broker();
    // More configuration lines (further listeners), before start().
    void addConfig(const QByteArray& lines) { extra_ += lines; }
    bool start();
    void stop();
    quint16 port() const { return port_; }
    QString log() const;

private:
    QTemporaryDir dir_;
    quint16 port_;
    QString passwordFile_;
    QByteArray extra_;
    QProcess process_;
};

// A loopback relay in front of a server, run by this thread's events: while open it passes
// bytes both ways; cut, it closes every relayed connection and accepts no new one, as if the
// server had gone away, while the server itself and its other clients stay.
class Relay : public QObject {
public:
    Relay(quint16 port, quint16 target);
    bool open();
    void cut();
    quint16 port() const { return port_; }

private:
    quint16 port_;
    quint16 target_;
    QTcpServer* server_ = nullptr;
    std::vector<QTcpSocket*> sockets_;
};

struct MqttMessage {
    QString topic;
    QByteArray payload;
    bool retained = false;
    int qos = 0;
};

// A subscriber to txwatch/#; its network thread records every message.
class Subscriber {
public:
    explicit Subscriber(quint16 port, const QString& filter = QStringLiteral("txwatch/#"));
    ~Subscriber();
    // Connected and subscribed.
    bool waitConnected(int ms);
    std::vector<MqttMessage> messages() const;
    // The messages on `topic` so far.
    std::vector<MqttMessage> on(const QString& topic) const;

private:
    static void onConnect(mosquitto*, void*, int);
    static void onSubscribe(mosquitto*, void*, int, int, const int*);
    static void onMessage(mosquitto*, void*, const mosquitto_message*);
    mosquitto* mosq_ = nullptr;
    QString filter_;
    mutable std::mutex mutex_;
    bool connected_ = false;
    std::vector<MqttMessage> messages_;
};

}  // namespace txwtest
