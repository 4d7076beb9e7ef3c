// The journal joined to the station and its window.
#include "station/shell/wire_journal.h"

#include "station/core/desktop_user.h"
#include "station/export/export_feed.h"
#include "station/journal/journal.h"
#include "station/journal/journal_store.h"
#include "station/alarms/recorder.h"
#include "station/alarms/view/alarms_dialog.h"
#include "station/journal/view/events_window.h"
#include "station/live/station.h"
#include "station/core/operator_access.h"
#include "station/core/operator_session.h"
#include "station/shell/station_ui.h"
#include "station/shell/wire_health.h"
#include "station/core/station_version.h"

#include <QAction>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QSqlDatabase>
#include <QThread>

#include <cstdio>

namespace txw {
namespace {

// Gives the text a finished set is recorded with. Link::None shares the last return with any value
// outside the enumeration.
QString linkName(Link link) {
    switch (link) {
    case Link::Serial:
        return QStringLiteral("serial");
    case Link::Tcp:
        return QStringLiteral("tcp");
    case Link::Ddns:
        return QStringLiteral("ddns");
    case Link::None:
        break;
    }
    return QStringLiteral("none");
}

// Holds the journal and the recorder together with the handlers that feed them. The handlers
// capture this and use the recorder or the journal, both members, as their context, so the
// connections end with the object.
class Attachment : public JournalAttachment {
public:
    // The order of the steps matters. The health is connected before the journal starts, so
    // trouble during the start is already reported. The recorder starts after the journal and
    // after it has its operator source, and the station's signals are joined last, so no update
    // reaches a recorder that has not been started.
    Attachment(Station& station, StationUi& ui, SettingsStore& store)
        : station_(station),
          store_(store),
          ui_(ui),
          load_(loadAlarmSettings(store)),
          journal_(Journal::optionsFrom(store)),
          recorder_(journal_, load_.configs) {
        for (const QString& w : load_.warnings) qWarning("txwatch: %s", qPrintable(w));
        // Every subsystem's failure and recovery: stderr, an event of the journal, a notice.
        SubsystemHealth& health = station.health();
        connectHealth(health, ui, &journal_);
        QObject::connect(&journal_, &Journal::writeFailed, &health, [&health](const QString& message) {
            health.failed(QStringLiteral("journal"),
                          QObject::tr("The event journal cannot be written: %1").arg(message));
        });
        QObject::connect(&journal_, &Journal::writeResumed, &health, [&health] {
            health.resumed(QStringLiteral("journal"), QObject::tr("The event journal is written again."));
        });
        journal_.start();
        // The operator's events say who: the logged-in operator, or the desktop user without accounts.
        recorder_.setOperatorSource([&station] {
            // Asked whenever the recorder calls it, so it follows logins and logouts. An operator
            // without a role gives an explicit JSON null, so the value is there in either case.
            const OperatorIdentity who = station.session().currentOperator();
            return std::pair<QString, QJsonValue>(
                who.user, who.role ? QJsonValue(roleName(*who.role)) : QJsonValue(QJsonValue::Null));
        });
        // The log has had these warnings already; now that the journal is started they are handed
        // to the recorder as well.
        recorder_.recordSettingsWarnings(load_.warnings);
        recorder_.start(versionText());

        QObject::connect(&station, &Station::statusUpdated, &recorder_, &Recorder::onStatusUpdated);
        QObject::connect(&station, &Station::linkChanged, &recorder_, &Recorder::onLinkChanged);
        QObject::connect(&station, &Station::serialPortLost, &recorder_, &Recorder::onSerialLost);
        QObject::connect(&station, &Station::serialPortRestored, &recorder_, &Recorder::onSerialRestored);
        // A missing or busy device at the start: an event and a tray notice, beside the box.
        QObject::connect(
            &station, &Station::serialOpenFailed, &journal_, [this](const QString& device, const QString& reason) {
                journal_.record(QStringLiteral("serial.open_failed"), QStringLiteral("warning"), device,
                                QObject::tr("The serial port %1 cannot be opened: %2").arg(device, reason),
                                QJsonObject{{QStringLiteral("device"), device}, {QStringLiteral("reason"), reason}});
                ui_.notify(QStringLiteral("txwatch"),
                           QObject::tr("The serial port %1 cannot be opened: %2").arg(device, reason),
                           NoticeLevel::Warning);
            });
        QObject::connect(&station, &Station::setFinished, &recorder_, [this](const SetReport& r) {
            SetOutcome o;
            o.link = linkName(r.link);
            // This is the operator logged in when the report arrives, not when the set was begun,
            // and it is empty when nobody is.
            o.user = operatorName();
            o.before = r.before;
            o.after = r.after;
            o.sent = r.sent;
            o.message = r.message;
            recorder_.onSetFinished(o);
        });
        QObject::connect(&station, &Station::addressWritten, &recorder_, [this](const AddressReport& r) {
            AddressOutcome o;
            o.address = QString::fromStdString(r.address);
            o.oldAddress = QString::fromStdString(r.previous);
            o.written = r.written;
            // A refusal and a failure are kept apart. With a refusal, refused is true and its text
            // is the message; without one the message is the failure text, so written and refused
            // both false leave the reason in message.
            o.refused = r.refusal.has_value();
            o.message = r.refusal ? QString::fromStdString(r.refusal->text) : r.failure;
            recorder_.onAddressWritten(o);
        });

        ui.watchOperator(
            &recorder_, [this](const QString& user, bool ok) { recorder_.onLogin(user, ok); },
            [this](const QString& section, const QString& key, const QString& oldValue, const QString& newValue) {
                recorder_.onSettingChanged(section, key, oldValue, newValue);
            },
            [this](const QString& user, int failuresInRow, int nextWaitMs) {
                recorder_.onLoginLocked(user, failuresInRow, nextWaitMs);
            });

        ui.addItem(QObject::tr("E&vents"), &recorder_, [this] { showEvents(); });
    }

