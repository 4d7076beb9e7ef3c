// "Start with the desktop": the user's autostart entry for the station, written to or removed
// from $XDG_CONFIG_HOME/autostart/ (default ~/.config/autostart/). The entry starts the
// station in the notification area when the desktop session starts.
#pragma once

#include <QString>

#include <optional>

namespace txw {

inline constexpr int kErrAutostartPath = 76;  // the program's path cannot be written in an entry

struct AutostartError {
    int number;
    QString description;
};

// The Exec value for program: the path quoted and escaped as desktop entries want it, or
// nothing when the path holds a control character that an entry cannot carry.
std::optional<QString> desktopExecValue(const QString& program);

// Whether an autostart entry's text switches it on: not when its [Desktop Entry] group says
// Hidden=true or X-GNOME-Autostart-enabled=false (the desktops' ways to switch one off).
bool autostartEntryIsOn(const QByteArray& text);

// The installed program's path when the running program is that one, otherwise the running
// program's own path.
QString autostartProgram(const QString& runningProgram, const QString& installedProgram);

class Autostart {
public:
    // configHome: the XDG config folder; program: what the entry starts.
    Autostart(QString configHome, QString program);
    // For the running program and the current user.
    static Autostart forCurrentUser();

    QString entryPath() const;
    // On when the entry exists and is not hidden (the desktops' way to switch one off).
    bool isEnabled() const;
    // Writes (atomically) or removes the entry; nothing on success.
    std::optional<AutostartError> setEnabled(bool on) const;
    // The entry's text as it is written.
    std::optional<QString> entryText() const;

private:
    QString configHome_;
    QString program_;
};

}  // namespace txw
