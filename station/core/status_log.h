// The station's two text traces on disk: the status log, one snapshot of the readings
// rewritten after every serial frame, and the message log, one line per TCP status message.
#pragma once

#include "station/core/tx_status.h"

#include <QDateTime>
#include <QString>

#include <string>
#include <string_view>

namespace txw {

class SettingsStore;

// The thirteen-line status record for `now` ("dd/MM/yyyy HH:mm:ss"), every line ending in
// CR LF. The reading texts go in byte for byte; the result is 8-bit (Latin-1) text. "Power"
// says whether a frame arrived since the last watchdog tick (`frameSeen`).
std::string formatStatusLog(const TxStatus& status, bool frameSeen, const QDateTime& now);

// The local time for the record, to the second. Each local time Qt makes asks the C library to
// look at the time zone again (a stat of /etc/localtime); the record shows whole seconds, so
// the local time is made once a second and the frames of that second share it. A change of the
// machine's zone shows from the next second on.
QDateTime statusLogTime();

// Replaces the file at `path` with `record`, creating its folder when missing. Where the new
// file can keep the log's owner, group and mode, it takes the log's place in one step, so that
// a reader sees the previous record or the new one, never a mix, and a full disk leaves the
// previous record whole; otherwise (a folder the station may not write, a log of another user
// or group) the log is written in place. A link is followed to its file. Returns false when
// the file cannot be written, telling it once on the category txwatch.statuslog until it is
// written again; never throws (the next frame simply tries again).
bool writeStatusLog(const QString& path, std::string_view record);

// After a swap the previous record's file stays beside the log under a temporary name
// ("<log>.<pid>.tmp") and is written over by the next record. This removes it; the station
// calls it at its exit. A leftover from a station that was killed is harmless.
void removeStatusLogTemporary();

// Appends `text` and CR LF to the file at `path`, creating the file and its folder when
// missing. A failure raises StationError(75) whose description names the file and the reason.
void appendMessageLog(const QString& path, std::string_view text);

// [Files] StatusLog of the settings, else $XDG_STATE_HOME/Vesk/Log-Vesk.txt.
QString statusLogPath(const SettingsStore& store);
// [Files] MessageLog of the settings, else $XDG_STATE_HOME/Vesk/logs.txt.
QString messageLogPath(const SettingsStore& store);
// [Files] Journal of the settings, else $XDG_STATE_HOME/Vesk/journal.db: the one rule for the
// journal's file, used by the journal, the alerts' outbox and the tools. A key that is present
// but empty (or blank) means the default, as a missing one does.
QString journalPath(const SettingsStore& store);

}  // namespace txw
