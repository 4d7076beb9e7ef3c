/*
 * Launches the station program as a child pointed at a profile folder through its environment, and
 * ends it on destruction.
 */
#include "station_process.h"

#include <QCoreApplication>
#include <QDir>

namespace txwtest {

QString programDir() {
    const QByteArray env = qgetenv("TXWATCH_BIN_DIR");
    return env.isEmpty() ? QCoreApplication::applicationDirPath() + "/../bin" : QString::fromLocal8Bit(env);
}

StationProcess::StationProcess(const QString& profile) : profile_(profile), store_(profile + "/config/Vesk/Vesk.conf") {
    QDir().mkpath(stateFolder());
}

StationProcess::~StationProcess() {
    if (!running()) return;
    process_.terminate();
    // A child still running ten seconds after the terminate request is killed; the last wait then
    // reaps it.
    if (!process_.waitForFinished(10000)) process_.kill();
    process_.waitForFinished(10000);
}

bool StationProcess::start() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Must match the folder in the path given to store_, or the child would miss the settings
    // written there.
    env.insert("XDG_CONFIG_HOME", profile_ + "/config");
    env.insert("XDG_STATE_HOME", profile_ + "/state");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(programDir() + "/txwatch", {});
    // True means the process was launched, not that it has opened its line yet.
    return process_.waitForStarted(60000);
}

}  // namespace txwtest
