// The endpoint's basic authentication under a password-guessing attack: wrong logins, many at a
// time, against the cost the password tool stores (a tenth of a second of a core and 64 MiB a
// check), with a right scraper every second beside them. Prints the right scrapes' latency
// (median and worst), what the guesses got, and the process's memory before, at its peak and
// after. bench/login-attack builds and runs it in Release.
//   txwatch_login_attack [--guesses N] [--parallel N] [--addresses N] [--cold]
// --cold: the scraper's login is not yet remembered when the attack begins (a station restarted
// in the middle of one).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QTcpSocket>
#include <QTimer>

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "station/export/export_server.h"

namespace {

long residentKiB() {
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * 4 : -1;
}

int argument(const QStringList& args, const QString& name, int fallback) {
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? std::max(1, args[i + 1].toInt()) : fallback;
}

// One request on a new connection; `done` gets the status (0: closed without an answer).
void request(quint16 port, const QString& from, const QByteArray& credentials, std::function<void(int)> done) {
    auto* socket = new QTcpSocket;
    if (!from.isEmpty()) socket->bind(QHostAddress(from), 0);
    auto data = std::make_shared<QByteArray>();
    auto finished = std::make_shared<bool>(false);
    const auto end = [socket, finished, done](int status) {
        if (std::exchange(*finished, true)) return;
        done(status);
        socket->deleteLater();
    };
    QObject::connect(socket, &QTcpSocket::connected, socket, [socket, credentials] {
        socket->write("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic " + credentials.toBase64() +
                      "\r\n\r\n");
    });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, data, end] {
        *data += socket->readAll();
        const qsizetype head = data->indexOf("\r\n\r\n");
        if (head < 0) return;
        const qsizetype at = data->indexOf("Content-Length: ");
        const qsizetype length = at < 0 ? 0 : data->mid(at + 16, data->indexOf("\r\n", at) - at - 16).toLongLong();
        if (data->size() >= head + 4 + length) end(data->mid(9, 3).toInt());
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [end] { end(0); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [end] { end(0); });
    socket->connectToHost(QHostAddress::LocalHost, port);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int guesses = argument(args, "--guesses", 400);
    const int parallel = argument(args, "--parallel", 64);
    const int addresses = argument(args, "--addresses", 1);
    const bool cold = args.contains("--cold");

    char hash[crypto_pwhash_STRBYTES];
    if (sodium_init() < 0 || crypto_pwhash_str(hash, "right password", 14, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                               crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return 1;
    txw::HttpOptions o;
    o.listen = {"127.0.0.1", 0};
    o.user = "prometheus";
    o.passwordHash = QString::fromLatin1(hash);
    txw::ExportServer server;
    QString error;
    if (!server.start(o, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    server.setSnapshot(std::make_shared<txw::ExportSnapshot>());
    const quint16 port = server.port();

    // The scraper has been scraping before the attack begins, as Prometheus would have.
    std::vector<qint64> latencies;
    int scrapesFailed = 0;
    QElapsedTimer clock;
    clock.start();
    const auto scrape = [&] {
        const qint64 began = clock.elapsed();
        request(port, {}, "prometheus:right password", [&, began](int status) {
            latencies.push_back(clock.elapsed() - began);
            if (status != 200) ++scrapesFailed;
        });
    };
    if (!cold) {
        scrape();
        while (latencies.empty()) app.processEvents(QEventLoop::WaitForMoreEvents);
        latencies.clear();
    }
    const long before = residentKiB();
    long peak = before;

    QMap<int, int> outcomes;
    int sent = 0, answered = 0;
    std::function<void()> guess = [&] {
        if (sent >= guesses) return;
        const int n = sent++;
        const QString from = addresses > 1 ? QStringLiteral("127.0.1.%1").arg(1 + n % addresses) : "127.0.0.2";
        request(port, from, "prometheus:guess" + QByteArray::number(n), [&](int status) {
            ++outcomes[status];
            ++answered;
            guess();
        });
    };
    const qint64 attackBegan = clock.elapsed();
    for (int i = 0; i < parallel; ++i) guess();
    if (cold) QTimer::singleShot(100, scrape);
    QTimer scraper;
    QObject::connect(&scraper, &QTimer::timeout, scrape);
    scraper.start(1000);
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, residentKiB()); });
    sampler.start(20);
    qint64 attackTook = -1;
    // At least 20 scrapes, and until every guess is answered.
    while (answered < guesses || latencies.size() < 20) {
        app.processEvents(QEventLoop::WaitForMoreEvents);
        if (answered >= guesses && attackTook < 0) attackTook = clock.elapsed() - attackBegan;
    }
    scraper.stop();
    sampler.stop();
    const long after = residentKiB();

    std::vector<qint64> sorted = latencies;
    std::sort(sorted.begin(), sorted.end());
    std::printf("guesses %d, %d at a time, from %d address(es)%s; answered in %.1f s:", guesses, parallel, addresses,
                cold ? ", scraper not yet remembered" : "", attackTook / 1000.0);
    for (auto it = outcomes.begin(); it != outcomes.end(); ++it)
        std::printf(" %s %d", it.key() == 0 ? "closed" : qPrintable(QString::number(it.key())), it.value());
    std::printf("\nright scrapes %zu (%d not 200): median %lld ms, worst %lld ms\n", sorted.size(), scrapesFailed,
                static_cast<long long>(sorted[sorted.size() / 2]), static_cast<long long>(sorted.back()));
    std::printf("resident: before %ld KiB, peak %ld KiB (+%ld), after %ld KiB (+%ld)\n", before, peak, peak - before,
                after, after - before);
    return 0;
}
