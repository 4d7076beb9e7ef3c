#include "station/shell/wire_history.h"

#include "station/core/settings_store.h"
#include "station/live/station.h"
#include "station/shell/form1.h"

#include <QAction>

namespace txw {

std::unique_ptr<HistoryAttachment> attachHistory(Station& station, Form1& form, SettingsStore& store) {
    auto attachment = std::make_unique<HistoryAttachment>();
    const history::HistoryConfig config = history::historyConfig(store);
    attachment->history = std::make_unique<history::History>(config, history::systemClockMs);
    history::History* h = attachment->history.get();
    QObject::connect(&station, &Station::statusUpdated, h, &history::History::onStatusUpdated);
    QObject::connect(h, &history::History::notice, h, [](const QString& kind, const QString& text) {
        qWarning("%s: %s", qPrintable(kind), qPrintable(text));
    });
    h->start();

    HistoryAttachment* a = attachment.get();
    QAction* trends = form.addTrayItem(QObject::tr("&Trends"));
    QObject::connect(trends, &QAction::triggered, h, [a, path = config.path] {
        if (!a->window) {
            a->window = std::make_unique<history::TrendWindow>(path, history::systemClockMs);
            if (a->events) a->window->setEventSource(a->events);
            // The live range moves with each write of the history.
            a->window->followWrites();
            QObject::connect(a->history.get(), &history::History::written, a->window.get(),
                             &history::TrendWindow::refreshLive);
        }
        a->window->show();
        a->window->raise();
        a->window->activateWindow();
    });
    return attachment;
}

}  // namespace txw
