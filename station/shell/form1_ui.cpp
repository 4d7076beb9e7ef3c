// The main window as the face of the subsystems: their items go in the tray menu, their notices
// in the tray icon's bubble.
#include <QAction>

#include "station/shell/form1.h"
#include "station/shell/operator_guard.h"

namespace txw {

void Form1::addItem(const QString& caption, QObject* owner, Chosen chosen) {
    QObject::connect(addTrayItem(caption), &QAction::triggered, owner ? owner : this,
                     [chosen = std::move(chosen)] { chosen(); });
}

void Form1::notify(const QString& title, const QString& text, NoticeLevel level) {
    const auto icon = level == NoticeLevel::Critical  ? QSystemTrayIcon::Critical
                      : level == NoticeLevel::Warning ? QSystemTrayIcon::Warning
                                                      : QSystemTrayIcon::Information;
    trayIcon().showMessage(title, text, icon, 15000);
}

void Form1::watchOperator(QObject* owner, LoginSeen login, SettingSeen setting, LoginLocked locked) {
    QObject* context = owner ? owner : this;
    if (login) QObject::connect(this, &Form1::loginAttempted, context, std::move(login));
    if (setting) QObject::connect(this, &Form1::settingChanged, context, std::move(setting));
    if (locked) QObject::connect(this, &Form1::loginLocked, context, std::move(locked));
}

bool Form1::permit(OperatorAction action) { return guard().permit(action); }

}  // namespace txw
