/*
 * Gives the exporter tests real peers to talk to: a Mosquitto broker, a relay that can be cut, an
 * MQTT subscriber and a small blocking HTTP client. Two threads are at work: waitFor pumps the
 * events of the calling thread, on which the relay's sockets depend, while the subscriber's
 * callbacks run on libmosquitto's own thread. That thread and the tests share the subscriber's
 * message list and ready flag under a mutex, so tests poll them through waitFor instead of waiting
 * for a signal.
 */
#include "export_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <mosquitto.h>

namespace txwtest {

quint16 freeLoopbackPort() {
    QTcpServer probe;
    // Port 0 asks the system for a free port. The probe closes on return, so the number is not
    // reserved and should be bound soon.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool waitFor(const std::function<bool()>& until, int ms) {
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one that already holds succeeds even with ms =
    // 0. A slow condition can stretch the wait beyond ms, as the time is checked only between
    // calls.
    while (!until()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

long residentKiB() {
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> parts = f.readAll().split(' ');
    // The second field of statm counts resident pages, taken here as 4 KiB each: 2500 pages give
    // 10000 KiB. An unreadable or short file gives -1.
    return parts.size() > 1 ? parts[1].toLong() * 4 : -1;
}

bool makeCertificate(const QString& certPath, const QString& keyPath) {
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // The key stays unencrypted (-nodes) so that a broker can load it without a passphrase. The
    // address is also in subjectAltName, because that is where TLS clients look when they check an
    // IP address.
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", keyPath, "-out", certPath,
                              "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        qWarning("openssl: %s", openssl.readAll().constData());
        return false;
    }
    const auto readable =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    return QFile::setPermissions(keyPath, readable) && QFile::setPermissions(certPath, readable);
}

namespace {

// Parses a whole answer once its head and the body of its Content-Length are in.
bool parseReply(const QByteArray& data, HttpReply& reply) {
    // Called again with the whole buffer after each read. A false result means "not complete yet",
    // and the status and headers may already be filled in by then.
    const qsizetype headEnd = data.indexOf("\r\n\r\n");
    if (headEnd < 0) return false;
    const QList<QByteArray> lines = data.left(headEnd).split('\n');
    // For "HTTP/1.1 200 OK" the second word gives 200; value() yields an empty string where a word
    // is missing, which turns into status 0.
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    reply.status = statusLine.value(1).toInt();
    reply.headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            reply.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // An answer without Content-Length counts as having an empty body and is complete at the end
    // of its head.
    const qsizetype length = reply.headers.value("content-length", "0").toLongLong();
    // The 4 is the blank line's CR LF CR LF. With headEnd at 100 and a length of 20, the answer is
    // whole from 124 bytes on.
    if (data.size() - headEnd - 4 < length) return false;
    reply.body = data.mid(headEnd + 4, length);
    return true;
}

}  // namespace

HttpReply httpExchange(quint16 port, const QByteArray& request, int ms, const QString& from) {
    HttpReply reply;
    QTcpSocket socket;
    // Binding before connecting fixes the source address the server will see; port 0 leaves the
    // source port to the system.
    if (!from.isEmpty() && !socket.bind(QHostAddress(from), 0)) return reply;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(ms)) return reply;
    socket.write(request);
    QByteArray data;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        // Each wait gets only what is left of ms: with 5000 allowed and 1200 used, 3800. The floor
        // of 1 matters because -1 would mean waiting without limit. A connection closed by the
        // server ends the loop too.
        if (!socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, ms - t.elapsed())))) break;
        data += socket.readAll();
        if (parseReply(data, reply)) return reply;
    }
    // Resets a status that a partial answer may have set, so that a timeout reads as no answer.
    reply.status = 0;
    return reply;
}

HttpReply httpGet(quint16 port, const QByteArray& path, const QByteArray& extraHeaders, const QString& from) {
    // The blank line follows extraHeaders directly, so each header passed in must end with its own
    // CR LF.
    return httpExchange(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n", 5000, from);
}

QString brokerPasswordFile(const QTemporaryDir& dir, const QString& user, const QString& password) {
    const QString passwords = dir.filePath("passwd");
    QProcess passwd;
    passwd.start("/usr/bin/mosquitto_passwd", {"-b", "-c", passwords, user, password});
    // waitForFinished also succeeds after a crash, hence the separate look at the exit status
    // before the exit code is trusted.
    if (!passwd.waitForFinished(10000) || passwd.exitStatus() != QProcess::NormalExit || passwd.exitCode() != 0)
        return {};
    // Started as root, the broker reads the file as its own user.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ExeGroup | QFileDevice::ExeOther);
    QFile::setPermissions(
        passwords, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    return passwords;
}

// The port is settled here and not in start(), so port() is valid at once and a broker stopped and
// started again comes back on the same one.
Broker::Broker(quint16 port, const QString& passwordFile)
    : port_(port ? port : freeLoopbackPort()), passwordFile_(passwordFile) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
}

Broker::~Broker() { stop(); }

bool Broker::start() {
    const QString conf = dir_.filePath("mosquitto.conf");
    QFile f(conf);
    if (!f.open(QIODevice::WriteOnly)) return false;
    // Without persistence a restarted broker has forgotten its retained messages.
    QByteArray text = "listener " + QByteArray::number(port_) + " 127.0.0.1\npersistence false\n";
    text += passwordFile_.isEmpty() ? "allow_anonymous true\n"
                                    : "allow_anonymous false\npassword_file " + QFile::encodeName(passwordFile_) + "\n";
    // The added lines come last, after the main listener, and need their own line ends.
    f.write(text + extra_);
    f.close();
    process_.start("/usr/sbin/mosquitto", {"-c", conf});
    if (!process_.waitForStarted(5000)) return false;
    // Ready when it accepts a connection.
    return waitFor(
        [&] {
            // A new socket for each try, since waitForStarted only tells that the process runs,
            // not that it listens.
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port_);
            return s.waitForConnected(100);
        },
        5000);
}

