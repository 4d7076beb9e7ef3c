// Where the station's events go, and the alarm states as they stand: the two faces that the
// subsystems show each other without including each other. The journal is the event log; the
// alarm engine's recorder writes to it and is the alarm board the event viewer reads. The shell's
// host hands the one to the other.
#pragma once

#include "station/events/journal_event.h"

#include <QList>
#include <QObject>
#include <QString>

namespace txw {

class EventLog : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Queues an event; a missing time is now. Returns at once.
    virtual void record(JournalEvent event) = 0;
    // Waits until everything queued so far is kept (or keeping failed); true when nothing waits.
    virtual bool flush(int timeoutMs) = 0;
    // The log's file; the recorder keeps its run marker beside it.
    virtual QString path() const = 0;

signals:
    // Someone (the event viewer) asks the alarm engine to acknowledge `alarm` for `user`.
    void acknowledgeRequested(const QString& alarm, const QString& user);
};

class AlarmBoard : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Every qualified alarm, in the engine's order, with its live state.
    virtual QList<AlarmState> alarms() const = 0;

signals:
    void alarmsChanged();
};

}  // namespace txw
