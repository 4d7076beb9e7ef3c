/*
 * Builds a station on a temporary profile and reads back what its window shows. The constructor
 * points the XDG folders into the temporary directory, setting() and serialLine() fill the store,
 * and the first window() call creates the station and the window on that store.
 */
#include "station_fixture.h"


#include <QDir>

#include "ctlhost/control_widget.h"

namespace txwtest {

StationFixture::StationFixture() {
    // Set before the store is constructed: the store is given no path, and the variables hold for
    // the whole process.
    qputenv("XDG_CONFIG_HOME", (dir_.path() + "/config").toLocal8Bit());
    qputenv("XDG_STATE_HOME", (dir_.path() + "/state").toLocal8Bit());
    store_ = std::make_unique<txw::SettingsStore>();
}

void StationFixture::setting(const QString& key, const QString& value, const QString& section) {
    store_->write(section, key, value);
}

void StationFixture::serialLine(const PtyPair& line) {
    setting("CommON", "1");
    setting("Comm Port", "1");
    setting("1", line.slavePath(), "Ports");
}

txw::Form1& StationFixture::window() {
    if (!window_) {
        // The window refers to the station, so the station comes first; the member order destroys
        // them the other way round.
        station_ = std::make_unique<txw::Station>(*store_);
        window_ = std::make_unique<txw::Form1>(*station_);
    }
    return *window_;
}

QString StationFixture::readStatusLog() const {
    QFile f(statusLogPath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(f.readAll());
}

void changeReadings(txw::Form1& w, const std::function<void(txw::TxStatus&)>& change) {
    // A copy: the change reaches the station only through setReadings().
    txw::TxStatus readings = w.status();
    change(readings);
    w.station().setReadings(readings);
}

QString panelText(txw::Form1& w, int panel) {
    const auto v = w.widgets().control("SegPanel" + QString::number(panel))->controlProperty("DigitDisplay");
    return QString::fromStdString(std::get<std::string>(v));
}

int panelColor(txw::Form1& w, int panel) {
    const auto v = w.widgets().control("SegPanel" + QString::number(panel))->controlProperty("DigitColor");
    return std::visit(
        [](auto&& x) -> int {
            // Text gives -99, so that a comparison with a number fails in the test.
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::string>)
                return -99;
            else
                return static_cast<int>(x);
        },
        v);
}

bool lampLit(txw::Form1& w, const QString& name) {
    const auto v = w.widgets().control(name)->controlProperty("State");
    return std::visit(
        [](auto&& x) -> bool {
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::string>)
                return false;
            else
                return x != 0;
        },
        v);
}

}  // namespace txwtest
