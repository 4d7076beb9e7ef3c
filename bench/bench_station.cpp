// The benchmarks' station window: no serial link, no network, the window hidden as in the tray.
#include "bench/bench_station.h"

namespace txbench {

BenchStation::BenchStation() {
    qputenv("XDG_CONFIG_HOME", (dir_.path() + "/config").toLocal8Bit());
    qputenv("XDG_STATE_HOME", (dir_.path() + "/state").toLocal8Bit());
    store_ = std::make_unique<txw::SettingsStore>();
    for (const char* key : {"CommON", "TCPON", "DDNSON"}) store_->write("Setting", key, "0");
    station_ = std::make_unique<txw::Station>(*store_);
    window_ = std::make_unique<txw::Form1>(*station_);
    window_->subLoadSettings();
}

BenchStation& sharedStation() {
    static BenchStation station;
    return station;
}

}  // namespace txbench
