// Operator accounts at a real main window on the offscreen platform, with a pty for the
// transmitter's line: who may do what, the login that goes on into the action, the SET
// confirmation, the early-stopped load, the throttled logins and who the journal names.
#include "station/core/operator_accounts.h"
#include "station/core/operator_session.h"
#include "station/journal/journal.h"
#include "station/shell/frm_login.h"
#include "station/shell/operator_guard.h"
#include "station/shell/set_confirm_dialog.h"
#include "station/shell/wire_journal.h"
#include "station_fixture.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <deque>

using namespace txwtest;
using txw::OperatorAction;
using txw::OperatorRole;

namespace {

struct Login {
    QString user;
    QString password;
};

// Answers every modal window a guarded action brings up, as the script says, and records what
// it saw: the login (filled from `logins`, cancelled when none is left), the SET confirmation
// (Send or Cancel, with its texts), message boxes (OK), the address prompt and any other dialog.
class Operator {
public:
    Operator() {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { answer(); });
        timer_.start(10);
    }

    std::deque<Login> logins;
    bool send = true;
    QString address = QStringLiteral("7");

    QStringList seen;           // "login", "confirm", "box", "address", or a dialog's name
    QStringList boxes;          // the message boxes' texts
    QStringList confirmTexts;   // every label of the confirmation, in order
    QStringList loginPrefills;  // the name the login showed when it came up

private:
    // The answer runs outside the timer's slot: a box it brings up must find the timer free.
    template <typename Fn>
    void later(QObject* target, Fn fn) {
        answering_ = target;
        QTimer::singleShot(0, target, [this, fn] {
            answering_ = nullptr;
            fn();
        });
    }

    void answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || answering_) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen << "box";
            boxes << box->text();
            later(box, [box] { box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject(); });
        } else if (auto* login = qobject_cast<txw::frmLogin*>(modal)) {
            // A throttled attempt leaves the dialog up with OK disabled until its wait is over.
            auto* ok = login->widgets().get<QPushButton>("cmdOK");
            if (!ok->isEnabled()) return;
            auto* name = login->widgets().get<QLineEdit>("txtUserName");
            if (seen.isEmpty() || seen.last() != "login") loginPrefills << name->text();
            seen << "login";
            if (logins.empty()) {
                later(login, [login] { login->reject(); });
                return;
            }
            name->setText(logins.front().user);
            login->widgets().get<QLineEdit>("txtPassword")->setText(logins.front().password);
            logins.pop_front();
            later(ok, [ok] { ok->click(); });
        } else if (auto* confirm = qobject_cast<txw::SetConfirmDialog*>(modal)) {
            seen << "confirm";
            for (QLabel* l : confirm->findChildren<QLabel*>()) confirmTexts << l->text();
            QPushButton* button = send ? confirm->sendButton() : confirm->cancelButton();
            later(button, [button] { button->click(); });
        } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
            seen << "address";
            input->setTextValue(address);
            later(input, [input] { input->accept(); });
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            seen << (dialog->objectName().isEmpty() ? QString::fromLatin1(dialog->metaObject()->className())
                                                    : dialog->objectName());
            later(dialog, [dialog] { dialog->reject(); });
        }
    }

    QTimer timer_;
    QPointer<QObject> answering_;
};

// The station on a pty whose settings load fills the panel; no pause between serial bytes.
struct LineStation {
    LineStation() {
        f.serialLine(line);
        f.setting("SETPOWER", "1");
        f.setting("SETFREQ", "98.70");
        f.setting("SETPOWERT", "500");
        f.setting("SETREFLECTT", "50");
        f.setting("SETTEMPT", "45");
        f.window().startUp();
        f.window().widgets().get<QLineEdit>("Text4")->setText("0");
    }
    txw::Form1& w() { return f.window(); }
    txw::OperatorSession& session() { return f.window().station().session(); }
    void addAccount(const QString& name, const QString& password, OperatorRole role) {
        txw::OperatorAccounts(f.store()).setAccount(name, password, role);
    }
    // Everything on the line so far, after a short wait for bytes still under way.
    std::string lineBytes(std::size_t atLeast = 0) {
        QDeadlineTimer deadline(10000);
        while ((received += line.readAvailable()).size() < atLeast && !deadline.hasExpired()) QTest::qWait(20);
        QTest::qWait(atLeast ? 0 : 300);
        received += line.readAvailable();
        return received;
    }

