// The HTTP endpoint on loopback: what it serves and refuses, basic authentication, TLS, a port
// that is taken, and clients that send too much, too slowly or too many at once.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include <sodium.h>
#include <sys/stat.h>

#include "export_support.h"
#include "station/core/settings_store.h"
#include "station/export/export_server.h"

using namespace txw;
using namespace txwtest;

namespace {

// Powers are held as whole tenths of a watt, so the default 5123 is served as 512.3. A test that
// passes another figure can tell the new snapshot from the old one in the output.
SnapshotPtr sampleSnapshot(std::int32_t forwardTenths = 5123) {
    auto s = std::make_shared<ExportSnapshot>();
    s->station = "Hilltop";
    s->raw = {true, 42, 9870, forwardTenths, 31, 355, 489, 122, 87, 310, 305};
    s->onAir = true;
    s->locked = true;
    s->telemetryUp = true;
    // Shown in the metrics labels padded with zeros to five digits: 42 becomes
    // transmitter="00042".
    s->transmitterId = 42;
    s->alarms = {{"temperature", "warning", true, true, false, QDateTime::currentDateTimeUtc()}};
    s->framesDecoded = 10;
    s->lastFrame = QDateTime::currentDateTimeUtc();
    s->time = s->lastFrame;
    return s;
}

HttpOptions loopback() {
    HttpOptions o;
    // Port 0 lets the system pick a free port, so tests do not collide with each other or with a
    // running station. The chosen port has to be read back with server->port() after the start.
    o.listen = {"127.0.0.1", 0};
    o.build = {"2.0.3", qVersion()};
    return o;
}

// HTTPS with a fresh self-signed certificate for 127.0.0.1 in `dir`.
bool withCertificate(const QTemporaryDir& dir, HttpOptions& o) {
    o.certFile = dir.filePath("cert.pem");
    o.keyFile = dir.filePath("key.pem");
    return makeCertificate(o.certFile, o.keyFile);
}

// A failed start only prints a warning, and the server is returned all the same. Tests that could
// fail here, such as those with a certificate, check that port() is not 0 before going on.
std::unique_ptr<ExportServer> started(const HttpOptions& o) {
    auto server = std::make_unique<ExportServer>();
    QString error;
    if (!server->start(o, &error)) qWarning("%s", qPrintable(error));
    // The snapshot goes in before the server is returned, so the first request of a test already
    // finds readings.
    server->setSnapshot(sampleSnapshot());
    return server;
}

// A cheap hash for tests: the stored form carries its own cost, so checking it stays fast.
QString quickHash(const char* password, unsigned long long ops = crypto_pwhash_OPSLIMIT_MIN,
                  std::size_t memory = crypto_pwhash_MEMLIMIT_MIN) {
    char hash[crypto_pwhash_STRBYTES];
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure. An empty string is the sign of failure here; hashing can also fail when the
    // memory it needs is not available.
    if (sodium_init() < 0 || crypto_pwhash_str(hash, password, strlen(password), ops, memory) != 0) return {};
    return QString::fromLatin1(hash);
}

// The line brings its own line end, so it can be put straight into a request before the closing
// blank line. Another `scheme` spelling sends the same credentials as different header text, which
// the login tests use to get past the remembered login.
QByteArray basic(const QByteArray& credentials, const QByteArray& scheme = "Basic") {
    return "Authorization: " + scheme + " " + credentials.toBase64() + "\r\n";
}

// Reads from the socket into `data` until `done` holds for it or `ms` pass.
bool readUntil(QAbstractSocket& socket, QByteArray& data, const std::function<bool(const QByteArray&)>& done,
               int ms = 5000) {
    return waitFor(
        [&] {
            // Waiting briefly in each round lets the socket take in data and notice a close, while
            // `done` and the time limit are still checked often. Bytes are appended to `data`, so
            // a caller can go on reading into the same buffer for a second answer.
            socket.waitForReadyRead(20);
            data += socket.readAll();
            return done(data);
        },
        ms);
}

// Opens `count` connections to the port (from `from` when given) and waits until each is
// connected or refused; the caller keeps them.
std::vector<std::unique_ptr<QTcpSocket>> connectMany(quint16 port, int count, const QHostAddress& from = {}) {
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < count; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        // Binding before connecting sets the source address. Other 127.0.0.x addresses reach the
        // same server but count there as different peers; port 0 leaves the source port to the
        // system.
        if (!from.isNull()) s->bind(from, 0);
        s->connectToHost(QHostAddress::LocalHost, port);
        sockets.push_back(std::move(s));
    }
    // The outcome of the wait is not reported: after 3 seconds some sockets may still be
    // connecting, so callers that depend on a connection must look at its state.
    waitFor(
        [&] {
            // Each round waits on the first socket still pending and then starts over, so the time
            // limit is checked between waits of 10 ms. A refused socket is back in the unconnected
            // state and counts as settled.
            for (auto& s : sockets)
                if (s->state() == QAbstractSocket::ConnectingState || s->state() == QAbstractSocket::HostLookupState) {
                    s->waitForConnected(10);
                    return false;
                }
            return true;
        },
        3000);
    return sockets;
}

