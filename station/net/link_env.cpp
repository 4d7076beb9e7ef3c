// The station's own clock and pauses for the TCP exchanges.
#include "station/net/link_env.h"

#include <QDateTime>
#include <QThread>

namespace txw {

qint64 LinkEnv::defaultNowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

void LinkEnv::defaultHoldThread(int ms) {
    if (ms > 0) {
        QThread::msleep(static_cast<unsigned long>(ms));
    }
}

}  // namespace txw
