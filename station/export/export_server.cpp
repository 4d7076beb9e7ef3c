#include "station/export/export_server.h"

#include "station/export/export_listener.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <sodium.h>

#include <memory>
#include <utility>

namespace txw {

struct ExportServer::Shared {
    mutable QMutex mutex;
    SnapshotPtr snapshot = std::make_shared<const ExportSnapshot>();
};

namespace {

using Status = QHttpServerResponder::StatusCode;

QByteArray pageHtml() {
    QFile f(QStringLiteral(":/txwatch/export/index.html"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<!doctype html><title>txwatch</title>");
}

}  // namespace

class ExportServer::Worker : public QAbstractHttpServer {
public:
    Worker(ExportServer* owner, const HttpOptions& options) : owner_(owner), options_(options), page_(pageHtml()) {
        randombytes_buf(authKey_, sizeof authKey_);
    }

    // Listens and binds; on failure a message naming the address and port (or the file).
    quint16 listenOn(QString* error) {
        const QString where = displayAddress(options_.listen.host, options_.listen.port);
        std::optional<QSslConfiguration> tls;
        if (!options_.certFile.isEmpty()) {
            tls = QSslConfiguration::defaultConfiguration();
            if (!loadTls(*tls, error)) return 0;
        }
        auto* server = new EndpointListener(options_.limits, std::move(tls), this);
        if (!server->listen(QHostAddress(options_.listen.host), options_.listen.port)) {
            *error = QStringLiteral("The export endpoint cannot listen on %1: %2 (socket error %3)")
                         .arg(where, server->errorString())
                         .arg(static_cast<int>(server->serverError()));
            delete server;
            return 0;
        }
        bind(server);
        return server->serverPort();
    }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        const QString path = request.url().path();
        const int status = answer(request, socket, path);
        emit owner_->requestServed(path, status);
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    int answer(const QHttpServerRequest& request, QTcpSocket* socket, const QString& path) {
        QHttpServerResponder responder = makeResponder(request, socket);
        // HEAD: the same answer as GET, without its body.
        const bool head = request.method() == QHttpServerRequest::Method::Head;
        bodyless_ = head;
        const bool known = path == u"/" || path == u"/index.html" || path == u"/metrics" || path == u"/status.json";
        if (!known) return send(responder, Status::NotFound, "text/plain; charset=utf-8", "Not found\n");
        if (request.method() != QHttpServerRequest::Method::Get && !head)
            return send(responder, Status::MethodNotAllowed, "text/plain; charset=utf-8",
                        "Only GET and HEAD are served here\n", {{"Allow", "GET, HEAD"}});
        if (!authorised(request))
            return send(responder, Status::Unauthorized, "text/plain; charset=utf-8", "Authentication required\n",
                        {{"WWW-Authenticate", "Basic realm=\"txwatch\", charset=\"UTF-8\""}});
        const SnapshotPtr s = owner_->snapshot();
        if (path == u"/metrics")
            return send(responder, Status::Ok, "text/plain; version=0.0.4; charset=utf-8",
                        renderMetrics(*s, options_.build));
        if (path == u"/status.json") return send(responder, Status::Ok, "application/json", statusBody(s));
        return send(responder, Status::Ok, "text/html; charset=utf-8", page_,
                    {{"Content-Security-Policy",
                      "default-src 'none'; connect-src 'self'; style-src 'unsafe-inline'; script-src "
                      "'unsafe-inline'; img-src 'self' data:"}});
    }

    // The recent events change far less often than the readings: their text is kept while
    // their version stays, and a whole answer while the snapshot stays.
    QByteArray statusBody(const SnapshotPtr& s) {
        if (s == lastSnapshot_) return lastStatus_;
        if (s->eventsVersion == 0 || s->eventsVersion != eventsVersion_) {
            events_ = eventsJson(*s);
            eventsVersion_ = s->eventsVersion;
        }
        lastSnapshot_ = s;
        lastStatus_ = statusJson(*s, &events_);
        return lastStatus_;
    }

    int send(QHttpServerResponder& r, Status status, const QByteArray& type, const QByteArray& body,
             std::initializer_list<std::pair<QByteArray, QByteArray>> extra = {}) {
        r.writeStatusLine(status);
        r.writeHeader("Content-Type", type);
        r.writeHeader("Content-Length", QByteArray::number(body.size()));
        r.writeHeader("Cache-Control", "no-store");
        r.writeHeader("X-Content-Type-Options", "nosniff");
        for (const auto& [key, value] : extra) r.writeHeader(key, value);
        r.writeBody(std::exchange(bodyless_, false) ? QByteArray() : body);
        return static_cast<int>(status);
    }

    // Basic authentication against the stored hash. An accepted header is remembered by a keyed
    // digest, so a scraper that sends it every second costs one hash check, not one per scrape.
    bool authorised(const QHttpServerRequest& request) {
        if (options_.passwordHash.isEmpty()) return true;
        const QByteArray header = request.value("Authorization").trimmed();
        // The scheme is a token matched without regard to case.
        const qsizetype space = header.indexOf(' ');
        if (space < 0 || header.left(space).toLower() != "basic") return false;
        unsigned char digest[crypto_generichash_BYTES];
        crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(header.constData()),
                           static_cast<unsigned long long>(header.size()), authKey_, sizeof authKey_);
        if (haveAccepted_ && sodium_memcmp(digest, accepted_, sizeof digest) == 0) return true;
        const QByteArray decoded = QByteArray::fromBase64(header.mid(space + 1).trimmed());
        const qsizetype colon = decoded.indexOf(':');
        if (colon < 0) return false;
        const QByteArray user = decoded.left(colon);
        const QByteArray password = decoded.mid(colon + 1);
        const QByteArray hash = options_.passwordHash.toUtf8();
        // The hash is checked whatever the user name, so a wrong name costs the same time.
        const bool passwordOk = crypto_pwhash_str_verify(hash.constData(), password.constData(),
                                                         static_cast<unsigned long long>(password.size())) == 0;
        const bool ok = passwordOk && user == options_.user.toUtf8();
        if (ok) {
            std::copy(std::begin(digest), std::end(digest), accepted_);
            haveAccepted_ = true;
        }
        return ok;
    }

    bool loadTls(QSslConfiguration& tls, QString* error) {
        QFile certFile(options_.certFile);
        if (!certFile.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("[Export] TlsCertificate: cannot read %1: %2")
                         .arg(options_.certFile, certFile.errorString());
            return false;
        }
        const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
        if (chain.isEmpty()) {
            *error = QStringLiteral("[Export] TlsCertificate: no PEM certificate in %1").arg(options_.certFile);
            return false;
        }
        QFile keyFile(options_.keyFile);
        if (!keyFile.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("[Export] TlsKey: cannot read %1: %2").arg(options_.keyFile, keyFile.errorString());
            return false;
        }
        const QByteArray keyPem = keyFile.readAll();
        QSslKey key;
        for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
            key = QSslKey(keyPem, algorithm, QSsl::Pem);
            if (!key.isNull()) break;
        }
        if (key.isNull()) {
            *error = QStringLiteral("[Export] TlsKey: no unencrypted PEM key in %1").arg(options_.keyFile);
            return false;
        }
        tls.setLocalCertificate(chain.front());
        if (chain.size() > 1) tls.setLocalCertificateChain(chain);
        tls.setPrivateKey(key);
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        return true;
    }

