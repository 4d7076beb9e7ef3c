/*
 * Puts the station's status updates into the history and opens a trend window on it when asked.
 * The history reports its troubles to the station's health and tells an open window of each write.
 * The window comes from an entry that is looked up when the menu item is chosen, so a failed
 * lookup shows as a message box then and does not disturb the recording. Projections that arrive
 * before there is a window wait in the attachment.
 */
#include "station/shell/wire_history.h"

#include "station/core/settings_store.h"
#include "station/live/station.h"
#include "station/shell/station_ui.h"

#include <QMessageBox>

namespace txw {

std::unique_ptr<HistoryAttachment> attachHistory(Station& station, StationUi& ui, SettingsStore& store) {
    auto attachment = std::make_unique<HistoryAttachment>();
    const history::HistoryConfig config = history::historyConfig(store);
    attachment->history = std::make_unique<history::History>(config, history::systemClockMs);
    history::History* h = attachment->history.get();
    QObject::connect(&station, &Station::statusUpdated, h, &history::History::onStatusUpdated);
    // A history that cannot be written (or pauses on a full disk) and writes again: the health's.
    QObject::connect(h, &history::History::notice, &station.health(),
                     [&health = station.health()](const QString& kind, const QString& text) {
                         // A pause counts as a failure too, but keeps its own kind. A kind not
                         // known here is only logged and leaves the health as it was.
                         if (kind == QLatin1String("history.resumed"))
                             health.resumed(QStringLiteral("history"), text);
                         else if (kind == QLatin1String("history.error") || kind == QLatin1String("history.paused"))
                             health.failed(QStringLiteral("history"), text, {}, kind);
                         else
                             qWarning("%s: %s", qPrintable(kind), qPrintable(text));
                     });
    // Started after the connections above, so a notice given during the start already reaches the
    // health.
    h->start();

    HistoryAttachment* a = attachment.get();
    // The path is copied now, so a window made later opens the file of this history even if the
    // settings have changed since.
    ui.addItem(QObject::tr("&Trends"), h, [a, path = config.path] {
        if (!a->window) {
            QString error;
            const history::TrendWindowEntry entry = history::trendWindowEntry(&error);
            if (!entry) {
                QMessageBox::warning(nullptr, QStringLiteral("txwatch"),
                                     QObject::tr("The trend window cannot be opened: %1").arg(error));
                return;
            }
            history::TrendWindowHandle handle = entry(path, history::systemClockMs, a->events);
            a->window.reset(handle.window);
            a->setProjections = std::move(handle.setProjections);
            if (a->setProjections) a->setProjections(a->projections);
            // The live range moves with each write of the history.
            QObject::connect(a->history.get(), &history::History::written, a->window.get(),
                             std::move(handle.refreshLive));
        }
        a->window->show();
        a->window->raise();
        a->window->activateWindow();
    });
    return attachment;
}

QString HistorySubsystem::name() const { return QStringLiteral("history"); }

void HistorySubsystem::start() { attachment_ = attachHistory(context_.station, context_.ui, context_.store); }

// The attachment's members end in reverse order, so the window goes before the history it was
// listening to.
void HistorySubsystem::stop() { attachment_.reset(); }

// Takes over the retention alone; a changed path waits for the next start.
void HistorySubsystem::reload() {
    if (!attachment_) return;
    const history::HistoryConfig config = history::historyConfig(context_.store);
    attachment_->history->setRetention(config.keepSeconds, config.keepMinutes);
}

}  // namespace txw
