// "Let pending messages run once": the one wait of the station's handlers that wait while the
// rest of the main window goes on (the TCP connect wait and send, the set command).
#pragma once

namespace txw {

// Runs every event that is already pending, once. When none is pending it sleeps until the next
// one arrives, but no longer than kEventWaitBoundMs, so that a caller polling a state in a loop
// neither spins the processor nor misses its own time-out.
void letPendingMessagesRun();

inline constexpr int kEventWaitBoundMs = 25;

}  // namespace txw
