// The login dialog on the offscreen platform against a real login in a throwaway profile.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <memory>

#include "message_answerer.h"
#include "station/shell/frm_login.h"
#include "station/core/login_credentials.h"
#include "station_fixture.h"

using txw::frmLogin;
using txwtest::MessageAnswerer;

namespace {

// The attempt rows spell out altered copies of these two texts, such as "operator" or "S3cret pass
// " with a blank added, so a new value here needs new rows there. The mixed case and the inner
// blank are what give those rows something to alter.
const QString kUser = QStringLiteral("Operator");
const QString kPassword = QStringLiteral("S3cret pass");
const QString kWrongText = QStringLiteral("Invalid Password, try again!");

QLineEdit* box(frmLogin& d, const char* name) { return d.widgets().get<QLineEdit>(name); }
QPushButton* button(frmLogin& d, const char* name) { return d.widgets().get<QPushButton>(name); }

// Clears first because the user name box comes pre-filled from the store. The text then arrives as
// single key events, as from a keyboard, and an empty text just leaves the box empty.
void enter(QLineEdit* e, const QString& text) {
    e->clear();
    QTest::keyClicks(e, text);
}

}  // namespace

class FrmLoginTest : public QObject {
    Q_OBJECT

    // Hashing a password is slow on purpose: one login serves every test.
    std::unique_ptr<txwtest::StationFixture> fx_;
    // Declared after fx_ and so destroyed before it, because the dialog works on the fixture's
    // store.
    std::unique_ptr<frmLogin> dialog_;

    // Builds a fresh dialog over the given store and waits for its window to become active, which
    // the focus and access key checks depend on. A timeout here gives a warning and the test goes
    // on. The returned reference is good until dialog_ is reset or replaced.
    frmLogin& show(txw::SettingsStore& store) {
        dialog_ = std::make_unique<frmLogin>(store, nullptr);
        dialog_->show();
        dialog_->activateWindow();
        if (!QTest::qWaitForWindowActive(dialog_.get())) qWarning("the login dialog did not become active");
        return *dialog_;
    }
    frmLogin& show() { return show(fx_->store()); }

private slots:
    void initTestCase() {
        fx_ = std::make_unique<txwtest::StationFixture>();
        txw::setLogin(fx_->store(), kUser.toStdString(), kPassword.toStdString());
    }
    // Qt Test runs this after each test function and after each data row, so no flag, text or
    // focus carries over to the next dialog.
    void cleanup() { dialog_.reset(); }

    void windowSetUp() {
        frmLogin& d = show();
        QCOMPARE(d.windowTitle(), QString("Login"));
        QCOMPARE(d.size(), QSize(250, 103));
        QCOMPARE(d.minimumSize(), d.maximumSize());
        QVERIFY(d.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!d.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!d.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!d.LoginSucceeded);
        QCOMPARE(box(d, "txtUserName")->text(), kUser);
        QVERIFY(button(d, "cmdOK")->isDefault());
        QVERIFY(!button(d, "cmdCancel")->isDefault());
        // A label hands its access key to its buddy, so these two links are what the Alt+U and
        // Alt+P checks in tabOrderAndAccessKeys rest on.
        QCOMPARE(d.widgets().get<QLabel>("lblLabels(0)")->buddy(), box(d, "txtUserName"));
        QCOMPARE(d.widgets().get<QLabel>("lblLabels(1)")->buddy(), box(d, "txtPassword"));
    }

