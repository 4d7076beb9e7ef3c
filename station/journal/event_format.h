// Journal events as text for scripts and spreadsheets: CSV (RFC 4180, UTF-8, CR LF line ends,
// the header first) and JSON (one object per line), with ISO 8601 times and their offsets.
#pragma once

#include "station/events/journal_event.h"

#include <QByteArray>
#include <QList>

namespace txw {

// "time,kind,severity,subject,text,id,values" and CR LF.
QByteArray csvHeader();
// One record: the header's columns, values as compact JSON, and CR LF. A subject or text that
// a spreadsheet would take for a formula (=, +, -, @, TAB or CR first) gets a leading apostrophe.
QByteArray csvRecord(const JournalEvent& event);
// A field quoted when it holds a comma, a quote or a line break; quotes doubled.
QByteArray csvField(const QString& value);

// {"id":..,"time":"..","kind":..,"severity":..,"subject":..,"text":..,"values":{..}} and LF.
QByteArray jsonLine(const JournalEvent& event);

// The plain form of the command-line reader: "time  severity  kind  subject  text" and LF.
QByteArray plainLine(const JournalEvent& event);

}  // namespace txw
