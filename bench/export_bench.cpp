// The exporters' costs: rendering the metrics and the status document, the main thread's share
// of a status update (a new snapshot handed to the endpoint), and a whole scrape of /metrics
// over a kept-alive loopback connection, answered by the endpoint's own thread; and the SNMP
// agent's share of the same snapshots.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTcpSocket>

#include "station/export/export_feed.h"
#include "station/export/export_server.h"
#include "station/snmp/snmp_agent.h"
#include "station/snmp/snmp_tree.h"

#include <unistd.h>

namespace {

txw::ExportSnapshot busySnapshot() {
    txw::ExportSnapshot s;
    s.station = "Hilltop";
    s.raw = {true, 42, 9870, 5123, 31, 355, 489, 122, 87, 310, 305};
    s.onAir = s.locked = s.telemetryUp = true;
    s.transmitterId = 42;
    for (const char* name : {"temperature", "reflected", "unlock", "off_air", "telemetry"})
        s.alarms.push_back({name, "warning", true, false, false, {}});
    for (int i = 0; i < 20; ++i) {
        txw::JournalEvent e;
        e.time = QDateTime::currentDateTimeUtc();
        e.kind = "alarm.raised";
        e.severity = "warning";
        e.text = QStringLiteral("Temperature above the threshold (%1)").arg(i);
        s.events.push_back(e);
    }
    s.framesDecoded = 123456;
    s.lastFrame = s.time = QDateTime::currentDateTimeUtc();
    return s;
}

void BM_RenderMetrics(benchmark::State& state) {
    const txw::ExportSnapshot s = busySnapshot();
    const txw::BuildInfo build{"2.0.3", "6.4.2"};
    for (auto _ : state) benchmark::DoNotOptimize(txw::renderMetrics(s, build));
}
BENCHMARK(BM_RenderMetrics);

void BM_StatusJson(benchmark::State& state) {
    const txw::ExportSnapshot s = busySnapshot();
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument(txw::statusDocument(s, true)).toJson(QJsonDocument::Compact));
}
BENCHMARK(BM_StatusJson);

// Status updates of the busy snapshot's readings through a feed with the recent events, each
// handed to `sink` (80 of these a second at the line's limit).
void feedUpdates(benchmark::State& state, txw::ExportFeed::Sink sink) {
    txw::ExportFeed feed("Hilltop");
    feed.addSink(std::move(sink));
    for (int i = 0; i < 20; ++i) feed.onEvent(busySnapshot().events[static_cast<size_t>(i)]);
    txw::TxStatus status;
    status.raw = busySnapshot().raw;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state) feed.onStatus(status, txw::UpdateSource::Serial, now);
}

// What a status update costs the main thread with the endpoint on.
void BM_FeedUpdateToServer(benchmark::State& state) {
    txw::ExportServer server;
    feedUpdates(state, [&](const txw::SnapshotPtr& s) { server.setSnapshot(s); });
}
BENCHMARK(BM_FeedUpdateToServer);

// The endpoint on a loopback port with the busy snapshot; false (and the bench skipped) when
// it cannot listen.
bool serving(txw::ExportServer& server, benchmark::State& state) {
    txw::HttpOptions o;
    o.listen = {"127.0.0.1", 0};
    QString error;
    if (!server.start(o, &error)) {
        state.SkipWithError(qPrintable(error));
        return false;
    }
    server.setSnapshot(std::make_shared<const txw::ExportSnapshot>(busySnapshot()));
    return true;
}

// One scrape: request written, whole answer read (Content-Length), connection kept.
void BM_ScrapeMetrics(benchmark::State& state) {
    txw::ExportServer server;
    if (!serving(server, state)) return;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    if (!socket.waitForConnected(3000)) {
        state.SkipWithError("no connection");
        return;
    }
    const QByteArray request = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    double worstMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        socket.write(request);
        QByteArray data;
        qsizetype want = -1;
        while (want < 0 || data.size() < want) {
            if (!socket.waitForReadyRead(3000)) {
                state.SkipWithError("no answer");
                return;
            }
            data += socket.readAll();
            const qsizetype head = data.indexOf("\r\n\r\n");
            if (head >= 0 && want < 0) {
                const qsizetype at = data.indexOf("Content-Length: ");
                want = head + 4 + data.mid(at + 16, data.indexOf("\r\n", at) - at - 16).toLongLong();
            }
        }
        worstMs = std::max(worstMs, static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    state.counters["worst_ms"] = worstMs;
}
BENCHMARK(BM_ScrapeMetrics)->UseRealTime();

}  // namespace

