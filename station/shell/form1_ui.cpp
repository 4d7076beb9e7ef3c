// The main window as the face of the subsystems: their items go in the tray menu, their notices
// in the tray icon's bubble.
#include <QAction>

#include "station/shell/form1.h"

namespace txw {

void Form1::addItem(const QString& caption, Chosen chosen) {
    QObject::connect(addTrayItem(caption), &QAction::triggered, this, [chosen = std::move(chosen)] { chosen(); });
}

void Form1::notify(const QString& title, const QString& text, NoticeLevel level) {
    const auto icon = level == NoticeLevel::Critical  ? QSystemTrayIcon::Critical
                      : level == NoticeLevel::Warning ? QSystemTrayIcon::Warning
                                                      : QSystemTrayIcon::Information;
    trayIcon().showMessage(title, text, icon, 15000);
}

void Form1::watchOperator(LoginSeen login, SettingSeen setting) {
    if (login) QObject::connect(this, &Form1::loginAttempted, this, std::move(login));
    if (setting) QObject::connect(this, &Form1::settingChanged, this, std::move(setting));
}

}  // namespace txw