// One GET over TLS, trusting `cert`; status 0 when no whole answer came within `ms`.
int tlsGetStatus(quint16 port, const QString& cert, const QByteArray& path, int ms) {
    QSslSocket socket;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The certificate is self-signed, so it has to be its own authority; with the default
    // authorities the client would reject it and the handshake would fail.
    tls.setCaCertificates(QSslCertificate::fromPath(cert));
    socket.setSslConfiguration(tls);
    socket.connectToHostEncrypted("127.0.0.1", port);
    QByteArray data;
    QElapsedTimer t;
    // The clock starts before the handshake, so handshake and answer share one budget: if the
    // handshake takes 3 of 5 seconds, 2 are left for reading.
    t.start();
    if (!socket.waitForEncrypted(ms)) return 0;
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    while (t.elapsed() < ms && !data.contains("\r\n\r\n")) {
        socket.waitForReadyRead(50);
        data += socket.readAll();
    }
    // "HTTP/1.1 " is nine bytes long, so the three digits at offset 9 are the status: "HTTP/1.1
    // 200 OK" gives 200.
    return data.startsWith("HTTP/1.1 ") ? data.mid(9, 3).toInt() : 0;
}

}  // namespace

// Qt Test runs the private slots as separate tests; the slot ending in _data is not a test but
// supplies the rows for its namesake. Each test builds its own server, so limits, remembered
// logins and failure counts do not carry over from one to the next.
class ExportServerTest : public QObject {
    Q_OBJECT
private slots:
    void servesTheThreePathsAndRefusesTheRest();
    void metricsPassPromtool();
    void basicAuthentication();
    void passwordChecksWaitOffTheServersThread();
    void guessingAddressIsSlowedThenRefused();
    void newLoginIsCheckedBeforeGuessersWhenChecksPileUp();
    void loginStoredByTheToolIsAccepted();
    void tlsWithTheConfiguredCertificate();
    void portInUseNamesAddressAndPort();
    void hugeRequestIsCutOffWithoutGrowing_data();
    void hugeRequestIsCutOffWithoutGrowing();
    void slowClientIsClosedWhileOthersAreServed();
    void floodOfConnectionsIsBounded();
    void headIsAnsweredLikeGetWithoutBody();
    void tlsSurvivesConnectionsThatNeverHandshake();
    void onePeerCannotTakeEveryPlace();
    void idlePlacesAreGivenUpWhenAllAreTaken();
};

