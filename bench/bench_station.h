// A station window for the benchmarks on a throwaway profile: its own settings and state
// folders in a temporary directory, so a run never touches the operator's status log.
#pragma once

#include <QTemporaryDir>
#include <memory>

#include "station/core/settings_store.h"
#include "station/shell/form1.h"

namespace txbench {

class BenchStation {
public:
    BenchStation();
    txw::Form1& window() { return *window_; }
    QString statusLogPath() const { return dir_.path() + "/state/Vesk/Log-Vesk.txt"; }
    QString folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    std::unique_ptr<txw::SettingsStore> store_;
    std::unique_ptr<txw::Station> station_;
    std::unique_ptr<txw::Form1> window_;
};

// The one station window the benchmarks share (building a window loads the control libraries).
BenchStation& sharedStation();

}  // namespace txbench
