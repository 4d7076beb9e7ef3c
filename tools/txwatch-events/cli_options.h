// The options of txwatch-events, read from its command line.
#pragma once

#include "station/journal/journal_store.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace txw {

// A time on the command line: an ISO 8601 date or date and time (with an offset, or local
// time without one), or a span back from now: "90s", "30m", "24h", "7d".
std::optional<QDateTime> parseTimeArg(const QString& text, const QDateTime& nowUtc);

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
