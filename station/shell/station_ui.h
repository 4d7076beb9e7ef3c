// What the subsystems joined to the station may ask of the program's face: a menu item, a notice,
// a line in the print area, the window brought up. The main window answers with its tray menu
// and print area; the station without a window answers with its log and offers no items.
#pragma once

#include <QString>
#include <functional>

class QAction;
class QObject;
class QWidget;

namespace txw {

enum class OperatorAction;

enum class NoticeLevel { Information, Warning, Critical };

class StationUi {
public:
    using Chosen = std::function<void()>;
    using LoginSeen = std::function<void(const QString& user, bool succeeded)>;
    using SettingSeen = std::function<void(const QString& section, const QString& key, const QString& oldValue,
                                           const QString& newValue)>;
    using LoginLocked = std::function<void(const QString& user, int failuresInRow, int nextWaitMs)>;

    virtual ~StationUi() = default;

    // A further menu item, placed before the separator in the order of the calls; `chosen` runs
    // on the main thread each time the operator picks it, until `owner` is destroyed. Without a
    // menu nothing is added.
    virtual void addItem(const QString& caption, QObject* owner, Chosen chosen) = 0;
    // A further menu item, placed as addItem places it, that the caller sets up itself (a
    // checkable one); the menu owns it. Null without a menu.
    virtual QAction* addMenuAction(const QString& caption) = 0;
    // A notice the operator sees at once (a desktop bubble, or a log line).
    virtual void notify(const QString& title, const QString& text, NoticeLevel level) = 0;
    // A line for the print area (or the log).
    virtual void printLine(const QString& line) = 0;
    // Brings the window up; nothing without one.
    virtual void bringUp() = 0;
    // Logins checked and settings changed by the operator's dialogs (never without a window),
    // told until `owner` is destroyed.
    virtual void watchOperator(QObject* owner, LoginSeen login, SettingSeen setting, LoginLocked locked) = 0;
    // Whether the operator may do `action` now: where accounts exist the face asks for a login
    // (and the action goes on after a good one) or says that the role does not allow it. Without
    // a window nothing the dialogs guard is offered, so nothing is permitted.
    virtual bool permit(OperatorAction action) = 0;
    // The parent of the dialogs an item opens, and the object whose life bounds the connections
    // the subsystems make to the face (the application itself without a window).
    virtual QWidget* dialogParent() = 0;
    virtual QObject* context() = 0;
};

}  // namespace txw
