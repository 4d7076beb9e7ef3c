// The options of txwatch-events, read from its command line.
#pragma once

#include "station/journal/journal_store.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace txw {

enum class EventsFormat { Plain, Csv, Json };

struct EventsOptions {
    JournalQuery query;
    EventsFormat format = EventsFormat::Plain;
    bool follow = false;
    QString file;  // --file, else the profile's journal
    bool help = false;
    bool version = false;
    QString error;  // a usage error: the text to show, exit status 2
};

EventsOptions parseEventsOptions(const QStringList& arguments, const QDateTime& nowUtc);
QString eventsUsage();

}  // namespace txw