void ExportServerTest::servesTheThreePathsAndRefusesTheRest() {
    auto server = started(loopback());
    QVERIFY(server->port() != 0);
    // Recorded on this thread; the server's thread hands each report over.
    std::vector<std::pair<QString, int>> served;
    // As the context object, `sink` belongs to this thread, so reports sent from the server's
    // thread are queued and run here, and `served` needs no lock. It is declared after `served`
    // and therefore destroyed first, which ends the connection before the vector is gone.
    QObject sink;
    connect(server.get(), &ExportServer::requestServed, &sink,
            [&](const QString& path, int status) { served.emplace_back(path, status); });

    const HttpReply metrics = httpGet(server->port(), "/metrics");
    QCOMPARE(metrics.status, 200);
    QCOMPARE(metrics.headers.value("content-type"), QByteArray("text/plain; version=0.0.4; charset=utf-8"));
    QVERIFY(metrics.body.contains("txwatch_forward_power_watts{station=\"Hilltop\",transmitter=\"00042\"} 512.3\n"));

    const HttpReply status = httpGet(server->port(), "/status.json");
    QCOMPARE(status.status, 200);
    const QJsonObject doc = QJsonDocument::fromJson(status.body).object();
    QCOMPARE(doc["forward_w"].toDouble(), 512.3);
    QVERIFY(doc["events"].isArray());

    const HttpReply page = httpGet(server->port(), "/");
    QCOMPARE(page.status, 200);
    QVERIFY(page.headers.value("content-type").startsWith("text/html"));
    QVERIFY(page.body.contains("status.json"));
    // No other site may frame the page.
    QVERIFY(page.headers.value("content-security-policy").contains("frame-ancestors 'none'"));

    // The state handed over later is what the next request shows, its events too.
    auto later = std::make_shared<ExportSnapshot>(*sampleSnapshot(7777));
    // The changes are made on a fresh copy before it is handed over. A snapshot already given to
    // setSnapshot is shared with the server's thread and must not be altered.
    later->events.resize(1);
    later->events[0].text = "first event";
    later->eventsVersion = 1;
    server->setSnapshot(later);
    QVERIFY(httpGet(server->port(), "/metrics").body.contains("} 777.7\n"));
    QVERIFY(httpGet(server->port(), "/status.json").body.contains("first event"));
    // Copying `later` keeps its first event, so the next answer must show both. An answer still
    // built from the earlier events would lack the second one.
    auto latest = std::make_shared<ExportSnapshot>(*later);
    latest->events.resize(2);
    latest->events[1].text = "second event";
    latest->eventsVersion = 2;
    server->setSnapshot(latest);
    const QByteArray both = httpGet(server->port(), "/status.json").body;
    QVERIFY(both.contains("first event") && both.contains("second event"));

    // The path is judged before the method: an unknown path gives 404 even for a POST, while a
    // known path with a method other than GET or HEAD gives 405 and must name the allowed ones.
    const struct {
        QByteArray request;
        int status;
    } refused[] = {
        {"GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n", 404},
        {"GET /metrics/extra HTTP/1.1\r\nHost: x\r\n\r\n", 404},
        {"POST /nothing HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 404},
        {"POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nSET", 405},
        {"PUT /status.json HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405},
        {"DELETE / HTTP/1.1\r\nHost: x\r\n\r\n", 405},
    };
    for (const auto& r : refused) {
        const HttpReply reply = httpExchange(server->port(), r.request);
        QCOMPARE(reply.status, r.status);
        if (r.status == 405) QCOMPARE(reply.headers.value("allow"), QByteArray("GET, HEAD"));
    }
    // Twelve is the sum of the six GETs above and the six refused requests. The reports arrive
    // through this thread's event queue, so the last may come after its HTTP answer and has to be
    // waited for.
    QVERIFY(waitFor([&] { return served.size() >= 12; }, 2000));
    QCOMPARE(served.at(0).first, QString("/metrics"));
    QCOMPARE(served.at(0).second, 200);
    QCOMPARE(served.back().second, 405);
}

void ExportServerTest::metricsPassPromtool() {
    auto server = started(loopback());
    const QByteArray withReadings = httpGet(server->port(), "/metrics").body;
    auto blank = std::make_shared<ExportSnapshot>(*sampleSnapshot());
    // The second text covers the state without valid readings, with a station name holding the
    // three characters that must be escaped in a Prometheus label value: quote, backslash and
    // newline.
    blank->raw.valid = false;
    blank->station = "quote\" back\\slash\nnewline";
    server->setSnapshot(blank);
    const QByteArray blanked = httpGet(server->port(), "/metrics").body;
    for (const QByteArray& text : {withReadings, blanked}) {
        QProcess promtool;
        // Messages on the error channel are merged into the output, so the check below sees them
        // whichever way promtool writes them.
        promtool.setProcessChannelMode(QProcess::MergedChannels);
        promtool.start("/usr/bin/promtool", {"check", "metrics"});
        QVERIFY2(promtool.waitForStarted(), "promtool is missing (scripts/bootstrap installs prometheus)");
        promtool.write(text);
        // promtool reads its standard input to the end; without closing the channel it would wait
        // for more and the test would time out.
        promtool.closeWriteChannel();
        QVERIFY(promtool.waitForFinished(20000));
        const QByteArray out = promtool.readAll();
        // Empty output is required besides exit code 0, so a mere lint remark fails the test too.
        // The metrics text is printed with it, to show which line was meant.
        QVERIFY2(promtool.exitCode() == 0 && out.trimmed().isEmpty(), (out + "\n" + text).constData());
    }
}

void ExportServerTest::basicAuthentication() {
    HttpOptions o = loopback();
    o.user = "ops";
    // The password holds a colon on purpose. Basic credentials are split at the first colon only,
    // so "ops:s3cret:with colon" must give user "ops" and password "s3cret:with colon"; a split at
    // the last one would refuse the right login.
    o.passwordHash = quickHash("s3cret:with colon");
    QVERIFY(!o.passwordHash.isEmpty());
    auto server = started(o);
    const auto with = [](const QByteArray& credentials) {
        return "Authorization: Basic " + credentials.toBase64() + "\r\n";
    };
    const HttpReply none = httpGet(server->port(), "/metrics");
    QCOMPARE(none.status, 401);
    QVERIFY(none.headers.value("www-authenticate").startsWith("Basic realm="));
    QVERIFY(!none.body.contains("txwatch_"));
    // Besides wrong passwords, the rows cover the parsing: the user name is case sensitive and the
    // scheme name is not, several spaces may follow the scheme, credentials without a colon are
    // refused, and "Basically" must not pass for "Basic" because it begins the same way.
    const struct {
        QByteArray header;
        int status;
    } cases[] = {
        {with("ops:s3cret:with colon"), 200},
        {with("ops:s3cret:with colon"), 200},  // the remembered answer
        {with("ops:s3cret"), 401},
        {with("Ops:s3cret:with colon"), 401},
        {with("ops"), 401},
        {"Authorization: basic " + QByteArray("ops:s3cret:with colon").toBase64() + "\r\n", 200},
        {"Authorization: BASIC   " + QByteArray("ops:s3cret:with colon").toBase64() + "\r\n", 200},
        {"Authorization: basic " + QByteArray("ops:wrong").toBase64() + "\r\n", 401},
        {"Authorization: Basically " + QByteArray("ops:s3cret:with colon").toBase64() + "\r\n", 401},
        {"Authorization: Bearer abc\r\n", 401},
        {"Authorization: Basic !!!!\r\n", 401},
    };
    for (const auto& c : cases) QCOMPARE(httpGet(server->port(), "/status.json", c.header).status, c.status);
    // The path and method rules come before the credentials.
    QCOMPARE(httpGet(server->port(), "/nothing").status, 404);
}

void ExportServerTest::passwordChecksWaitOffTheServersThread() {
    HttpOptions o = loopback();
    o.user = "ops";
    // The cost the password tool stores: a tenth of a second of a core and 64 MiB a check.
    o.passwordHash = quickHash("right", crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    auto server = started(o);
    // Four wrong logins from four addresses: their checks run one after another.
    std::vector<std::unique_ptr<QTcpSocket>> guessers;
    for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
        auto s = std::make_unique<QTcpSocket>();
        s->bind(QHostAddress(from), 0);
        s->connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(s->waitForConnected(3000));
        s->write("GET /metrics HTTP/1.1\r\nHost: x\r\n" + basic("ops:wrong" + QByteArray(from)) + "\r\n");
        // The requests must have left this side before the 404 is asked for, otherwise there might
        // be no checks for it to overtake.
        QVERIFY(s->waitForBytesWritten(3000));
        guessers.push_back(std::move(s));
    }
    // Meanwhile the server's thread answers at once what needs no check.
    QCOMPARE(httpGet(server->port(), "/nothing").status, 404);
    // Counts the guessers that already have an answer, without waiting for more. Had the 404 been
    // held behind the checks, all four would be answered by now; fewer than four shows that it
    // overtook at least one.
    int answered = 0;
    for (auto& s : guessers) {
        s->waitForReadyRead(0);
        answered += s->bytesAvailable() > 0;
    }
    QVERIFY2(answered < 4, "the 404 waited for every password check");
    for (auto& s : guessers) {
        QByteArray data;
        QVERIFY(readUntil(
            *s, data, [](const QByteArray& d) { return d.contains("\r\n\r\n"); }, 20000));
        QVERIFY2(data.startsWith("HTTP/1.1 401"), data.constData());
    }
    // Clients that go away while their check runs or waits get no answer, and cost nothing after.
    std::vector<std::unique_ptr<QTcpSocket>> gone;
    for (const char* from : {"127.0.0.6", "127.0.0.7"}) {
        auto s = std::make_unique<QTcpSocket>();
        s->bind(QHostAddress(from), 0);
        s->connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(s->waitForConnected(3000));
        s->write("GET /metrics HTTP/1.1\r\nHost: x\r\n" +
                 basic(from == QByteArray("127.0.0.6") ? "ops:right" : "ops:no") + "\r\n");
        QVERIFY(s->waitForBytesWritten(3000));
        gone.push_back(std::move(s));
    }
    // Destroying the sockets closes the connections without reading an answer. The login that
    // follows must still be checked and accepted, which shows that the abandoned checks did not
    // block the queue or upset the server.
    gone.clear();
    QCOMPARE(httpGet(server->port(), "/metrics", basic("ops:right")).status, 200);
}

void ExportServerTest::guessingAddressIsSlowedThenRefused() {
    HttpOptions o = loopback();
    o.user = "ops";
    o.passwordHash = quickHash("right");
    // With these limits an address gets its first two failures answered without delay and the
    // third and fourth after 300 ms each; after the fourth it is refused. First and largest delay
    // are equal, so the delay does not grow and the timing stays predictable.
    o.login.freeFailures = 2;
    o.login.firstDelayMs = 300;
    o.login.maxDelayMs = 300;
    o.login.maxFailures = 4;
    auto server = started(o);
    const QString guesser = "127.0.0.2";
    // A scraper on the guesser's address whose login was accepted before stays served.
    QCOMPARE(httpGet(server->port(), "/metrics", basic("ops:right"), guesser).status, 200);
    QElapsedTimer t;
    for (int i = 1; i <= 4; ++i) {
        t.start();
        QCOMPARE(httpGet(server->port(), "/metrics", basic("ops:guess" + QByteArray::number(i)), guesser).status, 401);
        // Only a lower bound is checked, as a loaded machine can make any answer slower. The timer
        // is restarted for each guess, so the delays do not add up.
        if (i > 2) QVERIFY2(t.elapsed() >= 300, qPrintable(QString::number(t.elapsed())));  // slowed
    }
    // Past the rate: refused before any check, saying when to come back.
    const HttpReply refused = httpGet(server->port(), "/metrics", basic("ops:guess5"), guesser);
    // 429 rather than 401 tells the two stages apart: a 401 follows a failed login, while a 429
    // means the address has used up its failures, whatever password it sends.
    QCOMPARE(refused.status, 429);
    QVERIFY(refused.headers.value("retry-after").toInt() > 0);
    QVERIFY(!refused.body.contains("txwatch_"));
    // Even the right password, written otherwise, is not checked for that address now ...
    QCOMPARE(httpGet(server->port(), "/metrics", basic("ops:right", "basic"), guesser).status, 429);
    // ... while the remembered login from it is, and every other address is served as before.
    QCOMPARE(httpGet(server->port(), "/metrics", basic("ops:right"), guesser).status, 200);
    // This request comes from the default address, which has no failures yet, so even the spelling
    // that was just refused for the guesser is checked and accepted.
    QCOMPARE(httpGet(server->port(), "/metrics", basic("ops:right", "basic")).status, 200);
    QCOMPARE(httpGet(server->port(), "/metrics", basic("ops:wrong")).status, 401);
}

void ExportServerTest::newLoginIsCheckedBeforeGuessersWhenChecksPileUp() {
    HttpOptions o = loopback();
    o.user = "ops";
    o.passwordHash = quickHash("right", crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    auto server = started(o);
    QStringList guessers;
    for (int i = 2; i < 10; ++i) guessers << QStringLiteral("127.0.0.%1").arg(i);
    // Each guesser has failed once ...
    for (const QString& from : guessers)
        QCOMPARE(httpGet(server->port(), "/metrics", basic("ops:first"), from).status, 401);
    // ... and now sends two more at once: more than there are places for checks.
    std::vector<std::unique_ptr<QTcpSocket>> pending;
    for (const QString& from : guessers)
        for (int i = 0; i < 2; ++i) {
            auto s = std::make_unique<QTcpSocket>();
            s->bind(QHostAddress(from), 0);
            s->connectToHost(QHostAddress::LocalHost, server->port());
            pending.push_back(std::move(s));
        }
    for (std::size_t i = 0; i < pending.size(); ++i) {
        QVERIFY(pending[i]->waitForConnected(3000));
        // The number makes each password different, "again0" to "again15", so no two of the
        // pending requests carry the same credentials.
        pending[i]->write("GET /metrics HTTP/1.1\r\nHost: x\r\n" + basic("ops:again" + QByteArray::number(int(i))) +
                          "\r\n");
    }
    for (auto& s : pending) QVERIFY(s->waitForBytesWritten(3000));
    // A login never seen before, from an address that never failed, is checked before the
    // guessers' next tries, not turned away because they took every place.
    const HttpReply scraper = httpExchange(
        server->port(), "GET /metrics HTTP/1.1\r\nHost: x\r\n" + basic("ops:right") + "\r\n", 20000, "127.0.0.20");
    QCOMPARE(scraper.status, 200);
    // Each of the sixteen must get some answer: 401 when its check was run and failed, or 503 when
    // it was turned away. A connection left hanging would fail in readUntil after 30 seconds.
    int guessesAnswered = 0;
    for (auto& s : pending) {
        QByteArray data;
        QVERIFY(readUntil(
            *s, data, [](const QByteArray& d) { return d.contains("\r\n\r\n"); }, 30000));
        guessesAnswered += data.startsWith("HTTP/1.1 401") || data.startsWith("HTTP/1.1 503");
    }
    QCOMPARE(guessesAnswered, int(pending.size()));
}

void ExportServerTest::loginStoredByTheToolIsAccepted() {
    QTemporaryDir profile;
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The tool looks for its settings below this directory, so it writes into the temporary
    // profile and leaves the real settings of whoever runs the test alone.
    env.insert("XDG_CONFIG_HOME", profile.path());
    tool.setProcessEnvironment(env);
    tool.start(qEnvironmentVariable("TXWATCH_BIN_DIR") + "/txwatch-passwd", {"--export", "--user", "ops"});
    QVERIFY(tool.waitForStarted(5000));
    // The same password on two lines, as entry and confirmation. The space inside it must survive
    // into the stored hash, since the login below uses it unchanged.
    tool.write("pass word\npass word\n");
    tool.closeWriteChannel();
    QVERIFY(tool.waitForFinished(30000));
    QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());

    SettingsStore store(profile.path() + "/Vesk/Vesk.conf");
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(store.path()).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: the file holds a password
    // hash, so only its owner may read or write it.
    QCOMPARE(st.st_mode & 0777, 0600u);
    // With --export the tool must leave the hash of the other login, under [Login], unset; the
    // export endpoint has credentials of its own.
    QVERIFY(store.read("Login", "PasswordHash", "").isEmpty());
    ExportSettings settings = readExportSettings(store);
    // Only the address is replaced, to get a free loopback port. User and hash stay as read from
    // the file, so the whole way from tool to server is tested.
    settings.listen = ListenAddress{"127.0.0.1", 0};
    auto server = started(httpOptionsOf(settings, {}));
    QCOMPARE(
        httpGet(server->port(), "/metrics", "Authorization: Basic " + QByteArray("ops:pass word").toBase64() + "\r\n")
            .status,
        200);
    QCOMPARE(httpGet(server->port(), "/metrics").status, 401);
}

void ExportServerTest::tlsWithTheConfiguredCertificate() {
    QTemporaryDir dir;
    HttpOptions o = loopback();
    QVERIFY(withCertificate(dir, o));
    const QString cert = o.certFile;
    auto server = started(o);
    QVERIFY(server->port() != 0);

    QSslSocket socket;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(cert));
    socket.setSslConfiguration(tls);
    socket.connectToHostEncrypted("127.0.0.1", server->port());
    QVERIFY2(socket.waitForEncrypted(10000), qPrintable(socket.errorString()));
    socket.write("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray data;
    // The awaited name stands in the body, so the wait ends only once readings have come through
    // the encrypted connection, not just the headers.
    QVERIFY(readUntil(
        socket, data, [&](const QByteArray& d) { return d.contains("txwatch_build_info"); }, 10000));
    QVERIFY(data.startsWith("HTTP/1.1 200"));

    // Plain HTTP on the TLS port gets no readings.
    QVERIFY(!httpGet(server->port(), "/metrics").body.contains("txwatch_"));

    // A key file that holds no key: a message naming the key, no endpoint.
    HttpOptions bad = loopback();
    // The certificate file is valid PEM but contains no private key, so the start must fail on the
    // key and not on the certificate.
    bad.certFile = cert;
    bad.keyFile = cert;
    ExportServer refused;
    QString error;
    QVERIFY(!refused.start(bad, &error));
    QVERIFY2(error.contains("[Export] TlsKey"), qPrintable(error));
}

void ExportServerTest::portInUseNamesAddressAndPort() {
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    HttpOptions o = loopback();
    o.listen.port = holder.serverPort();
    ExportServer server;
    QString error;
    QVERIFY(!server.start(o, &error));
    QVERIFY2(error.contains(QStringLiteral("127.0.0.1:%1").arg(holder.serverPort())), qPrintable(error));
    // After a failed start the port reads 0, which is what other tests rely on to notice that
    // there is no endpoint.
    QCOMPARE(server.port(), quint16(0));
    // After the failure the server can still be started elsewhere.
    o.listen.port = 0;
    QVERIFY(server.start(o, &error));
    // No snapshot has been set on this server, as it was not made by started(); /metrics must
    // answer 200 even then.
    QCOMPARE(httpGet(server.port(), "/metrics").status, 200);
}

void ExportServerTest::hugeRequestIsCutOffWithoutGrowing_data() {
    QTest::addColumn<int>("deadlineMs");
    QTest::newRow("deadline 1 s") << 1000;
    // Far beyond the wait below: only the size bound can close the connection in time.
    QTest::newRow("size bound before the deadline") << 60000;
}

void ExportServerTest::hugeRequestIsCutOffWithoutGrowing() {
    QFETCH(int, deadlineMs);
    HttpOptions o = loopback();
    o.limits.requestTimeoutMs = deadlineMs;
    auto server = started(o);
    // Server and client run in the same process, so this measures both. Whatever the client queues
    // counts as growth too, which is why the loop below limits it.
    const long before = residentKiB();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server->port());
    QVERIFY(socket.waitForConnected(3000));
    // The header line is left open, so the request never becomes complete and the server has to
    // end it by size or by time.
    socket.write("GET /metrics HTTP/1.1\r\nHost: x\r\nX-Fill: ");
    const QByteArray chunk(64 * 1024, 'a');
    qint64 pushed = 0;
    QElapsedTimer t;
    t.start();
    // Push while the kernel takes it, until the server hangs up (or 64 MiB went out).
    while (socket.state() == QAbstractSocket::ConnectedState && pushed < 64LL * 1024 * 1024 && t.elapsed() < 8000) {
        // New data is queued only while less than 256 KiB waits to go out. Otherwise the client's
        // own buffer could grow by megabytes and spoil the memory measurement.
        if (socket.bytesToWrite() < 256 * 1024) {
            socket.write(chunk);
            pushed += chunk.size();
        }
        socket.waitForBytesWritten(20);
    }
    // The close may be noticed only after the loop. Loop and wait together last about 13 seconds
    // at most, far less than the 60 second deadline of the second row, so there the close must
    // come from the size bound.
    QVERIFY(waitFor(
        [&] {
            socket.waitForReadyRead(10);
            return socket.state() != QAbstractSocket::ConnectedState;
        },
        5000));
    QVERIFY2(pushed < 64LL * 1024 * 1024, "the server read a 64 MiB request");
    const long grown = residentKiB() - before;
    QVERIFY2(grown < 32 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(grown)));
    QCOMPARE(httpGet(server->port(), "/metrics").status, 200);
}