    // Called by AlarmsSubsystem::start and not by the constructor, so the item appears only with
    // that subsystem, while its dialog works on the recorder and the store held here.
    void addAlarmsItem() override {
        ui_.addItem(QObject::tr("Ala&rms"), &recorder_, [this] { showAlarms(); });
    }

    // The running recorder gets the new configurations without a restart of itself or the journal.
    // The journal's own options are read in the constructor alone, so a change to them needs a new
    // attachment.
    void reloadSettings() override {
        load_ = loadAlarmSettings(store_);
        for (const QString& w : load_.warnings) qWarning("txwatch: %s", qPrintable(w));
        recorder_.setAlarmConfigs(load_.configs);
        recorder_.recordSettingsWarnings(load_.warnings);
    }

    // The window goes first because it was given the journal and the recorder. The recorder is
    // then stopped while the journal still exists, since members are destroyed only after this
    // body. Without a window the pointer is null, and deleting null does nothing.
    ~Attachment() override {
        delete eventsWindow_;
        recorder_.stop();
    }

    // Can run on a thread other than the one that owns the journal, so it asks the journal for
    // nothing but its path and reads the file through a connection of its own. Any failure gives
    // an empty list, which the caller cannot tell from a span without events.
    QList<JournalEvent> marks(const QDateTime& from, const QDateTime& to) override {
        // Qt's connections belong to the thread that opened them: one for each thread that asks
        // (the trend window asks from its query thread).
        const QString connection =
            QStringLiteral("txwatch-trend-marks-%1").arg(reinterpret_cast<quintptr>(QThread::currentThreadId()), 0, 16);
        QList<JournalEvent> out;
        // The connection is kept between calls. QSqlDatabase::database tries to open a known one
        // that is closed, so the journal is opened anew only when this thread has no connection
        // yet or that attempt fails.
        if (!QSqlDatabase::contains(connection) || !QSqlDatabase::database(connection).isOpen()) {
            // A true result means the opening failed.
            if (openJournalReadOnly(journal_.path(), connection)) return out;
        }
        QSqlDatabase db = QSqlDatabase::database(connection);
        JournalQuery query;
        query.from = from;
        query.until = to;
        // Only alarms and sets become marks: an event of kind forecast.raised or settings.invalid
        // matches neither pattern.
        query.kinds = {QStringLiteral("alarm.*"), QStringLiteral("set.*")};
        query.limit = 500;  // the newest, where a slice holds more
        // A true result is a failure here too; rows gathered before it are dropped, so the window
        // does not draw half an answer.
        if (queryEvents(db, query, out)) out.clear();
        return out;
    }

