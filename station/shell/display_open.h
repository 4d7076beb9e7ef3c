// While the window system is opened: Qt's messages are held back, and a failure to open the
// display (Qt's fatal message) ends the program with one line naming the display and exit
// status 1 instead of an abort. Once opened, the held messages are passed on.
#pragma once

#include <QString>
#include <QStringList>

namespace txw {

// The line said when the display cannot be opened.
QString displayFailureLine(const QString& display, const QString& waylandDisplay, const QString& qtReason);

class DisplayOpenGuard {
public:
    DisplayOpenGuard();
    ~DisplayOpenGuard();
    // The application object exists: the held messages go out as they would have.
    void opened();

    DisplayOpenGuard(const DisplayOpenGuard&) = delete;
    DisplayOpenGuard& operator=(const DisplayOpenGuard&) = delete;
};

}  // namespace txw
