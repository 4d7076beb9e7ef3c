// txwatch: the operator station of one FM transmitter. It lives in the notification
// area; its window shows the transmitter's telemetry and takes the set-points.
#include <QApplication>
#include <QMessageBox>

#include "station/core/settings_store.h"
#include "station/core/station_error.h"
#include "station/live/station.h"
#include "station/shell/form1.h"
#include "station/shell/station_version.h"
#include "station/shell/wire_export.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("txwatch");
    QApplication::setApplicationVersion(QString("%1.%2.%3")
                                            .arg(txw::kVersionMajor)
                                            .arg(txw::kVersionMinor)
                                            .arg(txw::kVersionRevision));
    // The window often sits hidden in the notification area: closing a dialog then must
    // not end the station. Closing the main window or "&Exit" does.
    QApplication::setQuitOnLastWindowClosed(false);

    txw::SettingsStore store;
    try {
        txw::Station station(store);
        txw::Form1 window(station);
        // The exporters follow the station from its first update on (nothing without [Export]).
        const auto exporters = txw::attachExport(station, window, store);
        window.startUp();
        // The station normally starts in the notification area; "--show" brings the window
        // up at once (demonstrations, desktops without a notification area).
        if (QApplication::arguments().contains("--show")) window.showParameter();
        return QApplication::exec();
    } catch (const txw::StationError& e) {
        QMessageBox::critical(nullptr, "txwatch",
                              QString("The station cannot start.\nError %1: %2")
                                  .arg(e.number())
                                  .arg(QString::fromStdString(e.description())));
        return 1;
    }
}
