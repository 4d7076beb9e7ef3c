// The status log record and the writers of the status and message logs.
#include "station/core/status_log.h"

#include "station/core/settings_store.h"
#include "station/core/station_error.h"
#include "station/core/xdg_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace txw {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

void addLine(std::string& record, std::string_view label, std::string_view value,
             std::string_view unit = {}) {
    record.append(label).append("\t").append(value).append(unit).append(kLineEnd);
}

bool makeParentFolder(const QString& path) {
    return QDir().mkpath(QFileInfo(path).absolutePath());
}

QString logPath(const SettingsStore& store, const char* key, const char* fileName) {
    const QString configured = store.read(QStringLiteral("Files"), QLatin1String(key), QString());
    if (!configured.isEmpty()) return configured;
    return stateHome() + QStringLiteral("/Vesk/") + QLatin1String(fileName);
}

}  // namespace

std::string formatStatusLog(const TxStatus& status, const QDateTime& now) {
    const QByteArray stamp = now.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")).toLatin1();
    std::string record;
    addLine(record, "Update Time", stamp.toStdString());
    addLine(record, "ID          ", status.vID);
    addLine(record, "Power       ", status.vFrameSeen ? "ON" : "OFF");
    addLine(record, "Frequency   ", status.vFreq, " Mhz");
    addLine(record, "ON-Air      ", status.vOnAir ? "Yes" : "No");
    addLine(record, "Freq Status ", status.vFreqLock ? "Lock" : "Unlock");
    addLine(record, "Forward     ", status.vForward, " W");
    addLine(record, "Reflect     ", status.vReflect, " W");
    addLine(record, "Temperature ", status.vTemp, " C.");
    addLine(record, "Voltage    ", status.vVolt, " V");
    addLine(record, "Current    ", status.vCurrent, " A");
    addLine(record, "Mod        ", status.vMod, " W");
    record.append(kLineEnd);
    return record;
}

bool writeStatusLog(const QString& path, std::string_view record) {
    if (!makeParentFolder(path)) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const auto size = static_cast<qint64>(record.size());
    // The write only fills Qt's buffer: a full disk shows at the flush, and commit() would
    // still put the short file in place of the previous record.
    if (file.write(record.data(), size) != size || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void appendMessageLog(const QString& path, std::string_view text) {
    QFile file(path);
    const bool opened = makeParentFolder(path) && file.open(QIODevice::WriteOnly | QIODevice::Append);
    std::string line(text);
    line.append(kLineEnd);
    const auto size = static_cast<qint64>(line.size());
    if (!opened || file.write(line.data(), size) != size || !file.flush()) {
        throw StationError(kErrFileAccess, "Path/File access error: cannot append to " +
                                               path.toStdString() + ": " +
                                               file.errorString().toStdString());
    }
}

QString statusLogPath(const SettingsStore& store) {
    return logPath(store, "StatusLog", "Log-Vesk.txt");
}

QString messageLogPath(const SettingsStore& store) {
    return logPath(store, "MessageLog", "logs.txt");
}

}  // namespace txw