void ExportServerTest::slowClientIsClosedWhileOthersAreServed() {
    HttpOptions o = loopback();
    o.limits.requestTimeoutMs = 800;
    auto server = started(o);
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, server->port());
    QVERIFY(slow.waitForConnected(3000));
    // The request is 248 bytes long and has no closing blank line. At about 50 ms a byte it would
    // take some 12 seconds, so the bytes do not run out before the loop's limit of 6 seconds.
    const QByteArray request = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + QByteArray(200, 'z');
    QElapsedTimer t;
    t.start();
    int sent = 0;
    bool othersServed = true;
    // One byte every 50 ms: always active, never a whole request.
    while (slow.state() == QAbstractSocket::ConnectedState && t.elapsed() < 6000 && sent < request.size()) {
        slow.write(request.mid(sent++, 1));
        slow.waitForBytesWritten(50);
        slow.waitForReadyRead(50);
        // Every tenth byte another client asks for the status. The 800 ms deadline falls around
        // the sixteenth byte, so the first of these requests normally comes while the slow client
        // still holds its connection.
        if (sent % 10 == 0) othersServed = othersServed && httpGet(server->port(), "/status.json").status == 200;
    }
    QVERIFY2(slow.state() != QAbstractSocket::ConnectedState, "the slow client was never closed");
    // The deadline covers the whole request. If each byte restarted it, a client sending every 50
    // ms would stay connected until the loop gave up at 6 seconds.
    QVERIFY(t.elapsed() < 4000);
    QVERIFY(othersServed);
    QVERIFY(!slow.readAll().contains("txwatch_"));
}

