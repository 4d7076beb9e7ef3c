// The station's cost as a real process, each station on a throwaway profile under the work
// folder: txsim feeding frames at the line's limit (one station in the tray, one with its
// window shown), the idle station with its serial link open and without any link, and the
// start-up. Prints one JSON object for bench/report.
//   txwatch_station_probe --bin DIR --work DIR [--seconds N] [--startups K]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "bench/proc_sample.h"
#include "bench/rewrite_counter.h"

namespace txbench {
namespace {

constexpr int kLineRate = 80;           // frames per second at 19200 bit/s
constexpr double kSilentLeadSeconds = 3;  // txsim waits this long before its first frame
constexpr int kWatchdogMs = 5000;         // the station's watchdog tick

QElapsedTimer gClock;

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

void pause(int ms) { waitFor([] { return false; }, ms); }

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
    bool ready(int timeoutMs) { return waitFor([this] { return out_.contains("ready "); }, timeoutMs); }
    bool finished(int timeoutMs) { return waitFor([this] { return proc_.state() == QProcess::NotRunning; }, timeoutMs); }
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

// A station process on its own settings and state folders.
class Station {
public:
    Station(const QString& root, const QString& settings) : root_(root) {
        QDir(root_).removeRecursively();
        QDir().mkpath(root_ + "/config/Vesk");
        QDir().mkpath(root_ + "/state/Vesk");
        QFile conf(root_ + "/config/Vesk/Vesk.conf");
        if (conf.open(QIODevice::WriteOnly)) conf.write(settings.toUtf8());
        rewrites_ = std::make_unique<RewriteCounter>(root_ + "/state/Vesk", "Log-Vesk.txt", gClock);
    }
    ~Station() {
        proc_.terminate();
        if (!proc_.waitForFinished(5000)) proc_.kill();
    }
    void start(const QString& bin, const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", root_ + "/config");
        env.insert("XDG_STATE_HOME", root_ + "/state");
        proc_.setProcessEnvironment(env);
        proc_.setProcessChannelMode(QProcess::ForwardedChannels);
        startedMs_ = nowMs();
        proc_.start(bin + "/txwatch", args);
        proc_.waitForStarted(10000);
    }
    qint64 pid() const { return proc_.processId(); }
    double startedMs() const { return startedMs_; }
    const RewriteCounter& rewrites() const { return *rewrites_; }
    bool firstRewrite(int timeoutMs) const { return waitFor([this] { return rewrites_->count() > 0; }, timeoutMs); }

private:
    QString root_;
    QProcess proc_;
    std::unique_ptr<RewriteCounter> rewrites_;
    double startedMs_ = 0;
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
                       {"hwm_mb", b.hwmKb / 1024.0}};
}

QJsonObject failure(const QString& why) { return QJsonObject{{"error", why}}; }

struct Options {
    QString bin;
    QString work;
    int seconds = 60;
    int startups = 5;
};

// One station fed by its own txsim at the line's limit.
struct LineRun {
    LineRun(const Options& o, const QString& name, bool shown)
        : link(o.work + "/" + name + ".link"),
          sim(o.bin, {"--link", link, "--rate", QString::number(kLineRate), "--seed", "1", "--scenario", "dropout",
                      "--dropout-after", "0", "--dropout-for", QString::number(kSilentLeadSeconds),
                      "--frames", QString::number(kLineRate * o.seconds)}),
          station(o.work + "/" + name, serialSettings(link)),
          shown(shown) {}
    QString link;
    Sim sim;
    Station station;
    bool shown;
    std::optional<ProcSample> first;
    double firstMs = 0;
};

QJsonObject lineResult(LineRun& r, double endMs) {
    const auto last = sampleProcess(r.station.pid());
    if (!r.first || !last) return failure("the station ended during the run");
    QJsonObject o = cost(*r.first, *last, (endMs - r.firstMs) / 1000.0);
    const RewriteCounter& rw = r.station.rewrites();
    o["frames_sent"] = r.sim.framesSent();
    o["frames_decoded"] = rw.count();
    o["frame_rate"] = rw.count() > 1 ? (rw.count() - 1) / ((rw.lastMs() - rw.firstMs()) / 1000.0) : 0.0;
    return o;
}

// Both stations run at once: they are separate processes and each is measured on its own.
QJsonObject runLine(const Options& o) {
    std::vector<std::unique_ptr<LineRun>> runs;
    runs.push_back(std::make_unique<LineRun>(o, "line-tray", false));
    runs.push_back(std::make_unique<LineRun>(o, "line-shown", true));
    for (auto& r : runs) {
        if (!r->sim.ready(10000)) return failure("txsim did not get ready");
        r->station.start(o.bin, r->shown ? QStringList{"--show"} : QStringList{});
    }
    for (auto& r : runs) {
        if (!r->station.firstRewrite(static_cast<int>(kSilentLeadSeconds * 1000) + 20000))
            return failure("the station showed no frame");
        r->first = sampleProcess(r->station.pid());
        r->firstMs = nowMs();
    }
    QJsonObject result;
    for (auto& r : runs) {
        if (!r->sim.finished(o.seconds * 2000 + 20000)) return failure("txsim did not finish");
        const double endMs = nowMs();
        pause(500);  // the last frames on the line reach the station
        result[r->shown ? "shown" : "tray"] = lineResult(*r, endMs);
    }
    return result;
}

// A pty whose terminal side the idle station holds open; nothing is ever written to it.
class SilentLine {
public:
    SilentLine() {
        char name[256] = {};
        termios raw{};
        cfmakeraw(&raw);
        if (::openpty(&master_, &slave_, name, &raw, nullptr) == 0) path_ = QString::fromLocal8Bit(name);
    }
    ~SilentLine() {
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    QString path() const { return path_; }

private:
    int master_ = -1;
    int slave_ = -1;
    QString path_;
};

QJsonObject runIdle(const Options& o) {
    SilentLine line;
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
        if (args[i] == "--bin") o.bin = QDir(args[i + 1]).absolutePath();
        else if (args[i] == "--work") o.work = QDir(args[i + 1]).absolutePath();
        else if (args[i] == "--seconds") o.seconds = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--startups") o.startups = std::max(1, args[i + 1].toInt());
    }
    return o;
}

}  // namespace
}  // namespace txbench

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const txbench::Options o = txbench::parse(app.arguments());
    if (o.bin.isEmpty() || o.work.isEmpty()) {
        std::fprintf(stderr, "usage: txwatch_station_probe --bin DIR --work DIR [--seconds N] [--startups K]\n");
        return 2;
    }
    QDir().mkpath(o.work);
    txbench::gClock.start();
    QJsonObject out{{"line", txbench::runLine(o)}, {"idle", txbench::runIdle(o)}, {"startup", txbench::runStartup(o)}};
    std::fputs(QJsonDocument(out).toJson().constData(), stdout);
    return 0;
}
