/*
 * Builds the alert settings form and carries its contents to the settings store, the secrets and
 * the alert service. Plain text fields are filled from the store and listed in lines_, which
 * saving, lookup and drafting go through; the two secret fields stay outside that list. Saving or
 * testing with secrets starts with a load whose callback lays the typed text over the stored
 * values, so an untouched secret survives. A save reloads the service after the last write,
 * whereas a test alert works from an unsaved draft and its results come back through a signal.
 */
#include "station/alerts/view/alerts_dialog.h"

#include "station/alerts/alert_secrets.h"
#include "station/alerts/alert_service.h"
#include "station/alerts/alert_settings.h"
#include "station/core/settings_store.h"
#include "station/core/station_error.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace txw {

namespace {
const QStringList kSeverities = {QStringLiteral("info"), QStringLiteral("warning"), QStringLiteral("critical")};
const QString kKept = QStringLiteral("(stored; type to replace)");

// The fields that show their default while nothing is stored.
QString defaultOf(const QString& key) {
    using namespace alertkey;
    if (key == kEscalateMinutes) return QStringLiteral("15");
    if (key == kRepeatMinutes) return QStringLiteral("30");
    if (key == kPingMinutes) return QStringLiteral("5");
    return {};
}
}  // namespace

AlertsDialog::AlertsDialog(SettingsStore& store, AlertService& service, QWidget* parent)
    : QDialog(parent), store_(store), service_(service), secrets_(new AlertSecrets(store, this)) {
    setWindowTitle(QStringLiteral("Alerts"));
    using namespace alertkey;
    auto* form = new QFormLayout;
    addLine(form, kSmtpUrl, QStringLiteral("Mail server (smtp:// or smtps://)"));
    requireTls_ = new QCheckBox(QStringLiteral("Require TLS"));
    // Only a stored "1" ticks the box; a missing key or other text leaves it clear.
    requireTls_->setChecked(store_.read(kGroup, kRequireTls, QString()) == QLatin1String("1"));
    form->addRow(QString(), requireTls_);
    addLine(form, kSmtpUser, QStringLiteral("Mail user"));
    // Secret rows pass no key because nothing is read from or written to the settings store for
    // them; field() finds them under fixed names instead.
    password_ = addLine(form, QString(), QStringLiteral("Mail password"), true);
    addLine(form, kMailFrom, QStringLiteral("From"));
    addLine(form, kMailTo, QStringLiteral("To (comma-separated)"));
    mailSeverity_ = addSeverity(form, kMailMinSeverity, QStringLiteral("Mail from severity"));
    addLine(form, kEscalateTo, QStringLiteral("Escalate to"));
    addLine(form, kEscalateMinutes, QStringLiteral("Escalate after (min)"));
    addLine(form, kRepeatMinutes, QStringLiteral("Repeat every (min)"));
    addLine(form, kWebhookUrl, QStringLiteral("Webhook URL"));
    token_ = addLine(form, QString(), QStringLiteral("Webhook token"), true);
    hookSeverity_ = addSeverity(form, kWebhookMinSeverity, QStringLiteral("Webhook from severity"));
    addLine(form, kPingUrl, QStringLiteral("Ping URL"));
    addLine(form, kPingMinutes, QStringLiteral("Ping every (min)"));
    addLine(form, kReportTime, QStringLiteral("Daily report at (HH:MM)"));
    addLine(form, kCaFile, QStringLiteral("Trusted certificate file"));

    // Runs after both secret fields exist, because the callback writes to them. A stored secret
    // shows only as a placeholder, so text() stays empty until the user types, which is how save()
    // and sendTest() tell a kept secret from a new one.
    secrets_->load([this](const AlertSecretValues& v) {
        password_->setPlaceholderText(v.smtpPassword.isEmpty() ? QString() : kKept);
        token_->setPlaceholderText(v.webhookToken.isEmpty() ? QString() : kKept);
    });

    outcome_ = new QLabel;
    outcome_->setWordWrap(true);
    outcome_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Close);
    testButton_ = buttons->addButton(QStringLiteral("Send &test alert"), QDialogButtonBox::ActionRole);
    auto* report = buttons->addButton(QStringLiteral("Send &report now"), QDialogButtonBox::ActionRole);
    // Save is tied to the button's click and not to closing, so the dialog stays open and the
    // outcome can be read. Close has the reject role and ends the dialog.
    connect(buttons->button(QDialogButtonBox::Save), &QPushButton::clicked, this, &AlertsDialog::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(testButton_, &QPushButton::clicked, this, &AlertsDialog::sendTest);
    connect(report, &QPushButton::clicked, this, &AlertsDialog::sendReport);
    // Adds a line below the text that sendTest() put there. The arg() call with three strings
    // fills its places in one pass, so a "%1" inside the message stays as it is. With the dialog
    // as context, the connection ends when the dialog is destroyed.
    connect(&service_, &AlertService::testResult, this, [this](const QString& channel, bool ok, const QString& text) {
        outcome_->setText(
            outcome_->text() +
            QStringLiteral("\n%1: %2 %3").arg(channel, ok ? QStringLiteral("sent,") : QStringLiteral("failed,"), text));
    });

    // The widgets were created without a parent; adding the form to a layout installed on the
    // dialog makes the dialog own them.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(outcome_);
    layout->addWidget(buttons);
}

