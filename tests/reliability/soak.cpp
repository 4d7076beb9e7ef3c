// Soak of the real station: the txwatch program on a throwaway profile, fed by the simulator
// on a pty at the given frame rate for the given time. Everything is watched from outside:
// frames sent as the simulator reports them, frames decoded as replacements of the status log
// that landed (the station rewrites it once per decoded serial frame), status-log writes as the
// files written for it, and the station's resident memory and open descriptors from /proc.
//
//   txwatch_soak [--seconds S | --minutes M] [--rate HZ] [--root FOLDER]
//
// Exits 0 when no frame was lost, no descriptor leaked and memory did not keep growing.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "proc_probe.h"
#include "station_process.h"

using namespace txwtest;

namespace {

// The simulator stays silent this long after it starts, so that the station opens the line
// before the first frame and no frame waits unread (two waiting frames would be read as one
// over-long line).
constexpr double kWarmUpSeconds = 6.0;
constexpr int kMemorySampleSecond = 10;
// Memory may settle after the sample at 10 s (allocator pools, font caches): a generous margin.
constexpr double kMemoryGrowthFactor = 1.25;
constexpr long kMemoryGrowthSlackKiB = 8 * 1024;
constexpr int kStartTimeoutMs = 60000;

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

struct Options {
    double seconds = 60;
    double rate = 80;
    QString root;
};

std::optional<Options> parseArgs(const QCoreApplication& app) {
    QCommandLineParser p;
    p.setApplicationDescription("Soak of the txwatch station against txsim on a pty.");
    p.addHelpOption();
    p.addOption({"seconds", "Soak time in seconds.", "S"});
    p.addOption({"minutes", "Soak time in minutes.", "M"});
    p.addOption({"rate", "Frames per second (at most 80).", "HZ", "80"});
    p.addOption({"root", "Folder for the throwaway profile (default: the build folder).", "FOLDER"});
    p.process(app);
    Options o;
    if (p.isSet("minutes")) o.seconds = p.value("minutes").toDouble() * 60;
    if (p.isSet("seconds")) o.seconds = p.value("seconds").toDouble();
    o.rate = p.value("rate").toDouble();
    o.root = p.isSet("root") ? p.value("root") : QCoreApplication::applicationDirPath() + "/..";
    if (!(o.seconds >= 15) || !(o.rate > 0 && o.rate <= 80)) {
        std::fprintf(stderr, "txwatch_soak: need at least 15 seconds and a rate of 0 to 80\n");
        return std::nullopt;
    }
    return o;
}

// The simulator's printed lines, read as they come.
class SimLines {
public:
    explicit SimLines(QProcess& p) : p_(p) {}
    QString waitFor(const QRegularExpression& re, int timeoutMs) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            while (p_.canReadLine()) {
                const QString line = QString::fromLocal8Bit(p_.readLine()).trimmed();
                if (re.match(line).hasMatch()) return line;
            }
            if (p_.state() == QProcess::NotRunning && !p_.canReadLine()) return {};
            p_.waitForReadyRead(200);
        }
        return {};
    }

private:
    QProcess& p_;
};

struct Sample {
    long cpuMs = 0;
    long rssKiB = 0;
    int fds = 0;
    int fdsBesideTheLine = 0;  // without the serial device and its lock file
};

// The line goes when the simulator ends (the station closes the hung-up port), so only the
// other descriptors are compared.
Sample sample(pid_t pid) {
    const QStringList targets = descriptorTargets(pid);
    const auto line = [](const QString& t) { return t.startsWith("/dev/pts/") || t.contains("/LCK.."); };
    return {
        cpuMs(pid).value_or(-1), residentKiB(pid).value_or(-1), openDescriptors(pid),
        static_cast<int>(std::count_if(targets.begin(), targets.end(), [&](const QString& t) { return !line(t); }))};
}

class Soak {
public:
    explicit Soak(const Options& o) : o_(o), profile_(o.root + "/soak-XXXXXX"), station_(profile_.path()) {}
    int run();

private:
    bool startSimulator();
    bool startStation();
    bool stationHoldsTheLine() const;
    void pump(int ms);
    int report();

    Options o_;
    QTemporaryDir profile_;
    QProcess sim_;
    StationProcess station_;
    std::optional<FileEventCounter> log_;
    std::uint64_t framesWanted_ = 0;
    std::uint64_t framesSent_ = 0;
    Sample start_, at10_, end_;
    bool sampled10_ = false;
};