void ExportServerTest::floodOfConnectionsIsBounded() {
    HttpOptions o = loopback();
    o.limits.requestTimeoutMs = 1000;
    o.limits.maxConnections = 32;
    auto server = started(o);
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    // All 300 come from one address, so a limit per peer may keep fewer than 32 of them; the check
    // below asks only for no more than the total limit.
    for (int i = 0; i < 300; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, server->port());
        flood.push_back(std::move(s));
    }
    const auto open = [&] {
        int n = 0;
        for (auto& s : flood) {
            // A zero wait lets the socket notice that the server has closed it; without it the
            // state would stay connected and the count would not fall.
            s->waitForReadyRead(0);
            if (s->state() == QAbstractSocket::ConnectedState || s->state() == QAbstractSocket::ConnectingState) ++n;
        }
        return n;
    };
    // Beyond the limit they are closed at once; the rest when their time is up.
    QVERIFY(waitFor([&] { return open() <= 32; }, 3000));
    // None of these clients sends a byte, so the 1000 ms request deadline has to run from the
    // connection itself and not from the first data.
    QVERIFY(waitFor([&] { return open() == 0; }, 5000));
    QCOMPARE(httpGet(server->port(), "/metrics").status, 200);
    // Malformed requests get no readings and leave the server serving.
    for (const QByteArray& junk :
         {QByteArray("GARBAGE\r\n\r\n"), QByteArray("\x00\x01\x02\r\n\r\n", 7), QByteArray("GET / HTTP/9.9\r\n\r\n"),
          QByteArray("GET /metrics HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nZZZ\r\n")})
        QVERIFY2(!httpExchange(server->port(), junk, 1500).body.contains("txwatch_forward"), junk.constData());
    QCOMPARE(httpGet(server->port(), "/metrics").status, 200);
}

