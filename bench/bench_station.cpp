// The benchmarks' station window: no serial link, no network, the window hidden as in the tray.
#include "bench/bench_station.h"

#include "bench/bench_lifetime.h"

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
    // Made at its first use and deleted at the end of the run, before the application object:
    // a static window would be destroyed after main() returned, when QApplication is gone.
    static BenchStation* station = [] {
        auto* made = new BenchStation;
        atBenchEnd([made] { delete made; });
        return made;
    }();
    return *station;
}

}  // namespace txbench
