// The station's cost as a real process, each station on a throwaway profile under the work
// folder. Side by side at the line's limit: the floor (a bare C reader), the peer (a plain Qt
// display) and three stations (one in the tray, one with its window shown, one without a window,
// `--headless`), each on its own pty,
// fed the same frames by one writer. Then the idle station with its serial link open and
// without any link, and the start-up. Prints one JSON object for bench/report.
//   txwatch_station_probe --bin DIR --work DIR [--seconds N] [--startups K] [--station-env NAME=VALUE]...
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "bench/line_writer.h"
#include "bench/proc_sample.h"
#include "bench/rewrite_counter.h"

namespace txbench {
namespace {

constexpr int kLineRate = 80;      // frames per second at 19200 bit/s
constexpr int kWatchdogMs = 5000;  // the station's watchdog tick

QElapsedTimer gClock;
// NAME=VALUE settings that only the station processes get (--station-env), to try a change
// of the environment on the stations while the floor and the peer stay as they are.
QStringList gStationEnv;

double nowMs() { return static_cast<double>(gClock.nsecsElapsed()) / 1e6; }

// Lets the event loop run (inotify, process output) until `done` or the time-out.
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    const double until = nowMs() + timeoutMs;
    while (!done()) {
        if (nowMs() > until) return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void pause(int ms) {
    waitFor([] { return false; }, ms);
}

// The simulated transmitter on a pty link.
class Sim {
public:
    Sim(const QString& bin, const QStringList& args) {
        connect();
        proc_.start(bin + "/txsim", QStringList{"serial"} + args);
    }
    ~Sim() {
        proc_.terminate();
        if (!proc_.waitForFinished(5000)) proc_.kill();
    }
    bool ready(int timeoutMs) {
        return waitFor([this] { return out_.contains("ready "); }, timeoutMs);
    }
    bool finished(int timeoutMs) {
        return waitFor([this] { return proc_.state() == QProcess::NotRunning; }, timeoutMs);
    }
    long long framesSent() const {
        const qsizetype at = out_.lastIndexOf("end frames=");
        return at < 0 ? -1 : out_.mid(at + 11).split('\n').value(0).trimmed().toLongLong();
    }

private:
    void connect() {
        QObject::connect(&proc_, &QProcess::readyReadStandardOutput, [this] { out_ += proc_.readAllStandardOutput(); });
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    QProcess proc_;
    QByteArray out_;
};

// A reader of the line as a process: its record (the file it replaces for every frame it
// decodes) is counted from outside with inotify.
class Reader {
public:
    Reader(const QString& recordFolder, const QString& recordName) {
        QDir().mkpath(recordFolder);
        rewrites_ = std::make_unique<RewriteCounter>(recordFolder, recordName, gClock);
    }
    virtual ~Reader() {
        proc_.terminate();
        if (!proc_.waitForFinished(5000)) proc_.kill();
    }
    void start(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
        proc_.setProcessEnvironment(env);
        proc_.setProcessChannelMode(QProcess::ForwardedChannels);
        startedMs_ = nowMs();
        proc_.start(program, args);
        proc_.waitForStarted(10000);
    }
    qint64 pid() const { return proc_.processId(); }
    double startedMs() const { return startedMs_; }
    const RewriteCounter& rewrites() const { return *rewrites_; }
    bool firstRewrite(int timeoutMs) const {
        return waitFor([this] { return rewrites_->count() > 0; }, timeoutMs);
    }

private:
    QProcess proc_;
    std::unique_ptr<RewriteCounter> rewrites_;
    double startedMs_ = 0;
};

// `folder`, removed with all it held.
QString emptied(const QString& folder) {
    QDir(folder).removeRecursively();
    return folder;
}

// A station process on its own settings and state folders.
class Station : public Reader {
public:
    Station(const QString& root, const QString& settings)
        : Reader(emptied(root) + "/state/Vesk", "Log-Vesk.txt"), root_(root) {
        QDir().mkpath(root_ + "/config/Vesk");
        QFile conf(root_ + "/config/Vesk/Vesk.conf");
        if (conf.open(QIODevice::WriteOnly)) conf.write(settings.toUtf8());
    }
    void start(const QString& bin, const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", root_ + "/config");
        env.insert("XDG_STATE_HOME", root_ + "/state");
        for (const QString& setting : gStationEnv) env.insert(setting.section('=', 0, 0), setting.section('=', 1));
        Reader::start(bin + "/txwatch", args, env);
    }

private:
    QString root_;
};

QString serialSettings(const QString& link) {
    return "[Setting]\nCommON=1\nComm%20Port=1\nTCPON=0\nDDNSON=0\n\n[Ports]\n1=" + link + "\n";
}

const QString kNoLinkSettings = "[Setting]\nCommON=0\nTCPON=0\nDDNSON=0\n";

// The cost between two samples of the same process.
QJsonObject cost(const ProcSample& a, const ProcSample& b, double seconds) {
    return QJsonObject{{"seconds", seconds},
                       {"cpu_percent", 100.0 * (b.cpuSeconds - a.cpuSeconds) / seconds},
                       {"wakeups_per_s", static_cast<double>(b.wakeUps - a.wakeUps) / seconds},
                       {"rss_mb", b.rssKb / 1024.0},
                       {"hwm_mb", b.hwmKb / 1024.0},
                       {"pss_mb", b.pssKb / 1024.0},
                       {"private_mb", b.privateKb / 1024.0}};
}

QJsonObject failure(const QString& why) { return QJsonObject{{"error", why}}; }

struct Options {
    QString bin;
    QString work;
    int seconds = 60;
    int startups = 5;
};

// One reader of the side-by-side run on its own line.
struct SideRun {
    QString key;  // "floor", "peer", "tray", "shown", "headless"
    Line line;
    std::unique_ptr<Reader> reader;
    std::optional<ProcSample> first;
    long long firstCount = 0;
    QJsonObject result;
};

std::unique_ptr<SideRun> makeSideRun(const Options& o, const QString& key) {
    auto r = std::make_unique<SideRun>();
    r->key = key;
    const QString folder = o.work + "/side-" + key;
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (key == "floor" || key == "peer") {
        r->reader = std::make_unique<Reader>(emptied(folder), "record.txt");
        r->reader->start(o.bin + "/tx" + key, {r->line.path(), folder + "/record.txt"}, env);
    } else {
        auto station = std::make_unique<Station>(folder, serialSettings(r->line.path()));
        const QStringList args = key == "shown" ? QStringList{"--show"}
                                 : key == "headless" ? QStringList{"--headless"}
                                                     : QStringList{};
        station->start(o.bin, args);
        r->reader = std::move(station);
    }
    return r;
}

// The numbers of an strace -c summary: calls per system call, and the total.
QJsonObject straceSummary(const QString& path, long long frames) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return failure("no strace summary");
    QJsonObject perCall;
    double total = 0;
    bool table = false;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QByteArray line = raw.simplified();
        if (line.startsWith("------")) {
            table = true;
            continue;
        }
        const QList<QByteArray> fields = line.split(' ');
        if (!table || fields.size() < 5) continue;
        const double calls = fields[3].toDouble();
        if (fields.last() == "total")
            total = calls;
        else if (frames > 0)
            perCall[QString::fromLatin1(fields.last())] = calls / static_cast<double>(frames);
    }
    if (frames <= 0) return failure("no frame while traced");
    return QJsonObject{{"syscalls_per_frame", total / static_cast<double>(frames)}, {"syscalls", perCall}};
}

// System calls per frame: strace -c -f on every reader at once for a few seconds, the calls
// divided by the frames each reader decoded while it was traced. Tracing slows the readers,
// so this runs after the cost was measured.
void traceSystemCalls(std::vector<std::unique_ptr<SideRun>>& runs, const Options& o, int seconds) {
    const QString strace = QStandardPaths::findExecutable("strace");
    if (strace.isEmpty()) {
        for (auto& r : runs) r->result["syscalls_error"] = "strace is missing";
        return;
    }
    std::vector<std::unique_ptr<QProcess>> tracers;
    std::vector<long long> before;
    for (auto& r : runs) {
        before.push_back(r->reader->rewrites().count());
        auto t = std::make_unique<QProcess>();
        t->setProcessChannelMode(QProcess::ForwardedChannels);
        t->start(strace, {"-c", "-f", "-q", "-o", o.work + "/side-" + r->key + ".strace", "-p",
                          QString::number(r->reader->pid())});
        t->waitForStarted(5000);
        tracers.push_back(std::move(t));
    }
    pause(seconds * 1000);
    for (auto& t : tracers) ::kill(static_cast<pid_t>(t->processId()), SIGINT);  // strace detaches and sums up
    for (auto& t : tracers) t->waitForFinished(10000);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const long long frames = runs[i]->reader->rewrites().count() - before[i];
        const QJsonObject s = straceSummary(o.work + "/side-" + runs[i]->key + ".strace", frames);
        for (auto it = s.begin(); it != s.end(); ++it)
            runs[i]->result[it.key() == "error" ? "syscalls_error" : it.key()] = it.value();
    }
}

// The floor, the peer and the three stations side by side, fed by one writer: each is measured
// on its own from /proc, over the same seconds of the same frames.
QJsonObject runLine(const Options& o) {
    constexpr int kWarmUpSeconds = 2;
    constexpr int kTraceSeconds = 5;
    std::vector<std::unique_ptr<SideRun>> runs;
    std::vector<int> masters;
    for (const char* key : {"floor", "peer", "tray", "shown", "headless"}) {
        runs.push_back(makeSideRun(o, key));
        if (runs.back()->line.path().isEmpty()) return failure("no pty");
        masters.push_back(runs.back()->line.master());
    }
    for (auto& r : runs) {
        const QString path = r->line.path();
        const qint64 pid = r->reader->pid();
        if (!waitFor([&] { return holdsOpen(pid, path); }, 20000)) return failure(r->key + " did not open its line");
    }
    pause(500);  // the stations finish their start-up after opening the port
    const long long frames = static_cast<long long>(kLineRate) * (kWarmUpSeconds + o.seconds + 1);
    LineWriter writer(masters);
    writer.start(kLineRate, frames, 1);
    pause(kWarmUpSeconds * 1000);
    for (auto& r : runs) {
        r->first = sampleProcess(r->reader->pid());
        r->firstCount = r->reader->rewrites().count();
    }
    const double firstMs = nowMs();
    const long long sentBefore = writer.framesSent();
    pause(o.seconds * 1000);
    const double seconds = (nowMs() - firstMs) / 1000.0;
    const long long sent = writer.framesSent() - sentBefore;
    for (auto& r : runs) {
        const auto last = sampleProcess(r->reader->pid());
        if (!r->first || !last) {
            r->result = failure(r->key + " ended during the run");
            continue;
        }
        r->result = cost(*r->first, *last, seconds);
        const long long decoded = r->reader->rewrites().count() - r->firstCount;
        r->result["frames_sent"] = sent;
        r->result["frames_decoded"] = decoded;
        r->result["frame_rate"] = static_cast<double>(decoded) / seconds;
        r->result["wakeups_per_frame"] =
            decoded > 0 ? static_cast<double>(last->wakeUps - r->first->wakeUps) / static_cast<double>(decoded) : 0.0;
    }
    // Every frame written so far must have been decoded. (Tracing stops a reader for a
    // moment, and two frames waiting in one read are one over-long line to the station.)
    writer.stop();
    pause(500);  // the last frames on the lines reach their readers
    for (auto& r : runs) {
        r->result["frames_sent_in_all"] = writer.framesSent();
        r->result["frames_decoded_in_all"] = r->reader->rewrites().count();
    }
    writer.start(kLineRate, static_cast<long long>(kLineRate) * (kTraceSeconds + 2), 2);
    pause(500);
    traceSystemCalls(runs, o, kTraceSeconds);
    writer.stop();
    QJsonObject result{{"frames_refused", writer.framesRefused()}};
    for (auto& r : runs) result[r->key] = r->result;
    return result;
}

QJsonObject runIdle(const Options& o) {
    Line line;  // the idle station holds it open; nothing is ever written to it
    if (line.path().isEmpty()) return failure("no pty");
    Station withLink(o.work + "/idle-link", serialSettings(line.path()));
    Station noLink(o.work + "/idle-nolink", kNoLinkSettings);
    withLink.start(o.bin, {});
    noLink.start(o.bin, {});
    pause(kWatchdogMs + 1000);  // past the start-up and the first watchdog tick, which loads what it shows
    const auto a1 = sampleProcess(withLink.pid());
    const auto b1 = sampleProcess(noLink.pid());
    const double t1 = nowMs();
    pause(o.seconds * 1000);
    const double seconds = (nowMs() - t1) / 1000.0;
    const auto a2 = sampleProcess(withLink.pid());
    const auto b2 = sampleProcess(noLink.pid());
    if (!a1 || !a2 || !b1 || !b2) return failure("a station ended during the run");
    QJsonObject link = cost(*a1, *a2, seconds);
    link["port_open"] = holdsOpen(withLink.pid(), line.path());
    return QJsonObject{{"link", link}, {"nolink", cost(*b1, *b2, seconds)}};
}

// From the process start to the first frame shown: the window and the tray have been set up
// and the event loop runs. With frames every 12.5 ms this is late by at most about one frame.
QJsonObject runStartup(const Options& o) {
    const QString link = o.work + "/startup.link";
    Sim sim(o.bin, {"--link", link, "--rate", QString::number(kLineRate), "--seed", "1"});
    if (!sim.ready(10000)) return failure("txsim did not get ready");
    QJsonArray runsMs;
    std::vector<double> ms;
    for (int i = 0; i < o.startups; ++i) {
        Station station(o.work + "/startup-" + QString::number(i), serialSettings(link));
        station.start(o.bin, {"--show"});
        if (!station.firstRewrite(20000)) return failure("the station showed no frame");
        ms.push_back(station.rewrites().firstMs() - station.startedMs());
        runsMs.append(ms.back());
    }
    std::sort(ms.begin(), ms.end());
    return QJsonObject{{"runs_ms", runsMs}, {"median_ms", ms[ms.size() / 2]}, {"max_ms", ms.back()}};
}

Options parse(const QStringList& args) {
    Options o;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        // Whole paths: the station takes a device name without a leading "/" to be under /dev.
        if (args[i] == "--bin")
            o.bin = QDir(args[i + 1]).absolutePath();
        else if (args[i] == "--work")
            o.work = QDir(args[i + 1]).absolutePath();
        else if (args[i] == "--seconds")
            o.seconds = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--startups")
            o.startups = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--station-env" && args[i + 1].indexOf('=') > 0)
            gStationEnv << args[i + 1];
    }
    return o;
}

}  // namespace
}  // namespace txbench

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const txbench::Options o = txbench::parse(app.arguments());
    if (o.bin.isEmpty() || o.work.isEmpty()) {
        std::fprintf(stderr,
                     "usage: txwatch_station_probe --bin DIR --work DIR [--seconds N] [--startups K] "
                     "[--station-env NAME=VALUE]...\n");
        return 2;
    }
    QDir().mkpath(o.work);
    txbench::gClock.start();
    QJsonObject out{{"line", txbench::runLine(o)}, {"idle", txbench::runIdle(o)}, {"startup", txbench::runStartup(o)}};
    std::fputs(QJsonDocument(out).toJson().constData(), stdout);
    return 0;
}