void Broker::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    // Asks first, so the broker can shut down in order, and kills it only after three seconds.
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

// Reading drains the process's buffer, hence the const_cast; each call returns only the output
// since the one before.
QString Broker::log() const { return QString::fromUtf8(const_cast<QProcess&>(process_).readAll()); }

Relay::Relay(quint16 port, quint16 target) : port_(port), target_(target) {}

// Can be called again after cut(), which leaves no server behind; the relay then listens on the
// same port.
bool Relay::open() {
    server_ = new QTcpServer(this);
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* client = server_->nextPendingConnection()) {
            client->setParent(this);  // outlives the listening socket until cut
            auto* upstream = new QTcpSocket(this);
            upstream->connectToHost(QHostAddress::LocalHost, target_);  // writes wait for the connection
            sockets_.push_back(client);
            sockets_.push_back(upstream);
            // With the other socket as context object, the forwarding ends as soon as either of
            // the two is destroyed.
            connect(client, &QTcpSocket::readyRead, upstream,
                    [client, upstream] { upstream->write(client->readAll()); });
            connect(upstream, &QTcpSocket::readyRead, client,
                    [client, upstream] { client->write(upstream->readAll()); });
            // A close on one side is passed to the other, and disconnectFromHost still sends what
            // is waiting to be written.
            connect(client, &QTcpSocket::disconnected, upstream, &QTcpSocket::disconnectFromHost);
            connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        }
    });
    return server_->listen(QHostAddress::LocalHost, port_);
}

void Relay::cut() {
    // The listener goes first so that no new client can join while the existing ones are being
    // closed.
    delete server_;
    server_ = nullptr;
    for (QTcpSocket* s : sockets_) s->disconnect(this);
    for (QTcpSocket* s : sockets_) {
        // abort() drops unsent data and emits disconnected, which calls into the partner socket.
        // Deleting later keeps both valid until the loop is through.
        s->abort();
        s->deleteLater();
    }
    sockets_.clear();
}

Subscriber::Subscriber(quint16 port, const QString& filter) : filter_(filter) {
    mosquitto_lib_init();
    mosq_ = mosquitto_new(nullptr, true, this);
    // The callbacks are set before the network thread starts, so the first connection cannot slip
    // past them.
    mosquitto_connect_callback_set(mosq_, &Subscriber::onConnect);
    mosquitto_message_callback_set(mosq_, &Subscriber::onMessage);
    mosquitto_subscribe_callback_set(mosq_, &Subscriber::onSubscribe);
    mosquitto_connect_async(mosq_, "127.0.0.1", port, 10);
    mosquitto_loop_start(mosq_);
}

Subscriber::~Subscriber() {
    // The order matters: loop_stop without force waits for the network thread to end, which needs
    // the disconnect first, and only then may the handle be destroyed.
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, false);
    mosquitto_destroy(mosq_);
}

void Subscriber::onConnect(mosquitto* m, void* self, int rc) {
    auto* s = static_cast<Subscriber*>(self);
    if (rc != 0) return;
    // Subscribing in the connect callback repeats the subscription after a reconnect. A refused
    // connection gets this far never, and waitConnected then times out.
    mosquitto_subscribe(m, nullptr, s->filter_.toUtf8().constData(), 1);
}

void Subscriber::onSubscribe(mosquitto*, void* self, int, int, const int*) {
    auto* s = static_cast<Subscriber*>(self);
    std::lock_guard lock(s->mutex_);
    // Set on the broker's acknowledgement, so a message published after waitConnected succeeds
    // finds the subscription in place. It is not reset when the connection drops.
    s->connected_ = true;
}

void Subscriber::onMessage(mosquitto*, void* self, const mosquitto_message* msg) {
    auto* s = static_cast<Subscriber*>(self);
    // The library frees the message after the callback, so topic and payload are copied.
    MqttMessage m{QString::fromUtf8(msg->topic), QByteArray(static_cast<const char*>(msg->payload), msg->payloadlen),
                  msg->retain, msg->qos};
    std::lock_guard lock(s->mutex_);
    s->messages_.push_back(std::move(m));
}

bool Subscriber::waitConnected(int ms) {
    // Connected and subscribed.
    return waitFor(
        [&] {
            std::lock_guard lock(mutex_);
            return connected_;
        },
        ms);
}

std::vector<MqttMessage> Subscriber::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<MqttMessage> Subscriber::on(const QString& topic) const {
    std::vector<MqttMessage> out;
    // messages() takes the lock and returns a copy, so moving elements out of it leaves the record
    // untouched; taking the lock here as well would deadlock.
    for (MqttMessage& m : messages())
        if (m.topic == topic) out.push_back(std::move(m));
    return out;
}

}  // namespace txwtest
