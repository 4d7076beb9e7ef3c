/*
 * Loads and saves the two alert secrets, with the desktop keyring as first choice and the settings
 * file as the fallback. Each public call runs two keyring jobs one after the other, the password
 * and then the token, and reports once through its callback after the second. The single-entry
 * helpers hide the job handling and reduce its outcome to a yes or no. Since the jobs finish
 * later, the calls return before anything is known, and the event loop must be running.
 */
#include "station/alerts/alert_secrets.h"

#include "station/alerts/alert_settings.h"
#include "station/core/settings_store.h"
#include "station/core/station_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <qt6keychain/keychain.h>

namespace txw {

namespace {
// Saved secrets are found again by these names; a changed name would no longer find what is
// already in the keyring.
const QString kPasswordEntry = QStringLiteral("smtp-password");
const QString kTokenEntry = QStringLiteral("webhook-token");
}  // namespace

AlertSecrets::AlertSecrets(SettingsStore& store, QObject* parent) : QObject(parent), store_(store) {}

void AlertSecrets::readOne(const QString& key, std::function<void(bool, const QString&)> done) {
    auto* job = new QKeychain::ReadPasswordJob(service(), this);
    // The job deletes itself after it has finished, so nobody has to keep or free the pointer.
    job->setAutoDelete(true);
    job->setKey(key);
    // With this object as the context, the callback is dropped if the object is destroyed before
    // the keyring answers.
    connect(job, &QKeychain::Job::finished, this, [job, done = std::move(done)] {
        // A missing entry, a refusal and an absent keyring service all look alike to the caller:
        // false and an empty value.
        done(job->error() == QKeychain::NoError, job->error() == QKeychain::NoError ? job->textData() : QString());
    });
    job->start();
}

void AlertSecrets::writeOne(const QString& key, const QString& value, std::function<void(bool)> done) {
    QKeychain::Job* job = nullptr;
    // An empty value means the secret was removed, so its entry is deleted and no empty one is
    // stored.
    if (value.isEmpty()) {
        auto* del = new QKeychain::DeletePasswordJob(service(), this);
        job = del;
    } else {
        auto* w = new QKeychain::WritePasswordJob(service(), this);
        w->setTextData(value);
        job = w;
    }
    job->setAutoDelete(true);
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, this, [job, value, done = std::move(done)] {
        // Deleting an entry that is not there is fine.
        done(job->error() == QKeychain::NoError || (value.isEmpty() && job->error() == QKeychain::EntryNotFound));
    });
    job->start();
}

void AlertSecrets::load(std::function<void(const AlertSecretValues&)> done) {
    // Shared because load has long returned when the two callbacks fill in the values.
    auto values = std::make_shared<AlertSecretValues>();
    // The file's values count where the keyring has nothing (an installation set up from a file).
    const QString filePassword = store_.read(alertkey::kGroup, alertkey::kSmtpPassword, QString());
    const QString fileToken = store_.read(alertkey::kGroup, alertkey::kWebhookToken, QString());
    // A file written by hand with a secret in it is made owner-only as well.
    if (!filePassword.isEmpty() || !fileToken.isEmpty()) keepOwnerOnly();
    readOne(kPasswordEntry,
            [this, values, filePassword, fileToken, done = std::move(done)](bool ok, const QString& password) mutable {
                // An entry that exists but is empty also gives way to the file. The token is
                // decided in the same way but separately, so one secret may come from the keyring
                // and the other from the file.
                values->smtpPassword = ok && !password.isEmpty() ? password : filePassword;
                readOne(kTokenEntry, [values, fileToken, done = std::move(done)](bool ok2, const QString& token) {
                    values->webhookToken = ok2 && !token.isEmpty() ? token : fileToken;
                    done(*values);
                });
            });
}

// Created private before a secret goes in, and restricted again afterwards in case the store
// replaced the file by a new one.
void AlertSecrets::keepOwnerOnly() {
    const QString path = store_.path();
    // open creates a missing file but not the directories above it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The mode given here applies only to a file that is newly created; fchmod brings an existing
    // one to 0600. There is no O_TRUNC, so the settings already in the file survive.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
}

void AlertSecrets::save(const AlertSecretValues& values, std::function<void(const QString&)> done) {
    writeOne(kPasswordEntry, values.smtpPassword, [this, values, done = std::move(done)](bool ok) mutable {
        // The token is written even when the password failed, and the first result is carried
        // along so that both can be judged together.
        writeOne(kTokenEntry, values.webhookToken, [this, values, ok, done = std::move(done)](bool ok2) {
            QString where = QStringLiteral("keyring");
            try {
                // One failure is enough to send both secrets to the file. On success the file is
                // written only where it still holds a secret, so otherwise it is left untouched.
                if (ok && ok2) {
                    // In the keyring now: no copy stays in the file.
                    if (!store_.read(alertkey::kGroup, alertkey::kSmtpPassword, QString()).isEmpty())
                        store_.write(alertkey::kGroup, alertkey::kSmtpPassword, QString());
                    if (!store_.read(alertkey::kGroup, alertkey::kWebhookToken, QString()).isEmpty())
                        store_.write(alertkey::kGroup, alertkey::kWebhookToken, QString());
                } else {
                    // The order matters: restrict, write, restrict again, so that the secrets do
                    // not go into a file others can read.
                    keepOwnerOnly();
                    store_.write(alertkey::kGroup, alertkey::kSmtpPassword, values.smtpPassword);
                    store_.write(alertkey::kGroup, alertkey::kWebhookToken, values.webhookToken);
                    keepOwnerOnly();
                    where = QStringLiteral("settings file");
                }
            } catch (const StationError& e) {
                where = QStringLiteral("nowhere: error %1: %2")
                            .arg(e.number())
                            .arg(QString::fromStdString(e.description()));
            }
            // Reached on success and after a StationError alike; in the latter case the text
            // begins with "nowhere" and gives the error.
            done(where);
        });
    });
}

}  // namespace txw
