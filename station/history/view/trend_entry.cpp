// The entry of libtxtrends.so: the trend window, following the history's writes.
#include "station/history/trend_module.h"
#include "station/history/view/trend_window.h"

// Builds the window and returns it with a callback that refreshes the live range between the
// slower timer ticks set by followWrites(). The callback holds a bare pointer, so it must not be
// called after the window is deleted.
extern "C" Q_DECL_EXPORT txw::history::TrendWindowHandle txw_trend_window(const QString& historyPath,
                                                                          txw::history::Clock clock,
                                                                          txw::history::EventSource events) {
    auto* window = new txw::history::TrendWindow(historyPath, std::move(clock));
    if (events) window->setEventSource(std::move(events));
    window->followWrites();
    return {window, [window] { window->refreshLive(); }};
}
