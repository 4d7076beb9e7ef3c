/*
 * Feeds the station's status, link and serial-port signals to an alert service and shows its
 * alerts through the program's face. The subsystem owns the service from start to stop, and every
 * connection made here ends with it. A reload keeps the same service object, so the connections
 * the host joined to it stay valid.
 */
#include "station/shell/wire_alerts.h"

#include "station/alerts/alert_service.h"
#include "station/alerts/view/alerts_dialog.h"
#include "station/core/settings_store.h"
#include "station/live/station.h"
#include "station/core/operator_access.h"
#include "station/shell/station_ui.h"

#include <QtGlobal>

namespace txw {

std::unique_ptr<AlertService> attachAlerts(Station& station, StationUi& ui, SettingsStore& store) {
    AlertService::Options options;
    options.health = &station.health();
    auto service = std::make_unique<AlertService>(store, options);
    AlertService* s = service.get();
    QObject::connect(&station, &Station::statusUpdated, s, &AlertService::onStatus);
    QObject::connect(&station, &Station::linkChanged, s, &AlertService::onLinkChanged);
    QObject::connect(&station, &Station::serialPortLost, s, &AlertService::onSerialLost);
    QObject::connect(s, &AlertService::problem, s, [](const QString& text) { qWarning("%s", qPrintable(text)); });
    // A signal emitted during construction had no listener yet, so the problems already listed are
    // logged once here.
    for (const QString& p : s->problems()) qWarning("%s", qPrintable(p));
    // Holds `ui` by reference, so the face must outlive the service.
    s->setNotifier([&ui](const QString& title, const QString& text, Severity severity) {
        ui.notify(title, text,
                  severity == Severity::Critical  ? NoticeLevel::Critical
                  : severity == Severity::Warning ? NoticeLevel::Warning
                                                  : NoticeLevel::Information);
    });

    // With the service as owner, the item does nothing once it is destroyed, so the captured
    // pointer is not used afterwards.
    ui.addItem(QStringLiteral("A&lerts"), s, [&ui, &store, s] {
        // Where accounts exist, the dialog opens only for an admin.
        if (!ui.permit(OperatorAction::EditAlerts)) return;
        AlertsDialog dialog(store, *s, ui.dialogParent());
        dialog.exec();
    });
    return service;
}

AlertsSubsystem::AlertsSubsystem(const SubsystemContext& context) : StationSubsystem(context) {}

AlertsSubsystem::~AlertsSubsystem() = default;

QString AlertsSubsystem::name() const { return QStringLiteral("alerts"); }

void AlertsSubsystem::start() { service_ = attachAlerts(context_.station, context_.ui, context_.store); }

void AlertsSubsystem::stop() { service_.reset(); }

void AlertsSubsystem::reload() {
    // Null before start and after stop.
    if (!service_) return;
    service_->reload();
    for (const QString& p : service_->problems()) qWarning("%s", qPrintable(p));
}

}  // namespace txw
