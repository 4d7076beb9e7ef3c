// A journal of many events over two years, for the benchmarks of the viewer's queries and of
// txwatch-events: eight kinds in turn, one event every 63 s up to now.
#pragma once

#include <QString>

namespace txbench {

// Writes `events` events into a fresh journal at `path`; false (with `error`) when it cannot.
bool fillJournal(const QString& path, int events, QString* error);

}  // namespace txbench