    Journal& journal() override { return journal_; }
    Recorder& recorder() override { return recorder_; }

private:
    // The name of the logged-in operator; empty when nobody is (and always without accounts).
    QString operatorName() {
        const auto op = station_.session().active();
        return op ? op->name : QString();
    }

    void showEvents() {
        // Made at the first choice and kept for the next. The QPointer turns null if the window is
        // deleted elsewhere, and then a new one is made. The two access functions are called when
        // the window needs them, so permission and name follow the current login.
        if (!eventsWindow_) {
            eventsWindow_ =
                new EventsWindow(journal_, &recorder_,
                                 ViewAccess{[this] { return ui_.permit(OperatorAction::Acknowledge); },
                                            [this] { return actingUser(operatorName()); }});
            // Without this, closing the events window as the last one open could end the whole
            // program, which goes on running behind its tray item.
            eventsWindow_->setAttribute(Qt::WA_QuitOnClose, false);
        }
        eventsWindow_->show();
        eventsWindow_->raise();
        eventsWindow_->activateWindow();
    }

    // The dialog lives for this call alone. exec runs an event loop of its own, so status updates
    // keep reaching the recorder while it is open, and the right to edit is asked through the
    // function at the time the dialog calls it.
    void showAlarms() {
        AlarmsDialog dialog(
            recorder_, store_, [this] { return ui_.permit(OperatorAction::EditAlarms); }, ui_.dialogParent());
        dialog.exec();
    }

    Station& station_;
    SettingsStore& store_;
    StationUi& ui_;
    // The order of these declarations is the order of construction: load_ must stand before
    // recorder_, which takes its configurations, and journal_ before recorder_, which records into
    // it. They are destroyed the other way round, so the recorder never outlives its journal.
    AlarmSettingsLoad load_;
    Journal journal_;
    Recorder recorder_;
    QPointer<EventsWindow> eventsWindow_;
};

}  // namespace

// Events are passed on one by one, the alarms as a whole list at every change. The handlers hold
// the feed by reference, so a feed that can end before the recorder needs a lifetime that ends no
// later than the feed.
void connectJournalToExport(JournalAttachment& attachment, ExportFeed& feed, QObject* lifetime) {
    Recorder& recorder = attachment.recorder();
    QObject* context = lifetime ? lifetime : &recorder;
    const auto publishAlarms = [&recorder, &feed] {
        const QList<AlarmState> alarms = recorder.alarms();
        feed.setAlarms(std::vector<AlarmState>(alarms.begin(), alarms.end()), QDateTime::currentDateTimeUtc());
    };
    QObject::connect(&attachment.journal(), &Journal::eventRecorded, context,
                     [&feed](const JournalEvent& event) { feed.onEvent(event); });
    QObject::connect(&recorder, &Recorder::alarmsChanged, context, publishAlarms);
    // Gives a feed that joins late the present alarm states; events recorded before this call are
    // not sent again.
    publishAlarms();
}

std::unique_ptr<JournalAttachment> attachJournal(Station& station, StationUi& ui, SettingsStore& store) {
    return std::make_unique<Attachment>(station, ui, store);
}

QString JournalSubsystem::name() const { return QStringLiteral("journal"); }

void JournalSubsystem::start() { attachment_ = attachJournal(context_.station, context_.ui, context_.store); }

// Users of attachment() must let go of it before this runs: ForecastLink, for one, keeps a
// reference to it.
void JournalSubsystem::stop() { attachment_.reset(); }

// A stopped journal has nothing to reload; the next start reads the settings anyway.
void JournalSubsystem::reload() {
    if (attachment_) attachment_->reloadSettings();
}

QString AlarmsSubsystem::name() const { return QStringLiteral("alarms"); }

// Adds nothing while the journal is stopped, so this subsystem has to start after it. The item is
// tied to the journal's recorder, not to this object.
void AlarmsSubsystem::start() {
    if (JournalAttachment* journal = journal_.attachment()) journal->addAlarmsItem();
}

}  // namespace txw
