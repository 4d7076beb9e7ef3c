#include "station/core/subsystem_health.h"

#include <QThread>

#include <QDebug>

namespace txw {

QString healthFailureText(const QString& setting, const QString& reason) {
    // A reason that starts with a key ("[Export] TlsKey: cannot read ...") names its own setting.
    if (setting.isEmpty() || reason.startsWith(QLatin1Char('['))) return reason;
    return reason.isEmpty() ? setting : QStringLiteral("%1: %2").arg(setting, reason);
}

SubsystemHealth::SubsystemHealth(QObject* parent) : QObject(parent) {}

void SubsystemHealth::failed(const QString& subsystem, const QString& reason, const QString& setting,
                             const QString& kind) {
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [=, this] { failed(subsystem, reason, setting, kind); }, Qt::QueuedConnection);
        return;
    }
    if (failing_.contains(subsystem)) return;
    const QString text = healthFailureText(setting, reason);
    failing_.insert(subsystem, text);
    say({subsystem, kind.isEmpty() ? subsystem + QStringLiteral(".error") : kind, true, text});
}

void SubsystemHealth::resumed(const QString& subsystem, const QString& text) {
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [=, this] { resumed(subsystem, text); }, Qt::QueuedConnection);
        return;
    }
    if (!failing_.remove(subsystem)) return;
    say({subsystem, subsystem + QStringLiteral(".resumed"), false,
         text.isEmpty() ? QStringLiteral("%1 works again").arg(subsystem) : text});
}

void SubsystemHealth::say(const HealthNotice& said) {
    // Through Qt's message handler: the standard error stream as it stands with the window, the
    // service log (with its priority) without one.
    if (printing_) qWarning().noquote() << QStringLiteral("txwatch: %1: %2").arg(said.kind, said.text);
    emit notice(said);
}

}  // namespace txw
