// The log of the station without a window: one line per message on the standard error stream,
// led by the syslog priority in angle brackets ("<4>"), which the journal of systemd reads as the
// message's priority. No colour, no time stamp (the journal stamps each line).
#pragma once

#include <QString>
#include <QtGlobal>

namespace txw {

// The priorities of syslog(3).
enum class LogPriority { Critical = 2, Error = 3, Warning = 4, Notice = 5, Info = 6, Debug = 7 };

// The line written for a message: "<N>txwatch: text", line breaks and other control characters
// turned into blanks so that one message stays one line.
QByteArray serviceLogLine(LogPriority priority, const QString& text);
LogPriority priorityOf(QtMsgType type);

// Routes Qt's messages (qDebug .. qFatal) to the standard error stream in that form.
void installServiceLog();
// Writes one line now.
void serviceLog(LogPriority priority, const QString& text);

}  // namespace txw