QLineEdit* AlertsDialog::addLine(QFormLayout* form, const QString& key, const QString& label, bool secret) {
    auto* edit = new QLineEdit;
    if (secret) {
        edit->setEchoMode(QLineEdit::Password);
    } else {
        const QString stored = store_.read(alertkey::kGroup, key, QString());
        // The default goes in as real text, not as a placeholder, so the next save writes it out:
        // with no repeat interval stored, the field shows 30 and save() stores 30.
        edit->setText(stored.trimmed().isEmpty() ? defaultOf(key) : stored);
        lines_ << qMakePair(key, edit);
    }
    edit->setObjectName(key.isEmpty() ? label : key);
    form->addRow(label, edit);
    return edit;
}

QComboBox* AlertsDialog::addSeverity(QFormLayout* form, const QString& key, const QString& label) {
    auto* box = new QComboBox;
    box->addItems(kSeverities);
    // A missing key selects "warning". The box is not editable, so a stored text outside the list
    // changes nothing and the first entry, "info", stays selected.
    box->setCurrentText(store_.read(alertkey::kGroup, key, QStringLiteral("warning")));
    box->setObjectName(key);
    form->addRow(label, box);
    return box;
}

QLineEdit* AlertsDialog::field(const QString& key) const {
    for (const auto& [k, edit] : lines_)
        if (k == key) return edit;
    // These two names belong to the secret fields, which are not in lines_. An unknown key gives
    // null, which draft() takes as the sign to try the other controls.
    if (key == QLatin1String("password")) return password_;
    if (key == QLatin1String("token")) return token_;
    return nullptr;
}

void AlertsDialog::save() {
    using namespace alertkey;
    // The keys are written one by one. If a write throws, those before it stay in the store, while
    // the secrets, the reload and the saved signal are skipped.
    try {
        // A field left empty takes its key out: the default holds, and no empty key is written.
        for (const auto& [key, edit] : lines_) {
            const QString value = edit->text().trimmed();
            if (value.isEmpty())
                store_.remove(kGroup, key);
            else
                store_.write(kGroup, key, value);
        }
        store_.write(kGroup, kRequireTls, requireTls_->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        store_.write(kGroup, kMailMinSeverity, mailSeverity_->currentText());
        store_.write(kGroup, kWebhookMinSeverity, hookSeverity_->currentText());
    } catch (const StationError& e) {
        outcome_->setText(
            QStringLiteral("Not saved: error %1: %2").arg(e.number()).arg(QString::fromStdString(e.description())));
        return;
    }
    const bool typed = !password_->text().isEmpty() || !token_->text().isEmpty();
    // Both ways through save() end here. The reload precedes problems(), so the list is asked for
    // after the service has been told of the new keys; `where` is empty when no secret was typed.
    auto finish = [this](const QString& where) {
        service_.reload();
        QString text = QStringLiteral("Saved.");
        if (!where.isEmpty()) text += QStringLiteral(" Secrets kept in the %1.").arg(where);
        for (const QString& p : service_.problems()) text += QLatin1Char('\n') + p;
        outcome_->setText(text);
        emit saved();
    };
    if (!typed) {
        finish(QString());
        return;
    }
    // A field left empty keeps what is stored.
    secrets_->load([this, finish](const AlertSecretValues& old) {
        // Starts from the stored pair because both values are saved together: typing only a token
        // must carry the old password along. Typed secrets are not trimmed, unlike the other
        // fields. Clearing the fields lets a later save without new typing skip the secrets.
        AlertSecretValues v = old;
        if (!password_->text().isEmpty()) v.smtpPassword = password_->text();
        if (!token_->text().isEmpty()) v.webhookToken = token_->text();
        password_->clear();
        token_->clear();
        secrets_->save(v, finish);
    });
}

AlertSettings AlertsDialog::draft() const {
    using namespace alertkey;
    return parseAlertSettings([this](const QString& key) {
        // field() also answers to the two secret names, so they are excluded here to keep typed
        // secrets out of the settings. An emptied field yields an empty string, as does reading a
        // key that save() has removed.
        if (QLineEdit* edit = field(key); edit && key != QLatin1String("password") && key != QLatin1String("token"))
            return edit->text().trimmed();
        if (key == kRequireTls) return requireTls_->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        if (key == kMailMinSeverity) return mailSeverity_->currentText();
        if (key == kWebhookMinSeverity) return hookSeverity_->currentText();
        return store_.read(kGroup, key, QString());  // the keys the dialog does not show
    });
}

void AlertsDialog::sendTest() {
    // Replaces the results of an earlier test before new ones are appended.
    outcome_->setText(QStringLiteral("Sending a test alert through each channel..."));
    // The fields as they stand, saved or not; a secret field left empty uses what is stored.
    secrets_->load([this, settings = draft()](const AlertSecretValues& stored) {
        // The settings were drafted when this callback was created, but the secret fields are read
        // only when it runs. They are not cleared as in save(), since nothing has been stored.
        AlertSecretValues v = stored;
        if (!password_->text().isEmpty()) v.smtpPassword = password_->text();
        if (!token_->text().isEmpty()) v.webhookToken = token_->text();
        service_.sendTestAlert(settings, v);
    });
}

void AlertsDialog::sendReport() {
    service_.sendReportNow();
    outcome_->setText(QStringLiteral("The daily report is in the outbox."));
}

}  // namespace txw
