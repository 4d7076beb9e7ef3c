// The journal joined to the station and its window.
#include "station/shell/wire_journal.h"

#include "station/core/desktop_user.h"
#include "station/export/export_feed.h"
#include "station/journal/journal.h"
#include "station/journal/journal_store.h"
#include "station/journal/recorder.h"
#include "station/journal/view/alarms_dialog.h"
#include "station/journal/view/events_window.h"
#include "station/live/station.h"
#include "station/shell/form1.h"
#include "station/shell/frm_login.h"
#include "station/core/login_credentials.h"
#include "station/shell/station_version.h"

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QSqlDatabase>
#include <QThread>

#include <cstdio>

namespace txw {
namespace {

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

class Attachment : public JournalAttachment {
public:
    Attachment(Station& station, Form1& window, SettingsStore& store)
        : store_(store),
          window_(window),
          load_(loadAlarmSettings(store)),
          journal_(Journal::optionsFrom(store)),
          recorder_(journal_, load_.configs) {
        for (const QString& w : load_.warnings) std::fprintf(stderr, "txwatch: %s\n", qPrintable(w));
        QObject::connect(&journal_, &Journal::writeFailed, &window, [this](const QString& message) {
            window_.printLine(message);
            window_.trayIcon().showMessage(QStringLiteral("txwatch"),
                                           QObject::tr("The event journal cannot be written: %1").arg(message),
                                           QSystemTrayIcon::Warning);
        });
        journal_.start();
        recorder_.recordSettingsWarnings(load_.warnings);
        recorder_.start(QStringLiteral("%1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRevision));

        QObject::connect(&station, &Station::statusUpdated, &recorder_, &Recorder::onStatusUpdated);
        QObject::connect(&station, &Station::linkChanged, &recorder_, &Recorder::onLinkChanged);
        QObject::connect(&station, &Station::serialPortLost, &recorder_, &Recorder::onSerialLost);
        QObject::connect(&station, &Station::serialPortRestored, &recorder_, &Recorder::onSerialRestored);
        QObject::connect(&station, &Station::setFinished, &recorder_, [this](const SetReport& r) {
            SetOutcome o;
            o.link = linkName(r.link);
            o.user = lastUser_;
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
            o.refused = r.refusal.has_value();
            o.message = r.refusal ? QString::fromStdString(r.refusal->text) : r.failure;
            recorder_.onAddressWritten(o);
        });

        QObject::connect(&window, &Form1::loginAttempted, &recorder_, [this](const QString& user, bool ok) {
            recorder_.onLogin(user, ok);
            if (ok) lastUser_ = user;
        });
        QObject::connect(&window, &Form1::settingChanged, &recorder_, &Recorder::onSettingChanged);

        QAction* events = window.addTrayItem(QObject::tr("&Events"));
        QObject::connect(events, &QAction::triggered, &window, [this] { showEvents(); });
    }

    void addAlarmsItem() override {
        QAction* alarms = window_.addTrayItem(QObject::tr("A&larms"));
        QObject::connect(alarms, &QAction::triggered, &window_, [this] { showAlarms(); });
    }

    ~Attachment() override {
        delete eventsWindow_;
        recorder_.stop();
    }

    QList<JournalEvent> marks(const QDateTime& from, const QDateTime& to) override {
        // Qt's connections belong to the thread that opened them: one for each thread that asks
        // (the trend window asks from its query thread).
        const QString connection =
            QStringLiteral("txwatch-trend-marks-%1").arg(reinterpret_cast<quintptr>(QThread::currentThreadId()), 0, 16);
        QList<JournalEvent> out;
        if (!QSqlDatabase::contains(connection) || !QSqlDatabase::database(connection).isOpen()) {
            if (openJournalReadOnly(journal_.path(), connection)) return out;
        }
        QSqlDatabase db = QSqlDatabase::database(connection);
        JournalQuery query;
        query.from = from;
        query.until = to;
        query.kinds = {QStringLiteral("alarm.*"), QStringLiteral("set.*")};
        query.limit = 500;
        query.oldestFirst = true;
        if (queryEvents(db, query, out)) out.clear();
        return out;
    }

    Journal& journal() override { return journal_; }
    Recorder& recorder() override { return recorder_; }

private:
    // The station's login where one is configured; each try is recorded.
    bool loginGuard() {
        if (!configuredUser(store_)) return true;
        frmLogin login(store_, &window_);
        login.exec();
        QString user;
        if (login.widgets().contains(QStringLiteral("txtUserName")))
            user = login.widgets().get<QLineEdit>(QStringLiteral("txtUserName"))->text();
        recorder_.onLogin(user, login.LoginSucceeded);
        if (login.LoginSucceeded) lastUser_ = user;
        return login.LoginSucceeded;
    }

    void showEvents() {
        if (!eventsWindow_) {
            eventsWindow_ =
                new EventsWindow(journal_, &recorder_,
                                 ViewAccess{[this] { return loginGuard(); }, [this] { return actingUser(lastUser_); }});
            eventsWindow_->setAttribute(Qt::WA_QuitOnClose, false);
        }
        eventsWindow_->show();
        eventsWindow_->raise();
        eventsWindow_->activateWindow();
    }

    void showAlarms() {
        AlarmsDialog dialog(
            recorder_, store_, [this] { return loginGuard(); }, &window_);
        dialog.exec();
    }

    SettingsStore& store_;
    Form1& window_;
    AlarmSettingsLoad load_;
    Journal journal_;
    Recorder recorder_;
    QPointer<EventsWindow> eventsWindow_;
    QString lastUser_;
};

}  // namespace

void connectJournalToExport(JournalAttachment& attachment, ExportFeed& feed) {
    Recorder& recorder = attachment.recorder();
    const auto publishAlarms = [&recorder, &feed] {
        const QList<AlarmState> alarms = recorder.alarms();
        feed.setAlarms(std::vector<AlarmState>(alarms.begin(), alarms.end()), QDateTime::currentDateTimeUtc());
    };
    QObject::connect(&attachment.journal(), &Journal::eventRecorded, &recorder,
                     [&feed](const JournalEvent& event) { feed.onEvent(event); });
    QObject::connect(&recorder, &Recorder::alarmsChanged, &recorder, publishAlarms);
    publishAlarms();
}

std::unique_ptr<JournalAttachment> attachJournal(Station& station, Form1& window, SettingsStore& store) {
    return std::make_unique<Attachment>(station, window, store);
}

}  // namespace txw
