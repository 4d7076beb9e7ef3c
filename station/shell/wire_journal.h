// The event journal and the qualified alarms joined to the running station: the recorder
// follows the station's signals, the tray gets "E&vents" (and "Ala&rms" when asked), and a journal that
// cannot be written is said once in the print area and the tray.
#pragma once

#include <QDateTime>
#include <QList>
#include <memory>

#include "station/events/journal_event.h"
#include "station/shell/station_subsystem.h"

class QObject;

namespace txw {

class ExportFeed;
class StationUi;
class Journal;
class Recorder;
class SettingsStore;
class Station;

class JournalAttachment {
public:
    virtual ~JournalAttachment() = default;
    virtual Journal& journal() = 0;
    virtual Recorder& recorder() = 0;
    // The tray item "Ala&rms"; the caller places it after the items that must follow "E&vents".
    virtual void addAlarmsItem() = 0;
    // Reads the alarm settings again (a reload of the settings); the journal's file stays.
    virtual void reloadSettings() = 0;
    // The alarms and SETs between `from` and `to`, oldest first, for the trend window's marks
    // (a read-only look at the journal file that never waits for its writer).
    virtual QList<JournalEvent> marks(const QDateTime& from, const QDateTime& to) = 0;
};

// The exporters' share of the journal: every recorded event, and the alarm states whenever
// they change (and once at once). The connections end with `lifetime` (the feed's owner); without
// one they last as long as the journal.
void connectJournalToExport(JournalAttachment& journal, ExportFeed& feed, QObject* lifetime = nullptr);

// Starts the journal of the profile ([Files] Journal) and records station.start; the returned
// object records station.stop when it is destroyed. Call after the window (if any) is built.
std::unique_ptr<JournalAttachment> attachJournal(Station& station, StationUi& ui, SettingsStore& store);

// The journal as a subsystem of the host: its item "E&vents", its alarm settings read again on a
// reload (its file stays).
class JournalSubsystem : public StationSubsystem {
public:
    explicit JournalSubsystem(const SubsystemContext& context) : StationSubsystem(context) {}
    QString name() const override;
    void start() override;
    void stop() override;
    void reload() override;
    // Null while stopped.
    JournalAttachment* attachment() const { return attachment_.get(); }

private:
    std::unique_ptr<JournalAttachment> attachment_;
};

// The qualified alarms' dialog, "Ala&rms", an item of the running journal: a subsystem of its own
// so that its item takes its place in the host's order.
class AlarmsSubsystem : public StationSubsystem {
public:
    AlarmsSubsystem(const SubsystemContext& context, JournalSubsystem& journal)
        : StationSubsystem(context), journal_(journal) {}
    QString name() const override;
    void start() override;
    // The item ends with the journal's recorder.
    void stop() override {}

private:
    JournalSubsystem& journal_;
};

}  // namespace txw
