// "Let pending messages run once" without spinning: a caller that polls a socket state in a
// loop sleeps in the event dispatcher between events instead of asking it again and again.
#include "station/net/event_wait.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>

namespace txw {

void letPendingMessagesRun() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher == nullptr || dispatcher->processEvents(QEventLoop::AllEvents)) {
        return;
    }
    // Nothing was pending: sleep until the next event, the wake-up timer being the latest one.
    QTimer wakeUp;
    wakeUp.setSingleShot(true);
    wakeUp.start(kEventWaitBoundMs);
    dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace txw