void ExportServerTest::headIsAnsweredLikeGetWithoutBody() {
    auto server = started(loopback());
    for (const QByteArray& path : {QByteArray("/metrics"), QByteArray("/status.json"), QByteArray("/")}) {
        // The GET answer is the reference for the headers HEAD must give, and its last bytes mark
        // the end of the second answer below.
        const HttpReply get = httpGet(server->port(), path);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(socket.waitForConnected(3000));
        socket.write("HEAD " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray data;
        QVERIFY(readUntil(
            socket, data, [&](const QByteArray& d) { return d.contains("\r\n\r\n"); }, 5000));
        // The next answer on the connection follows the headers directly: no body between.
        socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        // Complete when two status lines have arrived and the data ends like the reference body.
        // Comparing only the last 16 bytes leaves room for the time inside /status.json, which
        // differs between requests.
        QVERIFY(readUntil(
            socket, data,
            [&](const QByteArray& d) { return d.count("HTTP/1.1 200") == 2 && d.endsWith(get.body.right(16)); }, 5000));
        // The first position after the headers of the HEAD answer. A body sent by mistake would
        // stand here, in place of the second status line.
        const qsizetype end = data.indexOf("\r\n\r\n") + 4;
        QVERIFY2(data.mid(end).startsWith("HTTP/1.1 200"), data.left(end + 64).constData());
        QVERIFY(data.startsWith("HTTP/1.1 200"));
        QVERIFY(data.left(end).toLower().contains("content-type: " + get.headers.value("content-type")));
        // HEAD announces the length of the body that GET would send, although none follows.
        QVERIFY(data.left(end).contains("Content-Length: " + QByteArray::number(get.body.size())) ||
                path == "/status.json");  // the time in it moves
    }
    // HEAD of an unknown path is refused as GET is, still without a body.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server->port());
    QVERIFY(socket.waitForConnected(3000));
    socket.write("HEAD /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray data;
    QVERIFY(readUntil(
        socket, data, [&](const QByteArray& d) { return d.contains("\r\n\r\n"); }, 5000));
    QVERIFY(data.startsWith("HTTP/1.1 404"));
    // A body might come in a later packet than the headers, so the test gives it 200 ms before it
    // concludes that there is none.
    socket.waitForReadyRead(200);
    QVERIFY(data.endsWith("\r\n\r\n") && socket.readAll().isEmpty());
}

void ExportServerTest::tlsSurvivesConnectionsThatNeverHandshake() {
    QTemporaryDir dir;
    HttpOptions o = loopback();
    QVERIFY(withCertificate(dir, o));
    const QString cert = o.certFile;
    // Long enough that nothing is freed by a deadline while the test runs.
    o.limits.handshakeTimeoutMs = 60000;
    // Both deadlines are a minute, far beyond the waits below, so a place that becomes free was
    // freed by the server's handling of the connection and not by the clock.
    o.limits.requestTimeoutMs = 60000;
    auto server = started(o);
    QVERIFY(server->port() != 0);
    // A first request shows that the endpoint works before it is put under load, so a later
    // failure can be put down to the connections opened in between.
    QCOMPARE(tlsGetStatus(server->port(), cert, "/metrics", 10000), 200);

    // A port scan: connect and close at once, in bursts.
    for (int burst = 0; burst < 10; ++burst)
        for (auto& s : connectMany(server->port(), 50)) s->abort();
    // Health checks that connect and stay, never starting TLS.
    const auto idle = connectMany(server->port(), 200);
    // The wedge left the endpoint answering nobody; a bound of seconds only keeps a loaded
    // machine from failing it.
    QCOMPARE(tlsGetStatus(server->port(), cert, "/metrics", 5000), 200);

    // Garbage instead of a ClientHello: each is closed, none holds its place.
    auto garbage = connectMany(server->port(), 100);
    // The length is given explicitly because the bytes at the end are not text: 18 for the plain
    // request and 5 that begin like a TLS record, 23 in all.
    for (auto& s : garbage) s->write(QByteArray("GET / HTTP/1.1\r\n\r\n\x16\x03\x01\xff\xff", 23));
    QVERIFY(waitFor(
        [&] {
            int open = 0;
            for (auto& s : garbage) {
                s->waitForReadyRead(0);
                s->readAll();
                if (s->state() == QAbstractSocket::ConnectedState) ++open;
            }
            return open == 0;
        },
        10000));
    // The 200 silent connections in `idle` are still held here, so this request has to be served
    // alongside them.
    QCOMPARE(tlsGetStatus(server->port(), cert, "/status.json", 5000), 200);
}

void ExportServerTest::onePeerCannotTakeEveryPlace() {
    HttpOptions o = loopback();
    o.limits.requestTimeoutMs = 60000;
    auto server = started(o);
    const QHostAddress neighbour("127.0.0.2");
    const auto held = connectMany(server->port(), 200, neighbour);
    int connected = 0;
    // A connection counts as made once the system has accepted it, even if the server closes it
    // right after. The figure may therefore exceed the limit per peer; it only proves that the
    // second loopback address works.
    for (auto& s : held) connected += s->state() == QAbstractSocket::ConnectedState;
    QVERIFY2(connected > 0, "no connection from 127.0.0.2 (loopback aliases missing?)");
    for (int i = 0; i < 40; ++i) QCOMPARE(httpGet(server->port(), "/metrics").status, 200);
    // The neighbour keeps its few places; it is not cut off.
    int kept = 0;
    for (auto& s : held) {
        s->waitForReadyRead(0);
        kept += s->state() == QAbstractSocket::ConnectedState;
    }
    // The lower bound matters as much as the upper: a peer over its limit loses the excess
    // connections, not the ones within it.
    QVERIFY2(kept >= 1 && kept <= o.limits.maxPerPeer, qPrintable(QString::number(kept)));
}

void ExportServerTest::idlePlacesAreGivenUpWhenAllAreTaken() {
    HttpOptions o = loopback();
    o.limits.requestTimeoutMs = 60000;
    o.limits.maxConnections = 12;
    o.limits.maxPerPeer = 6;
    auto server = started(o);
    // Two neighbours with six idle connections each reach both limits exactly: 6 per peer and 12
    // in all. Any further client gets in only if an idle connection is closed for it.
    const auto first = connectMany(server->port(), 6, QHostAddress("127.0.0.2"));
    const auto second = connectMany(server->port(), 6, QHostAddress("127.0.0.3"));
    // A request under way is not given up for a newcomer.
    QTcpSocket busy;
    busy.bind(QHostAddress("127.0.0.4"), 0);
    busy.connectToHost(QHostAddress::LocalHost, server->port());
    QVERIFY(busy.waitForConnected(3000));
    // The request line and one header without the closing blank line: the server has begun a
    // request here and cannot answer it yet, unlike the idle connections, which have sent nothing.
    busy.write("GET /metrics HTTP/1.1\r\nHost: x\r\n");
    QVERIFY(busy.waitForBytesWritten(3000));
    // Twenty newcomers, one after another, need a place while the busy client waits; each must be
    // served without its connection being taken.
    for (int i = 0; i < 20; ++i) QCOMPARE(httpGet(server->port(), "/status.json").status, 200);
    // The blank line completes the request. A full answer with readings proves that the connection
    // was kept all along.
    busy.write("\r\n");
    QByteArray answer;
    QVERIFY(readUntil(
        busy, answer, [&](const QByteArray& d) { return d.contains("txwatch_build_info"); }, 5000));
}

// Sets up an application object without a user interface, so the tests have the event handling
// that queued signals need and run on machines without a display.
QTEST_GUILESS_MAIN(ExportServerTest)
#include "export_server_test.moc"
