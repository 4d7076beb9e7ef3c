#include "station_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <stdexcept>

#include "ctlhost/control_widget.h"

namespace txwtest {

PtyPair::PtyPair() {
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
    slavePath_ = QString::fromLocal8Bit(name);
}

PtyPair::~PtyPair() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
}

void PtyPair::write(const std::string& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) throw std::runtime_error("pty write failed");
        done += static_cast<std::size_t>(n);
    }
}

std::string PtyPair::readAvailable(int waitMs) const {
    std::string out;
    pollfd pfd{master_, POLLIN, 0};
    while (::poll(&pfd, 1, waitMs) > 0 && (pfd.revents & POLLIN)) {
        char buf[512];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        waitMs = 0;
    }
    return out;
}

StationFixture::StationFixture() {
    qputenv("XDG_CONFIG_HOME", (dir_.path() + "/config").toLocal8Bit());
    qputenv("XDG_STATE_HOME", (dir_.path() + "/state").toLocal8Bit());
    store_ = std::make_unique<txw::SettingsStore>();
}

void StationFixture::setting(const QString& key, const QString& value, const QString& section) {
    store_->write(section, key, value);
}

txw::Form1& StationFixture::window() {
    if (!window_) {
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

std::string workedFrame() {
    const unsigned char b[] = {31, 65,  1, 34, 46, 0, 195, 80,  34, 46, 1,  66,
                               5,  210, 0, 72, 0,  9, 0,   100, 0,  99, 13, 10};
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

void changeReadings(txw::Form1& w, const std::function<void(txw::TxStatus&)>& change) {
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
