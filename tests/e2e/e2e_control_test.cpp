// Safe control the way an operator meets it: a real window on an X server with a notification
// area, the real simulator on a pty, operator accounts in the profile. A control operator logs
// in through "FM Set", SET asks with the simulator's readings, and only "Send" puts a set-point
// frame on the line; a view operator's SET sends nothing.
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <QTest>

#include "station/core/operator_accounts.h"
#include "station/shell/frm_login.h"
#include "station/shell/set_confirm_dialog.h"
#include "station_fixture.h"
#include "tests/support/txsim_process.h"

using namespace txwtest;

namespace {

constexpr int kLong = 30000;  // generous: a loaded two-core machine

struct ControlStation {
    ControlStation()
        : link(f.root() + "/ttyTX"),
          sim({"serial", "--link", link, "--rate", "2", "--seed", "11", "--freq", "98.70"}, "^ready ") {
        f.setting("CommON", "1");
        f.setting("Comm Port", "1");
        f.setting("1", link, "Ports");
        f.setting("SETPOWER", "1");
        f.setting("SETFREQ", "98.70");
        f.setting("SETPOWERT", "500");
        f.setting("SETREFLECTT", "50");
        f.setting("SETTEMPT", "45");
        txw::OperatorAccounts accounts(f.store());
        accounts.setAccount("op3", "op3 password", txw::OperatorRole::Control);
        accounts.setAccount("guest", "guest password", txw::OperatorRole::View);
    }
    // Starts the station, shows its window and waits for the simulator's readings.
    bool showLive() {
        txw::Form1& w = f.window();
        w.startUp();
        w.showParameter();
        return QTest::qWaitForWindowExposed(&w) &&
               QTest::qWaitFor([&] { return panelText(w, 1) == QStringLiteral("98.70"); }, kLong);
    }
    StationFixture f;
    QString link;
    TxSimProcess sim;
};

// Answers the modal windows that a command brings up while the test waits in that command:
// `handle` sees each one that is up and returns true once it has answered it. The answer runs
// outside the timer's slot, so a window it brings up in turn is answered too.
class ModalAnswers {
public:
    explicit ModalAnswers(std::function<bool(QWidget*)> handle) : handle_(std::move(handle)) {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || busy_) return;
            busy_ = true;
            QTimer::singleShot(0, modal, [this, modal] {
                busy_ = false;
                handle_(modal);
            });
        });
        timer_.start(20);
    }

private:
    std::function<bool(QWidget*)> handle_;
    QTimer timer_;
    bool busy_ = false;
};

// Fills in the login and presses OK.
bool logIn(QWidget* modal, const QString& user, const QString& password) {
    auto* login = qobject_cast<txw::frmLogin*>(modal);
    if (!login) return false;
    login->widgets().get<QLineEdit>("txtUserName")->setText(user);
    QTest::keyClicks(login->widgets().get<QLineEdit>("txtPassword"), password);
    QTest::mouseClick(login->widgets().get<QPushButton>("cmdOK"), Qt::LeftButton);
    return true;
}

QStringList labelsOf(QWidget* w) {
    QStringList texts;
    for (QLabel* l : w->findChildren<QLabel*>()) texts << l->text();
    return texts;
}

}  // namespace

class EndToEndControlTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), kLong); }

    void aControlOperatorConfirmsEachSet() {
        ControlStation s;
        QVERIFY2(s.sim.started(), qPrintable(s.sim.output()));
        auto& w = s.f.window();
        QVERIFY(s.showLive());
        w.widgets().get<QLineEdit>("Text4")->setText("0");
        {
            const ModalAnswers answers([](QWidget* m) { return logIn(m, "op3", "op3 password"); });
            w.fmSetCommand();
        }
        QVERIFY(w.station().session().active());
        QCOMPARE(w.station().session().active()->role, txw::OperatorRole::Control);

        w.widgets().get<QRadioButton>("Option1(0)")->click();
        QLineEdit* freq = w.widgets().get<QLineEdit>("Text2");
        freq->selectAll();
        QTest::keyClicks(freq, "99.10");
        QPushButton* set = w.widgets().get<QPushButton>("Command4");

        // Cancel (Esc): nothing on the line.
        QStringList shown;
        {
            const ModalAnswers answers([&](QWidget* m) {
                auto* confirm = qobject_cast<txw::SetConfirmDialog*>(m);
                if (!confirm) return false;
                shown = labelsOf(confirm);
                QTest::keyClick(confirm, Qt::Key_Escape);
                return true;
            });
            QTest::mouseClick(set, Qt::LeftButton);
        }
        QVERIFY2(shown.contains("98.70"), qPrintable(shown.join(" | ")));  // the simulator's frequency now
        QVERIFY2(shown.contains("<b>99.10</b>"), qPrintable(shown.join(" | ")));

        // Send: exactly one set-point frame.
        {
            const ModalAnswers answers([](QWidget* m) {
                auto* confirm = qobject_cast<txw::SetConfirmDialog*>(m);
                if (!confirm) return false;
                QTest::mouseClick(confirm->sendButton(), Qt::LeftButton);
                return true;
            });
            QTest::mouseClick(set, Qt::LeftButton);
        }
        const QString line = s.sim.waitForLine(QRegularExpression("^setpoints "), kLong);
        QCOMPARE(line, QString("setpoints power=ON freq=99.10 forward=500 reflect=50 temp=45"));
        QTRY_COMPARE_WITH_TIMEOUT(panelText(w, 1), QString("99.10"), kLong);
        QCOMPARE(s.sim.countLines(QRegularExpression("^setpoints ")), 1);
    }

    void aViewOperatorsSetSendsNothing() {
        ControlStation s;
        QVERIFY2(s.sim.started(), qPrintable(s.sim.output()));
        auto& w = s.f.window();
        QVERIFY(s.showLive());
        w.widgets().get<QRadioButton>("Option1(0)")->click();

        // SET with nobody logged in asks for the login first; a view operator is then refused.
        QString refusal;
        {
            const ModalAnswers answers([&](QWidget* m) {
                if (auto* box = qobject_cast<QMessageBox*>(m)) {
                    refusal = box->text();
                    box->button(QMessageBox::Ok)->click();
                    return true;
                }
                return logIn(m, "guest", "guest password");
            });
            QTest::mouseClick(w.widgets().get<QPushButton>("Command4"), Qt::LeftButton);
        }
        QVERIFY2(refusal.startsWith("The view role does not allow SET."), qPrintable(refusal));
        QTest::qWait(1500);  // a frame would have reached the simulator well within this
        QCOMPARE(s.sim.countLines(QRegularExpression("^setpoints ")), 0);
    }
};

QTEST_MAIN(EndToEndControlTest)
#include "e2e_control_test.moc"
