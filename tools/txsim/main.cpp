// txsim: a stand-in for the FM transmitter, on a pseudo-terminal serial line or as the network
// peer the station polls. See `txsim --help`.
#include "tools/txsim/console.h"
#include "tools/txsim/failure.h"
#include "tools/txsim/options.h"
#include "tools/txsim/pty_link.h"
#include "tools/txsim/replay.h"
#include "tools/txsim/serial_sim.h"
#include "tools/txsim/signal_watch.h"
#include "tools/txsim/tcp_sim.h"
#include "tools/txsim/transmitter.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cmath>
#include <random>

namespace {

using namespace txsim;

// Turns the command line into one running simulator and its outcome into an exit status. main
// settles help, version and usage errors before a link is opened, then hands over to runSerial or
// runTcp. Each of these builds its link and transmitter on the stack, connects the end of the
// frames to the end of the program and calls serve, which runs the event loop. The objects
// therefore live exactly as long as the loop needs them.
constexpr int kUsageExit = 2;

// A given seed is used as it is, 0 included. Otherwise the clock is mixed with the random device;
// serve prints the result, so a run can be repeated with --seed.
std::uint32_t seedFor(const Options& options) {
    if (options.seed) return *options.seed;
    return static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                                      std::random_device{}());
}

// Announces the link, runs until a signal, --duration or the last of --frames, and reports.
int serve(const std::string& readyLine, Transmitter& transmitter, std::uint32_t seed, const Options& options,
          QCoreApplication& app) {
    printLine(readyLine);
    printLine("seed " + std::to_string(seed));
    // Starts only after the ready and seed lines are out, so a script can wait for them first.
    transmitter.start();
    if (options.duration)
        QTimer::singleShot(static_cast<int>(std::lround(*options.duration * 1000)), &app, &QCoreApplication::quit);
    app.exec();
    printLine("end frames=" + std::to_string(transmitter.framesSent()));
    return 0;
}

int runSerial(const Options& options, std::uint32_t seed, QCoreApplication& app, TickFeed* feed) {
    PtyLink link(options.link);
    Transmitter transmitter(options, seed);
    transmitter.setFeed(feed);
    SerialSim serial(link, transmitter, seed);
    // The last frame does not quit the program directly: the serial side drains first, and its
    // drained signal ends the loop.
    QObject::connect(&transmitter, &Transmitter::finished, &serial, &SerialSim::drain);
    QObject::connect(&serial, &SerialSim::drained, &app, &QCoreApplication::quit);
    return serve("ready " + options.link, transmitter, seed, options, app);
}

int runTcp(const Options& options, std::uint32_t seed, QCoreApplication& app, TickFeed* feed) {
    Transmitter transmitter(options, seed);
    transmitter.setFeed(feed);
    TcpSim tcp(transmitter, options.listenHost, options.listenPort);
    QObject::connect(&transmitter, &Transmitter::finished, &app, [&] {
        // Flushes before quitting, since no event loop runs afterwards to send what is left.
        tcp.flush();
        app.quit();
    });
    return serve("listening " + tcp.listening(), transmitter, seed, options, app);
}

}  // namespace

int main(int argc, char* argv[]) {
    SignalWatch::blockStopSignals();
    // A reader that stops reading our stdout (txsim ... | head -1) must not kill us before the
    // link is removed; the lost line is not worth dying for.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const ReplayArgs replayArgs = takeReplayArgs(args);
    const ParseResult parsed = parseOptions(replayArgs.rest);
    if (std::holds_alternative<HelpRequest>(parsed)) {
        printLine(helpText());
        printLine(replayHelpText());
        return 0;
    }
    if (std::holds_alternative<VersionRequest>(parsed)) {
        printLine("txsim " TXSIM_VERSION);
        return 0;
    }
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        printProblem(error->message);
        return kUsageExit;
    }
    // Checked only here, so that help and version requests win over a mistake in the replay
    // arguments.
    if (!replayArgs.error.empty()) {
        printProblem(replayArgs.error);
        return kUsageExit;
    }
    Options options = std::get<Options>(parsed);
    // Declared outside the try block because the transmitter gets a plain pointer to it; it stays
    // null without a replay.
    std::unique_ptr<ReplayFeed> replay;
    if (replayArgs.replay) {
        std::string error;
        replay = openReplay(*replayArgs.replay, options, &error);
        if (!replay) {
            printProblem(error);
            return kUsageExit;
        }
        // Replaces whatever --rate set.
        options.rate = replayArgs.replay->speed;  // one recorded second a tick
    }
    try {
        SignalWatch stopWatch;
        QObject::connect(&stopWatch, &SignalWatch::stopRequested, &app, &QCoreApplication::quit);
        const std::uint32_t seed = seedFor(options);
        return options.mode == Mode::Serial ? runSerial(options, seed, app, replay.get())
                                            : runTcp(options, seed, app, replay.get());
    } catch (const Failure& failure) {
        printProblem(failure.what());
        return kUsageExit;
    }
}
