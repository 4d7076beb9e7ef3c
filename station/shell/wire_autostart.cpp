/*
 * Ties a checkable menu item to the autostart entry. A toggle is written to the entry, and when
 * that fails the check mark goes back to what the entry says before the error is reported.
 */
#include "station/shell/wire_autostart.h"

#include <QMessageBox>
#include <QSignalBlocker>

#include "station/shell/station_ui.h"

namespace txw {

void attachAutostart(QAction& item, Autostart autostart, AutostartErrorReport report) {
    if (!report) {
        report = [](const AutostartError& error) {
            QMessageBox::warning(nullptr, "txwatch", QString("Error %1: %2").arg(error.number).arg(error.description));
        };
    }
    item.setCheckable(true);
    // Set before the connection below, so showing the present state does not write the entry.
    item.setChecked(autostart.isEnabled());
    QObject::connect(&item, &QAction::toggled, &item, [&item, autostart, report](bool on) {
        const std::optional<AutostartError> error = autostart.setEnabled(on);
        if (!error) return;
        {
            // Without the blocker, putting the check mark back would emit toggled again and write
            // the entry a second time.
            const QSignalBlocker quiet(item);
            item.setChecked(autostart.isEnabled());
        }
        report(*error);
    });
}

QString AutostartSubsystem::name() const { return QStringLiteral("autostart"); }

void AutostartSubsystem::start() {
    if (QAction* item = context_.ui.addMenuAction(QStringLiteral("Start with the desktop")))
        attachAutostart(*item, Autostart::forCurrentUser());
}

}  // namespace txw
