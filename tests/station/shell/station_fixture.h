// A station on a throwaway profile: its own settings and state folders, a real main
// window on the offscreen platform, and a pty pair standing in for the transmitter's line.
#pragma once

#include <functional>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>

#include "station/core/settings_store.h"
#include "station/shell/form1.h"
#include "tests/support/pty_pair.h"

namespace txwtest {

class StationFixture {
public:
    StationFixture();
    void setting(const QString& key, const QString& value, const QString& section = "Setting");
    // The serial link on, port 1 mapped to the pty's device end.
    void serialLine(const PtyPair& line);
    txw::Form1& window();  // created on first use
    QString statusLogPath() const { return dir_.path() + "/state/Vesk/Log-Vesk.txt"; }
    QString messageLogPath() const { return dir_.path() + "/state/Vesk/logs.txt"; }
    QString readStatusLog() const;
    txw::SettingsStore& store() { return *store_; }
    QString root() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    std::unique_ptr<txw::SettingsStore> store_;
    std::unique_ptr<txw::Station> station_;
    std::unique_ptr<txw::Form1> window_;
};

QString panelText(txw::Form1& w, int panel);
// Changes the station's readings by hand, as an intake would, without showing them.
void changeReadings(txw::Form1& w, const std::function<void(txw::TxStatus&)>& change);
int panelColor(txw::Form1& w, int panel);
bool lampLit(txw::Form1& w, const QString& name);

}  // namespace txwtest
