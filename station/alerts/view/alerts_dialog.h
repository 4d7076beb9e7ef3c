// The "Alerts" dialog: the [Alerts] keys in a form, the secrets in password fields that never
// show what is stored, "Send test alert" with each channel's real outcome and "Send report now".
#pragma once

#include <QDialog>

#include "station/alerts/alert_settings.h"

class QCheckBox;
class QFormLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace txw {

class AlertService;
class AlertSecrets;
class SettingsStore;

class AlertsDialog : public QDialog {
    Q_OBJECT
public:
    AlertsDialog(SettingsStore& store, AlertService& service, QWidget* parent = nullptr);

    // Writes the keys (and the secrets, where typed) and reloads the alerts.
    void save();
    void sendTest();
    void sendReport();

    QLineEdit* field(const QString& key) const;
    // The [Alerts] settings as the fields stand now (the keys it does not show, as stored).
    AlertSettings draft() const;
    QLabel* outcome() const { return outcome_; }

signals:
    void saved();

private:
    QComboBox* addSeverity(QFormLayout* form, const QString& key, const QString& label);
    QLineEdit* addLine(QFormLayout* form, const QString& key, const QString& label, bool secret = false);

    SettingsStore& store_;
    AlertService& service_;
    AlertSecrets* secrets_;
    QList<QPair<QString, QLineEdit*>> lines_;
    QCheckBox* requireTls_;
    QComboBox* mailSeverity_;
    QComboBox* hookSeverity_;
    QLineEdit* password_;
    QLineEdit* token_;
    QLabel* outcome_;
    QPushButton* testButton_;
};

}  // namespace txw
