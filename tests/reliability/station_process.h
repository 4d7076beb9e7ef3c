// The txwatch program as a child process on a throwaway profile: its own settings and state
// folders under `profile`, the offscreen platform, its output passed through.
#pragma once

#include <QProcess>
#include <QString>
#include <sys/types.h>

#include "station/core/settings_store.h"

namespace txwtest {

// Where txwatch and txsim are: TXWATCH_BIN_DIR, else bin/ beside the test binaries' folder.
QString programDir();

class StationProcess {
public:
    explicit StationProcess(const QString& profile);
    ~StationProcess();
    StationProcess(const StationProcess&) = delete;
    StationProcess& operator=(const StationProcess&) = delete;

    // The settings the program will read; write them before start().
    txw::SettingsStore& store() { return store_; }
    // $XDG_STATE_HOME/Vesk, where the logs go (created here, so that it can be watched).
    QString stateFolder() const { return profile_ + "/state/Vesk"; }
    bool start();
    pid_t pid() const { return static_cast<pid_t>(process_.processId()); }
    bool running() const { return process_.state() == QProcess::Running; }

private:
    QString profile_;
    txw::SettingsStore store_;
    QProcess process_;
};

}  // namespace txwtest
