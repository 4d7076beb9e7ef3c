#include "station/shell/frm_login.h"

#include <QLineEdit>
#include <QPushButton>

#include "station/core/station_error.h"
#include "station/core/login_credentials.h"
#include "station/shell/station_dialog.h"

namespace txw {
namespace {

const QString kTitle = QStringLiteral("Login");
const QString kWrongText = QStringLiteral("Invalid Password, try again!");
const QString kNotConfiguredText =
    QStringLiteral("No login is configured for FM Set. An administrator sets one with txwatch-passwd.");

}  // namespace

frmLogin::frmLogin(SettingsStore& store, QWidget* owner)
    : QDialog(owner),
      store_(store),
      widgets_(buildStationDialog(*this, QStringLiteral("frmLogin"))),
      txtUserName(widgets_.get<QLineEdit>("txtUserName")),
      txtPassword(widgets_.get<QLineEdit>("txtPassword")) {
    auto* cmdOK = widgets_.get<QPushButton>("cmdOK");
    auto* cmdCancel = widgets_.get<QPushButton>("cmdCancel");
    // Enter presses "OK" unless the operator has moved the focus onto "Cancel".
    cmdOK->setAutoDefault(true);
    cmdCancel->setAutoDefault(true);
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &frmLogin::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLogin::reject);
    if (const auto user = configuredUser(store_)) txtUserName->setText(QString::fromStdString(*user));
}

void frmLogin::reject() {
    LoginSucceeded = false;
    QDialog::reject();
}

void frmLogin::cmdOK_Click() {
    LoginCheck check = LoginCheck::WrongCredentials;
    try {
        check = checkLogin(store_, txtUserName->text().toStdString(), txtPassword->text().toStdString());
    } catch (const StationError& e) {
        showOperatorMessage(this, kTitle, QStringLiteral("Error : ") + QString::fromStdString(e.description()));
        return;
    }
    switch (check) {
    case LoginCheck::Ok:
        LoginSucceeded = true;
        emit attempted(txtUserName->text(), true);
        accept();
        return;
    case LoginCheck::WrongCredentials:
        emit attempted(txtUserName->text(), false);
        showOperatorMessage(this, kTitle, kWrongText);
        retryPassword();
        return;
    case LoginCheck::NotConfigured:
        // No attempt can succeed until an administrator sets a login.
        showOperatorMessage(this, kTitle, kNotConfiguredText);
        reject();
        return;
    }
}

void frmLogin::retryPassword() {
    // The text stays, wholly selected, so that typing replaces it.
    txtPassword->setFocus(Qt::OtherFocusReason);
    txtPassword->selectAll();
}

}  // namespace txw
