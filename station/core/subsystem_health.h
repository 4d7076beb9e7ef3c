// The health of the station's subsystems (journal, history, alerts, export, MQTT, ...): a
// failure to start or a lasting failure is said once, and its end once. The reporter prints one
// line on the standard error stream for each and hands the notice on (the shell records it in
// the journal as `<subsystem>.error` / `<subsystem>.resumed` and shows it in the tray); a failure
// that goes on, or is reported again with another reason, says nothing more until it ends.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

namespace txw {

struct HealthNotice {
    QString subsystem;  // "journal", "history", "alerts", "export", "mqtt", ...
    QString kind;       // the journal's kind: "<subsystem>.error" or "<subsystem>.resumed"
    bool trouble = false;
    QString text;  // for a person: the setting (key and value) where one is at fault, and why
};

// The text of a failure: "<setting>: <reason>", or the reason alone when it starts with a key
// of its own ("[Export] Listen: ...") or there is no setting.
QString healthFailureText(const QString& setting, const QString& reason);

// failed() and resumed() may be called from any thread: a call from another thread is handed
// to the reporter's own thread (the main thread), where the notices are said in their order.
class SubsystemHealth : public QObject {
    Q_OBJECT
public:
    explicit SubsystemHealth(QObject* parent = nullptr);

    // `subsystem` cannot start or has stopped working. `setting` is the key and value at fault
    // ("[Export] Listen=127.0.0.1:9731"), or empty. `kind` replaces "<subsystem>.error" where the
    // subsystem has a kind of its own for the failure. Said only when the subsystem was working.
    void failed(const QString& subsystem, const QString& reason, const QString& setting = {}, const QString& kind = {});
    // `subsystem` works again; said only after a failure. `text` defaults to "<subsystem> works again".
    void resumed(const QString& subsystem, const QString& text = {});

    // On the reporter's thread.
    bool failing(const QString& subsystem) const { return failing_.contains(subsystem); }
    // The reason of the failure being said, or empty.
    QString reason(const QString& subsystem) const { return failing_.value(subsystem); }

    // Whether each notice is printed on the standard error stream (on by default).
    void setPrinting(bool on) { printing_ = on; }

signals:
    void notice(const txw::HealthNotice& notice);

private:
    void say(const HealthNotice& said);

    QHash<QString, QString> failing_;
    bool printing_ = true;
};

}  // namespace txw