    void passwordShowsStars() {
        frmLogin& d = show();
        QLineEdit* p = box(d, "txtPassword");
        QCOMPARE(p->text(), QString());
        QCOMPARE(p->echoMode(), QLineEdit::Password);
        QCOMPARE(p->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, p), int('*'));
        // A delay of zero means a typed character is masked at once and not shown in clear for a
        // moment.
        QCOMPARE(p->style()->styleHint(QStyle::SH_LineEdit_PasswordMaskDelay, nullptr, p), 0);
        QTest::keyClicks(p, "ab C");
        QCOMPARE(p->text(), QString("ab C"));
        QCOMPARE(p->displayText(), QString("****"));
        QVERIFY(!p->testAttribute(Qt::WA_InputMethodEnabled));
        const Qt::InputMethodHints hints = p->inputMethodHints();
        QVERIFY(hints.testFlag(Qt::ImhHiddenText));
        QVERIFY(hints.testFlag(Qt::ImhNoPredictiveText));
        QVERIFY(hints.testFlag(Qt::ImhSensitiveData));
        // The user box is an ordinary one.
        QCOMPARE(box(d, "txtUserName")->echoMode(), QLineEdit::Normal);
    }

    void tabOrderAndAccessKeys() {
        frmLogin& d = show();
        QLineEdit* user = box(d, "txtUserName");
        QLineEdit* password = box(d, "txtPassword");
        user->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(user));
        // The list starts after the user box and ends on it, so four Tabs also prove that the
        // chain closes. The key goes to whatever has the focus, so one wrong step ends the test
        // right there.
        const QList<QWidget*> order = {password, button(d, "cmdOK"), button(d, "cmdCancel"), user};
        for (QWidget* next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        // The focus is on the user box here, so Alt+P has to move it and Alt+U then has to bring
        // it back.
        QTest::keyClick(&d, Qt::Key_P, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(password));
        QTest::keyClick(&d, Qt::Key_U, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(user));
    }

    void attempt_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("both exact") << kUser << kPassword << true;
        // The failing rows start here and change one field at a time. Together they hold the rule
        // that neither text is trimmed and that letter case counts in both.
        QTest::newRow("user name in other case") << "operator" << kPassword << false;
        QTest::newRow("password in other case") << kUser << "S3cret Pass" << false;
        QTest::newRow("wrong user, right password") << "Engineer" << kPassword << false;
        QTest::newRow("user name with a leading blank") << " Operator" << kPassword << false;
        QTest::newRow("password with a trailing blank") << kUser << "S3cret pass " << false;
        QTest::newRow("password cut short") << kUser << "S3cret" << false;
        QTest::newRow("empty password") << kUser << "" << false;
        QTest::newRow("empty user name") << "" << kPassword << false;
    }
    void attempt() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, succeeds);
        frmLogin& d = show();
        enter(box(d, "txtUserName"), user);
        enter(box(d, "txtPassword"), password);
        // Has to exist before the click, because the message box comes up and is answered while
        // the click is still being handled.
        MessageAnswerer answerer;
        QTest::mouseClick(button(d, "cmdOK"), Qt::LeftButton);
        QCOMPARE(d.LoginSucceeded, succeeds);
        QCOMPARE(d.isVisible(), !succeeds);
        if (succeeds) {
            QCOMPARE(answerer.boxes().size(), 0);
            QCOMPARE(d.result(), int(QDialog::Accepted));
            return;
        }
        QCOMPARE(answerer.boxes().size(), 1);
        QCOMPARE(answerer.boxes().first().title, QString("Login"));
        QCOMPARE(answerer.boxes().first().text, kWrongText);
        QCOMPARE(answerer.boxes().first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // The password box keeps its text, wholly selected, and has the focus.
        QLineEdit* p = box(d, "txtPassword");
        // Asks the dialog for its own focus widget, which does not depend on whether the window is
        // active again after the message box.
        QCOMPARE(d.focusWidget(), static_cast<QWidget*>(p));
        QCOMPARE(p->text(), password);
        QCOMPARE(p->selectedText(), password);
        // An empty box has no selection and selectionStart() then gives -1, so the empty password
        // row leaves this check out.
        if (!password.isEmpty()) QCOMPARE(p->selectionStart(), 0);
        QCOMPARE(box(d, "txtUserName")->text(), user);
    }

    // Modal, as "FM Set" shows it: a failed attempt, then the right password typed over the
    // selected wrong one.
    void retryAfterFailureReplacesThePassword() {
        dialog_ = std::make_unique<frmLogin>(fx_->store(), nullptr);
        frmLogin& d = *dialog_;
        MessageAnswerer answerer;
        // exec() returns once the dialog has closed, so the typing is queued to run inside its
        // event loop.
        QTimer::singleShot(0, &d, [&d] {
            enter(box(d, "txtPassword"), "guess");
            QTest::keyClick(box(d, "txtPassword"), Qt::Key_Return);
            QWidget* focus = d.focusWidget();
            // The first key replaces the selected text. Were the selection lost, the box would
            // hold "guessS3cret pass" and the second Return would fail as well.
            QTest::keyClicks(focus, kPassword);
            QTest::keyClick(focus, Qt::Key_Return);
        });
        // The result -1 is neither Accepted (1) nor Rejected (0), so the comparison after exec()
        // fails.
        QTimer::singleShot(60000, &d, [&d] { d.done(-1); });  // a stuck dialog fails, not hangs
        QCOMPARE(d.exec(), int(QDialog::Accepted));
        QVERIFY(d.LoginSucceeded);
        QCOMPARE(answerer.boxes().size(), 1);
        QCOMPARE(answerer.boxes().first().text, kWrongText);
    }

    // Enter is "OK"; Esc, "Cancel" and the close box all leave without success, also when an
    // earlier result said otherwise.
    void waysOut_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("Enter in the password box") << "enter-password" << true;
        QTest::newRow("Enter in the user box") << "enter-user" << true;
        QTest::newRow("Esc") << "esc" << false;
        QTest::newRow("Cancel") << "cancel" << false;
        QTest::newRow("close box") << "close" << false;
    }
    void waysOut() {
        QFETCH(QString, action);
        QFETCH(bool, succeeds);
        frmLogin& d = show();
        enter(box(d, "txtPassword"), kPassword);
        // Preset to the opposite of what the row expects, so a way out that leaves the flag
        // untouched fails the test.
        d.LoginSucceeded = !succeeds;
        MessageAnswerer answerer;
        if (action == "enter-password") QTest::keyClick(box(d, "txtPassword"), Qt::Key_Return);
        if (action == "enter-user") QTest::keyClick(box(d, "txtUserName"), Qt::Key_Enter, Qt::KeypadModifier);
        if (action == "esc") QTest::keyClick(box(d, "txtPassword"), Qt::Key_Escape);
        if (action == "cancel") QTest::mouseClick(button(d, "cmdCancel"), Qt::LeftButton);
        if (action == "close") d.close();
        QVERIFY(!d.isVisible());
        QCOMPARE(d.LoginSucceeded, succeeds);
        QCOMPARE(d.result(), int(succeeds ? QDialog::Accepted : QDialog::Rejected));
        QCOMPARE(answerer.boxes().size(), 0);
    }

    void notConfigured() {
        // A second profile in which no login is stored, so the user name box starts empty.
        txwtest::StationFixture empty;
        frmLogin& d = show(empty.store());
        QCOMPARE(box(d, "txtUserName")->text(), QString());
        enter(box(d, "txtUserName"), kUser);
        enter(box(d, "txtPassword"), kPassword);
        MessageAnswerer answerer;
        QTest::keyClick(box(d, "txtPassword"), Qt::Key_Return);
        QCOMPARE(answerer.boxes().size(), 1);
        QCOMPARE(answerer.boxes().first().title, QString("Login"));
        QCOMPARE(answerer.boxes().first().text,
                 QString("No login is configured for FM Set. An administrator sets one with txwatch-passwd."));
        QVERIFY(!d.LoginSucceeded);
        // Unlike after a wrong password, the dialog closes once the message is answered: with no
        // login stored, another try could not succeed.
        QVERIFY(!d.isVisible());
        dialog_.reset();  // before the store it reads
    }
};

QTEST_MAIN(FrmLoginTest)
#include "frm_login_test.moc"