namespace {

// CPU time so far, in ms, of this process's thread named `name` (Qt names a QThread's system
// thread after its object name); -1 when there is none.
double threadCpuMs(const QByteArray& name) {
    for (const QString& tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + tid + "/comm");
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name) continue;
        QFile stat("/proc/self/task/" + tid + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) return -1;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // utime and stime are fields 14 and 15 of the line, 11 and 12 after the name.
        return (fields.value(11).toDouble() + fields.value(12).toDouble()) * 1000.0 /
               static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    return -1;
}

// 100 page clients on kept-alive connections, each asking for /status.json once a second: one
// iteration is one such second (all hundred answers). The process's CPU time includes the
// clients' own share; server_core_pct, the endpoint thread's CPU per second of polling, is the
// figure to hold against 1 % of a core.
void BM_HundredPageClients(benchmark::State& state) {
    txw::ExportServer server;
    if (!serving(server, state)) return;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 100; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, server.port());
        if (!s->waitForConnected(3000)) {
            state.SkipWithError("no connection");
            return;
        }
        clients.push_back(std::move(s));
    }
    const QByteArray request = "GET /status.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const double serverBefore = threadCpuMs("export-http");
    for (auto _ : state) {
        for (auto& c : clients) c->write(request);
        for (auto& c : clients) {
            QByteArray data;
            while (!data.contains("}") || !data.endsWith("}")) {
                if (!c->waitForReadyRead(3000)) {
                    state.SkipWithError("no answer");
                    return;
                }
                data += c->readAll();
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * 100);
    // The endpoint's own share: its thread's CPU per second of polling, as a percentage of a core.
    state.counters["server_core_pct"] =
        (threadCpuMs("export-http") - serverBefore) / static_cast<double>(state.iterations()) / 1000.0 * 100.0;
}
BENCHMARK(BM_HundredPageClients)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// The SNMP agent's own share of its work: the tree a snapshot shows (built again once per
// changed snapshot, when a request comes), a walk of all of it row by row as GETNEXT does, and
// what a status update costs the main thread with the agent's sink on (a pointer swapped under
// a mutex). bench/snmp measures walks through a real snmpd and the station at the line's limit.
txw::ExportSnapshot activeAlarmsSnapshot() {
    txw::ExportSnapshot s = busySnapshot();
    for (txw::AlarmState& a : s.alarms) {
        a.active = true;
        a.since = s.time;
    }
    return s;
}

void BM_SnmpBuildTree(benchmark::State& state) {
    const txw::ExportSnapshot s = activeAlarmsSnapshot();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state) benchmark::DoNotOptimize(txw::snmp::buildTree(s, "2.0.3", now));
}
BENCHMARK(BM_SnmpBuildTree);

void BM_SnmpWalkAllRows(benchmark::State& state) {
    const txw::snmp::Tree tree = txw::snmp::buildTree(activeAlarmsSnapshot(), "2.0.3", QDateTime::currentDateTimeUtc());
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (const txw::snmp::Oid& root : txw::snmp::registeredRoots()) {
            txw::snmp::Oid at = root;
            while (const txw::snmp::Row* r = tree.next(at, root)) {
                at = r->oid;
                ++rows;
            }
        }
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_SnmpWalkAllRows);

// The main thread's share of a status update with the agent attached (not started: the sink
// is what the main thread runs either way).
void BM_FeedUpdateToSnmpAgent(benchmark::State& state) {
    txw::SnmpAgent agent({QString(), "2.0.3"});
    feedUpdates(state, [&](const txw::SnapshotPtr& s) { agent.setSnapshot(s); });
}
BENCHMARK(BM_FeedUpdateToSnmpAgent);

}  // namespace
