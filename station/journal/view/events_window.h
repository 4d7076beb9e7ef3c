// The event viewer: the journal newest first with filters (time range, kind, severity, text),
// the active alarms on top with "Acknowledge", new events as they are recorded, and the
// filtered rows exported as CSV through a save dialog.
#pragma once

#include "station/events/event_log.h"
#include "station/journal/journal.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace txw {

// Who may act: the login check (true when allowed, or when no login is configured) and the
// name to record for the acknowledgement.
struct ViewAccess {
    std::function<bool()> loginGuard;
    std::function<QString()> userName;
};

// The viewer's count in words: "1 event", "0 events", "7 events".
QString eventCountText(int count);

class EventsWindow : public QWidget {
    Q_OBJECT
public:
    // `alarms` (the alarm engine's recorder, or none) fills the table of active alarms.
    EventsWindow(Journal& journal, AlarmBoard* alarms, ViewAccess access, QWidget* parent = nullptr);

    // The query of the filters as they stand (limit: the rows shown).
    JournalQuery currentQuery() const;
    // Runs the query again; `loaded` fires when the rows are in the table.
    void reload();
    // Writes the rows of the filters to `path` as CSV, off the main thread; `exported` fires.
    void exportTo(const QString& path);

    QTableWidget* eventsTable() const { return table_; }

    // The count under the table ("7 events").

    QString countText() const;
    QTableWidget* alarmsTable() const { return alarms_; }
    QPushButton* acknowledgeButton() const { return ack_; }
    QLineEdit* textFilter() const { return text_; }
    QComboBox* kindFilter() const { return kind_; }
    QComboBox* severityFilter() const { return severity_; }

    static constexpr int kShownRows = 1000;

signals:
    void loaded();
    void exported(bool ok, const QString& message);

private:
    void showRows(const QList<JournalEvent>& rows);
    void showCount();
    void insertRow(int row, const JournalEvent& e);
    void onRecorded(const JournalEvent& e);
    void showAlarms();
    void acknowledgeSelected();
    void askExport();

    Journal& journal_;
    AlarmBoard* board_;
    ViewAccess access_;
    QTableWidget* alarms_ = nullptr;
    QPushButton* ack_ = nullptr;
    QCheckBox* fromOn_ = nullptr;
    QDateTimeEdit* from_ = nullptr;
    QCheckBox* untilOn_ = nullptr;
    QDateTimeEdit* until_ = nullptr;
    QComboBox* kind_ = nullptr;
    QComboBox* severity_ = nullptr;
    QLineEdit* text_ = nullptr;
    QLabel* status_ = nullptr;
    QTableWidget* table_ = nullptr;
    int generation_ = 0;  // answers to an older query are dropped
};

}  // namespace txw
