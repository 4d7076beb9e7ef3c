/*
 * Replaces Qt's message handler while the display is being opened, queues what Qt says, and either
 * replays it or, on a fatal message, prints one line and exits. The queue and the earlier handler
 * are file-wide, so they serve one guard at a time.
 */
#include "station/shell/display_open.h"

#include <unistd.h>

#include <cstdio>

namespace txw {
namespace {

struct Held {
    QtMsgType type;
    QString text;
};
QList<Held>* held = nullptr;
QtMessageHandler previous = nullptr;

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // Qt's own fatal text blames the installation; the window system's warning before it
        // names what went wrong ("could not connect to display :1").
        QString reason;
        if (held) {
            // The last message that mentions a display wins; with none, the line goes out without
            // a reason.
            for (const Held& m : *held) {
                if (m.text.contains(QLatin1String("display"), Qt::CaseInsensitive)) reason = m.text.trimmed();
            }
        }
        const QString line =
            displayFailureLine(qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY"), reason);
        std::fprintf(stderr, "%s\n", qPrintable(line));
        std::fflush(stderr);
        ::_exit(1);
    }
    (void)context;
    if (held) held->append({type, text});
}

QString shown(const QString& value) { return value.isEmpty() ? QStringLiteral("unset") : '"' + value + '"'; }

}  // namespace

QString displayFailureLine(const QString& display, const QString& waylandDisplay, const QString& qtReason) {
    QString line = QStringLiteral("txwatch: the display cannot be opened (DISPLAY %1, WAYLAND_DISPLAY %2)")
                       .arg(shown(display), shown(waylandDisplay));
    if (!qtReason.isEmpty()) line += QStringLiteral(": ") + qtReason;
    return line;
}

DisplayOpenGuard::DisplayOpenGuard() {
    held = new QList<Held>;
    previous = qInstallMessageHandler(holdMessage);
}

void DisplayOpenGuard::opened() {
    // The destructor calls this again after an explicit call; the null pointer makes that second
    // run do nothing.
    if (!held) return;
    // The earlier handler must be back before the replay, or holdMessage would swallow the
    // replayed messages.
    qInstallMessageHandler(previous);
    const QList<Held> messages = std::move(*held);
    delete held;
    held = nullptr;
    const QMessageLogContext context;
    for (const Held& m : messages) qt_message_output(m.type, context, m.text);
}

DisplayOpenGuard::~DisplayOpenGuard() { opened(); }

}  // namespace txw
