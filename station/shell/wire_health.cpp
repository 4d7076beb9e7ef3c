#include "station/shell/wire_health.h"

#include "station/core/subsystem_health.h"
#include "station/journal/journal.h"
#include "station/shell/station_ui.h"

namespace txw {

void connectHealth(SubsystemHealth& health, StationUi& ui, Journal* journal) {
    // Each connection ends with its receiver: a notice during the stop never reaches a journal
    // that is gone.
    if (journal)
        QObject::connect(&health, &SubsystemHealth::notice, journal, [journal](const HealthNotice& n) {
            journal->record(n.kind, n.trouble ? QStringLiteral("warning") : QStringLiteral("info"), n.subsystem,
                            n.text);
        });
    QObject::connect(&health, &SubsystemHealth::notice, ui.context(), [&ui](const HealthNotice& n) {
        ui.notify(QStringLiteral("txwatch: %1").arg(n.subsystem), n.text,
                  n.trouble ? NoticeLevel::Warning : NoticeLevel::Information);
    });
}

}  // namespace txw
