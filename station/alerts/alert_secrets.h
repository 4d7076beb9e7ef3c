// The SMTP password and the webhook token: in the desktop's keyring where a keyring service
// runs, otherwise in the settings file, which is then kept owner-only. Reads and writes are
// asynchronous (the keyring answers over D-Bus); neither value is ever logged.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace txw {

class SettingsStore;

struct AlertSecretValues {
    QString smtpPassword;
    QString webhookToken;
};

class AlertSecrets : public QObject {
    Q_OBJECT
public:
    explicit AlertSecrets(SettingsStore& store, QObject* parent = nullptr);

    // `done` runs on this thread once both values are known; where the keyring is missing or
    // refuses, the settings file's values are taken.
    void load(std::function<void(const AlertSecretValues&)> done);
    // `done(where)` says where they went: "keyring" or "settings file".
    void save(const AlertSecretValues& values, std::function<void(const QString& where)> done);

    // The keyring's service name and entry keys.
    static QString service() { return QStringLiteral("txwatch"); }

private:
    void readOne(const QString& key, std::function<void(bool ok, const QString& value)> done);
    void writeOne(const QString& key, const QString& value, std::function<void(bool ok)> done);
    void keepOwnerOnly();

    SettingsStore& store_;
};

}  // namespace txw
