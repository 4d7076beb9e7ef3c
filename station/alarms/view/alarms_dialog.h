// The "Alarms" dialog: every qualified alarm in a table with its live state and its settings;
// after the login check an administrator changes the values, which go to [Alarms].
#pragma once

#include "station/alarms/recorder.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace txw {

class SettingsStore;

class AlarmsDialog : public QDialog {
    Q_OBJECT
public:
    AlarmsDialog(Recorder& recorder, SettingsStore& store, std::function<bool()> loginGuard, QWidget* parent = nullptr);

    // The columns after "Alarm" and "State": the settings fields, in this order.
    static const QStringList& fieldColumns();

    QTableWidget* table() const { return table_; }
    QPushButton* editButton() const { return edit_; }
    QPushButton* saveButton() const { return save_; }
    QLabel* message() const { return message_; }

    // Takes the table's values: checked as a whole, then written to [Alarms] and applied.
    // Returns false (and says why) when a value is not usable; nothing is written then.
    bool save();
    // Makes the value cells editable after the login check.
    bool unlock();

private:
    void fill();
    void showStates();

    Recorder& recorder_;
    SettingsStore& store_;
    std::function<bool()> loginGuard_;
    QTableWidget* table_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* message_ = nullptr;
};

}  // namespace txw