bool Soak::startSimulator() {
    framesWanted_ = static_cast<std::uint64_t>(std::llround(o_.seconds * o_.rate));
    sim_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim_.start(programDir() + "/txsim",
               {"serial", "--link", profile_.path() + "/ttyTX", "--rate", QString::number(o_.rate), "--frames",
                QString::number(framesWanted_), "--scenario", "dropout", "--dropout-after", "0", "--dropout-for",
                QString::number(kWarmUpSeconds)});
    return !SimLines(sim_).waitFor(QRegularExpression("^ready "), kStartTimeoutMs).isEmpty();
}

bool Soak::startStation() {
    station_.store().write("Setting", "CommON", "1");
    station_.store().write("Setting", "Comm Port", "1");
    station_.store().write("Ports", "1", profile_.path() + "/ttyTX");
    log_.emplace(station_.stateFolder(), "Log-Vesk.txt");
    return station_.start();
}

// The station's descriptors include the terminal side of the simulator's pty.
bool Soak::stationHoldsTheLine() const {
    const QString terminal = QFileInfo(profile_.path() + "/ttyTX").symLinkTarget();
    return !terminal.isEmpty() && descriptorTargets(station_.pid()).contains(terminal);
}

void Soak::pump(int ms) {
    log_->poll(ms);
    while (sim_.canReadLine()) {
        static const QRegularExpression end("^end frames=(\\d+)");
        const auto m = end.match(QString::fromLocal8Bit(sim_.readLine()).trimmed());
        if (m.hasMatch()) framesSent_ = m.captured(1).toULongLong();
    }
    sim_.waitForReadyRead(0);
}

int Soak::run() {
    if (!profile_.isValid() || !startSimulator() || !startStation() || !log_->valid()) {
        std::fprintf(stderr, "txwatch_soak: cannot start the simulator, the station or the log watch\n");
        return 2;
    }
    const pid_t pid = station_.pid();
    QElapsedTimer clock;
    clock.start();
    while (!stationHoldsTheLine() && clock.elapsed() < kWarmUpSeconds * 1000) pump(100);
    if (!stationHoldsTheLine()) {
        std::fprintf(stderr, "txwatch_soak: the station did not open the line within %.0f s\n", kWarmUpSeconds);
        return 2;
    }
    while (log_->replacements() == 0 && clock.elapsed() < kStartTimeoutMs) pump(100);
    start_ = sample(pid);
    QElapsedTimer running;
    running.start();
    // Until the simulator has sent its last frame and the line has drained, and a little more
    // for the last log writes; bounded in case the station stalls.
    const qint64 bound = static_cast<qint64>((o_.seconds + 60) * 1000);
    while (sim_.state() != QProcess::NotRunning && running.elapsed() < bound) {
        pump(200);
        if (!sampled10_ && running.elapsed() >= kMemorySampleSecond * 1000) {
            at10_ = sample(pid);
            sampled10_ = true;
        }
    }
    pump(0);
    QElapsedTimer settle;
    settle.start();
    while (log_->replacements() < framesSent_ && settle.elapsed() < 5000) pump(100);
    pump(500);
    end_ = sample(pid);
    return report();
}

int Soak::report() {
    const std::uint64_t decoded = log_->replacements();
    const bool lost = framesSent_ == 0 || decoded != framesSent_ || framesSent_ != framesWanted_;
    const bool leaked = end_.fdsBesideTheLine != start_.fdsBesideTheLine;
    const bool grew = !sampled10_ || end_.rssKiB > at10_.rssKiB * kMemoryGrowthFactor + kMemoryGrowthSlackKiB;
    const bool crashed = !station_.running();
    out() << "soak: " << o_.seconds << " s at " << o_.rate << " frames/s\n"
          << "frames sent        " << framesSent_ << " (of " << framesWanted_ << ")\n"
          << "frames decoded     " << decoded << "\n"
          << "status-log writes  " << log_->writes() << "\n"
          << "station CPU time   " << end_.cpuMs - start_.cpuMs << " ms over the run\n"
          << "resident memory    start " << start_.rssKiB << " KiB, at " << kMemorySampleSecond << " s " << at10_.rssKiB
          << " KiB, end " << end_.rssKiB << " KiB\n"
          << "open descriptors   start " << start_.fds << " (" << start_.fdsBesideTheLine << " beside the line), end "
          << end_.fds << " (" << end_.fdsBesideTheLine << " beside the line)\n";
    if (log_->overflowed()) out() << "note: the event queue overflowed; the counts are low\n";
    if (crashed) out() << "FAIL: the station ended\n";
    if (lost) out() << "FAIL: frames were lost\n";
    if (leaked) out() << "FAIL: descriptors leaked\n";
    if (grew) out() << "FAIL: memory kept growing\n";
    const bool ok = !crashed && !lost && !leaked && !grew;
    out() << (ok ? "result: ok\n" : "result: FAILED\n");
    out().flush();
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const std::optional<Options> o = parseArgs(app);
    if (!o) return 2;
    return Soak(*o).run();
}
