// The clock and the thread pauses of the TCP exchanges. The station uses the wall clock to the
// whole second and real sleeps; tests put their own in to step time and record the pauses.
#pragma once

#include <QtGlobal>

#include <functional>

namespace txw {

struct LinkEnv {
    // Current date and time in whole seconds; the connection time-out is measured with it.
    std::function<qint64()> nowSeconds = defaultNowSeconds;
    // Holds the main-window thread for `ms` milliseconds without running any message.
    std::function<void(int ms)> holdThread = defaultHoldThread;

    static qint64 defaultNowSeconds();
    static void defaultHoldThread(int ms);
};

}  // namespace txw
