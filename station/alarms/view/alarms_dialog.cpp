// The "Alarms" dialog.
#include "station/alarms/view/alarms_dialog.h"

#include "station/core/settings_store.h"
#include "station/core/station_error.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <map>

namespace txw {
namespace {

// Columns 0 and 1 hold the alarm's name and state, so field c sits in column 2 + c: "delay_on",
// index 2, is in column 4.
constexpr int kFirstField = 2;

// A disabled alarm reads "off" whatever its phase. Acknowledgement shows only in the Active phase.
QString stateText(const AlarmLive& l, bool enabled) {
    if (!enabled) return QObject::tr("off");
    switch (l.phase) {
    case AlarmLive::Idle:
        return QObject::tr("normal");
    case AlarmLive::Pending:
        return QObject::tr("condition, waiting");
    case AlarmLive::Active:
        return l.acknowledged ? QObject::tr("ACTIVE, acknowledged") : QObject::tr("ACTIVE");
    case AlarmLive::Releasing:
        return QObject::tr("ACTIVE, clearing");
    case AlarmLive::Latched:
        return QObject::tr("LATCHED, acknowledge to clear");
    }
    return {};
}

}  // namespace

// The entries are matched by text against the names from alarmFields(), and those names also form
// the settings keys. Each field name must appear here: for an unknown one indexOf gives -1, and
// save() would read the State column instead.
const QStringList& AlarmsDialog::fieldColumns() {
    static const QStringList columns{"enabled", "severity", "delay_on",   "delay_off", "latch",
                                     "high",    "low",      "hysteresis", "mod_level", "audio_level"};
    return columns;
}

AlarmsDialog::AlarmsDialog(Recorder& recorder, SettingsStore& store, std::function<bool()> loginGuard, QWidget* parent)
    : QDialog(parent), recorder_(recorder), store_(store), loginGuard_(std::move(loginGuard)) {
    setWindowTitle(tr("Alarms"));
    auto* layout = new QVBoxLayout(this);
    table_ = new QTableWidget(kAlarmCount, kFirstField + static_cast<int>(fieldColumns().size()), this);
    table_->setHorizontalHeaderLabels(QStringList{tr("Alarm"), tr("State")} + fieldColumns());
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table_);
    message_ = new QLabel(tr("Delays in seconds; temperature in °C, reflected in percent of forward, forward in W, "
                             "supply in V, current in A."),
                          this);
    message_->setWordWrap(true);
    layout->addWidget(message_);
    auto* buttons = new QDialogButtonBox(this);
    edit_ = buttons->addButton(tr("&Edit"), QDialogButtonBox::ActionRole);
    save_ = buttons->addButton(QDialogButtonBox::Save);
    buttons->addButton(QDialogButtonBox::Close);
    // The Save button's enabled state doubles as the lock: save() refuses while it is off, and
    // unlock() turns it on.
    save_->setEnabled(false);
    layout->addWidget(buttons);
    connect(edit_, &QPushButton::clicked, this, &AlarmsDialog::unlock);
    connect(save_, &QPushButton::clicked, this, &AlarmsDialog::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Live updates rewrite only the State column, so values being typed survive them.
    connect(&recorder_, &Recorder::alarmsChanged, this, &AlarmsDialog::showStates);
    // Must come before the sizing below, which measures the cells' contents.
    fill();
    table_->resizeColumnsToContents();
    resize(table_->horizontalHeader()->length() + 40, 420);
}

// Builds every cell anew from the engine's settings. It can run again after a save because setItem
// deletes the item it replaces; text typed but not saved is lost.
void AlarmsDialog::fill() {
    const AlarmConfigs& configs = recorder_.engine().configs();
    for (int i = 0; i < kAlarmCount; ++i) {
        const auto id = static_cast<AlarmId>(i);
        auto* name = new QTableWidgetItem(QLatin1String(alarmName(id)));
        name->setFlags(Qt::ItemIsEnabled);
        table_->setItem(i, 0, name);
        auto* state = new QTableWidgetItem;
        state->setFlags(Qt::ItemIsEnabled);
        table_->setItem(i, 1, state);
        const auto fields = alarmFields(id);
        for (int c = 0; c < fieldColumns().size(); ++c) {
            auto* item = new QTableWidgetItem;
            // A field this alarm doesn't have keeps an empty cell without flags, which stays inert
            // even after unlock().
            item->setFlags(Qt::NoItemFlags);
            for (const AlarmField& f : fields) {
                if (fieldColumns()[c] == QLatin1String(f.name)) {
                    item->setText(fieldText(configs[i], f));
                    // Editable from the start, yet the table's NoEditTriggers holds editing back
                    // until unlock(). The name and state cells lack this flag, so they stay
                    // read-only afterwards too.
                    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
                }
            }
            table_->setItem(i, kFirstField + c, item);
        }
    }
    // Fills in the state items created blank above; showStates() dereferences them, so they must
    // already exist.
    showStates();
}

void AlarmsDialog::showStates() {
    for (int i = 0; i < kAlarmCount; ++i) {
        const auto id = static_cast<AlarmId>(i);
        table_->item(i, 1)->setText(stateText(recorder_.engine().live(id), recorder_.engine().configs()[i].enabled));
    }
}

bool AlarmsDialog::unlock() {
    // An empty guard means no login check. A refusal leaves the table and the buttons as they
    // were.
    if (loginGuard_ && !loginGuard_()) return false;
    table_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    save_->setEnabled(true);
    edit_->setEnabled(false);
    return true;
}

bool AlarmsDialog::save() {
    if (!save_->isEnabled()) return false;
    // Cell texts keyed "<alarm>/<field>", the form in which the parser asks for them and the store
    // gets them.
    std::map<QString, QString> entered;
    for (int i = 0; i < kAlarmCount; ++i)
        for (const AlarmField& f : alarmFields(static_cast<AlarmId>(i))) {
            const int c = static_cast<int>(fieldColumns().indexOf(QLatin1String(f.name)));
            entered[QLatin1String(alarmName(static_cast<AlarmId>(i))) + QLatin1Char('/') + QLatin1String(f.name)] =
                table_->item(i, kFirstField + c)->text();
        }
    // The same rules as for stored settings judge the table. One warning rejects the whole entry,
    // before the first write.
    const AlarmSettingsLoad load = parseAlarmSettings([&](const QString& key) -> std::optional<QString> {
        auto it = entered.find(key);
        if (it == entered.end()) return std::nullopt;
        return it->second;
    });
    if (!load.warnings.isEmpty()) {
        message_->setText(load.warnings.join(QLatin1Char('\n')));
        return false;
    }
    // A copy, so the comparison below keeps the earlier values whatever happens to the engine's
    // own.
    const AlarmConfigs old = recorder_.engine().configs();
    std::map<QString, QString> inEffect;  // a field's text before, for an entry the file did not hold
    // Created before the first write, so that the changes it reports cover the loop below.
    const SettingChangesSeen seen(store_);
    // The journal records what the store says changed, also when a later write failed.
    const auto recordChanges = [&] {
        // Where the store had no earlier value, the journal gets the text that was in effect until
        // now, taken from inEffect.
        for (const SettingChange& c : seen.changes())
            recorder_.onSettingChanged(c.section, c.key, c.before.value_or(inEffect[c.key]),
                                       c.after.value_or(QString()));
    };
    try {
        for (int i = 0; i < kAlarmCount; ++i)
            for (const AlarmField& f : alarmFields(static_cast<AlarmId>(i))) {
                // Both sides go through fieldText, so a number retyped in another spelling of the
                // same value is not written. Fields left at a default thus stay out of the store.
                const QString before = fieldText(old[i], f), after = fieldText(load.configs[i], f);
                if (before == after) continue;
                const QString key =
                    QLatin1String(alarmName(static_cast<AlarmId>(i))) + QLatin1Char('/') + QLatin1String(f.name);
                // Noted before the write, since recordChanges() needs it even if a later write
                // throws.
                inEffect[key] = before;
                store_.write(QStringLiteral("Alarms"), key, after);
            }
    } catch (const StationError& e) {
        recordChanges();
        message_->setText(tr("Error %1: %2").arg(e.number()).arg(QString::fromStdString(e.description())));
        return false;
    }
    recordChanges();
    // Reached only when no write threw. The engine must take the new settings before fill(), which
    // reads them back from it into the table.
    recorder_.setAlarmConfigs(load.configs);
    message_->setText(tr("Saved."));
    fill();
    return true;
}

}  // namespace txw