    ExportServer* owner_;
    HttpOptions options_;
    QByteArray page_;
    bool bodyless_ = false;  // the answer being sent is to a HEAD
    SnapshotPtr lastSnapshot_;
    QByteArray lastStatus_;
    std::uint64_t eventsVersion_ = 0;
    QByteArray events_;
    unsigned char authKey_[crypto_generichash_KEYBYTES];
    unsigned char accepted_[crypto_generichash_BYTES] = {};
    bool haveAccepted_ = false;
};

HttpOptions httpOptionsOf(const ExportSettings& settings, const BuildInfo& build) {
    HttpOptions o;
    if (settings.listen) o.listen = *settings.listen;
    o.user = settings.httpUser;
    o.passwordHash = settings.httpPasswordHash;
    o.certFile = settings.tlsCertFile;
    o.keyFile = settings.tlsKeyFile;
    o.build = build;
    return o;
}

ExportServer::ExportServer(QObject* parent) : QObject(parent), shared_(std::make_shared<Shared>()) {}

ExportServer::~ExportServer() {
    if (!thread_) return;
    QMetaObject::invokeMethod(
        context_,
        [this] {
            delete worker_;
            worker_ = nullptr;
        },
        Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete context_;
    delete thread_;
}

bool ExportServer::start(const HttpOptions& options, QString* error) {
    if (thread_) {
        *error = QStringLiteral("The export endpoint is already running");
        return false;
    }
    if (sodium_init() < 0) {
        *error = QStringLiteral("The password library could not start");
        return false;
    }
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("export-http"));
    context_ = new QObject;
    context_->moveToThread(thread_);
    thread_->start();
    QString message;
    // Binding is a local system call, not a wait on any client.
    QMetaObject::invokeMethod(
        context_,
        [&] {
            auto worker = std::make_unique<Worker>(this, options);
            port_ = worker->listenOn(&message);
            if (port_ != 0) worker_ = worker.release();
        },
        Qt::BlockingQueuedConnection);
    if (port_ == 0) {
        thread_->quit();
        thread_->wait();
        delete context_;
        delete thread_;
        context_ = nullptr;
        thread_ = nullptr;
        if (error) *error = message;
        return false;
    }
    return true;
}

void ExportServer::setSnapshot(const SnapshotPtr& snapshot) {
    QMutexLocker lock(&shared_->mutex);
    shared_->snapshot = snapshot;
}

SnapshotPtr ExportServer::snapshot() const {
    QMutexLocker lock(&shared_->mutex);
    return shared_->snapshot;
}

}  // namespace txw
