// The event viewer window.
#include "station/journal/view/events_window.h"

#include "station/events/severity.h"
#include "station/journal/event_format.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QThread>
#include <QTimeZone>
#include <QVBoxLayout>

namespace txw {
namespace {

// Shows the journal's events in a filtered table above a status line, with the active alarms on
// top, and exports the filtered events as CSV. The filter widgets hold the query's state:
// currentQuery() reads them for reload(), for each newly recorded event and for the export.
// Answers from the journal come through callbacks, which check that the window still exists before
// touching it. Newly recorded events that match are put in at the top without a new query. The
// alarm table is rebuilt from the alarm board whenever that reports a change.
QString shownTime(const JournalEvent& e) {
    return e.time.toTimeZone(QTimeZone(e.utcOffsetSeconds)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Table items are editable by default, so the flag is taken off. The table owns the item once
// setItem() has taken it.
QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// Any other severity gives an invalid colour, which callers test with isValid() so that the row
// keeps the table's own background.
QColor severityColour(const QString& severity) {
    if (severity == severityName(Severity::Critical)) return QColor(255, 215, 215);
    if (severity == severityName(Severity::Warning)) return QColor(255, 242, 204);
    return QColor();
}

}  // namespace

// The journal is held by reference and must outlive the window; the alarm board may be null. The
// filter signals are connected after all widgets exist, because reload() reads every filter and
// writes to the table and the status line.
EventsWindow::EventsWindow(Journal& journal, AlarmBoard* alarms, ViewAccess access, QWidget* parent)
    : QWidget(parent), journal_(journal), board_(alarms), access_(std::move(access)) {
    setWindowTitle(tr("Events"));
    auto* layout = new QVBoxLayout(this);

    layout->addWidget(new QLabel(tr("Active alarms"), this));
    alarms_ = new QTableWidget(0, 4, this);
    alarms_->setHorizontalHeaderLabels({tr("Alarm"), tr("Severity"), tr("Since"), tr("Acknowledged")});
    alarms_->horizontalHeader()->setStretchLastSection(true);
    alarms_->setSelectionBehavior(QAbstractItemView::SelectRows);
    alarms_->setSelectionMode(QAbstractItemView::SingleSelection);
    alarms_->verticalHeader()->hide();
    alarms_->setMaximumHeight(130);
    auto* alarmRow = new QHBoxLayout;
    alarmRow->addWidget(alarms_, 1);
    ack_ = new QPushButton(tr("&Acknowledge"), this);
    alarmRow->addWidget(ack_, 0, Qt::AlignTop);
    layout->addLayout(alarmRow);

    auto* filters = new QHBoxLayout;
    const QDateTime now = QDateTime::currentDateTime();
    fromOn_ = new QCheckBox(tr("From"), this);
    from_ = new QDateTimeEdit(now.addDays(-1), this);
    untilOn_ = new QCheckBox(tr("Until"), this);
    until_ = new QDateTimeEdit(now, this);
    for (QDateTimeEdit* e : {from_, until_}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
        // Matches the unchecked boxes: a date takes part in the query only while its box is
        // ticked, and the toggled signal enables it.
        e->setEnabled(false);
    }
    kind_ = new QComboBox(this);
    kind_->setEditable(true);
    kind_->addItems({tr("All kinds"), "alarm.*", "telemetry.*", "serial.*", "transmitter.*", "set.*", "address.*",
                     "login.*", "settings.*", "station.*", "journal.*"});
    severity_ = new QComboBox(this);
    // The severity names stay untranslated because the chosen text goes into the query as it is.
    // The first entry is a label, recognised by its index.
    severity_->addItems({tr("All severities"), severityName(Severity::Critical), severityName(Severity::Warning),
                         severityName(Severity::Info)});
    text_ = new QLineEdit(this);
    text_->setPlaceholderText(tr("Text"));
    text_->setClearButtonEnabled(true);
    auto* exportButton = new QPushButton(tr("&Export CSV…"), this);
    filters->addWidget(fromOn_);
    filters->addWidget(from_);
    filters->addWidget(untilOn_);
    filters->addWidget(until_);
    filters->addWidget(kind_);
    filters->addWidget(severity_);
    filters->addWidget(text_, 1);
    filters->addWidget(exportButton);
    layout->addLayout(filters);

    table_ = new QTableWidget(0, 5, this);
    table_->setHorizontalHeaderLabels({tr("Time"), tr("Severity"), tr("Kind"), tr("Subject"), tr("Text")});
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setWordWrap(false);
    layout->addWidget(table_, 1);
    status_ = new QLabel(this);
    layout->addWidget(status_);
    // Room for a whole time stamp, a kind and a subject.
    const int timeWidth = fontMetrics().horizontalAdvance(QStringLiteral("2026-03-14 03:12:05")) + 16;
    for (QTableWidget* t : {table_, alarms_}) t->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    table_->setColumnWidth(0, timeWidth);
    table_->setColumnWidth(1, fontMetrics().horizontalAdvance(QStringLiteral("critical")) + 24);
    table_->setColumnWidth(2, fontMetrics().horizontalAdvance(QStringLiteral("telemetry.restored")) + 16);
    table_->setColumnWidth(3, fontMetrics().horizontalAdvance(QStringLiteral("temperature")) + 24);
    alarms_->setColumnWidth(0, fontMetrics().horizontalAdvance(QStringLiteral("forward_low")) + 24);
    alarms_->setColumnWidth(2, timeWidth);
    resize(980, 560);

    connect(fromOn_, &QCheckBox::toggled, from_, &QWidget::setEnabled);
    connect(untilOn_, &QCheckBox::toggled, until_, &QWidget::setEnabled);
    for (QCheckBox* c : {fromOn_, untilOn_}) connect(c, &QCheckBox::toggled, this, &EventsWindow::reload);
    for (QDateTimeEdit* e : {from_, until_}) connect(e, &QDateTimeEdit::dateTimeChanged, this, &EventsWindow::reload);
    connect(kind_, &QComboBox::currentTextChanged, this, &EventsWindow::reload);
    connect(severity_, &QComboBox::currentIndexChanged, this, &EventsWindow::reload);
    connect(text_, &QLineEdit::textChanged, this, &EventsWindow::reload);
    connect(exportButton, &QPushButton::clicked, this, &EventsWindow::askExport);
    connect(ack_, &QPushButton::clicked, this, &EventsWindow::acknowledgeSelected);
    connect(&journal_, &Journal::eventRecorded, this, &EventsWindow::onRecorded);
    if (board_) connect(board_, &AlarmBoard::alarmsChanged, this, &EventsWindow::showAlarms);
    // The board's signal reports changes, so alarms already active have to be fetched once here.
    // reload() does the same for the events.
    showAlarms();
    reload();
}

JournalQuery EventsWindow::currentQuery() const {
    JournalQuery q;
    // The editors show local time, while the journal stores and compares UTC.
    if (fromOn_->isChecked()) q.from = from_->dateTime().toUTC();
    if (untilOn_->isChecked()) q.until = until_->dateTime().toUTC();
    // The box is editable, so its index can still be 0 after something else has been typed; the
    // text is compared as well. Typing alarm.*, set.* gives the two kinds alarm.* and set.*.
    if (kind_->currentIndex() != 0 || kind_->currentText() != kind_->itemText(0)) {
        for (const QString& k : kind_->currentText().split(QLatin1Char(','), Qt::SkipEmptyParts))
            q.kinds << k.trimmed();
    }
    if (severity_->currentIndex() > 0) q.severities << severity_->currentText();
    q.text = text_->text();
    q.limit = kShownRows;
    return q;
}

void EventsWindow::reload() {
    // Each reload takes a new number, and an answer with an older one is dropped. When typing
    // starts reloads 7 and 8, a late answer to 7 finds generation_ at 8 and cannot replace the
    // newer rows.
    const int generation = ++generation_;
    QPointer<EventsWindow> self(this);
    journal_.query(currentQuery(),
                   [self, generation](const QList<JournalEvent>& rows, const std::optional<JournalError>& e) {
                       if (!self || generation != self->generation_) return;
                       if (e) self->status_->setText(e->text());
                       self->showRows(rows);
                   });
}

void EventsWindow::showRows(const QList<JournalEvent>& rows) {
    table_->setUpdatesEnabled(false);
    table_->setRowCount(0);
    table_->setRowCount(static_cast<int>(rows.size()));
    // The rows already exist, so insertRow() gets the negative form: i = 0 passes -1, i = 4 passes
    // -5. Creating them in one go avoids shifting the table for each event.
    for (int i = 0; i < rows.size(); ++i) insertRow(-i - 1, rows[i]);
    table_->setUpdatesEnabled(true);
    showCount();
    emit loaded();
}

// Borrows the window's tr() because a free function has no translation context of its own. Zero
// takes the plural form.
QString eventCountText(int count) {
    return count == 1 ? EventsWindow::tr("1 event") : EventsWindow::tr("%1 events").arg(count);
}

QString EventsWindow::countText() const { return status_->text(); }

// A query returns at most kShownRows, so a full table cannot tell whether older events exist, and
// the text says how to reach them.
void EventsWindow::showCount() {
    if (table_->rowCount() >= kShownRows)
        status_->setText(tr("The newest %1 events; narrow the filters to see older ones.").arg(kShownRows));
    else
        status_->setText(eventCountText(table_->rowCount()));
}

// Row `row` >= 0 inserts a new row there; a negative row -n-1 fills the existing row n.
void EventsWindow::insertRow(int row, const JournalEvent& e) {
    if (row >= 0) {
        table_->insertRow(row);
    } else {
        // Turns -5 back into row 4. Minus one stands for row 0, which a plain negated number could
        // not tell from inserting at 0.
        row = -row - 1;
    }
    const QStringList texts{shownTime(e), e.severity, e.kind, e.subject, e.text};
    const QColor colour = severityColour(e.severity);
    for (int c = 0; c < texts.size(); ++c) {
        QTableWidgetItem* item = cell(texts[c]);
        // The first cell carries the event's id as hidden data, since no column shows it.
        if (c == 0) item->setData(Qt::UserRole, e.id);
        if (colour.isValid()) item->setBackground(colour);
        table_->setItem(row, c, item);
    }
}

// Filters against the widgets as they are now. A matching event goes in at row 0, and rows beyond
// kShownRows drop off the bottom, so the table stays within the query's limit.
void EventsWindow::onRecorded(const JournalEvent& e) {
    if (!matchesQuery(currentQuery(), e)) return;
    insertRow(0, e);
    while (table_->rowCount() > kShownRows) table_->removeRow(table_->rowCount() - 1);
    showCount();
}

void EventsWindow::showAlarms() {
    alarms_->setRowCount(0);
    if (!board_) {
        ack_->setEnabled(false);
        return;
    }
    for (const AlarmState& a : board_->alarms()) {
        if (!a.active) continue;
        const int row = alarms_->rowCount();
        alarms_->insertRow(row);
        alarms_->setItem(row, 0, cell(a.name));
        alarms_->setItem(row, 1, cell(a.severity));
        alarms_->setItem(row, 2, cell(a.since.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
        alarms_->setItem(row, 3, cell(a.acknowledged ? tr("yes") : tr("no")));
        const QColor colour = severityColour(a.severity);
        // All four cells were set just above, so item() finds one in each column.
        for (int c = 0; c < 4; ++c)
            if (colour.isValid()) alarms_->item(row, c)->setBackground(colour);
    }
    if (alarms_->rowCount() > 0 && alarms_->selectedItems().isEmpty()) alarms_->selectRow(0);
    ack_->setEnabled(alarms_->rowCount() > 0);
}

void EventsWindow::acknowledgeSelected() {
    const auto selected = alarms_->selectedItems();
    if (selected.isEmpty()) return;
    // Column 0 holds the alarm's name as showAlarms() wrote it, and that name is what the journal
    // is given. It is copied before the guard runs, so a table rebuilt meanwhile cannot change
    // which alarm is meant.
    const QString alarm = alarms_->item(selected.first()->row(), 0)->text();
    // A guard that answers false ends the action without a message. With no guard set, this step
    // is passed over.
    if (access_.loginGuard && !access_.loginGuard()) return;
    journal_.acknowledge(alarm, access_.userName ? access_.userName() : QString());
}

void EventsWindow::askExport() {
    const QString path = QFileDialog::getSaveFileName(this, tr("Export events"), QStringLiteral("events.csv"),
                                                      tr("CSV files (*.csv);;All files (*)"));
    if (!path.isEmpty()) exportTo(path);
}

void EventsWindow::exportTo(const QString& path) {
    // Starts from the filters on screen but lifts the row limit, so the file can hold more events
    // than the table, and in the opposite order.
    JournalQuery q = currentQuery();
    q.limit = 0;
    q.oldestFirst = true;
    QPointer<EventsWindow> self(this);
    status_->setText(tr("Exporting…"));
    journal_.query(q, [self, path](const QList<JournalEvent>& rows, const std::optional<JournalError>& e) {
        if (!self) return;
        if (e) {
            emit self->exported(false, e->text());
            return;
        }
        // The file is written off the main thread; the answer comes back to the window.
        auto* writer = QThread::create([self, path, rows] {
            QSaveFile file(path);
            bool ok = file.open(QIODevice::WriteOnly);
            if (ok) {
                file.write(csvHeader());
                for (const JournalEvent& ev : rows) file.write(csvRecord(ev));
                // QSaveFile writes to a temporary file and replaces the target in commit(), which
                // also fails if an earlier write did. A failed export therefore leaves an existing
                // file at that path as it was.
                ok = file.commit();
            }
            const QString message =
                ok ? QObject::tr("%1 events written to %2").arg(rows.size()).arg(path)
                   : QObject::tr("export error %1: %2: %3").arg(file.error()).arg(path, file.errorString());
            // Queued to the application object, which lives in the main thread, because widgets
            // may be touched only there. The window itself would be a poor target, as it may be
            // gone by now.
            QMetaObject::invokeMethod(
                qApp,
                [self, ok, message] {
                    if (!self) return;
                    self->status_->setText(message);
                    emit self->exported(ok, message);
                },
                Qt::QueuedConnection);
        });
        // Nothing else keeps the thread object, so it deletes itself once it has finished. The
        // connection is made before start() so that a quick finish is not missed.
        QObject::connect(writer, &QThread::finished, writer, &QObject::deleteLater);
        writer->start();
    });
}

}  // namespace txw
