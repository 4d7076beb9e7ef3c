// A station's journal read the way a script reads it: read-only, while the station may be
// writing, every event oldest first (none when the file cannot be opened).
#pragma once

#include "station/events/journal_event.h"

#include <QList>
#include <QString>

namespace txwtest {

QList<txw::JournalEvent> readJournal(const QString& path);

}  // namespace txwtest
