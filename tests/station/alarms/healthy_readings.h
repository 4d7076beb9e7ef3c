// The readings of a healthy transmitter on 98.70 MHz at 100 W, for the alarm and recorder tests.
#pragma once

#include "station/core/tx_status.h"

namespace txw {

inline TxStatus healthy() {
    TxStatus s;
    s.onAir = true;
    s.frequencyLocked = true;
    s.raw = TxReadings{true, 1, 9870, 1000, 10, 300, 480, 100, 60, 50, 50};
    return s;
}

}  // namespace txw
