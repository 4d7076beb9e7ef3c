#include "station/shell/wire_alerts.h"

#include "station/alerts/alert_service.h"
#include "station/alerts/view/alerts_dialog.h"
#include "station/core/settings_store.h"
#include "station/live/station.h"
#include "station/shell/form1.h"
#include "station/shell/operator_guard.h"

#include <QAction>
#include <QtGlobal>

namespace txw {

std::unique_ptr<AlertService> attachAlerts(Station& station, Form1& window, SettingsStore& store) {
    auto service = std::make_unique<AlertService>(store, AlertService::Options{});
    AlertService* s = service.get();
    QObject::connect(&station, &Station::statusUpdated, s, &AlertService::onStatus);
    QObject::connect(&station, &Station::linkChanged, s, &AlertService::onLinkChanged);
    QObject::connect(&station, &Station::serialPortLost, s, &AlertService::onSerialLost);
    QObject::connect(s, &AlertService::problem, s, [](const QString& text) { qWarning("%s", qPrintable(text)); });
    for (const QString& p : s->problems()) qWarning("%s", qPrintable(p));
    s->setNotifier([&window](const QString& title, const QString& text, Severity severity) {
        const auto icon = severity == Severity::Critical  ? QSystemTrayIcon::Critical
                          : severity == Severity::Warning ? QSystemTrayIcon::Warning
                                                          : QSystemTrayIcon::Information;
        window.trayIcon().showMessage(title, text, icon, 15000);
    });

    QAction* item = window.addTrayItem(QStringLiteral("A&lerts"));
    QObject::connect(item, &QAction::triggered, &window, [&window, &store, s] {
        // Where accounts exist, the dialog opens only for an admin.
        if (!window.guard().permit(OperatorAction::EditAlerts)) return;
        AlertsDialog dialog(store, *s, &window);
        dialog.exec();
    });
    return service;
}

}  // namespace txw
