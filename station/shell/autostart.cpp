/*
 * Turns starting with the desktop on or off by writing or deleting one desktop entry, and reads
 * that entry back to tell which state holds. The file itself is the only state, so a change made
 * elsewhere is seen at the next query. Before writing, the program path goes through the Exec
 * escaping, and a path that cannot be escaped ends the attempt before the disk is touched.
 */
#include "station/shell/autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "station/core/station_error.h"
#include "station/core/xdg_paths.h"
#include "station/shell/install_layout.h"

namespace txw {

std::optional<QString> desktopExecValue(const QString& program) {
    for (const QChar c : program)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return std::nullopt;
    static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
    bool needsQuotes = false;
    for (const QChar c : program)
        if (reserved.contains(c)) needsQuotes = true;
    QString arg;
    if (needsQuotes) {
        // Inside double quotes the four characters " ` $ \ take a backslash.
        arg = "\"";
        for (const QChar c : program) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') arg += '\\';
            arg += c;
        }
        arg += '"';
    } else {
        arg = program;
    }
    // A percent sign is a field code unless doubled; the value itself escapes backslashes.
    arg.replace('%', "%%");
    // Runs after the quoting so that its backslashes are doubled as well: a $ in the path becomes
    // \$ and then \\$, and a single backslash ends up as four.
    arg.replace('\\', "\\\\");
    return arg;
}

QString autostartProgram(const QString& runningProgram, const QString& installedProgram) {
    const QString running = QFileInfo(runningProgram).canonicalFilePath();
    // canonicalFilePath() is empty for a file that does not exist, so without the first test two
    // missing files would count as the same program.
    if (!running.isEmpty() && running == QFileInfo(installedProgram).canonicalFilePath()) return installedProgram;
    return runningProgram;
}

Autostart::Autostart(QString configHome, QString program)
    : configHome_(std::move(configHome)), program_(std::move(program)) {}

Autostart Autostart::forCurrentUser() {
    return Autostart(configHome(), autostartProgram(QCoreApplication::applicationFilePath(), kInstalledProgramPath));
}

QString Autostart::entryPath() const { return configHome_ + "/autostart/" + kDesktopId + ".desktop"; }

bool autostartEntryIsOn(const QByteArray& text) {
    // Lines outside the [Desktop Entry] group are ignored, so a Hidden=true in another group does
    // not count. Text without a switching key, even empty text, counts as on.
    bool inEntry = false;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) continue;
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return false;
    }
    return true;
}

bool Autostart::isEnabled() const {
    // An entry is a few hundred bytes; a huge file is read no further than any entry reaches.
    constexpr qint64 kLongestEntry = 1 << 20;
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly)) return false;
    return autostartEntryIsOn(file.read(kLongestEntry));
}

std::optional<QString> Autostart::entryText() const {
    const std::optional<QString> exec = desktopExecValue(program_);
    if (!exec) return std::nullopt;
    // Both values go in with one arg() call: a chained call would rescan the path and take the %2
    // inside an escaped %%2 for the icon's place.
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=txwatch\n"
               "Comment=Operator station of the FM transmitter, in the notification area\n"
               "Exec=%1\n"
               "Icon=%2\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n")
        .arg(*exec, QString::fromLatin1(kDesktopId));
}

std::optional<AutostartError> Autostart::setEnabled(bool on) const {
    const QString path = entryPath();
    if (!on) {
        // exists() follows links and is false for a dangling one; the isSymLink() test gets such a
        // link removed too. An entry already absent counts as success.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return std::nullopt;
        QFile file(path);
        if (file.remove()) return std::nullopt;
        return AutostartError{kErrFileAccess, "Cannot remove " + path + ": " + file.errorString()};
    }
    const std::optional<QString> text = entryText();
    if (!text)
        return AutostartError{kErrAutostartPath,
                              "The program's path cannot be written in an autostart entry: " + program_};
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) return AutostartError{kErrFileAccess, "Cannot create the folder " + folder};
    QSaveFile file(path);
    // Until commit() succeeds the old entry stays in place, so a failed write leaves no
    // half-written one.
    if (!file.open(QIODevice::WriteOnly) || file.write(text->toUtf8()) < 0 || !file.commit())
        return AutostartError{kErrFileAccess, "Cannot write " + path + ": " + file.errorString()};
    return std::nullopt;
}

}  // namespace txw