    PtyPair line;
    StationFixture f;
    std::string received;
};

const QString kRefused = QStringLiteral("role does not allow");

}  // namespace

class OperatorControlTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<txw::JournalEvent>(); }

    // Each guarded action at the window, for each role, with and without accounts.
    void theRoleTable_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("accounts");
        QTest::addColumn<int>("role");  // -1: nobody logged in
        QTest::addColumn<QString>("outcome");
        const std::pair<OperatorAction, const char*> actions[] = {
            {OperatorAction::Set, "SET"}, {OperatorAction::SetAddress, "address"}, {OperatorAction::Setup, "setup"}};
        for (const auto& [action, name] : actions) {
            const bool admin = action == OperatorAction::Setup;
            QTest::addRow("%s, no accounts", name) << int(action) << false << -1 << "allowed";
            QTest::addRow("%s, nobody", name) << int(action) << true << -1 << "login";
            QTest::addRow("%s, view", name) << int(action) << true << int(OperatorRole::View) << "refused";
            QTest::addRow("%s, control", name)
                << int(action) << true << int(OperatorRole::Control) << (admin ? "refused" : "allowed");
            QTest::addRow("%s, admin", name) << int(action) << true << int(OperatorRole::Admin) << "allowed";
        }
    }

    void theRoleTable() {
        QFETCH(int, action);
        QFETCH(bool, accounts);
        QFETCH(int, role);
        QFETCH(QString, outcome);
        LineStation s;
        if (accounts) s.addAccount("op", "op password", OperatorRole::Admin);
        if (role >= 0) s.session().begin("op", OperatorRole(role));
        Operator op;

        switch (OperatorAction(action)) {
        case OperatorAction::Set:
            s.w().sendClick();
            break;
        case OperatorAction::SetAddress:
            s.w().setAddressCommand();
            break;
        default:
            s.w().setupCommand();
            break;
        }

        const bool allowed = outcome == "allowed";
        QCOMPARE(op.seen.contains("login"), outcome == "login");
        QCOMPARE(op.boxes.filter(kRefused).size(), outcome == "refused" ? 1 : 0);
        if (OperatorAction(action) == OperatorAction::Set) {
            // With accounts an allowed SET is confirmed first; without, it goes out as it always did.
            QCOMPARE(op.seen.contains("confirm"), allowed && accounts);
            QCOMPARE(s.lineBytes(allowed ? 9 : 0).size(), allowed ? std::size_t(9) : std::size_t(0));
        } else if (OperatorAction(action) == OperatorAction::SetAddress) {
            QCOMPARE(op.seen.contains("address"), allowed);
            QCOMPARE(s.lineBytes(allowed ? 2 : 0), allowed ? std::string("\x00\x07", 2) : std::string());
        } else {
            QVERIFY2(op.seen.contains("txw::FrmSelComm") == allowed, qPrintable(op.seen.join(", ")));
            QCOMPARE(s.lineBytes(), std::string());
        }
    }

    // The station itself refuses what the session does not allow, whoever asks it.
    void theStationRefusesWithoutAPermittedOperator() {
        LineStation s;
        s.addAccount("op", "op password", OperatorRole::Control);
        const txw::SetpointInput panel{0, "98.70", "500", "50", "45"};
        QCOMPARE(s.w().station().sendSetpoints(panel, "0"), txw::SetResult::Refused);
        QVERIFY(!s.w().station().writeAddress("7").written);
        s.session().begin("op", OperatorRole::View);
        QCOMPARE(s.w().station().sendSetpoints(panel, "0"), txw::SetResult::Refused);
        QCOMPARE(s.lineBytes(), std::string());
        QVERIFY(s.w().printedLines().contains("Set-points NOT sent: no operator with the control role is logged in"));
        s.session().begin("op", OperatorRole::Control);
        QCOMPARE(s.w().station().sendSetpoints(panel, "0"), txw::SetResult::Done);
        QCOMPARE(s.lineBytes(9).size(), std::size_t(9));
    }

    // SET with nobody logged in opens the login and, after a good one, goes on to the question.
    void aLoginInTheMiddleGoesOnAndTheJournalNamesTheOperator() {
        LineStation s;
        s.addAccount("chief", "chief password", OperatorRole::Admin);
        s.addAccount("op3", "op3 password", OperatorRole::Control);
        auto attached = txw::attachJournal(s.w().station(), s.w(), s.f.store());
        QList<txw::JournalEvent> events;
        QObject::connect(&attached->journal(), &txw::Journal::eventRecorded,
                         [&](const txw::JournalEvent& e) { events << e; });
        Operator op;
        op.logins = {{"op3", "wrong password"}, {"op3", "op3 password"}};

        s.w().sendClick();

        QCOMPARE(op.seen, (QStringList{"login", "box", "login", "confirm"}));
        QCOMPARE(op.boxes, QStringList{"Invalid Password, try again!"});
        QCOMPARE(s.lineBytes(9).size(), std::size_t(9));
        QCOMPARE(s.session().active()->name, QStringLiteral("op3"));
        QCOMPARE(s.session().active()->role, OperatorRole::Control);
        // The operator is shown in the tray tip and can log out there.
        QVERIFY(s.w().trayIcon().toolTip().startsWith("Vesk FM Status\nOperator: op3 (control) since "));
        QAction* logOut = s.w().guard().logOutItem();
        QVERIFY(logOut && logOut->isVisible());
        QCOMPARE(logOut->text(), QStringLiteral("Log &out"));

        QTRY_VERIFY(std::any_of(events.begin(), events.end(), [](const auto& e) { return e.kind == "set.sent"; }));
        const auto find = [&](const char* kind) {
            return *std::find_if(events.begin(), events.end(), [&](const auto& e) { return e.kind == kind; });
        };
        const txw::JournalEvent failed = find("login.failed"), ok = find("login.ok"), sent = find("set.sent");
        QCOMPARE(failed.values["user"].toString(), QStringLiteral("op3"));
        QVERIFY(failed.values["role"].isNull());
        QCOMPARE(ok.values["user"].toString(), QStringLiteral("op3"));
        QCOMPARE(ok.values["role"].toString(), QStringLiteral("control"));
        QCOMPARE(sent.values["user"].toString(), QStringLiteral("op3"));
        QCOMPARE(sent.values["role"].toString(), QStringLiteral("control"));

        logOut->trigger();
        QVERIFY(!s.session().active());
        QVERIFY(!logOut->isVisible());
        QCOMPARE(s.w().trayIcon().toolTip(), QStringLiteral("Vesk FM Status"));
        // The next login shows the last operator's name.
        s.w().fmSetCommand();
        QCOMPARE(op.loginPrefills.last(), QStringLiteral("op3"));
    }

    // Without accounts the journal names the desktop user, with no role, and nothing is asked.
    void withoutAccountsTheDesktopUserIsNamed() {
        LineStation s;
        auto attached = txw::attachJournal(s.w().station(), s.w(), s.f.store());
        QList<txw::JournalEvent> events;
        QObject::connect(&attached->journal(), &txw::Journal::eventRecorded,
                         [&](const txw::JournalEvent& e) { events << e; });
        Operator op;
        s.w().sendClick();
        s.w().setAddressCommand();
        QTRY_VERIFY(std::count_if(events.begin(), events.end(), [](const auto& e) {
                        return e.kind == "set.sent" || e.kind == "address.written";
                    }) == 2);
        for (const txw::JournalEvent& e : events) {
            if (!e.kind.startsWith("set.") && !e.kind.startsWith("address.")) continue;
            QCOMPARE(e.values["user"].toString(), txw::desktopUserName());
            QVERIFY2(e.values.contains("role") && e.values["role"].isNull(), qPrintable(e.kind));
            QVERIFY2(!e.text.contains(" by "), qPrintable(e.text));  // the texts are as they were
        }
        QCOMPARE(op.seen, (QStringList{"address", "box"}));
    }

    // "FM Set" with no login anywhere says so at once, without asking for a name.
    void fmSetWithoutAccountsSaysSoAtOnce() {
        LineStation s;
        Operator op;
        const int width = s.w().width();
        s.w().fmSetCommand();
        QCOMPARE(op.seen, QStringList{"box"});
        QCOMPARE(op.boxes, QStringList{txw::kLoginNotConfiguredText});
        QCOMPARE(s.w().width(), width);
    }

    // A view operator may log in through "FM Set" but is told that SET is not for the role.
    void aViewOperatorsSetSendsNothing() {
        LineStation s;
        s.addAccount("watcher", "watcher password", OperatorRole::View);
        Operator op;
        op.logins = {{"watcher", "watcher password"}};
        s.w().fmSetCommand();
        QCOMPARE(s.session().active()->role, OperatorRole::View);
        s.w().sendClick();
        QCOMPARE(op.seen, (QStringList{"login", "box"}));
        QCOMPARE(op.boxes, QStringList{txw::refusalText(OperatorRole::View, OperatorAction::Set)});
        QCOMPARE(s.lineBytes(), std::string());
        QCOMPARE(s.f.store().read("Setting", "SETFREQ", ""), QStringLiteral("98.70"));
    }

    // Four failures in a row make the next attempts wait, doubling; the fifth locks the account.
    void repeatedFailuresWaitAndTheFifthLocks() {
        LineStation s;
        s.addAccount("op3", "op3 password", OperatorRole::Control);
        auto attached = txw::attachJournal(s.w().station(), s.w(), s.f.store());
        QList<txw::JournalEvent> events;
        QObject::connect(&attached->journal(), &txw::Journal::eventRecorded,
                         [&](const txw::JournalEvent& e) { events << e; });
        QList<int> waits;
        s.w().guard().setLoginWaitRunner([&](int ms, std::function<void()> then) {
            waits << ms;
            QTimer::singleShot(0, &s.w(), std::move(then));
        });
        Operator op;
        for (int i = 0; i < 5; ++i) op.logins.push_back({"op3", "not the password"});
        op.logins.push_back({"op3", "op3 password"});

        QVERIFY(s.w().guard().logIn());

        QCOMPARE(waits, (QList<int>{2000, 4000, 8000}));  // before the 4th, 5th and 6th attempts
        QTRY_VERIFY(std::any_of(events.begin(), events.end(), [](const auto& e) { return e.kind == "login.ok"; }));
        QStringList kinds;
        for (const auto& e : events)
            if (e.kind.startsWith("login.")) kinds << e.kind;
        QCOMPARE(kinds, (QStringList{"login.failed", "login.failed", "login.failed", "login.failed", "login.failed",
                                     "login.locked", "login.ok"}));
        const auto locked =
            *std::find_if(events.begin(), events.end(), [](const auto& e) { return e.kind == "login.locked"; });
        QCOMPARE(locked.severity, QStringLiteral("warning"));
        QCOMPARE(locked.values["user"].toString(), QStringLiteral("op3"));
        // The success reset the count: the next failure is checked at once.
        QCOMPARE(s.session().throttle().waitMs("op3"), 0);
        QCOMPARE(op.boxes.count("Invalid Password, try again!"), 5);
    }

    // The load stopped at a serial device missing at start: the panel kept its built-in texts.
    // SET asks first, naming them, even without accounts; Cancel sends and stores nothing.
    void anEarlyStoppedLoadAsksBeforeSendingBuiltIns() {
        StationFixture f;
        f.setting("CommON", "1");
        f.setting("Comm Port", "1");
        f.setting("1", f.root() + "/no-such-tty", "Ports");
        f.setting("SETFREQ", "98.70");
        f.setting("SETPOWERT", "500");
        auto& w = f.window();
        w.startUp();
        QVERIFY(!w.comm().PortOpen());
        QCOMPARE(w.widgets().get<QLineEdit>("Text2")->text(), QStringLiteral("100.05"));
        Operator op;
        op.send = false;
        w.widgets().get<QRadioButton>("Option1(0)")->click();  // the operator's choice, as in the field

        w.sendClick();

        QCOMPARE(op.seen, QStringList{"confirm"});
        const QString all = op.confirmTexts.join('\n');
        QVERIFY2(all.contains("100.05") && all.contains("1000"), qPrintable(all));
        QCOMPARE(all.count(QString::fromLatin1(txw::kBuiltInDefaultText)), 4);
        QVERIFY(all.contains(QString::fromLatin1(txw::kNoTelemetryText)));
        QCOMPARE(f.store().read("Setting", "SETFREQ", ""), QStringLiteral("98.70"));
        QCOMPARE(f.store().read("Setting", "SETPOWERT", ""), QStringLiteral("500"));

        // What the operator typed is the operator's choice; the other boxes are still built-in.
        QLineEdit* freq = w.widgets().get<QLineEdit>("Text2");
        freq->selectAll();
        QTest::keyClicks(freq, "98.70");
        QCOMPARE(w.builtInSetpoints(), (txw::SetpointFlags{false, false, true, true, true}));
    }

    // Accounts make every SET a question; ConfirmSet=false leaves it out, true asks without them.
    void theConfirmSetSetting_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("accounts");
        QTest::addColumn<bool>("asks");
        QTest::newRow("auto, no accounts") << "auto" << false << false;
        QTest::newRow("true, no accounts") << "true" << false << true;
        QTest::newRow("false, accounts") << "false" << true << false;
    }

    void theConfirmSetSetting() {
        QFETCH(QString, setting);
        QFETCH(bool, accounts);
        QFETCH(bool, asks);
        LineStation s;
        s.f.setting("ConfirmSet", setting, "Control");
        if (accounts) {
            s.addAccount("op", "op password", OperatorRole::Control);
            s.session().begin("op", OperatorRole::Control);
        }
        Operator op;
        op.send = false;
        s.w().sendClick();
        QCOMPARE(op.seen.contains("confirm"), asks);
        QCOMPARE(s.lineBytes(asks ? 0 : 9).size(), asks ? std::size_t(0) : std::size_t(9));
    }

    // The question's own keys: Enter and Esc cancel; a reading and a change are shown.
    void theConfirmationDefaultsToCancel() {
        txw::TxStatus now;
        now.raw.valid = true;
        now.onAir = true;
        now.frequencyText = "98.70";
        now.forwardText = "500.0";
        now.reflectedText = "4.0";
        now.temperatureText = "31.5";
        const txw::SetpointInput panel{0, "99.10", "500", "50", "45"};
        const auto rows = txw::confirmationRows(now, panel, {});
        QCOMPARE(rows.size(), std::size_t(5));
        QCOMPARE(rows[0].changes, false);  // ON and on the air
        QCOMPARE(rows[1].current, QStringLiteral("98.70"));
        QCOMPARE(rows[1].changes, true);
        QCOMPARE(rows[2].changes, false);  // 500 and 500.0
        for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
            txw::SetConfirmDialog dialog(rows);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QVERIFY(dialog.cancelButton()->isDefault());
            QTest::keyClick(&dialog, Qt::Key(key));
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        }
    }
};

QTEST_MAIN(OperatorControlTest)
#include "operator_control_test.moc"
