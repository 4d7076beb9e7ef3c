/*
 * Serves the station's latest snapshot as a web page, metrics text or JSON from a thread of its
 * own, with optional TLS and basic authentication. start() builds the Worker on that thread and
 * returns once the address is bound or has failed. A request passes from handleRequest() through
 * admitted(), when a password hash is set, to content() and finish(). A credential not yet
 * remembered is parked in checks_ while a pool thread hashes it; checked() then answers the parked
 * requests back on the server's thread. The snapshot pointer crosses threads under a mutex, while
 * the login state stays on the server's thread and needs no lock.
 */
#include "station/export/export_server.h"

#include "station/export/export_auth.h"
#include "station/export/export_listener.h"
#include "station/core/login_credentials.h"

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
#include <QThreadPool>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTimer>

#include <sodium.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>
#include <utility>

namespace txw {

// Starts with a default snapshot instead of null because content() dereferences the pointer
// untested, and a request may come before the first setSnapshot().
struct ExportServer::Shared {
    mutable QMutex mutex;
    SnapshotPtr snapshot = std::make_shared<const ExportSnapshot>();
};

namespace {

using Status = QHttpServerResponder::StatusCode;

// Read once, when the worker is built; without the resource a bare page with a title stands in, so
// "/" still gets an answer.
QByteArray pageHtml() {
    QFile f(QStringLiteral(":/txwatch/export/index.html"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<!doctype html><title>txwatch</title>");
}

}  // namespace

class ExportServer::Worker : public QAbstractHttpServer {
public:
    Worker(ExportServer* owner, const HttpOptions& options) : owner_(owner), options_(options), page_(pageHtml()) {
        clock_.start();
        pool_.setMaxThreadCount(1);
        pool_.setObjectName(QStringLiteral("export-login"));
    }
    ~Worker() override {
        // No check may report to a worker that is gone.
        pool_.clear();
        // clear() drops jobs that have not started; one already hashing has to end here, since it
        // still uses this worker to queue its result.
        pool_.waitForDone();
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
        // The host has to be an IP literal, as QHostAddress does no name lookup.
        if (!server->listen(QHostAddress(options_.listen.host), options_.listen.port)) {
            *error = QStringLiteral("The export endpoint cannot listen on %1: %2 (socket error %3)")
                         .arg(where, server->errorString())
                         .arg(static_cast<int>(server->serverError()));
            delete server;
            return 0;
        }
        bind(server);
        // When port 0 was asked for, this is the port the system chose. start() takes a returned 0
        // as failure.
        return server->serverPort();
    }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        Answer a{makeResponder(request, socket), socket, request.url().path(),
                 request.method() == QHttpServerRequest::Method::Head};
        // The path comes without the query, so "/metrics?x=1" is served as "/metrics". Unknown
        // paths and wrong methods are answered before the login and cost no password check.
        const bool known =
            a.path == u"/" || a.path == u"/index.html" || a.path == u"/metrics" || a.path == u"/status.json";
        if (!known) {
            finish(a, Status::NotFound, "text/plain; charset=utf-8", "Not found\n");
        } else if (request.method() != QHttpServerRequest::Method::Get && !a.head) {
            // An empty hash switches the login off, whatever the user name. When admitted()
            // returns false it has either answered or moved `a` into a waiting check, so `a` must
            // not be used afterwards.
            finish(a, Status::MethodNotAllowed, "text/plain; charset=utf-8", "Only GET and HEAD are served here\n",
                   {{"Allow", "GET, HEAD"}});
        } else if (options_.passwordHash.isEmpty() || admitted(a, request, socket)) {
            content(a);
        }
        // True even while the answer still waits: the responder is ours by now, and false would
        // send the request on to missingHandler().
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    // An answer under way; HEAD gets the same answer as GET, without its body.
    struct Answer {
        QHttpServerResponder responder;
        // Becomes null when the socket is destroyed while the answer waits; finish() tests it
        // before writing.
        QPointer<QTcpSocket> socket;
        QString path;
        bool head = false;
    };
    // A password check on the pool and the requests that wait for it.
    struct Check {
        QString peer;
        int failures = 0;       // of its address when it came
        std::uint64_t seq = 0;  // the order it came in
        bool running = false;
        BasicCredentials credentials;  // until it runs
        std::vector<Answer> waiting;
    };
    // The running check counts too: with one running and seven waiting, an eighth place is taken,
    // and a further credential must displace a check or get a 503.
    static constexpr int kMaxChecks = 8;         // checks waiting or running, in all
    // Counts different credentials, not requests, because repeats of one header join the check
    // that is already there.
    static constexpr int kMaxChecksPerPeer = 2;  // from one address

    void content(Answer& a) {
        const SnapshotPtr s = owner_->snapshot();
        if (a.path == u"/metrics")
            return finish(a, Status::Ok, "text/plain; version=0.0.4; charset=utf-8", renderMetrics(*s, options_.build));
        if (a.path == u"/status.json") return finish(a, Status::Ok, "application/json", statusBody(s));
        finish(a, Status::Ok, "text/html; charset=utf-8", page_,
               {{"Content-Security-Policy",
                 "default-src 'none'; connect-src 'self'; style-src 'unsafe-inline'; script-src "
                 "'unsafe-inline'; img-src 'self' data:; frame-ancestors 'none'"}});
    }

    // The recent events change far less often than the readings: their text is kept while
    // their version stays, and a whole answer while the snapshot stays.
    QByteArray statusBody(const SnapshotPtr& s) {
        // Compares pointers, not contents. lastSnapshot_ keeps the old snapshot alive, so a new
        // one cannot turn up at the same address and be mistaken for it.
        if (s == lastSnapshot_) return lastStatus_;
        // Version 0 is never taken as a match, so its events are rendered for each new snapshot.
        // With version 7 in two snapshots running, the second reuses events_ and only the readings
        // around it are rendered anew.
        if (s->eventsVersion == 0 || s->eventsVersion != eventsVersion_) {
            events_ = eventsJson(*s);
            eventsVersion_ = s->eventsVersion;
        }
        lastSnapshot_ = s;
        lastStatus_ = statusJson(*s, &events_);
        return lastStatus_;
    }

    void finish(Answer& a, Status status, const QByteArray& type, const QByteArray& body,
                std::initializer_list<std::pair<QByteArray, QByteArray>> extra = {}) {
        // A client that went away while its answer waited gets none.
        if (!a.socket || a.socket->state() != QAbstractSocket::ConnectedState) return;
        QHttpServerResponder& r = a.responder;
        r.writeStatusLine(status);
        r.writeHeader("Content-Type", type);
        // The full body's size for HEAD as well, so its headers equal those of GET although no
        // body follows.
        r.writeHeader("Content-Length", QByteArray::number(body.size()));
        r.writeHeader("Cache-Control", "no-store");
        r.writeHeader("X-Content-Type-Options", "nosniff");
        for (const auto& [key, value] : extra) r.writeHeader(key, value);
        r.writeBody(a.head ? QByteArray() : body);
        emit owner_->requestServed(a.path, static_cast<int>(status));
    }

    void refuseLogin(Answer& a) {
        finish(a, Status::Unauthorized, "text/plain; charset=utf-8", "Authentication required\n",
               {{"WWW-Authenticate", "Basic realm=\"txwatch\", charset=\"UTF-8\""}});
    }

    // Basic authentication against the stored hash. True: go on now. False: answered, or the
    // answer waits for a check on the pool (never on this thread: a check costs a core for a
    // tenth of a second and the hash's memory). An accepted credential is remembered by a keyed
    // digest, so a scraper pays the hash once, not once a scrape; a guessing address is slowed
    // and, past a rate, refused before any hash is checked.
    bool admitted(Answer& a, const QHttpServerRequest& request, QTcpSocket* socket) {
        const QByteArray header = request.value("Authorization").trimmed();
        std::optional<BasicCredentials> credentials = parseBasicAuthorization(header);
        if (!credentials) {
            refuseLogin(a);
            return false;
        }
        const qint64 now = clock_.elapsed();
        // Taken over the whole header, so the digest stands for user and password together. It
        // also keys checks_, which keeps the header text itself out of the map.
        const QByteArray digest = memory_.digestOf(header);
        // Asked before the throttle, so a remembered credential still gets in while its address is
        // being refused for failed logins.
        if (memory_.knows(digest, now)) return true;
        const QString peer = peerKey(socket->peerAddress());
        if (const qint64 wait = throttle_.refusedFor(peer, now)) {
            // Milliseconds rounded up to whole seconds: a wait of 1500 gives 2, and a wait of 1
            // gives 1 instead of 0.
            finish(a, Status::TooManyRequests, "text/plain; charset=utf-8",
                   "Too many failed logins from this address; try again later\n",
                   {{"Retry-After", QByteArray::number((wait + 999) / 1000)}});
            return false;
        }
        // The same header is already being checked: this request shares the result, so five
        // scrapes arriving together cost one hash.
        if (const auto same = checks_.find(digest); same != checks_.end()) {
            same->second.waiting.push_back(std::move(a));
            return false;
        }
        const auto fromPeer =
            std::count_if(checks_.begin(), checks_.end(), [&](const auto& c) { return c.second.peer == peer; });
        if (fromPeer >= kMaxChecksPerPeer) {
            finish(a, Status::TooManyRequests, "text/plain; charset=utf-8",
                   "Too many logins from this address at once; try again shortly\n", {{"Retry-After", "1"}});
            return false;
        }
        const int failures = throttle_.recentFailures(peer, now);
        if (checks_.size() >= kMaxChecks) {
            // A guesser's next try gives way to an address that has failed less (a scraper).
            const auto [waiting, digests] = waitingChecks();
            const int drop = checkToDrop(waiting, failures);
            if (drop < 0) {
                busy(a);
                return false;
            }
            // Taking the node out frees the place at once, and its waiting requests get their 503
            // now. The digest is a copy from waitingChecks(), so it stays valid after the removal.
            auto node = checks_.extract(digests[static_cast<std::size_t>(drop)]);
            for (Answer& dropped : node.mapped().waiting) busy(dropped);
        }
        // Creates the entry, as the search above found none for this digest. The answer moves in
        // before runNextCheck(), so the check has someone to answer when it ends.
        Check& check = checks_[digest];
        check.peer = peer;
        check.failures = failures;
        check.seq = ++checkSeq_;
        check.credentials = std::move(*credentials);
        check.waiting.push_back(std::move(a));
        runNextCheck();
        return false;
    }

    void busy(Answer& a) {
        finish(a, Status::ServiceUnavailable, "text/plain; charset=utf-8",
               "Too many logins are being checked; try again shortly\n", {{"Retry-After", "1"}});
    }

    // Two lists in step: index i in both means the same check, which lets nextCheck() and
    // checkToDrop() reply with a plain index, negative for none.
    std::pair<std::vector<WaitingCheck>, std::vector<QByteArray>> waitingChecks() const {
        std::vector<WaitingCheck> waiting;
        std::vector<QByteArray> digests;
        for (const auto& [digest, c] : checks_) {
            waiting.push_back({c.failures, c.seq, c.running});
            digests.push_back(digest);
        }
        return {waiting, digests};
    }

    // One check at a time, the next one chosen when the last is done.
    void runNextCheck() {
        const auto [waiting, digests] = waitingChecks();
        // A running check stays in checks_ until checked() removes it, so this test holds back the
        // next one until then.
        if (std::any_of(waiting.begin(), waiting.end(), [](const WaitingCheck& c) { return c.running; })) return;
        const int next = nextCheck(waiting);
        if (next < 0) return;
        const QByteArray digest = digests[static_cast<std::size_t>(next)];
        Check& check = checks_[digest];
        check.running = true;
        // The job gets its own copies of the hash and user and takes the credentials out of the
        // entry; it never touches checks_, which belongs to the server's thread. `mutable` lets it
        // wipe the password it captured.
        pool_.start([this, digest, c = std::exchange(check.credentials, {}), hash = options_.passwordHash.toStdString(),
                     user = options_.user.toUtf8()]() mutable {
            const auto view = [](const QByteArray& b) {
                return std::string_view(b.constData(), static_cast<std::size_t>(b.size()));
            };
            const bool ok = credentialsMatch(hash, view(user), view(c.user), view(c.password));
            // sodium_memzero instead of a plain fill, which the optimiser may drop for memory that
            // is about to be released.
            sodium_memzero(c.password.data(), static_cast<std::size_t>(c.password.size()));
            // Queued to the worker's thread, where checks_, memory_ and throttle_ can be changed
            // without a lock.
            QMetaObject::invokeMethod(
                this, [this, digest, ok] { checked(digest, ok); }, Qt::QueuedConnection);
        });
    }

    void checked(const QByteArray& digest, bool ok) {
        // Removed before runNextCheck(), which would otherwise still see this check as running and
        // start nothing.
        auto node = checks_.extract(digest);
        runNextCheck();
        // The entry may have left the map while its hash ran; then nobody waits for the result.
        if (node.empty()) return;
        Check& check = node.mapped();
        const qint64 now = clock_.elapsed();
        if (ok) {
            memory_.remember(digest, now);
            throttle_.succeeded(check.peer);
            for (Answer& a : check.waiting) content(a);
            return;
        }
        const qint64 delay = throttle_.failed(check.peer, now);
        // Answers can be moved but not copied; the shared pointer keeps the closure copyable, so
        // it can be called here or handed to the timer.
        auto waiting = std::make_shared<std::vector<Answer>>(std::move(check.waiting));
        const auto refuse = [this, waiting] {
            for (Answer& a : *waiting) refuseLogin(a);
        };
        if (delay <= 0) return refuse();
        // A timer rather than a sleep, so other clients are served during the delay. With `this`
        // as its context it does not fire once the worker is gone.
        QTimer::singleShot(delay, this, refuse);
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
        // QSslKey has to be told the algorithm, so each is tried until one decodes. No passphrase
        // is given, which is why an encrypted key ends in the error below.
        for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
            key = QSslKey(keyPem, algorithm, QSsl::Pem);
            if (!key.isNull()) break;
        }
        if (key.isNull()) {
            *error = QStringLiteral("[Export] TlsKey: no unencrypted PEM key in %1").arg(options_.keyFile);
            return false;
        }
        // The server's own certificate must come first in the file, with the intermediates after
        // it.
        tls.setLocalCertificate(chain.front());
        if (chain.size() > 1) tls.setLocalCertificateChain(chain);
        tls.setPrivateKey(key);
        // Clients are not asked for a certificate; the password, when set, is what admits them.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        return true;
    }

    ExportServer* owner_;
    // Must stay declared before memory_ and throttle_, which are initialised from its login rules.
    HttpOptions options_;
    QByteArray page_;
    SnapshotPtr lastSnapshot_;
    QByteArray lastStatus_;
    std::uint64_t eventsVersion_ = 0;
    QByteArray events_;
    // Milliseconds since the worker was built, the common time base of memory_ and throttle_;
    // setting the system clock does not shift their periods.
    QElapsedTimer clock_;
    CredentialMemory memory_{options_.login};
    AddressThrottle throttle_{options_.login};
    std::map<QByteArray, Check> checks_;
    std::uint64_t checkSeq_ = 0;
    QThreadPool pool_;  // the password checks, one at a time
};

// The connection limits and login rules keep their defaults, as the settings carry none. Without a
// listen address the host stays empty and the port 0.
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

// The worker and its sockets belong to the server's thread, so they are deleted there, while its
// event loop still runs. Only then is the loop ended, and context_ can go once the thread has
// finished.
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
            // Built inside the call so that the worker and its children live on the server's
            // thread; after a failed listenOn() the unique_ptr destroys it there too. The blocking
            // call keeps the captured references valid and makes port_ readable afterwards.
            auto worker = std::make_unique<Worker>(this, options);
            port_ = worker->listenOn(&message);
            if (port_ != 0) worker_ = worker.release();
        },
        Qt::BlockingQueuedConnection);
    // Everything is put back to null, so start() may be called again, perhaps with another port,
    // and the destructor finds nothing to stop.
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

// The snapshot must not be null, since content() dereferences it. Requests already being answered
// keep the one they took.
void ExportServer::setSnapshot(const SnapshotPtr& snapshot) {
    QMutexLocker lock(&shared_->mutex);
    shared_->snapshot = snapshot;
}

// Returns a shared pointer of its own, so the answer is rendered outside the lock and its snapshot
// outlives a swap meanwhile.
SnapshotPtr ExportServer::snapshot() const {
    QMutexLocker lock(&shared_->mutex);
    return shared_->snapshot;
}

}  // namespace txw
